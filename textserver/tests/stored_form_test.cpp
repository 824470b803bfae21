// The stored form against bytes written by Python's struct
// (tools/textcomp_stored_form.py), plain text, and damaged streams.
#include <gtest/gtest.h>

#include <cstring>
#include "textserver/stored_form.h"
#include "textserver/tests/home.h"

using textcomp::ReadStoredForm;
using textcomp::StoredDocument;
using textcomp::WriteStoredForm;

namespace {

StoredDocument Read(const std::vector<unsigned char>& b) { return ReadStoredForm(b.data(), b.size()); }

TEST(StoredForm, WritesTheBytesPythonWrote) {
  StoredDocument d;
  d.font.lfHeight = 18;
  d.font.lfWeight = 400;
  std::strcpy(d.font.lfFaceName, "Arial");
  d.text = "Hello\r\nworld";
  d.extent_cx = 5080;
  d.extent_cy = 2540;
  std::vector<unsigned char> expected = HomeTest::Bytes(Fixture("current.bin"));
  ASSERT_EQ(WriteStoredForm(d), expected);
  std::vector<unsigned char> head{0x17, 0x14, 0x00, 0x01};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), expected.begin()));
}

TEST(StoredForm, ReadsTheCurrentForm) {
  StoredDocument d = Read(HomeTest::Bytes(Fixture("current.bin")));
  EXPECT_EQ(d.kind, StoredDocument::Kind::current);
  EXPECT_EQ(d.font.lfHeight, 18);
  EXPECT_EQ(d.font.lfWeight, 400);
  EXPECT_STREQ(d.font.lfFaceName, "Arial");
  EXPECT_EQ(d.text, "Hello\r\nworld");
  EXPECT_EQ(d.extent_cx, 5080);
  EXPECT_EQ(d.extent_cy, 2540);
}

TEST(StoredForm, ReadsTheOldFormWithoutAnExtent) {
  StoredDocument d = Read(HomeTest::Bytes(Fixture("old.bin")));
  EXPECT_EQ(d.kind, StoredDocument::Kind::old);
  EXPECT_EQ(d.font.lfHeight, 20);
  EXPECT_EQ(d.font.lfWeight, 700);
  EXPECT_EQ(d.font.lfItalic, 1);
  EXPECT_STREQ(d.font.lfFaceName, "Courier New");
  EXPECT_EQ(d.text, "old form");
  EXPECT_EQ(d.extent_cx, 0);
}

TEST(StoredForm, LongFaceNamesAreCutToTheirField) {
  StoredDocument d;
  std::memset(d.font.lfFaceName, 'F', sizeof d.font.lfFaceName);  // no terminator at all
  std::vector<unsigned char> b = WriteStoredForm(d);
  EXPECT_EQ(b[32], 31);
  EXPECT_EQ(std::string(Read(b).font.lfFaceName), std::string(31, 'F'));
}

struct PlainCase {
  const char* label;
  std::string bytes;
};
class PlainText : public ::testing::TestWithParam<PlainCase> {};
TEST_P(PlainText, IsTheWholeStream) {
  const std::string& s = GetParam().bytes;
  StoredDocument d = ReadStoredForm(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  EXPECT_EQ(d.kind, StoredDocument::Kind::plain);
  EXPECT_EQ(d.text, s);
}
INSTANTIATE_TEST_SUITE_P(Streams, PlainText,
                         ::testing::Values(PlainCase{"five_letters", "Hello"}, PlainCase{"empty", ""},
                                           PlainCase{"shorter_than_a_marker", std::string("\x17\x14\x00", 3)},
                                           PlainCase{"other_marker", std::string("\x17\x14\x00\x02rest", 8)}),
                         [](const auto& i) { return std::string(i.param.label); });

class Damaged : public ::testing::TestWithParam<const char*> {};
TEST_P(Damaged, IsRefused) {
  EXPECT_THROW(Read(HomeTest::Bytes(Fixture(GetParam()))), textcomp::DamagedDocument);
}
INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::Values("long_face.bin", "short_text.bin", "cut_extent.bin"),
                         [](const auto& i) {
                           std::string s = i.param;
                           return s.substr(0, s.find('.'));
                         });

TEST(StoredForm, EveryCutOfAStoredDocumentIsRefused) {
  std::vector<unsigned char> b = HomeTest::Bytes(Fixture("current.bin"));
  for (size_t n = 4; n < b.size(); ++n)
    EXPECT_THROW(ReadStoredForm(b.data(), n), textcomp::DamagedDocument) << n;
}

}  // namespace
