// Files and archives with the class library's encodings: little-endian
// numbers; strings as a length (one byte below 255, else 0xFF and a word
// below 0xFFFE, else 0xFF, 0xFFFF and a double word) and their bytes;
// counts as a word below 0xFFFF, else 0xFFFF and a double word; objects
// with class tags (a new class as 0xFFFF, schema, name length and name; a
// class seen before as 0x8000 | index; an object seen before as its index).
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include "platform/mfc/object.h"

struct IStream;

class CFileException : public std::runtime_error {
 public:
  explicit CFileException(const std::string& why) : std::runtime_error(why) {}
};

class CFile {
 public:
  virtual ~CFile() = default;
  virtual UINT Read(void* buffer, UINT count) = 0;  // fewer at the end
  virtual void Write(const void* buffer, UINT count) = 0;
};

// A growable file in memory.
class CMemFile : public CFile {
 public:
  CMemFile() = default;
  explicit CMemFile(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  const std::vector<unsigned char>& Bytes() const { return bytes_; }
  void SeekToBegin() { pos_ = 0; }
  size_t Position() const { return pos_; }

 private:
  std::vector<unsigned char> bytes_;
  size_t pos_ = 0;
};

// A file over an IStream (the stream keeps its own position).
class COleStreamFile : public CFile {
 public:
  explicit COleStreamFile(IStream* stream);
  ~COleStreamFile() override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  IStream* GetStream() const { return stream_; }

 private:
  IStream* stream_;
};

class CArchiveException : public std::runtime_error {
 public:
  enum { none = 0, genericException = 1, readOnly = 2, endOfFile = 3, writeOnly = 4, badIndex = 5, badClass = 6,
         badSchema = 7 };
  CArchiveException(int cause, const std::string& why) : std::runtime_error(why), m_cause(cause) {}
  int m_cause;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* file, UINT mode);
  ~CArchive();
  BOOL IsLoading() const { return loading_; }
  BOOL IsStoring() const { return !loading_; }
  CFile* GetFile() const { return file_; }
  void Flush() {}
  void Close() {}
  // The schema of the object being read (set by ReadObject).
  UINT GetObjectSchema() const { return schema_; }
  void SetObjectSchema(UINT schema) { schema_ = schema; }

  UINT Read(void* buffer, UINT count);  // may return fewer at the end
  void Write(const void* buffer, UINT count);
  // Exactly count bytes, or CArchiveException endOfFile.
  void ReadExact(void* buffer, UINT count);

  CArchive& operator<<(BYTE v) { return Put(&v, 1); }
  CArchive& operator<<(WORD v);
  CArchive& operator<<(int16_t v) { return *this << static_cast<WORD>(v); }
  CArchive& operator<<(DWORD v);
  CArchive& operator<<(int32_t v) { return *this << static_cast<DWORD>(v); }
  CArchive& operator<<(uint64_t v);
  CArchive& operator<<(int64_t v) { return *this << static_cast<uint64_t>(v); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(const std::string& s) { WriteString(s); return *this; }
  CArchive& operator<<(const char* s) { WriteString(s ? s : ""); return *this; }
  CArchive& operator<<(const CObject* obj) { WriteObject(obj); return *this; }

  CArchive& operator>>(BYTE& v) { ReadExact(&v, 1); return *this; }
  CArchive& operator>>(WORD& v);
  CArchive& operator>>(int16_t& v);
  CArchive& operator>>(DWORD& v);
  CArchive& operator>>(int32_t& v);
  CArchive& operator>>(uint64_t& v);
  CArchive& operator>>(int64_t& v);
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(std::string& s) { s = ReadString(); return *this; }
  template <class T>
  CArchive& operator>>(T*& obj) {
    CObject* o = ReadObject(RUNTIME_CLASS(T));
    obj = static_cast<T*>(o);
    return *this;
  }

  void WriteString(const std::string& s);
  // UTF-16 strings (0xFF 0xFFFE and the length in characters) are read
  // as UTF-8.
  std::string ReadString();
  void WriteCount(uint64_t n);
  uint64_t ReadCount();
  // Arrays of strings: the count, then each string.
  void WriteStringArray(const std::vector<std::string>& v);
  std::vector<std::string> ReadStringArray();

  void WriteObject(const CObject* obj);
  // The object read must be of the given class (or derived); otherwise
  // CArchiveException badClass. The caller owns the new object.
  CObject* ReadObject(const CRuntimeClass* requested);
  void WriteClass(const CRuntimeClass* cls);
  const CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr);

 private:
  const CRuntimeClass* ClassFromTag(WORD tag, DWORD ob_tag, UINT* schema);
  CArchive& Put(const void* p, UINT n) {
    Write(p, n);
    return *this;
  }
  CFile* file_;
  bool loading_;
  UINT schema_ = 0xFFFFFFFFu;
  DWORD map_count_ = 1;
  std::map<const void*, DWORD> stored_;      // class or object -> index
  std::vector<const void*> loaded_;          // index -> class or object
  std::vector<bool> loaded_is_class_;
};
