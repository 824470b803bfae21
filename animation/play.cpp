// vrnavi95_play: plays an AVI file in the animation library's playback
// window, as the engine would have it shown. With PARVANE_DISPLAY=x11 the
// window appears on the screen and runs until it is closed; headless, or
// with --png, the first picture is saved and the program ends.
//   vrnavi95_play FILE.avi [--png OUT.png]
#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/gui/gdi.h"
#include "platform/gui/present.h"
#include "platform/vfw/vfw.h"

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--png") == 0)) {
    std::fprintf(stderr, "usage: vrnavi95_play FILE.avi [--png OUT.png]\n");
    return 2;
  }
  std::string module = std::string(PARVANE_BIN_DIR) + "/VRNAVI95.so";
  void* lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "vrnavi95_play: %s\n", dlerror());
    return 1;
  }
  auto create = reinterpret_cast<int (*)(HWND, HINSTANCE)>(dlsym(lib, "MCIWindowCreate"));
  auto open = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "MCIWindowOpen"));
  if (!create || !open) return 1;
  create(nullptr, nullptr);
  if (open(argv[1]) != 0) {
    std::fprintf(stderr, "vrnavi95_play: no playback window\n");
    return 1;
  }
  HWND w = FindWindow(MCIWND_WINDOW_CLASS, "Playback");
  if (!w || SendMessage(w, MCIWNDM_GETDEVICEID, 0, 0) == 0) {
    std::fprintf(stderr, "vrnavi95_play: %s is not a movie that can be played\n", argv[1]);
    return 1;
  }
  const char* display = std::getenv("PARVANE_DISPLAY");
  bool shown = argc == 2 && display && std::strcmp(display, "x11") == 0;
  if (!shown) {
    std::string out = argc == 4 ? argv[3] : "playback.png";
    std::string error;
    if (!parvane::gui::SaveWindowPng(w, out, &error)) {
      std::fprintf(stderr, "vrnavi95_play: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: %ld frames; first picture in %s\n", argv[1],
                static_cast<long>(SendMessage(w, MCIWNDM_GETLENGTH, 0, 0)), out.c_str());
    return 0;
  }
  SendMessage(w, MCI_PLAY, 0, 0);
  while (IsWindow(w)) {
    parvane::gui::PumpMessages();
    usleep(5000);
  }
  return 0;
}
