// plexora: the data-flow environment's command.
//   plexora run FILE [--steps N] [--json]
//   plexora picture FILE OUT.png [--steps N]
// A diagram file that is wrong is refused with its line and status 1
// before anything runs; a run that a component's fatal error ended exits
// with status 2.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "hosts/environment/diagram.h"
#include "hosts/environment/bars.h"
#include "hosts/environment/frame.h"
#include "platform/com/com.h"
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"

namespace {

constexpr int kDefaultSteps = 100;

int Usage() {
  std::fprintf(stderr,
               "usage: plexora run FILE [--steps N] [--json]\n"
               "       plexora picture FILE OUT.png [--steps N]\n");
  return 1;
}

// Reads the whole file in binary, so the parser gets the bytes unchanged. False when it cannot be
// opened or the stream breaks while reading; out is then not to be used.
bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[1], file = argv[2], out_png;
  int steps = kDefaultSteps;
  bool json = false;
  // Options begin after the diagram file, or one place later for picture, which also takes the
  // output path.
  int i = 3;
  if (cmd == "picture") {
    if (argc < 4) return Usage();
    out_png = argv[3];
    i = 4;
  } else if (cmd != "run") {
    return Usage();
  }
  for (; i < argc; ++i) {
    // With picture, --json falls through to the usage text, as does --steps without a value after
    // it.
    if (std::strcmp(argv[i], "--json") == 0 && cmd == "run") {
      json = true;
    } else if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      const char* s = argv[++i];
      auto r = std::from_chars(s, s + std::strlen(s), steps);
      // The whole argument must be a number: "12x" stops at the x and is refused, "-3" parses but
      // is negative. 0 is accepted.
      if (r.ec != std::errc() || *r.ptr || steps < 0) {
        std::fprintf(stderr, "plexora: '%s' is not a step count\n", s);
        return 1;
      }
    } else {
      return Usage();
    }
  }

  std::string text;
  if (!ReadFile(file, &text)) {
    std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
    return 1;
  }
  plexora::Diagram d;
  if (auto err = plexora::ParseDiagram(text, &d)) {
    std::fprintf(stderr, "%s\n", err->Text(file).c_str());
    return 1;
  }
  CoInitialize(nullptr);
  int status = 0;
  {
    // This block ends before CoUninitialize, so the network and the frame release their COM
    // objects while COM is still up.
    plexora::DiagramError err;
    auto net = plexora::Network::Build(d, &err);
    if (!net) {
      std::fprintf(stderr, "%s\n", err.Text(file).c_str());
      CoUninitialize();
      return 1;
    }
    // The callback gets one report per step and prints it at once. With --json each step is one
    // line of JSON and the closing "run ended" line is left out, so the output holds nothing else.
    plexora::RunEnd end = net->Run(steps, [&](const plexora::StepReport& r) {
      if (json) {
        std::printf("%s\n", plexora::StepJson(r).c_str());
        return;
      }
      std::printf("step %d:", r.step);
      if (r.completed.empty()) std::printf(" nothing completed");
      // The comma goes before every name but the first, giving "step 1: src, sink".
      for (size_t k = 0; k < r.completed.size(); ++k) std::printf("%s %s", k ? "," : "", r.completed[k].c_str());
      std::printf("\n");
      for (const auto& [who, msg] : r.fatal) std::printf("step %d: fatal error in %s: %s\n", r.step, who.c_str(), msg.c_str());
    });
    if (!json) std::printf("run ended: %s\n", plexora::RunEndText(end));
    if (end == plexora::RunEnd::kFatal) status = 2;

    if (!out_png.empty()) {
      // The frame is made after the run, so the controls draw the state the last step left them
      // in.
      auto frame = plexora::CreateMainFrame(*net, d, "Plexora - " + file);
      auto bars = std::make_unique<plexora::FrameBars>();
      if (frame) {
        AfxSetMainWnd(frame.get());
        if (!plexora::AddFrameBars(frame.get(), *net, bars.get())) std::fprintf(stderr, "the frame bars cannot be made\n");
      }
      std::string why;
      // Without a frame the save is not tried and why stays empty, so the message ends without a
      // reason.
      if (!frame || !parvane::gui::SaveWindowPng(frame->m_hWnd, out_png, &why)) {
        std::fprintf(stderr, "%s: the picture cannot be written%s%s\n", out_png.c_str(), why.empty() ? "" : ": ",
                     why.c_str());
        status = 1;
      }
      if (frame) {
        // The window is destroyed and its pending messages are handled while the frame, bars and
        // network objects still exist.
        frame->DestroyWindow();
        parvane::gui::PumpMessages();
        AfxSetMainWnd(nullptr);
      }
    }
    std::fflush(stdout);
  }
  CoUninitialize();
  return status;
}
