// What the tests of the smoothing, fitting, prediction and wavelet functions
// add to the summary tests' fixture: the reference vectors of
// packs/stats/tests/data/ (smoothing.txt, genfit.txt).
#pragma once
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "packs/stats/tests/summary_fixture.h"

namespace series {

using engine::Value;
using summary::Bridge;
using summary::Col;

// case -> field -> values; each line of a file is "case field value ...".
using Reference = std::map<std::string, std::map<std::string, std::vector<double>>>;
inline Reference ReadReference(const std::string& file) {
  Reference r;
  std::ifstream in(std::string(PARVANE_SOURCE_DIR) + "/packs/stats/tests/data/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name, field, tok;
    s >> name >> field;
    std::vector<double>& v = r[name][field];
    while (s >> tok) v.push_back(std::strtod(tok.c_str(), nullptr));
  }
  return r;
}
inline const Reference& SmoothingReference() {
  static const Reference ref = ReadReference("smoothing.txt");
  return ref;
}
inline const Reference& FitReference() {
  static const Reference ref = ReadReference("genfit.txt");
  return ref;
}

}  // namespace series
