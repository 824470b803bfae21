#include "textserver/settings.h"

#include <cstring>
#include "platform/base/profile.h"

namespace textcomp {
namespace {

LOGFONT LoadFont(const char* section, const char* profile) {
  LOGFONT f{};
  int height = static_cast<int>(GetPrivateProfileInt(section, "Height", 0, profile));
  if (height == 0) return DefaultFont();
  f.lfHeight = height;
  f.lfWeight = static_cast<int>(GetPrivateProfileInt(section, "Weight", 0, profile));
  f.lfItalic = static_cast<BYTE>(GetPrivateProfileInt(section, "Italic", 0, profile));
  f.lfUnderline = static_cast<BYTE>(GetPrivateProfileInt(section, "Underline", 0, profile));
  f.lfPitchAndFamily = static_cast<BYTE>(GetPrivateProfileInt(section, "PitchAndFamily", 0, profile));
  f.lfCharSet = static_cast<BYTE>(GetPrivateProfileInt(section, "CharSet", 1, profile));
  GetPrivateProfileString(section, "FaceName", "Arial", f.lfFaceName, LF_FACESIZE, profile);
  return f;
}

void PutInt(const char* section, const char* key, long value, const char* profile) {
  WritePrivateProfileString(section, key, std::to_string(value).c_str(), profile);
}

void SaveFont(const char* section, const LOGFONT& now, const LOGFONT& was, const char* profile) {
  if (now.lfHeight != was.lfHeight) PutInt(section, "Height", now.lfHeight, profile);
  if (now.lfHeight == 0) return;
  if (now.lfWeight != was.lfWeight) PutInt(section, "Weight", now.lfWeight, profile);
  if (now.lfItalic != was.lfItalic) PutInt(section, "Italic", now.lfItalic, profile);
  if (now.lfUnderline != was.lfUnderline) PutInt(section, "Underline", now.lfUnderline, profile);
  if (now.lfPitchAndFamily != was.lfPitchAndFamily)
    PutInt(section, "PitchAndFamily", now.lfPitchAndFamily, profile);
  if (now.lfCharSet != was.lfCharSet) PutInt(section, "CharSet", now.lfCharSet, profile);
  if (std::strncmp(now.lfFaceName, was.lfFaceName, LF_FACESIZE) != 0)
    WritePrivateProfileString(section, "FaceName", now.lfFaceName, profile);
}

std::string GetString(const char* section, const char* key, const char* def, const char* profile) {
  char buffer[1024];
  GetPrivateProfileString(section, key, def, buffer, sizeof buffer, profile);
  return buffer;
}

}  // namespace

LOGFONT DefaultFont() {
  LOGFONT f{};
  f.lfHeight = 18;
  f.lfWeight = 400;
  std::strcpy(f.lfFaceName, "Arial");
  return f;
}

bool SameFont(const LOGFONT& a, const LOGFONT& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

void Settings::Load(const char* profile) {
  word_wrap = GetPrivateProfileInt("Settings", "WordWrap", 0, profile) != 0;
  // A tab stop outside 1..16 characters (4..64 dialog units) is not one the
  // program could have written; the default stands in for it.
  int tabs = static_cast<int>(GetPrivateProfileInt("Settings", "TabStops", kDefaultTabStop, profile));
  tab_stop = tabs >= 4 && tabs <= 64 ? tabs : kDefaultTabStop;
  display_font = LoadFont("Font", profile);
  printer_font = LoadFont("PrintFont", profile);
  page.header = GetString("PageSetup", "Header", "File: &f", profile);
  page.footer = GetString("PageSetup", "Footer", "Page: &p", profile);
  page.header_time = GetPrivateProfileInt("PageSetup", "HeaderTime", 0, profile) == 1 ? 1 : 0;
  page.footer_time = GetPrivateProfileInt("PageSetup", "FooterTime", 0, profile) == 1 ? 1 : 0;
  loaded_word_wrap = word_wrap;
  loaded_tab_stop = tab_stop;
  loaded_display_font = display_font;
  loaded_printer_font = printer_font;
  loaded_page = page;
  loaded = true;
}

void Settings::Save(const char* profile) {
  if (!loaded) return;
  if (tab_stop != loaded_tab_stop) PutInt("Settings", "TabStops", tab_stop, profile);
  if (word_wrap != loaded_word_wrap) PutInt("Settings", "WordWrap", word_wrap ? 1 : 0, profile);
  SaveFont("Font", display_font, loaded_display_font, profile);
  SaveFont("PrintFont", printer_font, loaded_printer_font, profile);
  if (page.header != loaded_page.header)
    WritePrivateProfileString("PageSetup", "Header", page.header.c_str(), profile);
  if (page.footer != loaded_page.footer)
    WritePrivateProfileString("PageSetup", "Footer", page.footer.c_str(), profile);
  if (page.header_time != loaded_page.header_time)
    PutInt("PageSetup", "HeaderTime", page.header_time, profile);
  if (page.footer_time != loaded_page.footer_time)
    PutInt("PageSetup", "FooterTime", page.footer_time, profile);
  loaded_word_wrap = word_wrap;
  loaded_tab_stop = tab_stop;
  loaded_display_font = display_font;
  loaded_printer_font = printer_font;
  loaded_page = page;
}

Settings& ProgramSettings() {
  static Settings settings;
  return settings;
}

}  // namespace textcomp
