/*
 * Implements IStream twice, over a shared byte vector and over a POSIX file descriptor, and offers
 * factory functions and small helpers around both. The base class holds what the two answer alike
 * and builds CopyTo on the virtual Read, so one copy loop serves either kind and any target. Each
 * stream object carries its own position, while clones share the underlying data: a locked block
 * in memory, or a reference-counted descriptor for files. Failures come back as HRESULT codes, and
 * byte counts are reported separately because a short read still counts as success.
 */
#include "platform/com/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/com/com.h"

namespace {

// What a memory stream and its clones share.
struct MemoryBlock {
  // Guards `bytes` and also the position of the streams on this block, since their methods hold it
  // while they move `pos_`.
  std::mutex mutex;
  std::vector<unsigned char> bytes;
};

// Shared parts of both kinds of stream: the interfaces handed out and the
// calls they answer alike.
class StreamBase : public parvane::com::Unknown<IStream, parvane::com::Also<ISequentialStream>> {
 public:
  // Copies in chunks of at most 64 KiB through Read and the target's Write, so 150000 bytes go as
  // 65536, 65536 and 18928. No lock is held between the two calls, which lets the target be a
  // clone sharing this stream's memory block.
  STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                      ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDPOINTER;
    uint64_t left = size.QuadPart, total_read = 0, total_written = 0;
    unsigned char buf[65536];
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG want = static_cast<ULONG>(std::min<uint64_t>(left, sizeof buf)), got = 0;
      hr = Read(buf, want, &got);
      if (FAILED(hr) || got == 0) break;
      total_read += got;
      ULONG put = 0;
      hr = target->Write(buf, got, &put);
      // Added before the result is checked, so bytes stored ahead of a failure still show up in
      // `*written`.
      total_written += put;
      if (FAILED(hr)) break;
      // The source has already moved past these bytes, so a write that succeeds but takes too few
      // must end the copy with an error.
      if (put < got) {
        hr = STG_E_MEDIUMFULL;
        break;
      }
      left -= got;
      // A short read means the source has ended, which saves another Read that would return
      // nothing.
      if (got < want) break;
    }
    if (read) read->QuadPart = total_read;
    if (written) written->QuadPart = total_written;
    // Turns the S_FALSE of a short read into S_OK; callers learn of an early end from `*read`.
    return FAILED(hr) ? hr : S_OK;
  }
  STDMETHODIMP Commit(DWORD) override { return S_OK; }
  // Writes take effect at once, so Revert has nothing held back to discard and leaves the data as
  // it is.
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

 protected:
  // New position for a seek, or an error.
  static HRESULT NewPosition(int64_t move, DWORD origin, uint64_t pos, uint64_t size, uint64_t* out) {
    int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(pos); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(size); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    int64_t to = 0;
    // Rejects results below zero or beyond int64_t: from position 6, a move of -20 gives -14 and
    // fails. A position past the end is accepted. `*out` is set only on success, so a failed seek
    // leaves the stream where it was.
    if (__builtin_add_overflow(base, move, &to) || to < 0) return STG_E_INVALIDFUNCTION;
    *out = static_cast<uint64_t>(to);
    return S_OK;
  }
  static void Fill(STATSTG* st, uint64_t size, DWORD mode) {
    // Clearing first leaves the name pointer null, so the caller gets no string to free, along
    // with zero times and class id.
    std::memset(st, 0, sizeof *st);
    st->type = STGTY_STREAM;
    st->cbSize.QuadPart = size;
    st->grfMode = mode;
  }
};

