// What every QVDATAIO test program case starts from: a registry of its own
// (PARVANE_HOME, removed at exit) with QVDATA, FIFOKEEP and QVDATAIO
// registered, made once per process.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/com.h"

namespace dataio_test {

inline std::string& Home() {
  static std::string home;
  return home;
}

// regsvr with `flags` over the three modules (QVDATAIO alone when `only`).
inline std::string RegsvrCommand(const std::string& flags, bool only = false) {
  std::string bin = PARVANE_BIN_DIR;
  std::string modules = only ? bin + "/QVDATAIO.so" : bin + "/QVDATA.so " + bin + "/FIFOKEEP.so " + bin + "/QVDATAIO.so";
  return bin + "/regsvr " + flags + " " + modules + " > /dev/null";
}

inline void RegisterOnce() {
  if (!Home().empty()) return;
  char tmpl[] = "/tmp/parvane-qvdataio-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  Home() = tmpl;
  setenv("PARVANE_HOME", tmpl, 1);
  std::atexit([] { std::filesystem::remove_all(Home()); });
  ASSERT_EQ(std::system(RegsvrCommand("").c_str()), 0);
  CoInitialize(nullptr);
}

}  // namespace dataio_test
