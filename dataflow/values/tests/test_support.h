// Shared by the data-value and queue tests: a registry of their own in a
// temporary $PARVANE_HOME, filled by running regsvr on both libraries, and
// values created by ProgID through it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include <string>

#include "platform/com/com.h"
#include "qv/qv.h"

namespace values_test {

using parvane::com::ComPtr;

inline std::string g_home;

// Once per program: a fresh home, then `regsvr QVDATA.so FIFOKEEP.so`.
inline void RegisterLibraries() {
  if (!g_home.empty()) return;
  char tmpl[] = "/tmp/parvane-values-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_home = tmpl;
  setenv("PARVANE_HOME", g_home.c_str(), 1);
  std::atexit([] { std::system(("rm -rf '" + g_home + "'").c_str()); });
  std::string cmd = std::string(PARVANE_BIN_DIR) + "/regsvr " + PARVANE_BIN_DIR + "/QVDATA.so " +
                    PARVANE_BIN_DIR + "/FIFOKEEP.so > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  CoInitialize(nullptr);
}

inline ComPtr<IQVDataType> NewValue(const char* progid) {
  ComPtr<IQVDataType> v;
  EXPECT_EQ(parvane::com::CreateByProgId(progid, IQVDataType::iid, v.OutVoid()), S_OK) << progid;
  return v;
}

inline ComPtr<IQVDataType> RealValue(LONG rows, LONG cols, double base = 0) {
  auto v = NewValue(kProgIdRealMatrix);
  auto alloc = v.As<IQVDataAlloc>();
  EXPECT_EQ(alloc->Resize(rows, cols), S_OK);
  double* d = nullptr;
  EXPECT_EQ(v->AccessData(&d), S_OK);
  for (LONG i = 0; i < rows * cols; ++i) d[i] = base + i;
  v->UnaccessData();
  return v;
}

inline double Element(IQVDataType* v, size_t i) {
  double* d = nullptr;
  EXPECT_EQ(v->AccessData(&d), S_OK);
  double x = d ? d[i] : -1;
  v->UnaccessData();
  return x;
}

}  // namespace values_test
