// The `tabulon` command: options, loading the plug-ins, running lines.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace tabulon {

// The libraries the command loads from its folder (or from --dir).
extern const char* const kPluginNames[3];

std::string Usage();

// Exit status after a user break (engine::Engine::RequestUserBreak).
constexpr int kStatusInterrupted = 130;

// Runs the command with its arguments (without the program name). Returns
// the exit status: 0 when every line succeeded, 1 when a line failed or a
// file could not be read, 2 for a wrong command line, kStatusInterrupted
// when the user broke off (the running line fails with its library's
// interrupt message; no further line runs).
int RunCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace tabulon
