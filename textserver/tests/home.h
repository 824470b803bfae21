// Each test gets an empty $PARVANE_HOME (profile, registry) of its own and
// fresh program-wide settings.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "textserver/settings.h"

// Isolates a test from the user's profile and from tests that ran before it: a new temporary
// directory becomes the home, the in-memory settings return to their defaults, and the directory
// is deleted afterwards. A derived fixture calls this SetUp before it loads settings and this
// TearDown after its own work.
class HomeTest : public ::testing::Test {
 public:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the trailing X characters in place with the name
    // it created.
    char tmpl[] = "/tmp/textcomp-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("PARVANE_HOME", home_.c_str(), 1);
    textcomp::ProgramSettings() = textcomp::Settings{};
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + home_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string Profile() const { return home_ + "/" + textcomp::kProfile; }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<unsigned char> Bytes(const std::string& path) {
    std::string s = ReadAll(path);
    return {s.begin(), s.end()};
  }
  std::string home_;
};

inline std::string Fixture(const std::string& name) {
  return std::string(PARVANE_SOURCE_DIR) + "/textserver/tests/data/" + name;
}
