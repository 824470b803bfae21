// One worksheet document: its lines, its evaluator and the values that
// cross the automation interface.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/worksheet.h"
#include "platform/com/oleauto.h"

namespace sheetapp {

// A value from the two VARIANTs of SetVariable; nullopt when they hold no
// number or array of numbers, or the two parts differ in shape.
std::optional<engine::Value> ValueFromVariants(const VARIANT& real, const VARIANT* imag);
// The VARIANTs of GetVariable (both cleared first); false for a string, a
// function or an empty array, or when memory is short.
bool VariantsFromValue(const engine::Value& value, VARIANT* real, VARIANT* imag);

// The engine with the function libraries of one folder loaded, shared by
// every document of the process (the libraries reach their engine as the
// current one, so there is only ever one).
std::shared_ptr<engine::Engine> SharedEngine(const std::string& library_dir);

class Sheet {
 public:
  explicit Sheet(std::shared_ptr<engine::Engine> engine);
  bool Open(const std::string& path, std::string* why);
  void SetLines(std::vector<std::string> lines) { lines_ = std::move(lines); }
  const std::vector<std::string>& Lines() const { return lines_; }
  void Define(const std::string& name, engine::Value v) { sheet_.Define(name, std::move(v)); }
  // Runs every line; false with the first failing line's number and text.
  bool Recalculate(std::string* why);
  std::optional<engine::Value> Variable(const std::string& name) const { return sheet_.Variable(name); }

 private:
  std::shared_ptr<engine::Engine> engine_;
  tabulon::Worksheet sheet_;
  std::vector<std::string> lines_;
};

}  // namespace sheetapp
