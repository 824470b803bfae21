/*
 * Stores and loads primitive values, strings, counts and object graphs as a byte stream over a
 * CFile, which may be a memory buffer or a COM stream. Numbers go low byte first, and lengths and
 * counts use short forms that escape to wider ones. WriteObject and ReadObject give each class and
 * object an index on first sight and use that index for later references, so shared and cyclic
 * pointers survive. The stream carries no indices for new entries, so both sides must number them
 * in the same order: class, then object, then whatever its Serialize handles.
 */
#include "platform/mfc/archive.h"

#include <cstring>
#include "platform/com/com.h"
#include "platform/com/stream.h"

namespace {
// One 16-bit tag covers every case: 0 is null, 1 to 0x7FFE an object index, 0x8001 to 0xFFFE a
// class index with the top bit set, and 0xFFFF a new class. 0x7FFF announces a 32-bit tag, where
// the class bit moves to bit 31.
constexpr WORD kNullTag = 0, kNewClassTag = 0xFFFF, kClassTag = 0x8000, kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u, kMaxMapCount = 0x3FFFFFFEu;
}  // namespace

UINT CMemFile::Read(void* buffer, UINT count) {
  // The inner min keeps the subtraction from wrapping when the position lies past the end. With 10
  // bytes, position 8 and count 5, n is 2; at position 12 it is 0.
  size_t n = std::min<size_t>(count, bytes_.size() - std::min(pos_, bytes_.size()));
  if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return static_cast<UINT>(n);
}
void CMemFile::Write(const void* buffer, UINT count) {
  // Grows only when the write passes the end, so a write inside the existing data overwrites in
  // place and keeps the tail.
  if (pos_ + count > bytes_.size()) bytes_.resize(pos_ + count);
  if (count) std::memcpy(bytes_.data() + pos_, buffer, count);
  pos_ += count;
}

// Holds its own reference for the life of the object. A null stream is accepted here, but the
// first Read or Write then throws.
COleStreamFile::COleStreamFile(IStream* stream) : stream_(stream) {
  if (stream_) stream_->AddRef();
}
COleStreamFile::~COleStreamFile() {
  if (stream_) stream_->Release();
}
// A short read is returned as a count, not thrown; CArchive::ReadExact turns it into an
// end-of-file exception.
UINT COleStreamFile::Read(void* buffer, UINT count) {
  ULONG got = 0;
  if (!stream_ || FAILED(stream_->Read(buffer, count, &got))) throw CFileException("the stream cannot be read");
  return got;
}
void COleStreamFile::Write(const void* buffer, UINT count) {
  ULONG put = 0;
  // Unlike a short read, a short write is an error, since the caller gets no count back.
  if (!stream_ || FAILED(stream_->Write(buffer, count, &put)) || put != count)
    throw CFileException("the stream cannot be written");
}

CArchive::CArchive(CFile* file, UINT mode) : file_(file), loading_((mode & load) != 0) {
  // loaded_ and loaded_is_class_ run in parallel and must grow together; the flag tells which type
  // an untyped pointer may be cast to.
  loaded_.push_back(nullptr);  // index 0 is the null object
  loaded_is_class_.push_back(false);
}
CArchive::~CArchive() = default;

UINT CArchive::Read(void* buffer, UINT count) {
  if (!loading_) throw CArchiveException(CArchiveException::writeOnly, "the archive is storing");
  return file_->Read(buffer, count);
}
void CArchive::Write(const void* buffer, UINT count) {
  if (loading_) throw CArchiveException(CArchiveException::readOnly, "the archive is loading");
  file_->Write(buffer, count);
}
// The numeric readers and ReadString come through here, so truncated input throws before a partly
// filled buffer is used.
void CArchive::ReadExact(void* buffer, UINT count) {
  if (Read(buffer, count) != count) throw CArchiveException(CArchiveException::endOfFile, "unexpected end of the archive");
}

