/*
 * Tests the diagram environment at two levels: in process, by parsing, building and running
 * networks of the sample components, and from outside, by starting the plexora command and reading
 * its output and exit status. Both need the components registered, which the fixture does once in
 * a temporary home that the test process and its children share through PARVANE_HOME. Diagram
 * files, captured output and pictures go to the same directory, which is removed at exit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/environment/diagram.h"
#include "hosts/environment/frame.h"
#include "hosts/framework/qvfc.h"
#include "platform/com/com.h"
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"

namespace {

using plexora::Diagram;
using plexora::DiagramError;
using plexora::Network;
using plexora::RunEnd;
using plexora::StepReport;

// Empty until the first suite has been set up; after that it also marks the setup as done.
std::string g_home;

// Shared setup and helpers. Build turns text into a network and Run also steps it, collecting the
// reports.
class Environment : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Refused derives from this fixture, so the setup is called for both suites; the second call
    // must not register into another directory.
    if (!g_home.empty()) return;
    char tmpl[] = "/tmp/parvane-env-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    g_home = tmpl;
    setenv("PARVANE_HOME", g_home.c_str(), 1);
    // The handler needs no capture because g_home is global. It was constructed before this
    // registration, so it is destroyed only after the handler has run.
    std::atexit([] { std::system(("rm -rf '" + g_home + "'").c_str()); });
    std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so " +
                      PARVANE_BIN_DIR + "/FIFOKEEP.so " + PARVANE_BIN_DIR + "/PXSAMPLE.so > /dev/null";
    // A failed registration stops the setup here, before COM is started.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CoInitialize(nullptr);
  }

  // Errors from parsing and from building both arrive in err, so a test need not know which of the
  // two refused the text. The caller owns d, which the frame tests go on using after the build.
  static std::unique_ptr<Network> Build(const std::string& text, Diagram* d, DiagramError* err) {
    if (auto e = plexora::ParseDiagram(text, d)) {
      *err = *e;
      return nullptr;
    }
    return Network::Build(*d, err);
  }
  static std::vector<StepReport> Run(const std::string& text, int steps, RunEnd* end) {
    Diagram d;
    DiagramError err;
    auto net = Build(text, &d, &err);
    EXPECT_TRUE(net) << err.Text("diagram");
    std::vector<StepReport> out;
    // The reports are copied because the network is gone when this returns. When the build fails,
    // end keeps the caller's value and the list is empty.
    if (net) *end = net->Run(steps, [&](const StepReport& r) { out.push_back(r); });
    return out;
  }
};

// The shortest chain that runs: no Count is set, so the source never ends and a run stops at its
// step limit or on an error. Tests append set lines to it.
const char* kChain =
    "# source, scale, sink\n"
    "component src Parvane.Sample.Source\n"
    "set src Rows 2\n"
    "set src Columns 3\n"
    "component sink Parvane.Sample.Sink\n"
    "wire src 0 -> sink 0\n";

TEST_F(Environment, TwoComponentsRunNStepsThroughRealQueues) {
  RunEnd end{};
  auto steps = Run(kChain, 5, &end);
  EXPECT_EQ(end, RunEnd::kStepLimit);
  ASSERT_EQ(steps.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // Steps are numbered from 1.
    EXPECT_EQ(steps[i].step, i + 1);
    // Both names in one report show that a value is made and taken within the same step.
    EXPECT_EQ(steps[i].completed, (std::vector<std::string>{"src", "sink"}));
    EXPECT_TRUE(steps[i].fatal.empty());
  }
}

TEST_F(Environment, StepOrderFollowsTheWiresNotTheFile) {
  // The sink is named first; it still steps after what feeds it, so each
  // value travels the whole chain in one step, and a fan-out feeds both.
  RunEnd end{};
  auto steps = Run(
      "component sink Parvane.Sample.Sink\n"
      "component other Parvane.Sample.Sink\n"
      "component x2 Parvane.Sample.Scale\n"
      "set x2 Factor 2\n"
      "component src Parvane.Sample.Source\n"
      "set src Count 3\n"
      "wire x2 0 -> sink 0\n"
      "wire src 0 -> x2 0\n"
      "wire src 0 -> other 0\n",
      10, &end);
  EXPECT_EQ(end, RunEnd::kIdle);  // three values, then nothing can step
  ASSERT_EQ(steps.size(), 3u);
  // src comes first, as it feeds the rest. other and x2 then both have their input and keep their
  // order in the file, while sink has to wait for x2 although it is named first.
  EXPECT_EQ(steps[0].completed, (std::vector<std::string>{"src", "other", "x2", "sink"}));
}

TEST_F(Environment, AFatalErrorEndsTheRunAfterItsStep) {
  RunEnd end{};
  // The sink takes a value in steps 1 and 2 and refuses the one in step 3, so the run ends well
  // before its limit of 10.
  auto steps = Run(std::string(kChain) + "set sink FailAfter 2\n", 10, &end);
  EXPECT_EQ(end, RunEnd::kFatal);
  ASSERT_EQ(steps.size(), 3u);
  // src has already completed when the sink fails in the same step, so the report holds both.
  EXPECT_EQ(steps[2].completed, std::vector<std::string>{"src"});
  ASSERT_EQ(steps[2].fatal.size(), 1u);
  EXPECT_EQ(steps[2].fatal[0].first, "sink");
  EXPECT_EQ(steps[2].fatal[0].second, "Sink: no more than 2 values");
  EXPECT_EQ(plexora::StepJson(steps[2]),
            "{\"step\":3,\"completed\":[\"src\"],\"fatal\":[{\"component\":\"sink\",\"message\":\"Sink: no more "
            "than 2 values\"}]}");
}

TEST_F(Environment, TheSinkSeesWhatTheChainMade) {
  Diagram d;
  DiagramError err;
  auto net = Build(
      "component src Parvane.Sample.Source\nset src Start 1\nset src Step 1\nset src Count 4\n"
      "component x Parvane.Sample.Scale\nset x Factor -0.5\ncomponent sink Parvane.Sample.Sink\n"
      "wire src 0 -> x 0\nwire x 0 -> sink 0\n",
      &d, &err);
  ASSERT_TRUE(net);
  // The source stops after its four values 1, 2, 3, 4, so the limit of 100 is not reached. No
  // callback is passed: the reports are not needed here.
  net->Run(100, nullptr);
  // Drawn text holds the sink's count and last sum: 4 values, the last 4 x -0.5.
  auto frame = plexora::CreateMainFrame(*net, d, "t");
  ASSERT_TRUE(frame);
  // The view fills the frame until bars dock beside it.
  RECT client, view;
  GetClientRect(frame->m_hWnd, &client);
  GetClientRect(frame->m_view.m_hWnd, &view);
  EXPECT_EQ(view.right, client.right);
  EXPECT_EQ(view.bottom, client.bottom);
  // CreateMainFrame makes the view the active one.
  EXPECT_EQ(frame->GetActiveView(), &frame->m_view);
  parvane::gui::Raster r;
  ASSERT_TRUE(parvane::gui::CaptureWindow(frame->m_hWnd, &r));
  // Three columns of 160 with gaps and margins make a layout 640 wide: 20 + 2 x 220 + 160 + 20.
  EXPECT_GT(r.width, 3 * 160);
  // The window closes while the network and diagram it draws from are still alive.
  frame->DestroyWindow();
}

// A diagram text that must be refused, the line to be blamed and a piece of the message.
struct BadCase {
  const char* text;
  // Counted from 1, blank and comment lines included; 0 when the fault belongs to the whole file.
  int line;
  const char* message;
};
// Runs one test body over the table of bad diagrams.
class Refused : public Environment, public ::testing::WithParamInterface<BadCase> {};

TEST_P(Refused, WithItsLineBeforeAnythingRuns) {
  const BadCase& c = GetParam();
  Diagram d;
  DiagramError err;
  auto net = Build(c.text, &d, &err);
  ASSERT_FALSE(net);
  EXPECT_EQ(err.line, c.line) << err.message;
  // Only a part of the message is compared, so its wording around that part may change.
  EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
}

// The cases cover unknown or unsuitable components, ports, properties, cycles, inputs wired twice,
// names and malformed statements. A cycle or a second wire is blamed on the wire that completes
// the fault, not on the earlier ones.
INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        BadCase{"component a Parvane.Sample.Source\ncomponent b No.Such.Thing\n", 2, "unknown ProgID 'No.Such.Thing'"},
        BadCase{"component a Quorbit.Queue.FifoKeep\n", 1, "is not a diagram component"},
        BadCase{"component a Parvane.Sample.Source\ncomponent b Parvane.Sample.Sink\nwire a 1 -> b 0\n", 3,
                "no output 1"},
        BadCase{"component a Parvane.Sample.Source\ncomponent b Parvane.Sample.Source\nwire a 0 -> b 0\n", 3,
                "'b' has no input 0"},
        BadCase{"component a Parvane.Sample.Source\nset a Rows many\n", 2, "'many' is no value for property 'Rows'"},
        BadCase{"component a Parvane.Sample.Source\n\nset a Colour red\n", 3, "has no property 'Colour'"},
        BadCase{"component a Parvane.Sample.Scale\ncomponent b Parvane.Sample.Scale\n"
                "wire a 0 -> b 0\nwire b 0 -> a 0\n",
                4, "closes a cycle"},
        BadCase{"component a Parvane.Sample.Scale\nwire a 0 -> a 0\n", 2, "closes a cycle"},
        BadCase{"component a Parvane.Sample.Sink\ncomponent b Parvane.Sample.Source\ncomponent c Parvane.Sample.Source\n"
                "wire b 0 -> a 0\nwire c 0 -> a 0\n",
                5, "wired twice"},
        BadCase{"component a Parvane.Sample.Source\ncomponent a Parvane.Sample.Sink\n", 2, "named twice"},
        BadCase{"component a\n", 1, "expected: component NAME PROGID"},
        BadCase{"component 9a X.Y\n", 1, "is not a component name"},
        BadCase{"set a Rows 2\n", 1, "no component named 'a'"},
        BadCase{"component a Parvane.Sample.Source\nset a Rows\n", 2, "expected: set"},
        BadCase{"component a Parvane.Sample.Source\nwire a 0 b 0\n", 2, "expected: wire"},
        BadCase{"component a Parvane.Sample.Source\nwire a x -> a 0\n", 2, "not a port number"},
        BadCase{"component a Parvane.Sample.Source\nwire a 0 -> z 0\n", 2, "no component named 'z'"},
        BadCase{"component a Parvane.Sample.Source\nconnect a 0\n", 2, "unknown statement 'connect'"},
        BadCase{"# nothing\n\n", 0, "no components"}));

// ---- the command ----

struct Result {
  // The exit status, or -1 when the command did not exit by itself, for example on a signal.
  int status;
  std::string out, err;
};

// Runs the command through the shell and waits for it. The child inherits PARVANE_HOME and so
// finds the registered components. Each call overwrites out.txt and err.txt, which is why their
// text is read into the result at once.
Result Plexora(const std::string& args) {
  std::string dir = g_home;
  std::string cmd = std::string(PARVANE_BIN_DIR) + "/plexora " + args + " > " + dir + "/out.txt 2> " + dir + "/err.txt";
  int rc = std::system(cmd.c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  return Result{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir + "/out.txt"), slurp(dir + "/err.txt")};
}

std::string WriteDiagram(const std::string& name, const std::string& text) {
  std::string path = g_home + "/" + name;
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // command opens it.
  std::ofstream(path) << text;
  return path;
}

// Covers the three exit statuses: 0 for a run that ended normally, 2 for a fatal error, 1 for
// input that was refused.
TEST_F(Environment, PlexoraRunsPrintsAndExitsByHowTheRunEnded) {
  std::string ok = WriteDiagram("ok.plx", kChain);
  Result r = Plexora("run " + ok + " --steps 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "step 1: src, sink\nstep 2: src, sink\nrun ended: step limit reached\n");
  r = Plexora("run " + ok + " --steps 1 --json");
  // The whole output is compared, which also shows that no "run ended" line follows the JSON.
  EXPECT_EQ(r.out, "{\"step\":1,\"completed\":[\"src\",\"sink\"],\"fatal\":[]}\n");

  std::string failing = WriteDiagram("fail.plx", std::string(kChain) + "set sink FailAfter 1\n");
  // No --steps here: the default of 100 applies, but the second value already ends the run.
  r = Plexora("run " + failing);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("step 2: fatal error in sink: Sink: no more than 1 values\n"), std::string::npos) << r.out;

  std::string bad = WriteDiagram("bad.plx", "component a Parvane.Sample.Source\nwire a 0 -> a 3\n");
  r = Plexora("run " + bad);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");  // nothing ran
  // The wire also names input 3 of a source, which has no inputs; the cycle is what gets reported.
  EXPECT_EQ(r.err, bad + ":2: the wire from 'a' to 'a' closes a cycle\n");

  // A missing file, a negative step count and an unknown command all end with status 1.
  EXPECT_EQ(Plexora("run " + g_home + "/missing.plx").status, 1);
  EXPECT_EQ(Plexora("run " + ok + " --steps -3").status, 1);
  EXPECT_EQ(Plexora("walk " + ok).status, 1);
}

TEST_F(Environment, PlexoraPictureWritesThePng) {
  std::string ok = WriteDiagram("pic.plx", kChain);
  std::string png = g_home + "/pic.png";
  Result r = Plexora("picture " + ok + " " + png + " --steps 3");
  ASSERT_EQ(r.status, 0) << r.err;
  parvane::gui::Raster raster;
  ASSERT_TRUE(parvane::gui::ReadPng(png, &raster));
  // Source and sink fill two columns, a layout 420 wide: 20 + 220 + 160 + 20.
  EXPECT_GT(raster.width, 2 * 160);
  // The run itself succeeds; the path that cannot be written is what makes the status 1.
  r = Plexora("picture " + ok + " /no/such/dir/x.png");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the picture cannot be written"), std::string::npos);
}

// Reads back what DllRegisterServer wrote when the fixture ran regsvr.
TEST_F(Environment, SampleRegistrationWritesTheFrameworkEntries) {
  EXPECT_EQ(PxrGetKey("Parvane.Sample.Source", "Palette"), std::optional<std::string>("Source"));
  EXPECT_EQ(PxrGetKey("Parvane.Sample.Sink", "CtrlFlags"), std::optional<std::string>("0"));
  // A name that registration did not write gives no value, as distinct from an empty one.
  EXPECT_EQ(PxrGetKey("Parvane.Sample.Sink", "Vorn"), std::nullopt);
}

}  // namespace
