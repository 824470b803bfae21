// links: vornp1_core
// Decoding a 4000 x 3000 picture into packed red, green and blue planes:
// baseline and progressive JPEG and a 24-bit bitmap. The files are made on
// first use in $IMAGE_BENCH_DIR (default /tmp/vornimage-bench), where
// tools/image_bench.sh times djpeg, ImageMagick and cat on the same files.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include "packs/image/image.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

std::string Dir() {
  const char* d = std::getenv("IMAGE_BENCH_DIR");
  return d && *d ? d : "/tmp/vornimage-bench";
}

// A picture with smooth areas, edges and some noise, like a photograph.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * kWidth + x)];
      const int band = ((x / 250) + (y / 250)) & 1;
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(band ? 200 + noise : 40 + noise, 0, 255));
    }
  return rgb;
}

void WriteJpeg(const std::string& path, const std::vector<uint8_t>& rgb, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth, c.image_height = kHeight, c.input_components = 3, c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[3 * static_cast<size_t>(c.next_scanline) * kWidth]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}

void WriteBmp(const std::string& path, const std::vector<uint8_t>& rgb) {
  vornimage::bmp_encoder enc(path, 24, kHeight, kWidth);
  for (int k = kHeight - 1; k >= 0; --k) {
    std::copy_n(&rgb[3 * static_cast<size_t>(k) * kWidth], 3 * kWidth, enc.RowBuffer());
    enc.WriteRow();
  }
  enc.CloseImage();
}

const std::string& Files() {
  static const std::string dir = [] {
    const std::string d = Dir();
    mkdir(d.c_str(), 0755);
    struct stat st;
    if (stat((d + "/progressive.jpg").c_str(), &st) != 0) {
      const std::vector<uint8_t> rgb = Picture();
      WriteBmp(d + "/picture.bmp", rgb);
      WriteJpeg(d + "/baseline.jpg", rgb, false);
      WriteJpeg(d + "/progressive.jpg", rgb, true);
    }
    return d;
  }();
  return dir;
}

void DecodeRgb(benchmark::State& state, const char* name) {
  const std::string path = Files() + "/" + name;
  std::vector<double> planes(static_cast<size_t>(kWidth) * kHeight * 3);
  std::vector<double*> cols(3 * static_cast<size_t>(kWidth));
  for (size_t c = 0; c < cols.size(); ++c) cols[c] = planes.data() + c * kHeight;
  for (auto _ : state) {
    vornimage::Decoder* d = nullptr;
    if (vornimage::OpenImageDecoder(&d, path.c_str()) != 0) {
      state.SkipWithError("cannot open");
      return;
    }
    const int32_t r = d->ReadRgb(cols.data(), cols.data() + kWidth, cols.data() + 2 * kWidth);
    delete d;
    if (r != 0) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(planes.data());
  }
  struct stat st;
  stat(path.c_str(), &st);
  state.SetBytesProcessed(state.iterations() * st.st_size);
}

// The floor under every decoder here: storing 4000 x 3000 x 3 doubles into
// the planes, column by column, with no decoding at all.
void StoreOnly(benchmark::State& state) {
  std::vector<double> planes(static_cast<size_t>(kWidth) * kHeight * 3);
  double v = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < planes.size(); ++i) planes[i] = v;
    v += 1;
    benchmark::DoNotOptimize(planes.data());
  }
}
BENCHMARK(StoreOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_CAPTURE(DecodeRgb, baseline_jpeg, "baseline.jpg")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeRgb, progressive_jpeg, "progressive.jpg")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(DecodeRgb, bmp24, "picture.bmp")->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
