// Takes random bytes as hive text and parses them directly: a hive that
// parses serialises to text that parses again to the same tree, and that
// text is a fixed point of parse and serialise.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/base/hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace hive = parvane::hive;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<hive::Node> root;
  uint64_t generation = 0;
  std::string header;
  if (!hive::Parse(text, &root, &generation, &header)) {
    FUZZ_CHECK(root == nullptr, "a refused hive still handed out a tree");
    return 0;
  }
  FUZZ_CHECK(root != nullptr, "a parsed hive without a tree");
  const std::string once = hive::Serialize(*root, generation);
  std::unique_ptr<hive::Node> again;
  uint64_t generation2 = 0;
  std::string header2;
  FUZZ_CHECK(hive::Parse(once, &again, &generation2, &header2), "a serialised hive does not parse");
  FUZZ_CHECK(generation2 == generation, "the generation changed");
  FUZZ_CHECK(hive::Serialize(*again, generation2) == once, "serialising is not a fixed point");
  return 0;
}
