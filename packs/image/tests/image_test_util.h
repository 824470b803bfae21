// Shared by the image tests: fixture paths, PPM reading, temporary folders
// and a decoder run into planes owned by the test.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packs/image/image.h"

namespace imagetest {

namespace fs = std::filesystem;

inline fs::path Data(const std::string& name) {
  return fs::path(PARVANE_SOURCE_DIR) / "packs" / "image" / "tests" / "data" / name;
}

inline std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b, size_t n = SIZE_MAX) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(std::min(n, b.size())));
}

// A picture as rows of red, green, blue bytes.
struct Picture {
  int32_t rows = 0, cols = 0;
  std::vector<uint8_t> rgb;  // row-major, 3 bytes a pixel
  uint8_t at(int32_t r, int32_t c, int k) const { return rgb[3 * (static_cast<size_t>(r) * cols + c) + k]; }
};

// Binary PPM (P6) with maxval 255, as the fixture script writes them.
inline Picture ReadPpm(const fs::path& p) {
  std::vector<uint8_t> b = Bytes(p);
  Picture pic;
  size_t pos = 2;
  int fields[3];
  for (int& v : fields) {
    while (pos < b.size() && std::isspace(b[pos])) ++pos;
    v = 0;
    while (pos < b.size() && std::isdigit(b[pos])) v = v * 10 + (b[pos++] - '0');
  }
  ++pos;
  pic.cols = fields[0], pic.rows = fields[1];
  pic.rgb.assign(b.begin() + static_cast<std::ptrdiff_t>(pos), b.end());
  return pic;
}

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string t = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/vornimage-XXXXXX");
    path_ = mkdtemp(t.data()) ? t : "";
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Three planes with column pointers, as a result array holds them.
struct Planes {
  Planes(int32_t rows, int32_t cols) : rows(rows), cols(cols) {
    for (int k = 0; k < 3; ++k) {
      data[k].assign(static_cast<size_t>(rows) * cols, -1.0);
      for (int32_t c = 0; c < cols; ++c) ptr[k].push_back(data[k].data() + static_cast<size_t>(c) * rows);
    }
  }
  double at(int k, int32_t r, int32_t c) const { return data[k][static_cast<size_t>(c) * rows + r]; }
  double** p(int k) { return ptr[k].data(); }
  int32_t rows, cols;
  std::vector<double> data[3];
  std::vector<double*> ptr[3];
};

// Opens and reads a file as the reading functions do; the message number
// or 0, the planes filled on success.
enum class Model { kGrey, kRgb, kHls, kHsv };
inline int32_t Decode(const std::string& path, Model model, Planes** out) {
  *out = nullptr;
  vornimage::Decoder* d = nullptr;
  if (int32_t e = vornimage::OpenImageDecoder(&d, path.c_str())) return e;
  auto* planes = new Planes(d->Rows(), d->Columns());
  int32_t r = 0;
  switch (model) {
    case Model::kGrey: r = d->ReadGrey(planes->p(0)); break;
    case Model::kRgb: r = d->ReadRgb(planes->p(0), planes->p(1), planes->p(2)); break;
    case Model::kHls: r = d->ReadHls(planes->p(0), planes->p(1), planes->p(2)); break;
    case Model::kHsv: r = d->ReadHsv(planes->p(0), planes->p(1), planes->p(2)); break;
  }
  if (r == 0) r = d->Finish();
  delete d;
  if (r) {
    delete planes;
    return r;
  }
  *out = planes;
  return 0;
}

}  // namespace imagetest
