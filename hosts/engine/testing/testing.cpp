/*
 * Gives tests scratch folders, a `tabulon` child process with captured output, and an engine whose
 * memory is checked at teardown. A process passes through three stages: the constructor forks it
 * with three pipes, Signal may interrupt it, and Wait ends its input, drains its output and reaps
 * it. The process id and pipe ends are the state these stages share, with -1 meaning none.
 * Failures in the helpers are mostly recorded as test failures rather than thrown, so callers must
 * still cope with an empty result.
 */
#include "hosts/engine/testing/testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace engine_testing {

fs::path BinDir() { return fs::path(PARVANE_BIN_DIR); }
fs::path TestModule(const std::string& relative) { return BinDir() / "testmods" / relative; }
fs::path TestPack() { return TestModule("testpack.so"); }

// mkdtemp fills in the six X's in place. When it fails, path_ stays empty and the destructor
// removes nothing.
TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(tmpl.data())) {
    path_ = tmpl;
  } else {
    ADD_FAILURE() << "cannot make a temporary folder: " << std::strerror(errno);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& name, const std::string& bytes) const {
  fs::path p = path_ / name;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

fs::path TempDir::Copy(const fs::path& from, const std::string& name) const {
  fs::path p = path_ / name;
  fs::create_directories(p.parent_path());
  fs::copy_file(from, p, fs::copy_options::overwrite_existing);
  return p;
}

TabulonProcess::TabulonProcess(const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  // Close-on-exec drops the child's spare pipe ends; the dup2 copies on 0, 1 and 2 survive. A
  // child that kept in[1] would never see its input end.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    return;
  }
  const std::string program = (BinDir() / "tabulon").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The test program may block or ignore signals; the child starts plain.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_DFL);
    execv(program.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers inherited from the test. The parent still
    // counts the child as started and sees status 127.
    _exit(127);
  }
  // While the parent held these write ends, its reads would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (pid_ < 0) {
    close(in_);
    close(out_);
    close(err_);
    in_ = out_ = err_ = -1;
  }
}

TabulonProcess::~TabulonProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void TabulonProcess::Signal(int sig) const {
  // kill with -1 would signal every process the user may signal, hence the guard.
  if (pid_ > 0) kill(pid_, sig);
}

TabulonResult TabulonProcess::Wait(int timeout_ms) {
  TabulonResult r;
  if (pid_ <= 0) return r;
  // Standard input ends here: it stayed open (and empty) until now.
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  auto elapsed_ms = [&] {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 3.1 s gives 2000 - 800 = 1200 ms.
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
  };
  // Both pipes are drained as they fill, so that a chatty child never blocks.
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open_count = 2;
  while (open_count > 0) {
    long left = timeout_ms - elapsed_ms();
    if (left <= 0) {
      kill(pid_, SIGKILL);
      ADD_FAILURE() << "tabulon did not end within " << timeout_ms << " ms";
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        // poll ignores a negative descriptor, so the finished pipe drops out while the other is
        // drained.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int st = 0;
  waitpid(pid_, &st, 0);
  // The id may be reused once reaped; clearing it keeps Signal and the destructor away from a
  // stranger.
  pid_ = -1;
  // A child killed at the timeout by SIGKILL (9) reports 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
  return r;
}

TabulonResult RunTabulon(const std::vector<std::string>& args) {
  TabulonProcess p(args);
  if (!p.started()) {
    ADD_FAILURE() << "cannot start tabulon";
    return {};
  }
  return p.Wait();
}

EngineTest::EngineTest() : engine_(std::make_unique<engine::Engine>()) {}
EngineTest::~EngineTest() = default;

void EngineTest::TearDown() { ExpectBalanced("at the end of the test"); }

engine::Library* EngineTest::Load(const fs::path& path) {
  std::string error;
  engine::Library* lib = engine_->Load(path.string(), &error);
  if (!lib) ADD_FAILURE() << "cannot load " << path << ": " << error;
  return lib;
}

engine::CallResult EngineTest::Call(const std::string& name, const std::vector<engine::Value>& args) {
  engine::CallResult r = engine_->Call(name, args);
  for (const auto& p : r.problems) ADD_FAILURE() << name << ": " << p;
  return r;
}

void EngineTest::ExpectBalanced(const std::string& where) {
  if (!engine_) return;  // a test that ended its engine itself
  EXPECT_EQ(engine_->LiveBlocks(), 0u) << engine_->LiveBytes() << " bytes held " << where;
  for (const auto& f : engine_->Faults()) ADD_FAILURE() << "allocator fault " << where << ": " << f.what;
}

std::pair<int32_t, int32_t> EngineTest::Error(const engine::CallResult& r) {
  if (!r.error) return {-1, -1};
  // The sign tells the two code spaces apart: engine code 3 gives -3, a library's message 3 gives
  // 3.
  return {r.error->engine_error ? -r.error->message : r.error->message, r.error->argument};
}

}  // namespace engine_testing
