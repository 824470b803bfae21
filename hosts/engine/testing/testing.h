// What every pack's tests share: the build's folders, a temporary folder,
// running `tabulon` as a process, the engine fixture with a balanced-memory
// check at teardown, and the sweep that fails every allocation (or breaks
// at every poll) of a call in turn.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/engine/engine.h"

namespace engine_testing {

namespace fs = std::filesystem;

// build/bin, where the modules and `tabulon` are.
fs::path BinDir();
// A test module: build/bin/testmods/<relative>.
fs::path TestModule(const std::string& relative);
// The one test pack of the engine's protocol (build/bin/testmods/testpack.so).
fs::path TestPack();

// A fresh empty folder, removed with everything in it when the object ends.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "parvane-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file below the folder (creating its folders); its path.
  fs::path Write(const std::string& name, const std::string& bytes) const;
  // Copies a file into the folder under `name`; its path.
  fs::path Copy(const fs::path& from, const std::string& name) const;

 private:
  fs::path path_;
};

// `tabulon` run as a process: its arguments as given (no shell), with
// standard output and error kept apart.
struct TabulonResult {
  int status = -1;  // exit status; 128 + n when killed by signal n
  std::string out, err;
};
TabulonResult RunTabulon(const std::vector<std::string>& args);

// A running `tabulon`, for tests that signal it while it computes. Its
// standard input is a pipe that stays open, and empty, until Wait.
class TabulonProcess {
 public:
  explicit TabulonProcess(const std::vector<std::string>& args);
  ~TabulonProcess();
  TabulonProcess(const TabulonProcess&) = delete;
  TabulonProcess& operator=(const TabulonProcess&) = delete;
  bool started() const { return pid_ > 0; }
  void Signal(int sig) const;
  // Waits until it ends (killing it after `timeout_ms`) and collects it.
  TabulonResult Wait(int timeout_ms = 20000);

 private:
  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

// An engine, and at teardown the check that no call left a block behind or
// made an allocator fault. Tests load what they need with Load.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest();
  ~EngineTest() override;
  void TearDown() override;

  // Loads a library (ADD_FAILURE and null when it cannot be loaded).
  engine::Library* Load(const fs::path& path);
  // Calls a function by name; protocol slips fail the test.
  engine::CallResult Call(const std::string& name, const std::vector<engine::Value>& args);
  // The engine's memory balanced now: no live block, no allocator fault.
  void ExpectBalanced(const std::string& where = "");
  // The message a failed call reported (the engine's own codes negative)
  // and the blamed argument; {-1, -1} when it did not fail.
  static std::pair<int32_t, int32_t> Error(const engine::CallResult& r);

  engine::Engine& engine() { return *engine_; }
  // A test may end it, or replace it with a fresh one.
  std::unique_ptr<engine::Engine> engine_;
};

// Sweeps: run a call once to count what it asks of the engine, then once
// per request, failing the k-th allocation (or breaking at the k-th poll).
// Each run is handed to `check` with k, and the memory must be balanced
// after every one.
struct AllocationFailure {
  static uint64_t Count(const engine::Engine& e) { return e.AllocationRequests(); }
  static void Arm(engine::Engine& e, uint64_t k) { e.FailAllocationAt(k); }
};
struct UserBreak {
  static uint64_t Count(const engine::Engine& e) { return e.Polls(); }
  static void Arm(engine::Engine& e, uint64_t k) { e.BreakAtPoll(k); }
};

// Returns the number of points swept (0 when the call asks nothing, which
// fails the test unless `allow_none`).
template <class Kind>
uint64_t Sweep(engine::Engine& e, const std::function<engine::CallResult()>& call,
               const std::function<void(const engine::CallResult&, uint64_t k)>& check, bool allow_none = false) {
  const uint64_t before = Kind::Count(e);
  engine::CallResult first = call();
  EXPECT_TRUE(first.ok) << "the call must succeed before it is swept";
  const uint64_t points = Kind::Count(e) - before;
  if (!allow_none) {
    EXPECT_GT(points, 0u) << "nothing to sweep";
  }
  for (uint64_t k = 1; k <= points; ++k) {
    Kind::Arm(e, k);
    engine::CallResult r = call();
    Kind::Arm(e, 0);
    SCOPED_TRACE("point " + std::to_string(k) + " of " + std::to_string(points));
    check(r, k);
    EXPECT_EQ(e.LiveBlocks(), 0u) << e.LiveBytes() << " bytes held";
    for (const auto& f : e.Faults()) ADD_FAILURE() << "allocator fault: " << f.what;
    if (::testing::Test::HasFailure()) break;  // one point says enough
  }
  return points;
}

}  // namespace engine_testing
