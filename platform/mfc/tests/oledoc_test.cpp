// Server documents and items: embedded and linked items, updates of the
// container's copy, rendering and storage.
#include <gtest/gtest.h>

#include <cstring>
#include "platform/mfc/oledoc.h"

namespace {

class CNoteDoc;
class CNoteItem : public COleServerItem {
 public:
  CNoteItem(COleServerDoc* d, size_t from, size_t to) : COleServerItem(d, TRUE), from_(from), to_(to) {}
  std::string Range() const;
  BOOL OnDraw(CDC* dc, CSize& size) override {
    size = dc->GetTextExtent(Range());
    return TRUE;
  }
  BOOL OnRenderGlobalData(FORMATETC* f, HGLOBAL* out) override {
    if (f->cfFormat != CF_TEXT) return FALSE;
    std::string t = Range();
    *out = GlobalAlloc(GHND, t.size() + 1);
    std::memcpy(GlobalLock(*out), t.c_str(), t.size() + 1);
    GlobalUnlock(*out);
    return TRUE;
  }
  size_t from_, to_;
};

class CNoteDoc : public COleServerDoc {
 public:
  std::string text;
  COleServerItem* OnGetEmbeddedItem() override { return new CNoteItem(this, 0, std::string::npos); }
  COleServerItem* OnGetLinkedItem(const std::string& name) override {
    unsigned a = 0, b = 0;
    if (std::sscanf(name.c_str(), "%u %u", &a, &b) != 2) return nullptr;
    return new CNoteItem(this, a, b);
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << text;
    else
      ar >> text;
  }
  void DeleteContents() override { text.clear(); }
};

std::string CNoteItem::Range() const {
  const std::string& t = static_cast<CNoteDoc*>(GetDocument())->text;
  size_t a = std::min(from_, t.size()), b = std::min(to_, t.size());
  return t.substr(a, b > a ? b - a : 0);
}

TEST(ServerDocTest, ItemsAreMadeOnceUpdatedAndRendered) {
  CNoteDoc doc;
  doc.text = "hello, world";
  COleServerItem* e = doc.GetEmbeddedItem();
  ASSERT_TRUE(e);
  EXPECT_EQ(doc.GetEmbeddedItem(), e);
  EXPECT_FALSE(e->IsLinkedItem());
  COleServerItem* link = doc.GetLinkedItem("7 12");
  ASSERT_TRUE(link);
  EXPECT_EQ(doc.GetLinkedItem("7 12"), link);
  EXPECT_TRUE(link->IsLinkedItem());
  EXPECT_EQ(doc.GetLinkedItem("nonsense"), nullptr);
  int seen = 0;
  e->on_changed = [&](COleServerItem*, DWORD) { ++seen; };
  doc.UpdateAllItems(nullptr);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(link->m_nNotifications, 1);
  link->CopyToClipboard(TRUE);
  COleDataObject d;
  ASSERT_TRUE(d.AttachClipboard());
  std::vector<unsigned char> t = d.GetBytes(CF_TEXT);
  EXPECT_STREQ(reinterpret_cast<const char*>(t.data()), "world");
  EXPECT_TRUE(d.IsDataAvailable(static_cast<CLIPFORMAT>(LinkSourceFormat())));
  d.Release();
  OleSetClipboard(nullptr);

  parvane::com::ComPtr<IStorage> stg;
  ASSERT_EQ(parvane::com::CreateMemoryStorage(stg.Out()), S_OK);
  ASSERT_EQ(doc.SaveToStorage(stg.get()), S_OK);
  CNoteDoc back;
  ASSERT_EQ(back.LoadFromStorage(stg.get()), S_OK);
  EXPECT_EQ(back.text, "hello, world");
  parvane::com::ComPtr<IStorage> empty;
  parvane::com::CreateMemoryStorage(empty.Out());
  EXPECT_EQ(back.LoadFromStorage(empty.get()), STG_E_FILENOTFOUND);
}

}  // namespace
