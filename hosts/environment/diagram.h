// The data-flow environment: a diagram file read, checked, built from
// components created by ProgID and wired through the queue manager's
// queues, then run step by step.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "qv/node.h"

namespace plexora {

struct PropertyLine {
  std::string name, value;
  int line = 0;
};
struct ComponentLine {
  std::string name, progid;
  int line = 0;
  std::vector<PropertyLine> properties;
};
struct WireLine {
  std::string from;
  int output = 0;
  std::string to;
  int input = 0;
  int line = 0;
};
struct Diagram {
  std::vector<ComponentLine> components;
  std::vector<WireLine> wires;
};

// A refused diagram: the line that is wrong (0: the file as a whole).
struct DiagramError {
  int line = 0;
  std::string message;
  std::string Text(const std::string& file) const;
};

// Reads the text form (see hosts/environment/README.md) and checks what
// needs no component: names, references, inputs wired twice, cycles.
std::optional<DiagramError> ParseDiagram(const std::string& text, Diagram* out);

// What one step of the diagram did.
struct StepReport {
  int step = 0;
  std::vector<std::string> completed;                         // StepComplete, in order
  std::vector<std::pair<std::string, std::string>> fatal;     // FatalErrorMsg: component, text
};

enum class RunEnd { kStepLimit, kIdle, kFatal };
const char* RunEndText(RunEnd end);

// A built diagram: its components, created and wired, in an order in which
// every component comes after those that feed it.
class Network {
 public:
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // Creates the components, sets their properties, checks their ports and
  // wires them; the first failure is returned with its line.
  static std::unique_ptr<Network> Build(const Diagram& d, DiagramError* error);

  // OnExecStart for all; then each step asks every component in order
  // whether it can step and steps those that can, until a step in which
  // none could, a step with a fatal error, or `max_steps` steps;
  // OnExecStop for all. `each` sees every step that did something.
  RunEnd Run(int max_steps, const std::function<void(const StepReport&)>& each);

  size_t Size() const;
  const std::string& Name(size_t i) const;
  IQVNode* Node(size_t i) const;

  struct Impl;

 private:
  Network();
  std::unique_ptr<Impl> impl_;
};

// JSON of one step: {"step":N,"completed":[...],"fatal":[{"component":..,"message":..}]}.
std::string StepJson(const StepReport& r);

}  // namespace plexora
