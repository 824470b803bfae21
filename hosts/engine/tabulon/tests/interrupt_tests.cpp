// Ctrl-C while `tabulon` computes: the first sets the engine's user break,
// so the running library stops at its next poll with its own message; the
// second ends the command at once. Either way the status is 130.
#include <signal.h>

#include <chrono>
#include <thread>

#include "hosts/engine/testing/testing.h"

namespace {

using engine_testing::TabulonProcess;
using engine_testing::TabulonResult;
using namespace std::chrono_literals;

class Interrupt : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Copy(engine_testing::TestPack(), "vorndll.so"); }
  engine_testing::TempDir dir_{"tabulon-interrupt"};
};

TEST_F(Interrupt, FirstBreakStopsTheLibraryAtItsNextPoll) {
  // polls(n) would take many seconds; tp_add after it must not run.
  TabulonProcess p({"--dir", dir_.str(), "polls(2000000000)", "tp_add(1, 2)"});
  ASSERT_TRUE(p.started());
  std::this_thread::sleep_for(500ms);
  p.Signal(SIGINT);
  TabulonResult r = p.Wait(10000);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("error: interrupted\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(Interrupt, SecondBreakEndsTheCommandAtOnce) {
  // spin(ms) never polls, so only the second break can end it.
  TabulonProcess p({"--dir", dir_.str(), "spin(60000)"});
  ASSERT_TRUE(p.started());
  std::this_thread::sleep_for(500ms);
  const auto start = std::chrono::steady_clock::now();
  p.Signal(SIGINT);
  std::this_thread::sleep_for(100ms);
  p.Signal(SIGINT);
  TabulonResult r = p.Wait(10000);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST_F(Interrupt, BreakWhileWaitingForInputEndsTheCommand) {
  // No expressions: lines come from standard input, which stays open.
  TabulonProcess p({"--dir", dir_.str()});
  ASSERT_TRUE(p.started());
  std::this_thread::sleep_for(300ms);
  p.Signal(SIGINT);
  TabulonResult r = p.Wait(10000);
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_NE(r.err.find("tabulon: interrupted"), std::string::npos) << r.err;
}

}  // namespace
