#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/files.h"

namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets an empty $PARVANE_HOME of its own.
class HomeTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the X's and creates the directory, so parallel runs do not share files. The
  // variable is overwritten for the next test, which works because the code under test follows the
  // change within one process.
  void SetUp() override {
    char tmpl[] = "/tmp/parvane-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    setenv("PARVANE_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + home_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string home_;
};

using RegistryTest = HomeTest;

// The two strings differ where the registry completes the data: "abc" given as 3 bytes is stored
// as 4, with a NUL added.
struct ValueCase {
  const char* label;
  DWORD type;
  std::string data;       // as stored
  std::string given;      // as passed to RegSetValueEx
};

class RegistryValues : public HomeTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValues, RoundTripThroughTheFile) {
  const ValueCase& c = GetParam();
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Parvane\\Test", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueEx(k, "v", 0, c.type, reinterpret_cast<const BYTE*>(c.given.data()),
                          static_cast<DWORD>(c.given.size())),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // Read it back through a fresh parse of the file: rewrite it as another
  // generation so that the cached tree is dropped.
  std::string file = home_ + "/user.reg";
  std::string text = ReadFile(file);
  // rfind with position 0 is a starts-with test. It pins down the header that the next step
  // replaces.
  ASSERT_EQ(text.rfind("PARVANE-HIVE 1 ", 0), 0u);
  // The last header field is the generation. Everything from the first newline on is kept, so the
  // records stay untouched while 999 no longer matches the cached generation.
  text = "PARVANE-HIVE 1 999" + text.substr(text.find('\n'));
  ASSERT_TRUE(parvane::WriteFileAtomic(file, text));
  // The path is spelled in other cases than at creation, and so is the value name below, to show
  // that lookups ignore case.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\PARVANE\\test", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer asks for type and size alone; the buffer for the second call is then made
  // to that size.
  ASSERT_EQ(RegQueryValueEx(k, "V", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, c.type);
  EXPECT_EQ(size, c.data.size());
  std::string back(size, '\0');
  ASSERT_EQ(RegQueryValueEx(k, "v", nullptr, &type, reinterpret_cast<BYTE*>(back.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(back, c.data);
  RegCloseKey(k);
}

// The lengths are spelled out because a plain literal would end at its first NUL: "a\0bc\0\0"
// needs the 6 to keep both strings and the closing NUL. The dword bytes 78 56 34 12 are 0x12345678
// in little-endian order.
INSTANTIATE_TEST_SUITE_P(
    Types, RegistryValues,
    ::testing::Values(ValueCase{"sz", REG_SZ, std::string("text\0", 5), std::string("text\0", 5)},
                      ValueCase{"sz_without_nul", REG_SZ, std::string("abc\0", 4), "abc"},
                      ValueCase{"sz_with_controls", REG_SZ, std::string("a\tb\n%c\0", 7),
                                std::string("a\tb\n%c\0", 7)},
                      ValueCase{"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4),
                                std::string("\x78\x56\x34\x12", 4)},
                      ValueCase{"qword", REG_QWORD, std::string("\1\2\3\4\5\6\7\x08", 8),
                                std::string("\1\2\3\4\5\6\7\x08", 8)},
                      ValueCase{"binary_with_zeros", REG_BINARY, std::string("\0\xff\0", 3),
                                std::string("\0\xff\0", 3)},
                      ValueCase{"empty_binary", REG_BINARY, "", ""},
                      ValueCase{"multi_sz", REG_MULTI_SZ, std::string("a\0bc\0\0", 6),
                                std::string("a\0bc\0\0", 6)}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryTest, ClassesRootIsTheMachinesSoftwareClasses) {
  // The missing keys on the path are created, and the text becomes the last key's default value.
  // The size argument of 0 does not shorten it.
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", REG_SZ, "/lib/x.so", 0),
            ERROR_SUCCESS);
  EXPECT_EQ(parvane::RegGetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\CLSID\\{X}\\InprocServer32"),
            "/lib/x.so");
  char buf[64];
  LONG size = sizeof buf;
  ASSERT_EQ(RegQueryValue(HKEY_CLASSES_ROOT, "clsid\\{x}\\inprocserver32", buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "/lib/x.so");
  // The size counts the NUL: 9 characters plus 1.
  EXPECT_EQ(size, 10);
  // The user hive is a file of its own.
  EXPECT_FALSE(parvane::RegGetString(HKEY_CURRENT_USER, "SOFTWARE\\Classes\\CLSID\\{X}\\InprocServer32"));
  EXPECT_EQ(access((home_ + "/machine.reg").c_str(), F_OK), 0);
  // Looking into the user hive must not create its file.
  EXPECT_NE(access((home_ + "/user.reg").c_str(), F_OK), 0);
}

TEST_F(RegistryTest, QueryReportsSizesAndMissingThings) {
  // A predefined key exists before anything is written below it.
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, nullptr, &root), ERROR_SUCCESS);
  char name[16];
  EXPECT_EQ(RegEnumKey(root, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
  RegCloseKey(root);
  EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "CLSID", &root), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(parvane::RegPutString(HKEY_CURRENT_USER, "A", "name", "0123456789"), ERROR_SUCCESS);
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "A", &k), ERROR_SUCCESS);
  char small[4];
  DWORD size = sizeof small, type = 0;
  EXPECT_EQ(RegQueryValueEx(k, "name", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  // On ERROR_MORE_DATA the size is set to what is needed, here 10 digits and the NUL, so a caller
  // can allocate and try again.
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(RegQueryValueEx(k, "other", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Without a size the call cannot know how much room the buffer has, so it refuses instead of
  // writing.
  EXPECT_EQ(RegQueryValueEx(k, "name", nullptr, &type, reinterpret_cast<BYTE*>(small), nullptr),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "A\\B", &k), ERROR_FILE_NOT_FOUND);
  // The variable still held the closed handle from above. A failed open must clear it, or a caller
  // could go on with a stale handle.
  EXPECT_EQ(k, nullptr);
  // RegQueryValue of a key without a default value answers "".
  char buf[8] = "x";
  LONG lsize = sizeof buf;
  EXPECT_EQ(RegQueryValue(HKEY_CURRENT_USER, "A", buf, &lsize), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "");
}

TEST_F(RegistryTest, BadHandlesAndArgumentsAreRefused) {
  // Real, zeroed memory, so that even a check which reads through the handle can do so without
  // faulting.
  uint64_t not_a_key[8] = {};
  HKEY bogus = reinterpret_cast<HKEY>(not_a_key);
  DWORD size = 0;
  HKEY out = nullptr;
  EXPECT_EQ(RegQueryValueEx(bogus, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKey(nullptr, "x", &out), ERROR_INVALID_HANDLE);
  // Going through an unsigned type keeps the upper half of the 64-bit pointer zero.
  EXPECT_EQ(RegOpenKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000005u)), "x", &out),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "x", nullptr), ERROR_INVALID_PARAMETER);
  // 300 characters are more than a key name may have.
  std::string long_name(300, 'n');
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, long_name.c_str(), &out), ERROR_INVALID_PARAMETER);
  DWORD v = 1;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "K", &out), ERROR_SUCCESS);
  // A REG_DWORD must be exactly 4 bytes; 2 are offered.
  EXPECT_EQ(RegSetValueEx(out, "d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 2),
            ERROR_INVALID_PARAMETER);
  // Null data is refused when the size says there are bytes to read.
  EXPECT_EQ(RegSetValueEx(out, "d", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  RegCloseKey(out);
}

TEST_F(RegistryTest, EnumerationIsInNameOrderAndValuesInInsertionOrder) {
  for (const char* k : {"beta", "Alpha", "gamma"})
    ASSERT_EQ(parvane::RegPutString(HKEY_LOCAL_MACHINE, std::string("E\\") + k, "", k), ERROR_SUCCESS);
  // Written as beta, Alpha, gamma but listed in sorted order.
  EXPECT_EQ(parvane::RegSubKeys(HKEY_LOCAL_MACHINE, "E"), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "E", &k), ERROR_SUCCESS);
  char name[8];
  // "Alpha" needs 6 characters with its NUL, so room for 3 must give ERROR_MORE_DATA.
  DWORD size = 3;
  EXPECT_EQ(RegEnumKeyEx(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The call uses size for both input and output, so it has to be set again before reuse. Index 3
  // is one past the three subkeys.
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyEx(k, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  // An empty subkey path writes to the key of the handle itself. The strings stored earlier went
  // into the subkeys, so E ends up with just these three values.
  for (const char* v : {"z", "a", "m"}) parvane::RegPutDword(k, "", v, 7);
  DWORD values = 0, subkeys = 0;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(values, 3u);
  std::string order;
  // The loop has no bound of its own and stops at the first result other than success, which is
  // also how callers find the end of a list.
  for (DWORD i = 0;; ++i) {
    size = sizeof name;
    DWORD type = 0;
    if (RegEnumValue(k, i, name, &size, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    order += name;
    EXPECT_EQ(type, REG_DWORD);
  }
  EXPECT_EQ(order, "zam");
  RegCloseKey(k);
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  ASSERT_EQ(parvane::RegPutString(HKEY_CURRENT_USER, "P\\Q\\R", "v", "1"), ERROR_SUCCESS);
  HKEY q = nullptr;
  // This handle stays open across the deletion below, to test what it answers once its key is
  // gone.
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "P\\Q", &q), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "P\\Q"), ERROR_ACCESS_DENIED);  // has a subkey
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "P\\Q\\Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(q, "nothing"), ERROR_FILE_NOT_FOUND);
  // A tree is removed with all its subkeys, where RegDeleteKey above refused a key that still had
  // one.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "p"), ERROR_SUCCESS);
  EXPECT_TRUE(parvane::RegSubKeys(HKEY_CURRENT_USER, "").empty());
  // A handle whose key went away says so rather than recreating it.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(q, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueEx(q, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_KEY_DELETED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKey(q, "again", &sub), ERROR_KEY_DELETED);
  // The handle still has to be closed although its key no longer exists.
  RegCloseKey(q);
  // Predefined roots cannot be deleted.
  ASSERT_EQ(parvane::RegPutString(HKEY_CLASSES_ROOT, "X", "", "x"), ERROR_SUCCESS);
  // An empty subkey names the root itself. It was given content first, so the refusal is not due
  // to a missing hive.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, AMalformedHiveIsReportedAndKeptAsItWas) {
  const std::string file = home_ + "/machine.reg";
  // The records show the format: a header with the generation, K for a key path, V for a value's
  // name, type and data, and END with the counts of keys and values. Data opens with its kind, s
  // for text or x for hex. The END line lets a reader notice a file cut short or a lost record
  // even where the remaining lines are well formed.
  const std::vector<std::string> bad = {
      "",                                   // empty file
      "garbage\n",                          // no header
      "PARVANE-HIVE 1 3\nK\t\nV\tx\t1\tsa",  // cut inside the last line
      "PARVANE-HIVE 1 3\nK\t\nEND\t2\t0\n",  // count mismatch: a record lost
      "PARVANE-HIVE 1 3\nK\t\nV\tx\t3\txzz\nEND\t1\t1\n",  // not hex
      "PARVANE-HIVE 1 3\nK\t\nV\tx\t3\t61\nEND\t1\t1\n",   // no data kind
      "PARVANE-HIVE 1 3\nV\tx\t1\tsa\nEND\t0\t1\n",      // value before any key
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    {
      // The temporary stream closes at the end of the statement, so the whole text is in the file
      // before the hive is opened.
      std::ofstream(file, std::ios::binary) << text;
    }
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", &k), ERROR_BADDB);
    // A write has to load the hive first, so it fails with the same error and must leave the file
    // byte for byte as it was.
    EXPECT_EQ(parvane::RegPutString(HKEY_LOCAL_MACHINE, "SOFTWARE", "v", "x"), ERROR_BADDB);
    EXPECT_EQ(ReadFile(file), text);
  }
  // Once mended by hand, the hive works again.
  std::remove(file.c_str());
  // With the damaged file removed, the next write starts a new hive.
  EXPECT_EQ(parvane::RegPutString(HKEY_LOCAL_MACHINE, "SOFTWARE", "v", "x"), ERROR_SUCCESS);
}

// Damaged hive files, many of them: each either loads or is reported as
// ERROR_BADDB, and a damaged file is never overwritten.
TEST_F(RegistryTest, DamagedHivesAreReadOrRefusedNeverMisread) {
  ASSERT_EQ(parvane::RegPutString(HKEY_LOCAL_MACHINE, "A\\B", "s", "some text"), ERROR_SUCCESS);
  ASSERT_EQ(parvane::RegPutDword(HKEY_LOCAL_MACHINE, "A", "d", 77), ERROR_SUCCESS);
  const std::string file = home_ + "/machine.reg";
  const std::string good = ReadFile(file);
  // The fixed seed makes all runs damage the same places, so a failing round can be repeated.
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator follow short patterns, so just the upper 31 bits are used.
    return seed >> 33;
  };
  for (int round = 0; round < 400; ++round) {
    std::string text = good;
    // Odd rounds overwrite one byte, even rounds cut the file. The cut length is below the full
    // size, so at least one byte goes.
    if (round % 2) {
      text[next() % text.size()] = static_cast<char>(next());
    } else {
      text.resize(next() % text.size());
    }
    // A new generation number so that the cache cannot answer for the file.
    text = "PARVANE-HIVE 1 " + std::to_string(1000 + round) + text.substr(std::min(text.size(), text.find('\n')));
    // The text now has a whole header again, followed by the damaged text from its first newline
    // on. If the cut took away that newline too, find returns npos, min turns it into the text's
    // length, and the header stands alone.
    ASSERT_TRUE(parvane::WriteFileAtomic(file, text));
    HKEY k = nullptr;
    LONG rc = RegOpenKey(HKEY_LOCAL_MACHINE, "A", &k);
    // A changed byte can turn the key's name into another one in a file that still parses, so a
    // missing key is a fair answer too.
    ASSERT_TRUE(rc == ERROR_SUCCESS || rc == ERROR_BADDB || rc == ERROR_FILE_NOT_FOUND) << rc;
    if (rc == ERROR_SUCCESS) {
      DWORD size = 0;
      // The answer is not checked, as the damage may have changed the value; the read just has to
      // come back.
      RegQueryValueEx(k, "d", nullptr, nullptr, nullptr, &size);
      RegCloseKey(k);
    }
    if (rc == ERROR_BADDB) {
      EXPECT_EQ(parvane::RegPutDword(HKEY_LOCAL_MACHINE, "A", "d", 1), ERROR_BADDB);
      EXPECT_EQ(ReadFile(file), text);
    }
  }
}

TEST_F(RegistryTest, HandlesWorkAcrossPidsAndSeeOtherProcessesWrites) {
  ASSERT_EQ(parvane::RegPutDword(HKEY_CURRENT_USER, "S", "n", 1), ERROR_SUCCESS);
  EXPECT_EQ(parvane::RegGetDword(HKEY_CURRENT_USER, "S", "n"), 1u);  // cached now
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it does not run the test program's exit handlers or flush
  // output buffers copied from the parent.
  if (child == 0) _exit(parvane::RegPutDword(HKEY_CURRENT_USER, "S", "n", 2) == ERROR_SUCCESS ? 0 : 1);
  int status = 0;
  // Waiting first makes sure the child's write is complete, so the read below must give 2; a 1
  // would mean the cache was used without a look at the file.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(parvane::RegGetDword(HKEY_CURRENT_USER, "S", "n"), 2u);
}

// Writers in several processes at once: each write rereads the hive under
// the lock, so none loses another's values.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  constexpr int kProcs = 4, kEach = 25;
  std::vector<pid_t> kids;
  // The processes are forked before this test starts its threads. A fork copies just the calling
  // thread, so a lock held by another one would stay locked in the child.
  for (int p = 0; p < kProcs; ++p) {
    pid_t c = fork();
    ASSERT_GE(c, 0);
    if (c == 0) {
      // One failed write is enough to turn this into 1, which the parent sees as the exit status.
      int bad = 0;
      for (int i = 0; i < kEach; ++i)
        bad |= parvane::RegPutDword(HKEY_LOCAL_MACHINE, "W", "p" + std::to_string(p) + "_" + std::to_string(i),
                                    static_cast<DWORD>(i)) != ERROR_SUCCESS;
      _exit(bad);
    }
    kids.push_back(c);
  }
  // And threads of this process too.
  std::vector<std::thread> threads;
  // The prefixes t and p keep the names apart, so a successful write adds a new value rather than
  // replacing one. The threads' results are not checked here; a lost write shows up in the count
  // at the end.
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i)
        parvane::RegPutDword(HKEY_LOCAL_MACHINE, "W", "t" + std::to_string(t) + "_" + std::to_string(i), 1);
    });
  for (auto& t : threads) t.join();
  for (pid_t c : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(c, &status, 0), c);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "W", &k), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKey(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                            nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // 4 processes and 2 threads with 25 values each make 150.
  EXPECT_EQ(values, static_cast<DWORD>((kProcs + 2) * kEach));
  RegCloseKey(k);
}

