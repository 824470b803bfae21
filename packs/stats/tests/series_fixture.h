// What the tests of the smoothing, fitting, prediction and wavelet functions
// add to the summary tests' fixture: the reference vectors of
// packs/stats/tests/data/ (smoothing.txt, genfit.txt), and both sweeps of
// the engine test kit with a clock that lets every poll reach the engine.
#pragma once
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/engine/testing/testing.h"
#include "packs/stats/tests/summary_fixture.h"
#include "platform/base/clock.h"

namespace series {

using engine::Value;
using summary::Bridge;
using summary::Col;

// case -> field -> values; each line of a file is "case field value ...".
using Reference = std::map<std::string, std::map<std::string, std::vector<double>>>;
inline Reference ReadReference(const std::string& file) {
  Reference r;
  std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name, field, tok;
    s >> name >> field;
    std::vector<double>& v = r[name][field];
    while (s >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
  }
  return r;
}
inline const Reference& SmoothingReference() {
  static const Reference ref = ReadReference("smoothing.txt");
  return ref;
}
inline const Reference& FitReference() {
  static const Reference ref = ReadReference("genfit.txt");
  return ref;
}

// The process's clock moves 600 ms whenever it is read while this lives, so
// that every interrupt poll of the pack asks the engine.
class RushingClock : public parvane::Clock {
 public:
  RushingClock() { parvane::SetClock(this); }
  ~RushingClock() override { parvane::SetClock(nullptr); }
  uint64_t TickMilliseconds() override { return ms_ += 600; }
  std::time_t Now() override { return 0; }

 private:
  uint64_t ms_ = 1000;
};

// Fails each allocation of the call in turn, then breaks at each of its
// polls in turn: every run must end with its message, blaming no argument,
// and leave the engine's memory balanced. Returns the number of polls.
inline uint64_t SweepBoth(engine::Engine& e, const std::function<engine::CallResult()>& call, bool polls = true) {
  auto expect = [](const char* text) {
    return [text](const engine::CallResult& r, uint64_t) {
      ASSERT_TRUE(r.error.has_value());
      EXPECT_EQ(r.error->text, text);
      EXPECT_EQ(r.error->argument, 0);
    };
  };
  engine_testing::Sweep<engine_testing::AllocationFailure>(e, call, expect("not enough memory"));
  RushingClock clock;
  return engine_testing::Sweep<engine_testing::UserBreak>(e, call, expect("interrupted"), !polls);
}

}  // namespace series
