// Random bytes as a file for the bmp decoder; see image_decoder.h for
// what a successful read must satisfy.
#include "fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::RunImageDecoder(data, size, &vornimage::NewBmpDecoder, "bmp");
}
