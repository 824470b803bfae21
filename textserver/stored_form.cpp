#include "textserver/stored_form.h"

#include <algorithm>
#include <cstring>
#include "platform/mfc/archive.h"

namespace textcomp {
namespace {

// The archive reads from a file; a view over caller bytes without copying.
class ByteView : public CFile {
 public:
  ByteView(const unsigned char* data, size_t size) : data_(data), size_(size) {}
  UINT Read(void* buffer, UINT count) override {
    size_t n = std::min<size_t>(count, size_ - pos_);
    if (n) std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    return static_cast<UINT>(n);
  }
  void Write(const void*, UINT) override { throw CFileException("read-only"); }
  size_t Left() const { return size_ - pos_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t pos_ = 0;
};

uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

std::vector<unsigned char> WriteStoredForm(const StoredDocument& doc) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  const LOGFONT& f = doc.font;
  ar << static_cast<DWORD>(kMarker);
  ar << static_cast<int32_t>(f.lfHeight) << static_cast<int32_t>(f.lfWidth)
     << static_cast<int32_t>(f.lfEscapement) << static_cast<int32_t>(f.lfOrientation)
     << static_cast<int32_t>(f.lfWeight);
  ar << f.lfItalic << f.lfUnderline << f.lfStrikeOut << f.lfCharSet << f.lfOutPrecision
     << f.lfClipPrecision << f.lfQuality << f.lfPitchAndFamily;
  // The face name is kept in its field, so its length never passes 31.
  size_t n = strnlen(f.lfFaceName, kMaxFaceName);
  ar << static_cast<BYTE>(n);
  ar.Write(f.lfFaceName, static_cast<UINT>(n));
  if (doc.text.size() > 0xFFFFFFFFu) throw std::length_error("text longer than 4 GB");
  ar << static_cast<DWORD>(doc.text.size());
  ar.Write(doc.text.data(), static_cast<UINT>(doc.text.size()));
  ar << doc.extent_cx << doc.extent_cy;
  return file.Bytes();
}

StoredDocument ReadStoredForm(const unsigned char* data, size_t size) {
  StoredDocument doc;
  uint32_t marker = size >= 4 ? Le32(data) : 0;
  if (marker != kMarker && marker != kOldMarker) {
    doc.kind = StoredDocument::Kind::plain;
    doc.text.assign(reinterpret_cast<const char*>(data), size);
    return doc;
  }
  doc.kind = marker == kMarker ? StoredDocument::Kind::current : StoredDocument::Kind::old;
  ByteView view(data + 4, size - 4);
  CArchive ar(&view, CArchive::load);
  try {
    LOGFONT& f = doc.font;
    int32_t v[5];
    for (int32_t& x : v) ar >> x;
    f.lfHeight = v[0];
    f.lfWidth = v[1];
    f.lfEscapement = v[2];
    f.lfOrientation = v[3];
    f.lfWeight = v[4];
    ar >> f.lfItalic >> f.lfUnderline >> f.lfStrikeOut >> f.lfCharSet >> f.lfOutPrecision >>
        f.lfClipPrecision >> f.lfQuality >> f.lfPitchAndFamily;
    BYTE n = 0;
    ar >> n;
    if (n > kMaxFaceName) throw DamagedDocument("the font's face name is longer than 31 characters");
    ar.ReadExact(f.lfFaceName, n);
    f.lfFaceName[n] = 0;
    DWORD count = 0;
    ar >> count;
    if (count > view.Left()) throw DamagedDocument("the text is shorter than its count");
    doc.text.resize(count);
    ar.ReadExact(doc.text.data(), count);
    if (doc.kind == StoredDocument::Kind::current) ar >> doc.extent_cx >> doc.extent_cy;
  } catch (const CArchiveException&) {
    throw DamagedDocument("the document ends before its last part");
  }
  return doc;
}

}  // namespace textcomp