// A writer killed at an arbitrary moment leaves a hive that loads, holding
// either the state before its last write or after it.
TEST_F(RegistryTest, SurvivesAWriterKilledMidWrite) {
  const std::string blob_fill(64 * 1024, '\0');
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HKEY k = nullptr;
      if (RegCreateKey(HKEY_LOCAL_MACHINE, "Crash", &k) != ERROR_SUCCESS) _exit(2);
      std::string blob = blob_fill;
      for (DWORD i = 1;; ++i) {
        // The blob first, then the counter: after any kill the counter is
        // the blob's fill or one behind it.
        std::memset(blob.data(), static_cast<int>(i & 0xff), blob.size());
        RegSetValueEx(k, "blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                      static_cast<DWORD>(blob.size()));
        RegSetValueEx(k, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
      }
    }
    // The kill lands while writes go on: after the first one reached the
    // file (its flush can take long on a busy machine).
    for (int waited = 0; waited < 5000; ++waited) {
      HKEY probe = nullptr;
      if (RegOpenKey(HKEY_LOCAL_MACHINE, "Crash", &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + 37 * round));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "Crash", &k), ERROR_SUCCESS);
    DWORD n = 0, size = 4, type = 0;
    std::string blob(blob_fill.size(), '\0');
    DWORD bsize = static_cast<DWORD>(blob.size());
    LONG rn = RegQueryValueEx(k, "n", nullptr, &type, reinterpret_cast<BYTE*>(&n), &size);
    LONG rb = RegQueryValueEx(k, "blob", nullptr, &type, reinterpret_cast<BYTE*>(blob.data()), &bsize);
    if (rb == ERROR_SUCCESS) {
      ASSERT_EQ(bsize, blob.size());
      const unsigned char fill = static_cast<unsigned char>(blob[0]);
      EXPECT_EQ(blob.find_first_not_of(static_cast<char>(fill)), std::string::npos);
      if (rn == ERROR_SUCCESS) {
        EXPECT_TRUE((n & 0xff) == fill || ((n + 1) & 0xff) == fill) << n << " " << int(fill);
      } else {
        EXPECT_EQ(fill, 1);  // killed between the first blob and the first counter
      }
    } else {
      EXPECT_EQ(rb, ERROR_FILE_NOT_FOUND);  // killed before the first write
      EXPECT_NE(rn, ERROR_SUCCESS);
    }
    // The dead writer's lock is gone: this process can write at once.
    DWORD zero = 0;
    EXPECT_EQ(RegSetValueEx(k, "after", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4), ERROR_SUCCESS);
    RegCloseKey(k);
  }
}

