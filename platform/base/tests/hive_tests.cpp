// The hive file format alone: what Parse refuses, and that Serialize writes
// back exactly the text Parse read.
#include <gtest/gtest.h>

#include <string>

#include "platform/base/hive.h"

namespace {

using parvane::hive::Node;
using parvane::hive::Parse;
using parvane::hive::Serialize;

// Two keys, a string with an escaped '%', a DWORD and an empty binary value.
const std::string kValid =
    "PARVANE-HIVE 1 7\n"
    "K\t\n"
    "K\tSoftware\n"
    "K\tSoftware\\Vendor%25\n"
    "V\tName\t1\tsfifty%25\n"
    "V\tCount\t4\tx2a000000\n"
    "V\tEmpty\t3\tx\n"
    "END\t3\t3\n";

TEST(HiveFormat, SerializeWritesBackWhatParseRead) {
  std::unique_ptr<Node> root;
  uint64_t generation = 0;
  std::string header;
  // An assertion, because the lines below dereference root.
  ASSERT_TRUE(Parse(kValid, &root, &generation, &header));
  EXPECT_EQ(generation, 7u);
  EXPECT_EQ(header, "PARVANE-HIVE 1 7");
  Node* vendor = root->Kid("software")->Kid("VENDOR%");  // names compare without case
  ASSERT_NE(vendor, nullptr);
  ASSERT_NE(vendor->Find("name"), nullptr);
  // Seven bytes: the six of "fifty%" and a closing NUL, which the file text does not spell out.
  // The explicit length keeps the NUL in the expected string.
  EXPECT_EQ(vendor->Find("name")->data, std::string("fifty%\0", 7));
  // The exact match also requires the original letter case, the %25 escapes, the order of the
  // entries and the closing counts of three keys and three values.
  EXPECT_EQ(Serialize(*root, generation), kValid);
}

struct Malformed {
  const char* name;
  std::string text;
};

class HiveRefuses : public testing::TestWithParam<Malformed> {};

TEST_P(HiveRefuses, AndLeavesTheOutputsAlone) {
  std::unique_ptr<Node> root;
  // Recognizable starting values, so that a Parse that fails after writing an output is noticed.
  uint64_t generation = 99;
  std::string header = "before";
  EXPECT_FALSE(Parse(GetParam().text, &root, &generation, &header));
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(generation, 99u);
  EXPECT_EQ(header, "before");
}

// Most rows break a single rule. "a" and "A" collide because names compare without case, x123
// leaves half a byte, %5C decodes to the backslash that separates keys, and the last row lacks
// only its final newline.
INSTANTIATE_TEST_SUITE_P(
    Texts, HiveRefuses,
    testing::Values(Malformed{"Empty", ""}, Malformed{"OtherHeader", "REGEDIT4\nEND\t0\t0\n"},
                    Malformed{"NoEnd", "PARVANE-HIVE 1 1\nK\t\n"},
                    Malformed{"CountsDisagree", "PARVANE-HIVE 1 1\nK\t\nEND\t2\t0\n"},
                    Malformed{"LineAfterEnd", "PARVANE-HIVE 1 1\nK\t\nEND\t1\t0\nK\t\n"},
                    Malformed{"ValueBeforeKey", "PARVANE-HIVE 1 1\nV\ta\t1\tsx\nEND\t0\t1\n"},
                    Malformed{"DuplicateValue", "PARVANE-HIVE 1 1\nK\t\nV\ta\t1\tsx\nV\tA\t1\tsy\nEND\t1\t2\n"},
                    Malformed{"OddHex", "PARVANE-HIVE 1 1\nK\t\nV\ta\t3\tx123\nEND\t1\t1\n"},
                    Malformed{"SeparatorInKeyName", "PARVANE-HIVE 1 1\nK\ta%5Cb\nEND\t1\t0\n"},
                    Malformed{"TruncatedLastLine", "PARVANE-HIVE 1 1\nK\t\nEND\t1\t0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
