// Shared by the fuzz targets: a check that stops the run with a message,
// under libFuzzer (which then saves the input) and in the corpus replay
// alike, and a scratch $PARVANE_HOME for targets that read files.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(cond, what)                                                         \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, \
                   what);                                                              \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

// For a target's own loops over large results: coverage of the checking
// code guides nothing and only slows each input.
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif

namespace fuzz {

// A temporary folder made once per process and set as $PARVANE_HOME; in
// memory when /dev/shm exists, since every registry or profile write is
// flushed to disk. Removed at exit.
inline const std::string& ScratchHome() {
  static const std::string home = [] {
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/parvane-fuzz-XXXXXX"
                                                    : "/tmp/parvane-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    setenv("PARVANE_HOME", tmpl.c_str(), 1);
    static std::string removal = "rm -rf '" + tmpl + "'";
    std::atexit([] { (void)std::system(removal.c_str()); });
    return tmpl;
  }();
  return home;
}

// Replaces `path` with `bytes` (plainly: the input stands for whatever a
// crashed or foreign writer left there).
inline bool WriteWhole(const std::string& path, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline std::string ReadWhole(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  std::fclose(f);
  return out;
}

}  // namespace fuzz