// ---- profile files -----------------------------------------------------

using ProfileTest = HomeTest;

TEST_F(ProfileTest, WriteReadAndKeepTheRestOfTheFile) {
  const std::string file = home_ + "/app.ini";
  {
    // The odd spacing, quotes, comment and blank line are there on purpose: later writes must
    // carry over what they do not touch.
    std::ofstream(file) << "; settings\n[Main]\nName = \"quoted value\" \nCount=42\n\n[Other]\nx=1\n";
  }
  char buf[64];
  // The quotes and the blank after them are dropped, leaving 12 characters. Section and key are
  // found in any case.
  EXPECT_EQ(GetPrivateProfileString("main", "NAME", "d", buf, sizeof buf, "app.ini"), 12u);
  EXPECT_STREQ(buf, "quoted value");
  EXPECT_EQ(GetPrivateProfileInt("Main", "Count", 5, "app.ini"), 42u);
  // The result type is unsigned, so a negative default comes back as its wrapped value.
  EXPECT_EQ(GetPrivateProfileInt("Main", "Missing", -5, "app.ini"), static_cast<UINT>(-5));
  // Trailing blanks are stripped from the default as well. The full path reaches the same file as
  // the bare name, which is looked up in the home directory.
  GetPrivateProfileString("Main", "Missing", "fallback  ", buf, sizeof buf, file.c_str());
  EXPECT_STREQ(buf, "fallback");

  ASSERT_TRUE(WritePrivateProfileString("Main", "Count", "43", "app.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Main", "New", "v", "app.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Third", "k", "3", "app.ini"));
  // Count is changed in place, New goes after the section's last entry but before its blank line,
  // and an unknown section is added at the end.
  EXPECT_EQ(ReadFile(file),
            "; settings\n[Main]\nName = \"quoted value\" \nCount=43\nNew=v\n\n[Other]\nx=1\n[Third]\nk=3\n");
  // A null key removes the whole section, a null value just the one key. The blank line above
  // [Other] belongs to [Main] and stays.
  ASSERT_TRUE(WritePrivateProfileString("Other", nullptr, nullptr, "app.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Main", "Name", nullptr, "app.ini"));
  EXPECT_EQ(ReadFile(file), "; settings\n[Main]\nCount=43\nNew=v\n\n[Third]\nk=3\n");
}