CArchive& CArchive::operator<<(WORD v) {
  // Shifting rather than copying memory fixes the byte order whatever the host: 0x1234 is stored
  // as 34 12.
  BYTE b[2] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)};
  return Put(b, 2);
}
CArchive& CArchive::operator<<(DWORD v) {
  BYTE b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  return Put(b, 4);
}
CArchive& CArchive::operator<<(uint64_t v) {
  BYTE b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  return Put(b, 8);
}
CArchive& CArchive::operator<<(float v) {
  uint32_t u;
  // Copies the bit pattern, so the value comes back exactly, with no numeric conversion.
  std::memcpy(&u, &v, 4);
  return *this << static_cast<DWORD>(u);
}
CArchive& CArchive::operator<<(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  return *this << u;
}
CArchive& CArchive::operator>>(WORD& v) {
  BYTE b[2];
  ReadExact(b, 2);
  v = static_cast<WORD>(b[0] | (b[1] << 8));
  return *this;
}
CArchive& CArchive::operator>>(int16_t& v) {
  WORD w;
  *this >> w;
  v = static_cast<int16_t>(w);
  return *this;
}
CArchive& CArchive::operator>>(DWORD& v) {
  BYTE b[4];
  ReadExact(b, 4);
  v = static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
      (static_cast<DWORD>(b[3]) << 24);
  return *this;
}
CArchive& CArchive::operator>>(int32_t& v) {
  DWORD d;
  *this >> d;
  v = static_cast<int32_t>(d);
  return *this;
}
CArchive& CArchive::operator>>(uint64_t& v) {
  BYTE b[8];
  ReadExact(b, 8);
  v = 0;
  // Starts at the last byte, which is the most significant one.
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return *this;
}
CArchive& CArchive::operator>>(int64_t& v) {
  uint64_t u;
  *this >> u;
  v = static_cast<int64_t>(u);
  return *this;
}
CArchive& CArchive::operator>>(float& v) {
  DWORD u;
  *this >> u;
  std::memcpy(&v, &u, 4);
  return *this;
}
CArchive& CArchive::operator>>(double& v) {
  uint64_t u;
  *this >> u;
  std::memcpy(&v, &u, 8);
  return *this;
}

void CArchive::WriteString(const std::string& s) {
  uint64_t n = s.size();
  // Each form stops short of its escape value. 300 is stored as FF 2C 01. The 16-bit form ends at
  // 0xFFFD because ReadString takes 0xFFFE as the mark of UTF-16 text.
  if (n < 0xFF) {
    *this << static_cast<BYTE>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
  } else if (n < 0xFFFFFFFFu) {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
  } else {
    *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(0xFFFFFFFFu) << n;
  }
  Write(s.data(), static_cast<UINT>(n));
}

namespace {
std::string Utf8Of(const std::u16string& w) { return parvane::com::Utf8(w); }
}  // namespace

