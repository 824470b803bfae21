// Reference tables written by tools/ode_reference.py: "x y0 y1 ..." per line.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Parses a file under ODE_TEST_DATA into rows of doubles; one that cannot be opened gives an empty
// table, not an error.
inline std::vector<std::vector<double>> ReadTable(const std::string& name) {
  std::ifstream in(std::string(ODE_TEST_DATA) + "/" + name);
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::vector<double> row;
    // Extraction ends at the first token that is not a number, so row lengths can differ.
    for (double v; s >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}