TEST_F(ProfileTest, ListsAndTruncation) {
  WritePrivateProfileString("A", "one", "1", "l.ini");
  WritePrivateProfileString("A", "two", "22", "l.ini");
  WritePrivateProfileString("B", "x", "y", "l.ini");
  char buf[32];
  DWORD n = GetPrivateProfileSectionNames(buf, sizeof buf, "l.ini");
  // A list ends with an extra NUL which n leaves out: "A\0B\0\0" is 5 bytes and n is 4, so n + 1
  // brings the last one into the comparison.
  EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0\0", 5));
  n = GetPrivateProfileString("A", nullptr, "", buf, sizeof buf, "l.ini");
  EXPECT_EQ(std::string(buf, n + 1), std::string("one\0two\0\0", 9));
  n = GetPrivateProfileSection("A", buf, sizeof buf, "l.ini");
  EXPECT_EQ(std::string(buf, n + 1), std::string("one=1\0two=22\0\0", 14));
  // Too small: a string is cut to size - 1, a list to size - 2.
  EXPECT_EQ(GetPrivateProfileString("A", "two", "", buf, 2, "l.ini"), 1u);
  EXPECT_STREQ(buf, "2");
  // With 5 bytes there is room for "one" and the two closing NULs, so the list still ends properly
  // when cut.
  EXPECT_EQ(GetPrivateProfileString("A", nullptr, "", buf, 5, "l.ini"), 3u);
  EXPECT_EQ(buf[3], '\0');
  EXPECT_EQ(buf[4], '\0');
  // A missing file reads as empty.
  EXPECT_EQ(GetPrivateProfileString("A", "one", "none", buf, sizeof buf, "missing.ini"), 4u);
}

