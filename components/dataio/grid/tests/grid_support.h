// Shared by the grid's tests: a registry of their own with QVDATA
// registered, and values made from tables.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "components/dataio/grid/gridctrl.h"
#include "platform/com/com.h"
#include "platform/gui/gdi.h"

namespace grid_test {

inline void RegisterValues() {
  static std::string home;
  if (!home.empty()) return;
  char tmpl[] = "/tmp/parvane-grid-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  home = tmpl;
  setenv("PARVANE_HOME", home.c_str(), 1);
  std::atexit([] { std::system(("rm -rf '" + home + "'").c_str()); });
  std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CoInitialize(nullptr);
  CGridCtrl::SetGridFontFace(kTestFontFace);
}

// rows x cols, row by row in `re` (and `im` when given).
inline void Fill(CQVDataFactory& f, CQVDataValue& v, LONG rows, LONG cols, std::vector<double> re,
                 std::vector<double> im = {}) {
  ASSERT_TRUE(im.empty() ? f.CreateRealMatrix(v, rows, cols) : f.CreateComplexMatrix(v, rows, cols));
  for (LONG r = 0; r < rows; ++r) {
    ASSERT_TRUE(v.SetAt(r, 0, &re[static_cast<size_t>(r * cols)], cols));
    if (!im.empty()) {
      ASSERT_TRUE(v.SetAtImag(r, 0, &im[static_cast<size_t>(r * cols)], cols));
    }
  }
}

inline std::vector<double> Part(const CQVDataValue& v, bool imag) {
  std::vector<double> out;
  LONG rows = 0, cols = 0;
  v.GetRowCol(rows, cols);
  for (LONG r = 0; r < rows; ++r)
    for (LONG c = 0; c < cols; ++c) {
      double x = -999;
      EXPECT_TRUE(imag ? v.GetAtImag(r, c, &x) : v.GetAt(r, c, &x));
      out.push_back(x);
    }
  return out;
}

}  // namespace grid_test