std::string CArchive::ReadString() {
  // The length, and whether UTF-16 characters follow.
  auto length = [&](bool* wide) -> uint64_t {
    BYTE b;
    *this >> b;
    if (b < 0xFF) return b;
    WORD w;
    *this >> w;
    // The mark is followed by a fresh length that counts characters, not bytes: FF FE FF 03 means
    // three UTF-16 units, so six bytes follow. A second mark is rejected.
    if (w == 0xFFFE) {
      *wide = true;
      BYTE b2;
      *this >> b2;
      if (b2 < 0xFF) return b2;
      *this >> w;
      if (w == 0xFFFE) throw CArchiveException(CArchiveException::genericException, "a malformed string length");
    }
    if (w < 0xFFFF) return w;
    DWORD d;
    *this >> d;
    if (d < 0xFFFFFFFFu) return d;
    uint64_t q;
    *this >> q;
    return q;
  };
  bool wide = false;
  uint64_t n = length(&wide);
  // Strings come from outside: read in pieces, so that a false length
  // meets the end of the file before it can exhaust memory.
  uint64_t bytes = wide ? n * 2 : n;
  // Rejects counts whose doubling could wrap to a small byte total, before that total is used.
  if (wide && n > (uint64_t{1} << 62)) throw CArchiveException(CArchiveException::genericException, "a string too long");
  std::string raw;
  char chunk[4096];
  while (raw.size() < bytes) {
    UINT want = static_cast<UINT>(std::min<uint64_t>(sizeof chunk, bytes - raw.size()));
    ReadExact(chunk, want);
    raw.append(chunk, want);
  }
  if (!wide) return raw;
  // Sized only after all the bytes have arrived, so n is known to be backed by real input.
  std::u16string w(n, u'\0');
  // Units are stored low byte first. The unsigned casts prevent sign extension, which could turn
  // E9 00 into 0xFFE9 instead of 0x00E9.
  for (uint64_t i = 0; i < n; ++i)
    w[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) | (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
  return Utf8Of(w);
}

// Here 0xFFFE is an ordinary count, unlike in WriteString, and only 0xFFFF escapes. 70000 is
// stored as FF FF 70 11 01 00.
void CArchive::WriteCount(uint64_t n) {
  if (n < 0xFFFF) {
    *this << static_cast<WORD>(n);
  } else {
    *this << static_cast<WORD>(0xFFFF);
    if (n < 0xFFFFFFFFu) {
      *this << static_cast<DWORD>(n);
    } else {
      *this << static_cast<DWORD>(0xFFFFFFFFu) << n;
    }
  }
}
uint64_t CArchive::ReadCount() {
  WORD w;
  *this >> w;
  if (w != 0xFFFF) return w;
  DWORD d;
  *this >> d;
  if (d != 0xFFFFFFFFu) return d;
  uint64_t q;
  *this >> q;
  return q;
}

void CArchive::WriteStringArray(const std::vector<std::string>& v) {
  WriteCount(v.size());
  for (auto& s : v) WriteString(s);
}
std::vector<std::string> CArchive::ReadStringArray() {
  uint64_t n = ReadCount();
  std::vector<std::string> v;
  // Grows as strings arrive: the count alone allocates nothing.
  for (uint64_t i = 0; i < n; ++i) v.push_back(ReadString());
  return v;
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  auto it = stored_.find(cls);
  if (it != stored_.end()) {
    // Index 5 becomes 0x8005. Index 0x7FFF needs the long form, since with the class bit it would
    // read as the new-class tag 0xFFFF.
    if (it->second < kBigObjectTag)
      *this << static_cast<WORD>(kClassTag | it->second);
    else
      *this << kBigObjectTag << static_cast<DWORD>(kBigClassTag | it->second);
    return;
  }
  *this << kNewClassTag << static_cast<WORD>(cls->m_wSchema);
  size_t len = std::strlen(cls->m_lpszClassName);
  *this << static_cast<WORD>(len);
  Write(cls->m_lpszClassName, static_cast<UINT>(len));
  if (map_count_ >= kMaxMapCount) throw CArchiveException(CArchiveException::badIndex, "too many objects");
  // Classes and objects draw from one counter, matching the single loaded_ table on the reading
  // side.
  stored_[cls] = map_count_++;
}

void CArchive::WriteObject(const CObject* obj) {
  if (!obj) {
    *this << kNullTag;
    return;
  }
  // Identity is the address, so an object must stay alive while the archive is storing; another
  // one placed at the same address would be written as a reference to the first.
  auto it = stored_.find(obj);
  if (it != stored_.end()) {
    if (it->second < kBigObjectTag)
      *this << static_cast<WORD>(it->second);
    else
      *this << kBigObjectTag << static_cast<DWORD>(it->second);
    return;
  }
  const CRuntimeClass* cls = obj->GetRuntimeClass();
  if (cls->m_wSchema == 0xFFFF) throw CArchiveException(CArchiveException::badClass, "the class is not serial");
  WriteClass(cls);
  if (map_count_ >= kMaxMapCount) throw CArchiveException(CArchiveException::badIndex, "too many objects");
  // Registered before Serialize, so a cycle back to this object is written as an index instead of
  // recursing forever, and nested objects get later numbers, as ReadObject expects.
  stored_[obj] = map_count_++;
  const_cast<CObject*>(obj)->Serialize(*this);
}

// The class a tag names: a new class that follows, or one read before.
const CRuntimeClass* CArchive::ClassFromTag(WORD tag, DWORD ob_tag, UINT* schema_out) {
  const CRuntimeClass* cls = nullptr;
  UINT schema = 0;
  if (tag == kNewClassTag) {
    WORD sch, len;
    *this >> sch >> len;
    // The bound keeps the name and its terminator within the 65-byte buffer.
    if (len == 0 || len > 64) throw CArchiveException(CArchiveException::badClass, "a malformed class name");
    char name[65];
    ReadExact(name, len);
    name[len] = 0;
    cls = CRuntimeClass::FromName(name);
    if (!cls) throw CArchiveException(CArchiveException::badClass, std::string("unknown class ") + name);
    if (cls->m_wSchema != sch) throw CArchiveException(CArchiveException::badSchema, std::string("schema of ") + name);
    schema = sch;
    loaded_.push_back(cls);
    loaded_is_class_.push_back(true);
  } else {
    if (!(ob_tag & kBigClassTag)) throw CArchiveException(CArchiveException::badIndex, "an object where a class was expected");
    DWORD index = ob_tag & ~kBigClassTag;
    // The flag check must precede the cast below, because an index from the input may name an
    // object.
    if (index == 0 || index >= loaded_.size() || !loaded_is_class_[index])
      throw CArchiveException(CArchiveException::badIndex, "a class index out of range");
    cls = static_cast<const CRuntimeClass*>(loaded_[index]);
    schema = cls->m_wSchema;
  }
  if (schema_out) *schema_out = schema;
  return cls;
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, UINT* schema_out) {
  WORD tag;
  *this >> tag;
  DWORD ob_tag;
  if (tag == kBigObjectTag) {
    *this >> ob_tag;
  } else {
    // Widens a short tag to the 32-bit layout: 0x8005 becomes 0x80000005. For a new class the
    // result is unused, as ClassFromTag tests the tag itself first.
    ob_tag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  const CRuntimeClass* cls = ClassFromTag(tag, ob_tag, schema_out);
  if (requested && !cls->IsDerivedFrom(requested)) throw CArchiveException(CArchiveException::badClass, "unexpected class");
  return cls;
}

// A repeated reference returns the same pointer as the first read, so several holders may share
// one object. The archive keeps plain pointers and does not delete objects that loaded
// successfully.
CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  WORD tag;
  *this >> tag;
  DWORD ob_tag;
  if (tag == kBigObjectTag) {
    *this >> ob_tag;
  } else {
    ob_tag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);
  }
  if (tag == kNullTag) return nullptr;
  if (tag != kNewClassTag && !(ob_tag & kBigClassTag)) {
    // An object read before.
    if (ob_tag >= loaded_.size() || loaded_is_class_[ob_tag]) throw CArchiveException(CArchiveException::badIndex, "an object index out of range");
    auto* obj = static_cast<CObject*>(const_cast<void*>(loaded_[ob_tag]));
    if (!obj) throw CArchiveException(CArchiveException::badIndex, "an object that failed to load");
    if (requested && !obj->IsKindOf(requested)) throw CArchiveException(CArchiveException::badClass, "unexpected class");
    return obj;
  }
  // A class follows (new, or by index): read it from the tag already taken.
  UINT schema = 0;
  const CRuntimeClass* cls = ClassFromTag(tag, ob_tag, &schema);
  if (requested && !cls->IsDerivedFrom(requested)) throw CArchiveException(CArchiveException::badClass, "unexpected class");
  CObject* obj = cls->CreateObject();
  if (!obj) throw CArchiveException(CArchiveException::badClass, "the class cannot be created");
  size_t slot = loaded_.size();
  // Takes its slot before Serialize, so references back to this object resolve while it is still
  // only partly loaded.
  loaded_.push_back(obj);
  loaded_is_class_.push_back(false);
  // Nested ReadObject calls set schema_ for their own class, so the outer value is put back once
  // this object is done.
  UINT keep = schema_;
  schema_ = schema;
  try {
    obj->Serialize(*this);
  } catch (...) {
    delete obj;
    // The slot is emptied, not removed: later indices keep their meaning, and a later reference to
    // this object throws instead of returning a deleted pointer.
    loaded_[slot] = nullptr;
    throw;
  }
  schema_ = keep;
  return obj;
}
