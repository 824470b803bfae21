/*
 * Checks resource lookup and string loading against a test module built from known fixture files.
 * The fixtures share one module handle, which each suite loads before its first test and frees
 * after its last. Parameter tables drive the lookups that must succeed, those that must fail, and
 * the string loads with their buffer limits.
 */
#include "platform/base/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/modules.h"

namespace {

// Reads in binary mode so the bytes compare unchanged. A file that can't be opened gives an empty
// string, which is why callers must check for that before comparing.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(BASE_TESTMOD_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Resources : public testing::Test {
 protected:
  // Runs once per suite, not per test. The derived suites inherit this static handle, so each one
  // loads the module again after the previous one has freed it.
  static void SetUpTestSuite() {
    module_ = LoadLibrary(BASE_TESTMOD_PATH);
    ASSERT_NE(module_, nullptr) << LastLoadError();
  }
  static void TearDownTestSuite() {
    FreeLibrary(module_);
    module_ = nullptr;
  }
  static HMODULE module_;
};
HMODULE Resources::module_ = nullptr;

struct Found {
  const char* label;
  const char* name;
  const char* type;
  const char* file;  // fixture whose bytes the resource holds
};

class ResourcesFound : public Resources, public testing::WithParamInterface<Found> {};

TEST_P(ResourcesFound, HoldsTheFileBytesExactly) {
  const Found& c = GetParam();
  HRSRC r = FindResource(module_, c.name, c.type);
  ASSERT_NE(r, nullptr);
  std::string want = ReadFixture(c.file);
  // An empty fixture would let the size and byte checks below pass without proving anything.
  ASSERT_FALSE(want.empty());
  ASSERT_EQ(SizeofResource(module_, r), want.size());
  const void* data = LockResource(LoadResource(module_, r));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, want.data(), want.size()), 0);
  EXPECT_EQ(static_cast<const char*>(data)[want.size()], 0);  // text resources end in NUL
}

// Numbers can be passed as integers or as "#" text, so "#1" with "#10" must reach the same blob as
// the integer pair. Names and named types must match in either letter case.
INSTANTIATE_TEST_SUITE_P(
    Keys, ResourcesFound,
    testing::Values(Found{"NumberNumber", MAKEINTRESOURCE(1), MAKEINTRESOURCE(RT_RCDATA), "blob.bin"},
                    Found{"HashNumbers", "#1", "#10", "blob.bin"},
                    Found{"Name", "Config", MAKEINTRESOURCE(RT_RCDATA), "named.txt"},
                    Found{"NameOtherCase", "cONFIG", MAKEINTRESOURCE(RT_RCDATA), "named.txt"},
                    Found{"NamedType", MAKEINTRESOURCE(7), "CUSTOM", "custom.txt"},
                    Found{"NamedTypeOtherCase", "#7", "Custom", "custom.txt"},
                    Found{"StringTable", MAKEINTRESOURCE(1), MAKEINTRESOURCE(RT_STRING), "strings.txt"}),
    [](const auto& info) { return std::string(info.param.label); });

struct Missing {
  const char* label;
  const char* name;
  const char* type;
};

class ResourcesMissing : public Resources, public testing::WithParamInterface<Missing> {};

// The null handle is passed on through the size, load and lock calls, which must answer 0 or null
// for it.
TEST_P(ResourcesMissing, GivesNull) {
  const Missing& c = GetParam();
  HRSRC r = FindResource(module_, c.name, c.type);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(SizeofResource(module_, r), 0u);
  EXPECT_EQ(LockResource(LoadResource(module_, r)), nullptr);
}

// These keys are near misses of resources that exist: "1" without the hash is a name, "#1x" is no
// number, and "Config" exists under RT_RCDATA but not under RT_STRING.
INSTANTIATE_TEST_SUITE_P(
    Keys, ResourcesMissing,
    testing::Values(Missing{"OtherNumber", MAKEINTRESOURCE(2), MAKEINTRESOURCE(RT_RCDATA)},
                    Missing{"NameOfOtherType", "Config", MAKEINTRESOURCE(RT_STRING)},
                    Missing{"NumberAsName", "1", MAKEINTRESOURCE(RT_RCDATA)},
                    Missing{"BadHash", "#1x", MAKEINTRESOURCE(RT_RCDATA)},
                    Missing{"EmptyHash", "#", MAKEINTRESOURCE(RT_RCDATA)},
                    Missing{"NameForNumberedType", MAKEINTRESOURCE(7), "RCDATA"},
                    Missing{"NullName", nullptr, MAKEINTRESOURCE(RT_RCDATA)},
                    Missing{"NullType", MAKEINTRESOURCE(1), nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Resources, ModulesWithoutResourcesFindNothing) {
  int local = 0;
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(1), MAKEINTRESOURCE(RT_RCDATA)), nullptr);
  // The address of a stack variable stands for a handle that belongs to no loaded module.
  EXPECT_EQ(FindResource(&local, MAKEINTRESOURCE(1), MAKEINTRESOURCE(RT_RCDATA)), nullptr);
  // Starts non-empty so that the check below proves the failed load wrote a terminator.
  char buf[8] = "x";
  EXPECT_EQ(LoadString(&local, 1, buf, sizeof buf), 0);
  EXPECT_EQ(buf[0], 0);
}

struct StringCase {
  // The buffer size counts the terminator: 6 leaves room for the five letters of "First", and 1
  // for the terminator alone. It must stay below 80, because the test also reads the byte just
  // after that size.
  UINT id;
  int size;
  const char* text;
};

class ResourcesStrings : public Resources, public testing::WithParamInterface<StringCase> {};

TEST_P(ResourcesStrings, LoadStringCopiesAndCuts) {
  const StringCase& c = GetParam();
  char buf[80];
  std::memset(buf, 'z', sizeof buf);
  int n = LoadString(module_, c.id, buf, c.size);
  EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  EXPECT_STREQ(buf, c.text);
  EXPECT_EQ(buf[c.size], 'z');  // nothing written past the buffer
}

INSTANTIATE_TEST_SUITE_P(Table, ResourcesStrings,
                         testing::Values(StringCase{1, 64, "First string"},
                                         StringCase{2, 64, "Tab\there, line\nbreak"},  // escapes; CR dropped
                                         StringCase{17, 64, "Seventeen"},
                                         StringCase{3, 64, ""},       // absent
                                         StringCase{1, 6, "First"},   // cut to the buffer
                                         StringCase{1, 1, ""}));

TEST_F(Resources, LoadStringTextAndBadBuffers) {
  EXPECT_EQ(LoadStringText(module_, 17), "Seventeen");
  EXPECT_EQ(LoadStringText(module_, 170), "");
  EXPECT_EQ(LoadString(module_, 1, nullptr, 10), 0);
  char buf[4] = "abc";
  // With size 0 there is no room even for a terminator, so the old text must survive.
  EXPECT_EQ(LoadString(module_, 1, buf, 0), 0);
  EXPECT_STREQ(buf, "abc");
}

}  // namespace
