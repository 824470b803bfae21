/*
 * Finds and creates the home folder, replaces files as a whole and takes exclusive locks, all
 * through POSIX calls. Failures are reported by return value: an empty string, false with errno
 * set, or a lock whose held() is false.
 */
#include "platform/base/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace parvane {

std::string ParvaneHome() {
  std::string home;
  if (const char* env = std::getenv("PARVANE_HOME"); env && *env) {
    home = env;
  } else {
    const char* h = std::getenv("HOME");
    if (!h || !*h) {
      passwd* pw = getpwuid(getuid());
      h = pw ? pw->pw_dir : nullptr;
    }
    if (!h) return {};
    home = std::string(h) + "/.parvane";
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  // Every registry and profile call comes here: one call when the folder
  // is already there, else create it and any missing parents.
  if (mkdir(home.c_str(), 0755) == 0 || errno == EEXIST) return home;
  // Creates each prefix in turn, starting at 1 to skip a leading slash: "/a/b" makes "/a", then
  // "/a/b". Folders that exist already are passed over.
  for (size_t at = 1; at <= home.size(); ++at) {
    if (at == home.size() || home[at] == '/') {
      std::string part = home.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return {};
    }
  }
  return home;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  std::string tmp = path + ".tmp";
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // close and unlink may overwrite errno, so the cause of the failure is kept and put back.
      int e = errno;
      close(fd);
      unlink(tmp.c_str());
      errno = e;
      return false;
    }
    // write may take fewer bytes than asked; the loop goes on from where it stopped.
    done += static_cast<size_t>(w);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  if (fsync(fd) != 0 || close(fd) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    return false;
  }
  // Make the rename itself durable.
  std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    // The result is ignored, since the new file is already in place.
    fsync(dfd);
    close(dfd);
  }
  return true;
}

FileLock::FileLock(const std::string& path) {
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return;
  // Waits until the lock is free, and again after a signal. Any other error leaves held() false,
  // so callers must test it.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing drops the lock
}

}  // namespace parvane
