#include <gtest/gtest.h>

#include "hosts/engine/engine.h"

namespace {
const std::string kPack = std::string(PARVANE_BIN_DIR) + "/testmods/engine_testpack.so";
}

TEST(Engine, LoadsAndCalls) {
  engine::Engine e;
  std::string err;
  ASSERT_NE(e.Load(kPack, &err), nullptr) << err;
  auto r = e.Call("ident", {2.5});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value->real(), 2.5);
}
