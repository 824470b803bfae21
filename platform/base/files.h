// Files of the platform: the home folder where registry hives and profile
// files live, writing a file atomically, and a file lock.
#pragma once
#include <string>
#include <string_view>

namespace parvane {

// $PARVANE_HOME, or ~/.parvane; created when missing. Read on every call so
// that tests can point it elsewhere.
std::string ParvaneHome();

// Writes `bytes` to `path` through a temporary file beside it, flushed to
// disk and renamed over the target. False (errno set) when that failed; the
// old file is then untouched.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// An exclusive lock on `path` (created when missing) held for the object's
// lifetime: an flock, so it serialises threads and processes alike and the
// kernel drops it when a holder dies.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace parvane
