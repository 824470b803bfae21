// The help file the components' pages open their help contexts in: the
// help directory of the machine's settings followed by "Plexory.hlp".
#pragma once
#include <string>

namespace dataio {
// Reads the help directory now ("C:\" when it is not set).
std::string ReadHelpFilePath();
// The module's path, read once on first use and kept for the process.
const std::string& HelpFilePath();
}  // namespace dataio
