/*
 * Builds the help file's path from the registry's HelpDir, cut to 255 characters and given a final
 * backslash if needed; HelpFilePath keeps the first result.
 */
#include "components/dataio/grid/helpfile.h"

#include "hosts/framework/qvfc.h"

namespace dataio {

std::string ReadHelpFilePath() {
  std::string dir = CRegistry(HKEY_LOCAL_MACHINE, "SOFTWARE\\Parvane\\Plexora").GetString("AppSettings", "HelpDir", "C:\\");
  if (dir.size() > 255) dir.resize(255);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir + "Plexory.hlp";
}

const std::string& HelpFilePath() {
  static const std::string path = ReadHelpFilePath();
  return path;
}

}  // namespace dataio
