// The program-wide settings kept in the application profile: word wrap, tab
// stop, display and printer fonts, page setup. Each value keeps the copy it
// was loaded with; saving writes only what differs from it.
#pragma once
#include <string>
#include "platform/gui/gdi.h"

namespace textcomp {

inline constexpr const char* kProfile = "textcomp.ini";
inline constexpr int kDefaultTabStop = 32;  // dialog units, 4 per character

// Height 18, weight 400, "Arial", every other field 0.
LOGFONT DefaultFont();
bool SameFont(const LOGFONT& a, const LOGFONT& b);

struct PageSetup {
  std::string header = "File: &f";
  std::string footer = "Page: &p";
  int header_time = 0;  // 0 the document file's time, 1 the system time
  int footer_time = 0;
};

struct Settings {
  bool word_wrap = false;
  int tab_stop = kDefaultTabStop;
  LOGFONT display_font{};  // height 0: none
  LOGFONT printer_font{};  // height 0: print with the display font
  PageSetup page;

  bool loaded = false;
  bool loaded_word_wrap = false;
  int loaded_tab_stop = kDefaultTabStop;
  LOGFONT loaded_display_font{};
  LOGFONT loaded_printer_font{};
  PageSetup loaded_page;

  void Load(const char* profile = kProfile);
  // Only in a run that loaded them; afterwards the loaded copies are current.
  void Save(const char* profile = kProfile);
};

// The one set of the running program.
Settings& ProgramSettings();

}  // namespace textcomp
