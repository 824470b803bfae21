// A BridgeTable of our own for unit tests of the pack without the bridge:
// it records registrations, counts and can refuse allocations, answers the
// interrupt question from a script and serves uniform numbers from a seed
// or a fixed sequence.
#pragma once
#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "packs/stats/framework/arrays.h"
#include "platform/base/clock.h"
#include "platform/base/modules.h"

namespace fake {

struct Registration {
  std::string name, foreign_name, parameters, description;
  int32_t kind, reserved, result_type;
  std::vector<int32_t> arg_types;
  uint8_t uses_tolerance, uses_origin;
  std::string default_extension;
  int32_t output_value_type;
  PackEntryPoint entry;
  intptr_t final_word;
};

struct State {
  // registration
  int32_t accept_pack = 1;
  int64_t refuse_function_at = 0;  // k-th entry-3 call returns 0 (1 = first)
  int32_t accept_messages = 1;
  float version = 0;
  std::vector<Registration> functions;
  std::vector<PackFunctionRecord> records = std::vector<PackFunctionRecord>(200);
  int32_t argument_functions = 0;
  int32_t message_count = -1;
  std::vector<std::string> messages;
  std::vector<std::string> calls;  // "pack", "function", "argument", "messages"
  // memory
  uint64_t fail_allocation_at = 0;  // k-th request from now fails
  uint64_t requests = 0;
  std::vector<uint64_t> request_sizes;
  std::map<void*, uint64_t> live;
  bool only_first_real = false;  // later requests get addresses that are never touched
  uintptr_t next_fake = 0x10000000000;
  std::set<void*> fakes;
  // interrupts
  uint64_t break_at_poll = 0;  // k-th question answers yes
  uint64_t polls = 0;
  // uniforms
  std::mt19937_64 rng{1};
  std::vector<double> script;  // served first, in order
  size_t script_pos = 0;
  uint64_t uniforms = 0;
};

inline State& S() {
  static State s;
  return s;
}

inline int32_t CreatePack(HMODULE, float version) {
  S().calls.push_back("pack");
  S().version = version;
  return S().accept_pack;
}
inline int32_t CreateMessages(HMODULE, int32_t count, const char* const* texts) {
  S().calls.push_back("messages");
  S().message_count = count;
  S().messages.clear();
  for (int32_t i = 0; i < count; ++i) S().messages.push_back(texts[i] ? texts[i] : "<null>");
  return S().accept_messages;
}
inline PackFunctionRecord* CreateFunction(HMODULE, const char* name, const char* foreign, int32_t kind,
                                          int32_t reserved, const char* params, const char* desc,
                                          PackEntryPoint entry, int32_t result, uint8_t argc,
                                          const int32_t* types, uint8_t tol, uint8_t origin, const char* ext,
                                          int32_t out_type, intptr_t final_word) {
  S().calls.push_back("function");
  const int64_t k = static_cast<int64_t>(S().functions.size()) + 1;
  if (S().refuse_function_at == k) return nullptr;
  Registration r{name ? name : "", foreign ? foreign : "", params ? params : "", desc ? desc : "", kind,
                 reserved, result, std::vector<int32_t>(types, types + argc), tol, origin, ext ? ext : "",
                 out_type, entry, final_word};
  S().functions.push_back(r);
  return &S().records[S().functions.size() % S().records.size()];
}
inline int32_t CreateArgumentFunction(HMODULE, PackFunctionRecord*, int32_t, int32_t, uint8_t, const int32_t*) {
  S().calls.push_back("argument");
  ++S().argument_functions;
  return 1;
}
inline int32_t Interrupted() {
  ++S().polls;
  return S().break_at_poll != 0 && S().polls == S().break_at_poll;
}
inline void* Allocate(size_t bytes) {
  State& s = S();
  ++s.requests;
  s.request_sizes.push_back(bytes);
  if (s.fail_allocation_at != 0 && s.requests == s.fail_allocation_at) return nullptr;
  void* p;
  if (s.only_first_real && s.requests > 1) {
    p = reinterpret_cast<void*>(s.next_fake);
    s.next_fake += (bytes + 4095) & ~uintptr_t(4095);
    s.fakes.insert(p);
  } else {
    p = std::calloc(1, bytes);
  }
  s.live[p] = bytes;
  return p;
}
inline void Free(void* p) {
  State& s = S();
  auto it = s.live.find(p);
  if (it == s.live.end()) return;
  s.live.erase(it);
  if (!s.fakes.erase(p)) std::free(p);
}
inline long double Uniform() {
  State& s = S();
  ++s.uniforms;
  if (s.script_pos < s.script.size()) return s.script[s.script_pos++];
  return (static_cast<long double>(s.rng() >> 11) + 0.5L) / 9007199254740992.0L;
}

inline BridgeTable MakeTable() {
  BridgeTable t{};
  t.CreateVORNFunctionPack = &CreatePack;
  t.CreateVORNErrorMessageTable = &CreateMessages;
  t.CreateVORNFunctionWithForeignNameEx = &CreateFunction;
  t.CreateVORNArgumentFunctionEx = &CreateArgumentFunction;
  t.IsUserInterrupted = &Interrupted;
  t.TabulonAllocate = &Allocate;
  t.TabulonFree = &Free;
  t.EngineUniformRandom = &Uniform;
  return t;
}

inline const BridgeTable* Table() {
  static BridgeTable t = MakeTable();
  return &t;
}

// Installs the fake table and a fresh state; the module is the test program,
// which carries the pack's resources.
inline void Reset(uint64_t seed = 1) {
  State& s = S();
  for (auto& [p, n] : s.live)
    if (!s.fakes.count(p)) std::free(p);
  s = State{};
  s.rng.seed(seed);
  vornp1::g_bridge = Table();
  vornp1::g_module = ThisModule();
}

// A clock that moves 600 ms whenever it is read, so that every interrupt
// poll reaches the table.
class RushingClock : public parvane::Clock {
 public:
  uint64_t TickMilliseconds() override { return ms_ += 600; }
  std::time_t Now() override { return 0; }
 private:
  uint64_t ms_ = 1000;
};

// Runs pack code with the exceptions that the bridge unmasks.
class TrapScope {
 public:
  TrapScope() {
    fegetenv(&saved_);
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  }
  ~TrapScope() { fesetenv(&saved_); }
 private:
  fenv_t saved_;
};

}  // namespace fake
