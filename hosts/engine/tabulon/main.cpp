// tabulon: the worksheet engine's command.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "hosts/engine/engine.h"
#include "hosts/engine/tabulon/command.h"

namespace {

volatile sig_atomic_t g_breaks = 0;

// The first Ctrl-C sets the engine's user break, so that the running pack
// stops at its next poll; the second ends the command at once.
void OnInterrupt(int) {
  g_breaks = g_breaks + 1;
  if (g_breaks >= 2) _exit(tabulon::kStatusInterrupted);
  engine::Engine::RequestUserBreak();
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction on_break {};
  on_break.sa_handler = &OnInterrupt;
  sigemptyset(&on_break.sa_mask);
  on_break.sa_flags = 0;  // no restart: a read waiting for input ends too
  sigaction(SIGINT, &on_break, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tabulon::RunCommand(args, std::cin, std::cout, std::cerr);
}
