// The text document, its edit view and the items it hands its container:
// the whole text (CEmbeddedItem) or a range named "start end"
// (CPadLinkItem).
#pragma once
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "platform/gui/window.h"
#include "platform/mfc/oleclip.h"
#include "textserver/layout.h"
#include "textserver/settings.h"
#include "textserver/stored_form.h"

namespace textcomp {

class CPadDoc;
class CPadView;

// What the container learns of an item: its data changed.
class ItemSite {
 public:
  virtual ~ItemSite() = default;
  virtual void OnDataChange(const std::string& item_name) = 0;
  // The document was saved into the container (Update): it should store
  // the object now.
  virtual void OnSave(const std::string& item_name) { (void)item_name; }
};

inline constexpr UINT kUpdateAllCommand = 32771;
inline constexpr UINT kEndInPlaceCommand = 32772;
inline constexpr UINT ID_WORD_WRAP = 1006, ID_SET_FONT = 1004, ID_SET_TABSTOPS = 1005,
                      ID_SET_PRINTER_FONT = 32770, ID_MIRROR_DISPLAY_FONT = 104,
                      ID_EDIT_COPY = 57634, ID_EDIT_CUT = 57635,
                      ID_PAGE_SETUP = 32769;
// The class library's commands of the server window opened from a container.
inline constexpr UINT ID_FILE_UPDATE = 57610, ID_FILE_SAVE_COPY_AS = 57611, ID_NEXT_PANE = 57680,
                      ID_PREV_PANE = 57681, ID_WINDOW_NEW = 57648, ID_WINDOW_CASCADE = 57650,
                      ID_WINDOW_TILE_HORZ = 57651;

class CEmbeddedItem {
 public:
  explicit CEmbeddedItem(CPadDoc* doc) : doc_(doc) {}
  virtual ~CEmbeddedItem() = default;
  virtual std::string GetItemName() const { return ""; }
  // The range as positions compared without sign, so -1 reaches the end;
  // an end before the start gives no characters.
  std::string RangeText() const;
  // CF_TEXT: the range and one zero byte.
  bool RenderText(std::vector<unsigned char>* out) const;
  // Storing writes the range as raw characters.
  std::vector<unsigned char> StoreRange() const { std::string t = RangeText(); return {t.begin(), t.end()}; }
  // Lays the range out at the view's width and stores the size (0.01 mm)
  // as the extent; false without a view.
  bool OnGetExtent(SIZE* out);
  // The presentation: the range laid out at the view's width with the
  // view's font, drawn at (0, 0) of `dc`; its size (0.01 mm) in *out.
  bool OnDraw(HDC dc, SIZE* out);
  void NotifyChanged();

  int32_t m_nBeg = 0;
  int32_t m_nEnd = -1;
  SIZE m_extent{0, 0};
  ItemSite* site = nullptr;  // the container's connection, when it has one
  int updates = 0;           // changes sent

 protected:
  CPadDoc* doc_;
};

class CPadLinkItem : public CEmbeddedItem {
 public:
  // The range read from "%d %d"; what the name lacks keeps 0 and -1.
  CPadLinkItem(CPadDoc* doc, const std::string& name);
  CPadLinkItem(CPadDoc* doc, int32_t start, int32_t end);
  std::string GetItemName() const override { return name_; }
  // Selects the range in the view.
  void OnShow();

 private:
  std::string name_;
};

// The edit view: a multi-line edit control in the document's frame window.
class CPadView {
 public:
  explicit CPadView(CPadDoc* doc);
  ~CPadView();
  bool Create(HWND parent);
  HWND Edit() const { return edit_; }
  HWND Frame() const { return frame_; }
  std::string GetText() const;
  void SetText(const std::string& text);

  bool WordWrap() const;
  void SetWordWrap(bool on);  // recreates the control; nothing when it is so already
  int TabStop() const { return tab_stop_; }
  void SetTabStop(int units);
  // The new font is made first: a font that cannot be made leaves the old.
  bool SetDisplayFont(const LOGFONT& font);
  LOGFONT DisplayFont() const { return display_font_; }
  bool SetPrinterFont(const LOGFONT& font);  // height 0: print with the display font
  bool HasPrinterFont() const { return printer_hfont_ != nullptr; }
  void MirrorDisplayFont();

