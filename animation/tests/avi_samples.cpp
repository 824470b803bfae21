// Writes the sample recordings and their source frames into a folder, for
// tools/avi_reference.sh: <name>.avi and <name>.rgb (top-down RGB frames).
#include <cstdio>
#include "animation/tests/samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: avi_samples FOLDER\n");
    return 2;
  }
  std::string dir = argv[1];
  for (const animtest::Sample& s : animtest::Samples()) {
    if (HRESULT hr = animtest::RecordSample(s, dir + "/" + s.name + ".avi"); hr != AVIERR_OK) {
      std::fprintf(stderr, "%s: error 0x%08x\n", s.name, static_cast<unsigned>(hr));
      return 1;
    }
    std::vector<uint8_t> rgb = animtest::SampleRgb(s);
    FILE* f = std::fopen((dir + "/" + s.name + ".rgb").c_str(), "wb");
    if (!f || std::fwrite(rgb.data(), 1, rgb.size(), f) != rgb.size()) return 1;
    std::fclose(f);
  }
  return 0;
}
