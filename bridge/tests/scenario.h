// Test scaffolding: a folder laid out as the engine finds the bridge (the
// bridge, optionally vornuser beside it, packs in efi/), each with its own
// copy of the bridge so that every test starts a fresh one.
#pragma once
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/engine/engine.h"
#include "hosts/engine/testing/testing.h"
#include "platform/base/modules.h"

namespace bridge_test {

namespace fs = std::filesystem;

inline fs::path BinDir() { return fs::path(PARVANE_BIN_DIR); }
inline fs::path PackPath(const std::string& name) { return BinDir() / "testmods" / "bridge" / ("bridge_" + name + ".so"); }

class Scenario {
 public:
  // `packs`: test pack names, copied into efi/ in this order (the copies
  // are named so that name order is this order).
  explicit Scenario(const std::vector<std::string>& packs, bool with_vornuser = false,
                    bool make_efi = true) {
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("bridge-test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy_file(BinDir() / "vorndll.so", Bridge());
    if (with_vornuser) fs::copy_file(BinDir() / "vornuser.so", dir_ / "vornuser.so");
    if (make_efi) fs::create_directories(dir_ / "efi");
    int k = 0;
    for (const auto& p : packs) {
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, "%02d_", k++);
      fs::copy_file(PackPath(p), dir_ / "efi" / (prefix + p + ".so"));
    }
  }
  ~Scenario() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Bridge() const { return (dir_ / "vorndll.so").string(); }
  std::string UserInterface() const { return (dir_ / "vornuser.so").string(); }
  // Copies a user library into user/ beside the bridge; its path there.
  std::string AddUser(const fs::path& library) {
    fs::create_directories(dir_ / "user");
    fs::path to = dir_ / "user" / library.filename();
    fs::copy_file(library, to, fs::copy_options::overwrite_existing);
    return to.string();
  }
  std::string Efi(int k, const std::string& name) const {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d_", k);
    return (dir_ / "efi" / (prefix + name + ".so")).string();
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// True while the library at `path` is loaded in this process.
inline bool IsLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  dlclose(h);
  return true;
}

// An engine with the bridge of a scenario loaded. After every test only the
// values on the engine's stack may hold blocks, and the allocator saw no
// fault (the kit's balanced-memory check).
class BridgeTest : public engine_testing::EngineTest {
 protected:
  engine::Library* Start(const std::vector<std::string>& packs, float engine_version = -7.0f) {
    scenario_ = std::make_unique<Scenario>(packs);
    engine_ = std::make_unique<engine::Engine>();  // each start a fresh engine
    engine_->SetEngineVersion(engine_version);
    std::string error;
    lib_ = engine_->Load(scenario_->Bridge(), &error);
    EXPECT_NE(lib_, nullptr) << error;
    return lib_;
  }
  void TearDown() override {
    EngineTest::TearDown();
    engine_.reset();
    scenario_.reset();
  }
  engine::CallResult Call(const std::string& name, const std::vector<engine::Value>& args) {
    int32_t index = lib_->Find(name);
    EXPECT_GE(index, 0) << name;
    auto r = engine_->Call(*lib_, index, args);
    for (const auto& p : r.problems) ADD_FAILURE() << name << ": " << p;
    return r;
  }
  std::unique_ptr<Scenario> scenario_;
  engine::Library* lib_ = nullptr;
};

// A reported error as Error() gives it: the message index and the blamed
// argument.
inline std::pair<int32_t, int32_t> Reported(int32_t message, int32_t argument) { return {message, argument}; }

inline engine::Value Real(uint32_t rows, uint32_t cols, std::vector<double> v, uint32_t pad = 0,
                          uint32_t flags = 0) {
  engine::Value x(engine::Matrix::Real(rows, cols, std::move(v)));
  x.pad_rows = pad;
  x.extra_flags = flags;
  return x;
}

inline engine::Value Complex(uint32_t rows, uint32_t cols, std::vector<double> re, std::vector<double> im,
                             uint32_t pad = 0) {
  engine::Value x(engine::Matrix::Complex(rows, cols, std::move(re), std::move(im)));
  x.pad_rows = pad;
  return x;
}

inline std::shared_ptr<engine::FunctionValue> Fn(int32_t params,
                                                 std::function<engine::Value(const std::vector<engine::Value>&)> f,
                                                 std::string name = "f") {
  return engine::MakeFunction(params, std::move(f), std::move(name));
}

}  // namespace bridge_test