  // Menu commands (ids above); answers whether it was one.
  bool OnCommand(UINT id);
  void CopyWithLink(bool cut);
  void OnEditChange();
  void OnTimer(UINT_PTR id);
  void OnSize();

  // Pages of the text at the printer, each with header and footer; the
  // starting character of each page.
  std::vector<size_t> Paginate(HDC dc, const RECT& page_rect);
  void PrintPage(HDC dc, const RECT& page_rect, int page, const std::vector<size_t>& starts);
  // Prints pages first..last (0: to the end) to the system printer; the
  // document's page count.
  int Print(const std::string& job_name, int first = 1, int last = 0);
  // Print preview: every page drawn to a screen-resolution bitmap, the first
  // shown being the page holding the selection start; pages written as
  // PNG files "<prefix>-<n>.png". Returns the start page.
  int PrintPreview(const std::string& png_prefix, int* page_count);
  // Ending the preview on another page than it started moves the caret to
  // the start of that page.
  void EndPrintPreview(int shown_page);

  std::time_t header_time = 0;
  std::time_t footer_time = 0;
  UINT_PTR timer = 0;

 private:
  void MakeEdit(bool word_wrap, HWND parent, const RECT& rc, int id, DWORD style);
  HFONT PrintFontFor(HDC dc, LOGFONT* used);
  void StartPrint();

  CPadDoc* doc_;
  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
  HFONT display_hfont_ = nullptr;
  HFONT printer_hfont_ = nullptr;
  LOGFONT display_font_{};
  LOGFONT printer_font_{};
  int tab_stop_;
  int preview_start_page_ = 0;
  std::vector<size_t> preview_starts_;
};

class CPadDoc {
 public:
  CPadDoc();
  ~CPadDoc();
  // Makes the frame and view (hidden until shown).
  bool Create(HWND parent = nullptr);
  CPadView* View() { return view_.get(); }

  // The stored form of the document now.
  std::vector<unsigned char> Store();
  // Reads a stored form or plain text; false (and nothing changed) for a
  // damaged one, with the reason in *why.
  bool Load(const std::vector<unsigned char>& bytes, std::string* why = nullptr);
  // Files: a damaged file is refused with a message box and left as it is;
  // saving writes a new file beside the old and puts it in place only when
  // it is complete.
  bool OpenFile(const std::string& path);
  bool SaveFile(const std::string& path);
  // Save Copy As: the document written to a file chosen in the Save As
  // dialog; its own name and modified state stay. False when cancelled or
  // the file cannot be written.
  bool SaveCopyAs(HWND owner);
  // Update <container>: every item sends its data, the container is asked
  // to store the object, and the document counts as saved.
  void OnUpdateDocument();
  void DeleteContents();

  CEmbeddedItem* GetEmbeddedItem();
  CEmbeddedItem* GetLinkItem(const std::string& name);
  void UpdateAllItems();
  void SelectRange(int32_t start, int32_t end);
  bool OnCommand(UINT id);

  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool on = true) { modified_ = on; }
  std::string path;   // empty when untitled
  std::string title = "Untitled";
  bool in_place = false;
  std::string container;  // the container's name when it opened the document in its own window
  CEmbeddedItem* clipboard_item = nullptr;  // the item copied with a link last
  std::unique_ptr<COleDataSource> clipboard_source;  // renders it for the clipboard

 private:
  std::unique_ptr<CPadView> view_;
  std::unique_ptr<CEmbeddedItem> embedded_;
  std::map<std::string, std::unique_ptr<CPadLinkItem>> links_;
  std::unique_ptr<CPadLinkItem> temporary_link_;
  bool modified_ = false;
  // Writes the stored form to `file` through a temporary beside it; a
  // message box tells of a failure.
  bool WriteDocumentFile(const std::string& file);
};

// Window > Cascade and Tile: the program's visible document frames (top
// level, not in place), `first` in front, cascaded from the screen's corner
// or tiled as full-width strips one under the other.
void ArrangeDocumentFrames(HWND first, bool cascade);

}  // namespace textcomp
