// Takes random bytes as a storage file: it is refused, or it reads into a
// tree that writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/com/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<unsigned char> bytes(data, data + size);
  IStorage* s = nullptr;
  if (FAILED(parvane::com::StorageFromBytes(bytes, &s))) {
    FUZZ_CHECK(s == nullptr, "a refused storage still handed out");
    return 0;
  }
  std::vector<unsigned char> again;
  FUZZ_CHECK(SUCCEEDED(parvane::com::StorageBytes(s, &again)), "a storage that cannot be written");
  IStorage* t = nullptr;
  FUZZ_CHECK(SUCCEEDED(parvane::com::StorageFromBytes(again, &t)), "written bytes do not read");
  std::vector<unsigned char> third;
  parvane::com::StorageBytes(t, &third);
  FUZZ_CHECK(third == again, "writing is not a fixed point");
  t->Release();
  s->Release();
  return 0;
}
