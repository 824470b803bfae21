// tabulon: the worksheet engine's command.
#include <iostream>
#include <string>
#include <vector>

#include "hosts/engine/tabulon/command.h"

// argv[0], the program name, is left out; RunCommand's result becomes the exit status.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tabulon::RunCommand(args, std::cin, std::cout, std::cerr);
}