// Line ends as files bring them: the reader splits the whole file at once,
// and a write keeps the file's own line ends.
TEST_F(ProfileTest, LineEndsOfTheFileAreKept) {
  struct Case {
    std::string text;
    const char* value;  // of [S] k
    const char* after;  // the file after setting [S] n=1
  };
  const Case cases[] = {
      {"[S]\r\nk=v\r\n", "v", "[S]\r\nk=v\r\nn=1\r\n"},
      {"[S]\nk=v", "v", "[S]\nk=v\nn=1\n"},
      {"[S]\nk=v\r", "v", "[S]\r\nk=v\r\nn=1\r\n"},
      {"\n\n[S]\n\nk= v \n\n", "v", "\n\n[S]\n\nk= v \nn=1\n\n"},
      {"", "none", "[S]\nn=1\n"},
      {std::string("[S]\nk=a\0b\n", 10), "a", nullptr},  // a NUL inside a value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const std::string file = home_ + "/ends.ini";
    std::ofstream(file, std::ios::binary) << c.text;
    char buf[32];
    GetPrivateProfileString("S", "k", "none", buf, sizeof buf, "ends.ini");
    EXPECT_STREQ(buf, c.value);
    if (!c.after) continue;
    ASSERT_TRUE(WritePrivateProfileString("S", "n", "1", "ends.ini"));
    EXPECT_EQ(ReadFile(file), c.after);
  }
}

TEST_F(ProfileTest, SectionWriteAndWinIni) {
  // The literal's own NUL follows the written one and gives the double NUL that ends the list.
  ASSERT_TRUE(WritePrivateProfileSection("S", "a=1\0b=2\0", "s.ini"));
  // Writing a section replaces its entries instead of merging them, so a and b are gone.
  ASSERT_TRUE(WritePrivateProfileSection("S", "c=3\0", "s.ini"));
  EXPECT_EQ(ReadFile(home_ + "/s.ini"), "[S]\nc=3\n");
  // The calls without a file name use win.ini in the home directory.
  ASSERT_TRUE(WriteProfileString("Windows", "Device", "none"));
  char buf[16];
  GetProfileString("windows", "device", "", buf, sizeof buf);
  EXPECT_STREQ(buf, "none");
  // The key exists, so the default of 9 does not apply, and text without leading digits counts as
  // 0.
  EXPECT_EQ(GetProfileInt("windows", "device", 9), 0u);  // not a number
  EXPECT_EQ(access((home_ + "/win.ini").c_str(), F_OK), 0);
}

}  // namespace