class MemoryStream final : public StreamBase {
 public:
  explicit MemoryStream(std::shared_ptr<MemoryBlock> block, uint64_t pos = 0)
      : block_(std::move(block)), pos_(pos) {}

  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(block_->mutex);
    // The position may lie past the end after a seek or a shrinking SetSize; the test keeps the
    // unsigned subtraction from wrapping and yields 0 bytes.
    uint64_t avail = pos_ < block_->bytes.size() ? block_->bytes.size() - pos_ : 0;
    ULONG n = static_cast<ULONG>(std::min<uint64_t>(avail, size));
    if (n) std::memcpy(buffer, block_->bytes.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    return n == size ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(block_->mutex);
    uint64_t end = pos_ + size;
    try {
      // Growing the vector zero-fills any gap: with 11 bytes held and the position at 14, writing
      // one byte makes the size 15 and bytes 11 to 13 zero. Existing content is overwritten in
      // place, and the vector does not shrink.
      if (end > block_->bytes.size()) block_->bytes.resize(end);
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    if (size) std::memcpy(block_->bytes.data() + pos_, buffer, size);
    pos_ = end;
    if (written) *written = size;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> g(block_->mutex);
    uint64_t to = 0;
    HRESULT hr = NewPosition(move.QuadPart, origin, pos_, block_->bytes.size(), &to);
    if (FAILED(hr)) return hr;
    pos_ = to;
    if (position) position->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    std::lock_guard<std::mutex> g(block_->mutex);
    // Refuses sizes beyond half the address range before the cast to size_t; smaller ones can
    // still fail in resize, with the same code.
    if (size.QuadPart > SIZE_MAX / 2) return STG_E_MEDIUMFULL;
    try {
      block_->bytes.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }
  STDMETHODIMP Stat(STATSTG* st, DWORD) override {
    if (!st) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> g(block_->mutex);
    Fill(st, block_->bytes.size(), STGM_READWRITE);
    return S_OK;
  }
  STDMETHODIMP Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    // Held so that the position copied into the clone is not one another thread is changing.
    std::lock_guard<std::mutex> g(block_->mutex);
    *out = new (std::nothrow) MemoryStream(block_, pos_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }
 private:
  std::shared_ptr<MemoryBlock> block_;
  uint64_t pos_;
};

// Reads and writes pass an explicit offset to pread and pwrite, so the kernel's file offset is not
// used and clones on one descriptor keep independent positions.
class FileStream final : public StreamBase {
 public:
  FileStream(int fd, DWORD mode) : fd_(std::make_shared<Fd>(fd)), mode_(mode) {}
  // Shares the descriptor but starts the base afresh instead of copying its state from the source
  // object.
  FileStream(const FileStream& o) : StreamBase(), fd_(o.fd_), mode_(o.mode_), pos_(o.pos_) {}

  STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    // The low two bits of the mode hold the access kind; the other flags must be masked off before
    // comparing.
    if ((mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
    ULONG done = 0;
    // pread may return less than asked before the end of the file, so the loop runs until the
    // request is filled or a read gives 0.
    while (done < size) {
      ssize_t got = pread(fd_->fd, static_cast<char*>(buffer) + done, size - done,
                          static_cast<off_t>(pos_ + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        // Bytes transferred before the error still count: position and `*read` cover them, so the
        // two agree.
        pos_ += done;
        if (read) *read = done;
        return STG_E_READFAULT;
      }
      if (got == 0) break;
      done += static_cast<ULONG>(got);
    }
    pos_ += done;
    if (read) *read = done;
    return done == size ? S_OK : S_FALSE;
  }
  STDMETHODIMP Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    ULONG done = 0;
    while (done < size) {
      ssize_t put = pwrite(fd_->fd, static_cast<const char*>(buffer) + done, size - done,
                           static_cast<off_t>(pos_ + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        pos_ += done;
        if (written) *written = done;
        return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      }
      done += static_cast<ULONG>(put);
    }
    pos_ += done;
    if (written) *written = done;
    return S_OK;
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    struct stat st {};
    // The size is asked for on each seek, as a clone or another process may have changed it.
    if (fstat(fd_->fd, &st) != 0) return STG_E_SEEKERROR;
    uint64_t to = 0;
    HRESULT hr = NewPosition(move.QuadPart, origin, pos_, static_cast<uint64_t>(st.st_size), &to);
    if (FAILED(hr)) return hr;
    pos_ = to;
    if (position) position->QuadPart = pos_;
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    // off_t is signed, so a larger value would turn negative in the cast.
    if (size.QuadPart > static_cast<uint64_t>(INT64_MAX)) return STG_E_INVALIDFUNCTION;
    return ftruncate(fd_->fd, static_cast<off_t>(size.QuadPart)) == 0 ? S_OK : STG_E_MEDIUMFULL;
  }
  STDMETHODIMP Commit(DWORD) override { return fsync(fd_->fd) == 0 ? S_OK : STG_E_WRITEFAULT; }
  STDMETHODIMP Stat(STATSTG* out, DWORD) override {
    if (!out) return STG_E_INVALIDPOINTER;
    struct stat st {};
    if (fstat(fd_->fd, &st) != 0) return STG_E_ACCESSDENIED;
    Fill(out, static_cast<uint64_t>(st.st_size), mode_);
    return S_OK;
  }
  STDMETHODIMP Clone(IStream** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = new (std::nothrow) FileStream(*this);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Owns the descriptor and closes it when the last stream sharing it goes away.
  struct Fd {
    explicit Fd(int f) : fd(f) {}
    ~Fd() { close(fd); }
    int fd;
  };
  std::shared_ptr<Fd> fd_;
  DWORD mode_;
  uint64_t pos_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL, IStream** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  // Only a null handle is accepted, because the stream allocates its own memory and cannot adopt a
  // caller's block.
  if (global) return E_INVALIDARG;
  return parvane::com::CreateMemoryStream(nullptr, 0, out);
}

namespace parvane::com {

HRESULT CreateMemoryStream(const void* bytes, size_t size, IStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!bytes && size) return E_INVALIDARG;
  // Turns allocation exceptions into an HRESULT, so callers see only return codes.
  try {
    auto block = std::make_shared<MemoryBlock>();
    const auto* b = static_cast<const unsigned char*>(bytes);
    if (size) block->bytes.assign(b, b + size);
    *out = new MemoryStream(std::move(block));
  } catch (const std::exception&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Notes the position, seeks to the end to learn the size, reads from 0 and then seeks back, also
// when the read failed.
HRESULT MemoryStreamBytes(IStream* stream, std::vector<unsigned char>* out) {
  if (!stream || !out) return E_POINTER;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER here{}, end{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &here)) || FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)))
    return E_INVALIDARG;
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  out->assign(static_cast<size_t>(end.QuadPart), 0);
  ULONG got = 0;
  HRESULT hr = out->empty() ? S_OK : stream->Read(out->data(), static_cast<ULONG>(out->size()), &got);
  LARGE_INTEGER back{};
  back.QuadPart = static_cast<int64_t>(here.QuadPart);
  stream->Seek(back, STREAM_SEEK_SET, nullptr);
  // Also catches a stream that yields fewer bytes than its end position promised.
  if (FAILED(hr) || got != out->size()) return E_FAIL;
  return S_OK;
}

HRESULT CreateFileStream(const std::string& path, DWORD mode, IStream** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  DWORD access = mode & 3;
  if (access == 3) return STG_E_INVALIDFLAG;
  int flags = O_CLOEXEC | (access == STGM_READ ? O_RDONLY : access == STGM_WRITE ? O_WRONLY : O_RDWR);
  if (mode & STGM_CREATE) {
    if (access == STGM_READ) return STG_E_INVALIDFLAG;
    flags |= O_CREAT | O_TRUNC;
  }
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) {
    if (errno == ENOENT) return STG_E_FILENOTFOUND;
    if (errno == ENOTDIR) return STG_E_PATHNOTFOUND;
    return STG_E_ACCESSDENIED;
  }
  struct stat st {};
  // Opening a folder read-only succeeds on Linux, so folders have to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return STG_E_ACCESSDENIED;
  }
  *out = new (std::nothrow) FileStream(fd, mode);
  // Null means the constructor did not run, so the descriptor still belongs to this function.
  if (!*out) {
    close(fd);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ReadExact(IStream* stream, void* buffer, ULONG size) {
  if (!stream) return E_POINTER;
  ULONG got = 0;
  HRESULT hr = stream->Read(buffer, size, &got);
  // S_FALSE passes SUCCEEDED, so the count has to be compared as well.
  return SUCCEEDED(hr) && got == size ? S_OK : E_FAIL;
}

HRESULT WriteExact(IStream* stream, const void* buffer, ULONG size) {
  if (!stream) return E_POINTER;
  ULONG put = 0;
  HRESULT hr = stream->Write(buffer, size, &put);
  return SUCCEEDED(hr) && put == size ? S_OK : E_FAIL;
}

}  // namespace parvane::com
