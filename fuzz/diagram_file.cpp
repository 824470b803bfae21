// Takes random bytes as a diagram file: it is read or refused, never
// crashes; a refusal names a line of the file and says why; what is read
// refers only to components it declares, wires each input once, and
// written back in the file's form reads the same again.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/fuzz_check.h"
#include "hosts/environment/diagram.h"

namespace {

std::string Write(const plexora::Diagram& d) {
  std::string out;
  for (const auto& c : d.components) {
    out += "component " + c.name + " " + c.progid + "\n";
    for (const auto& p : c.properties) out += "set " + c.name + " " + p.name + " \"" + p.value + "\"\n";
  }
  for (const auto& w : d.wires)
    out += "wire " + w.from + " " + std::to_string(w.output) + " -> " + w.to + " " + std::to_string(w.input) + "\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  if (!text.empty() && text.back() != '\n') ++lines;
  plexora::Diagram d;
  auto err = plexora::ParseDiagram(text, &d);
  if (err) {
    FUZZ_CHECK(err->line >= 0 && err->line <= lines, "a refusal names a line outside the file");
    FUZZ_CHECK(!err->message.empty(), "a refusal says nothing");
    return 0;
  }
  FUZZ_CHECK(!d.components.empty(), "a diagram without components was read");
  std::set<std::string> names;
  for (const auto& c : d.components) FUZZ_CHECK(names.insert(c.name).second, "a name declared twice");
  std::set<std::pair<std::string, int>> inputs;
  for (const auto& w : d.wires) {
    FUZZ_CHECK(names.count(w.from) && names.count(w.to), "a wire to an undeclared component");
    FUZZ_CHECK(inputs.insert({w.to, w.input}).second, "an input wired twice");
  }
  plexora::Diagram again;
  FUZZ_CHECK(!plexora::ParseDiagram(Write(d), &again), "the written form is refused");
  FUZZ_CHECK(Write(again) == Write(d), "the written form reads differently");
  return 0;
}
