// Settings in the profile: defaults, checks, and writing only what changed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include "platform/base/profile.h"
#include "textserver/settings.h"
#include "textserver/tests/home.h"

using textcomp::Settings;

namespace {

using SettingsTest = HomeTest;

TEST_F(SettingsTest, AnEmptyProfileGivesTheDefaultsAndSavingWritesNothing) {
  Settings s;
  s.Load();
  EXPECT_FALSE(s.word_wrap);
  EXPECT_EQ(s.tab_stop, 32);
  for (const LOGFONT* f : {&s.display_font, &s.printer_font}) {
    EXPECT_EQ(f->lfHeight, 18);
    EXPECT_EQ(f->lfWeight, 400);
    EXPECT_STREQ(f->lfFaceName, "Arial");
    EXPECT_EQ(f->lfCharSet, 0);
  }
  EXPECT_EQ(s.page.header, "File: &f");
  EXPECT_EQ(s.page.footer, "Page: &p");
  s.Save();
  struct stat st {};
  EXPECT_NE(stat(Profile().c_str(), &st), 0) << ReadAll(Profile());
}

TEST_F(SettingsTest, SavingWritesOnlyTheChangedKeys) {
  Settings s;
  s.Load();
  s.tab_stop = 16;
  s.display_font.lfItalic = 1;
  s.page.footer_time = 1;
  s.Save();
  EXPECT_EQ(ReadAll(Profile()),
            "[Settings]\nTabStops=16\n[Font]\nItalic=1\n[PageSetup]\nFooterTime=1\n");
  // The saved values are now the loaded ones: a second save adds nothing.
  s.Save();
  EXPECT_EQ(ReadAll(Profile()),
            "[Settings]\nTabStops=16\n[Font]\nItalic=1\n[PageSetup]\nFooterTime=1\n");
}

TEST_F(SettingsTest, AFontWithNoHeightReadsAsTheDefaultAtTheNextStart) {
  Settings s;
  s.Load();
  s.printer_font.lfHeight = 0;  // printing mirrors the display font
  s.Save();
  char v[32];
  GetPrivateProfileString("PrintFont", "Height", "", v, sizeof v, textcomp::kProfile);
  EXPECT_STREQ(v, "0");
  GetPrivateProfileString("PrintFont", "FaceName", "absent", v, sizeof v, textcomp::kProfile);
  EXPECT_STREQ(v, "absent");
  Settings next;
  next.Load();
  EXPECT_EQ(next.printer_font.lfHeight, 18);
  EXPECT_STREQ(next.printer_font.lfFaceName, "Arial");
}

TEST_F(SettingsTest, StoredFontsAndPageSetupAreRead) {
  WritePrivateProfileString("Font", "Height", "-24", textcomp::kProfile);
  WritePrivateProfileString("Font", "Weight", "700", textcomp::kProfile);
  WritePrivateProfileString("Font", "FaceName", "Courier New", textcomp::kProfile);
  WritePrivateProfileString("PageSetup", "Header", "%d.%m.%Y &f", textcomp::kProfile);
  WritePrivateProfileString("PageSetup", "HeaderTime", "1", textcomp::kProfile);
  WritePrivateProfileString("Settings", "WordWrap", "1", textcomp::kProfile);
  Settings s;
  s.Load();
  EXPECT_TRUE(s.word_wrap);
  EXPECT_EQ(s.display_font.lfHeight, -24);
  EXPECT_EQ(s.display_font.lfWeight, 700);
  EXPECT_EQ(s.display_font.lfCharSet, 1);  // absent: 1
  EXPECT_STREQ(s.display_font.lfFaceName, "Courier New");
  EXPECT_EQ(s.page.header, "%d.%m.%Y &f");
  EXPECT_EQ(s.page.header_time, 1);
}

struct TabCase {
  const char* stored;
  int expected;
};
class StoredTabStops : public HomeTest, public ::testing::WithParamInterface<TabCase> {};
TEST_P(StoredTabStops, OutsideOneToSixteenCharactersGiveTheDefault) {
  WritePrivateProfileString("Settings", "TabStops", GetParam().stored, textcomp::kProfile);
  Settings s;
  s.Load();
  EXPECT_EQ(s.tab_stop, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Values, StoredTabStops,
                         ::testing::Values(TabCase{"4", 4}, TabCase{"64", 64}, TabCase{"16", 16},
                                           TabCase{"0", 32}, TabCase{"-8", 32}, TabCase{"3", 32},
                                           TabCase{"65", 32}, TabCase{"100000", 32}, TabCase{"x", 32}));

TEST_F(SettingsTest, ARunThatNeverLoadedWritesNothing) {
  Settings s;
  s.tab_stop = 8;
  s.Save();
  struct stat st {};
  EXPECT_NE(stat(Profile().c_str(), &st), 0);
}

}  // namespace
