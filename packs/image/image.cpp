/*
 * Turns image files into matrices of doubles and converts pixels between RGB, HLS and HSV. The
 * opener looks at a file's first byte, and at more of its header when that does not settle the
 * format, then builds the matching decoder and hands it over only if its status and size are good.
 * Each Read method wraps the caller's column pointers in a PixelSink and runs the decoder's
 * Decode, which passes rows to PutRow. The sink gathers rows into a block and Flush writes them
 * out column by column, so a final Flush must follow Decode or the last block is lost.
 */
#include "packs/image/image.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "packs/stats/framework/arrays.h"

namespace vornimage {

// ---------------------------------------------------------------------------
// Colour models.

namespace {

constexpr double kInv255 = 1.0 / 255.0;

// Hue in degrees from the normalised channels, red tested first, then green.
double Hue(double r, double g, double b, double max, double d) {
  double h;
  // The caller must pass a nonzero d (max minus min). Exact comparison works because max is a copy
  // of one of the three channels.
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h *= 60;
  // Magenta (1, 0, 1) takes the red rule: (0 - 1) / 1 = -1, hence -60, which becomes 300.
  if (h < 0) h += 360;
  return h;
}

// Ramps from m1 up to m2 over 0..60, holds m2 to 180, ramps down to 240 and stays at m1 after
// that. The angle is wrapped by one turn at most, which is enough for a hue in 0..360 shifted by
// 120 either way: 300 + 120 = 420 becomes 60 and gives m2.
double HlsChannel(double m1, double m2, double x) {
  if (x > 360) x -= 360;
  if (x < 0) x += 360;
  if (x < 60) return m1 + (m2 - m1) * x / 60;
  if (x < 180) return m2;
  if (x < 240) return m1 + (m2 - m1) * (240 - x) / 60;
  return m1;
}

void Set(uint8_t* out, double c) {
  if (out) *out = ByteOf(255 * c);
}

}  // namespace

uint8_t ByteOf(double x) {
  // NaN and values beyond any integer give 0; the test is a quiet one, so
  // that a NaN raises no invalid-operation trap.
  const double y = std::floor(x + 0.5);
  if (!std::isless(std::fabs(y), 9.2e18)) return 0;
  // The value goes through the signed type first because converting a negative double straight to
  // unsigned is undefined. Results wrap and do not saturate: 256 gives 0 and -1 gives 255.
  return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(y)) & 0xFF);
}

// Hue comes out in degrees, light and saturation on a 0..255 scale. Pure red (255, 0, 0) has max 1
// and min 0, so it gives hue 0, light 127.5 and saturation 255.
void RgbToHls(uint8_t R, uint8_t G, uint8_t B, double* hue, double* light, double* sat) {
  const double r = R * kInv255, g = G * kInv255, b = B * kInv255;
  const double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  const double l = (max + min) / 2;
  double h = 0, s = 0;
  // A grey pixel keeps hue and saturation 0; this test also keeps zero out of the divisors below
  // and in Hue.
  if (max != min) {
    const double d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    h = Hue(r, g, b, max, d);
  }
  if (hue) *hue = h;
  if (light) *light = 255 * l;
  if (sat) *sat = 255 * s;
}

void RgbToHsv(uint8_t R, uint8_t G, uint8_t B, double* hue, double* sat, double* value) {
  const double r = R * kInv255, g = G * kInv255, b = B * kInv255;
  const double max = std::fmax(r, std::fmax(g, b)), min = std::fmin(r, std::fmin(g, b));
  const double s = max != 0 ? (max - min) / max : 0;
  // Zero saturation means max equals min, so Hue would divide by zero.
  const double h = s == 0 ? 0 : Hue(r, g, b, max, max - min);
  if (hue) *hue = h;
  if (sat) *sat = 255 * s;
  if (value) *value = 255 * max;
}

int HlsToRgb(double H, double L, double S, uint8_t* R, uint8_t* G, uint8_t* B) {
  // A NaN or infinite channel makes a black pixel (its arithmetic would
  // only give NaN bytes, and its comparisons would trap).
  if (!std::isfinite(H) || !std::isfinite(L) || !std::isfinite(S)) {
    Set(R, 0), Set(G, 0), Set(B, 0);
    return 1;
  }
  const double l = L / 255, s = S / 255;
  if (s == 0) {
    Set(R, l), Set(G, l), Set(B, l);
    return 1;
  }
  // m2 is the largest and m1 the smallest channel. For H 120, L 127.5, S 255 they are 1 and 0; red
  // is looked up at 240, green at 120 and blue at 0, which yields (0, 255, 0).
  const double m2 = l > 0.5 ? s + l * (1 - s) : l * (1 + s);
  const double m1 = 2 * l - m2;
  Set(R, HlsChannel(m1, m2, H + 120));
  Set(G, HlsChannel(m1, m2, H));
  Set(B, HlsChannel(m1, m2, H - 120));
  return 1;
}

int HsvToRgb(double H, double S, double V, uint8_t* R, uint8_t* G, uint8_t* B) {
  if (!std::isfinite(H) || !std::isfinite(S) || !std::isfinite(V)) {  // as in HlsToRgb
    Set(R, 0), Set(G, 0), Set(B, 0);
    return 1;
  }
  const double s = S / 255, v = V / 255;
  // Hue 360 must fold to 0: otherwise it would reach the last rule with f = 0, where q equals v,
  // and red would turn magenta.
  const double h = H == 360 ? 0 : H;
  if (s == 0) {
    Set(R, v), Set(G, v), Set(B, v);
    return 1;
  }
  const double hp = h / 60;
  const double fi = std::floor(hp);
  const double f = hp - fi;
  // p is the lowest channel, q falls and t rises across the 60-degree sector. Hue 90 at full
  // saturation and value has sector 1 and f = 0.5, so q = 0.5 and the pixel is (128, 255, 0).
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // Every hue outside 0..360 (and NaN) takes the last rule.
  const int i = (fi >= 0 && fi < 6) ? static_cast<int>(fi) : 5;
  double r, g, b;
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  Set(R, r), Set(G, g), Set(B, b);
  return 1;
}

// ---------------------------------------------------------------------------
// Sink, file, decoder base.

PixelSink::~PixelSink() { std::free(block_); }

// Rows may arrive in any order, as from an interlaced GIF, but n must be positive and the same on
// every call, since the first call fixes the block's layout.
int32_t PixelSink::PutRow(int32_t row, const uint8_t* rgb, int32_t n) {
  // One question per row: the poll itself asks the engine at most every
  // 500 ms, so asking per pixel would only cost time.
  if (vornp1::PollUserInterrupt()) return kInterrupted;
  if (!block_) {
    const size_t row_bytes = 3 * static_cast<size_t>(n);
    // A row of 65535 pixels takes 196605 bytes, so 16 MiB holds 85 of them; a row of 2000 pixels
    // would allow 2796 and is cut to kBlock, the size of filled_.
    rows_ = static_cast<int32_t>(std::clamp<size_t>(block_bytes_ / row_bytes, 16, kBlock));
    rows_ = std::clamp(picture_rows_, 1, rows_);
    block_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(rows_) * row_bytes));
    if (!block_) return kNotEnoughMemory;
    n_ = n;
  }
  const int32_t first = row - row % rows_;
  // block_row_ starts at -1, so the first row always enters here, and Flush then finds nothing to
  // store. With 1024 rows per block, row 1500 belongs to the block starting at 1024, at index 476.
  if (first != block_row_) {
    Flush();
    block_row_ = first;
  }
  std::memcpy(block_ + static_cast<size_t>(row - first) * 3 * n_, rgb, 3 * static_cast<size_t>(n_));
  filled_[row - first] = any_ = true;
  return 0;
}

namespace {

// Every byte value as a double: a load instead of a conversion per element.
struct ByteDoubles {
  double v[256];
  constexpr ByteDoubles() : v() {
    for (int i = 0; i < 256; ++i) v[i] = i;
  }
};
constexpr ByteDoubles kByteDouble;

}  // namespace

// Stores only the rows marked as filled, so when interlaced passes return to a block already
// flushed, the rows written earlier are left intact. A second call in succession does nothing.
void PixelSink::Flush() {
  if (!any_) return;
  const size_t stride = 3 * static_cast<size_t>(n_);
  // The rows held, as runs of consecutive rows of the block.
  for (int32_t s0 = 0; s0 < rows_;) {
    if (!filled_[s0]) {
      ++s0;
      continue;
    }
    int32_t s1 = s0;
    while (s1 < rows_ && filled_[s1]) ++s1;
    const int32_t rows = s1 - s0, top = block_row_ + s0;
    const uint8_t* base = block_ + static_cast<size_t>(s0) * stride;
    for (int32_t c = 0; c < n_; ++c) {
      const uint8_t* px = base + 3 * static_cast<size_t>(c);
      // Matrix columns are contiguous, so adding top gives the address of the run's first row. The
      // grey model writes through p0 unchecked and therefore needs its plane.
      double* const p0 = plane_[0] ? plane_[0][c] + top : nullptr;
      double* const p1 = plane_[1] ? plane_[1][c] + top : nullptr;
      double* const p2 = plane_[2] ? plane_[2][c] + top : nullptr;
      switch (model_) {
        case kGrey:
          for (int32_t s = 0; s < rows; ++s, px += stride) p0[s] = Grey(px[0], px[1], px[2]);
          break;
        case kRgb:
          if (p0 && p1 && p2) {
            // One pass down the rows for all three planes.
            for (int32_t s = 0; s < rows; ++s, px += stride) {
              p0[s] = kByteDouble.v[px[0]];
              p1[s] = kByteDouble.v[px[1]];
              p2[s] = kByteDouble.v[px[2]];
            }
            break;
          }
          for (int k = 0; k < 3; ++k) {
            double* const p = k == 0 ? p0 : k == 1 ? p1 : p2;
            if (!p) continue;
            const uint8_t* q = px + k;
            for (int32_t s = 0; s < rows; ++s, q += stride) p[s] = *q;
          }
          break;
        case kHls:
        case kHsv:
          for (int32_t s = 0; s < rows; ++s, px += stride) {
            double a, b, d;
            if (model_ == kHls)
              RgbToHls(px[0], px[1], px[2], &a, &b, &d);
            else
              RgbToHsv(px[0], px[1], px[2], &a, &b, &d);
            if (p0) p0[s] = a;
            if (p1) p1[s] = b;
            if (p2) p2[s] = d;
          }
          break;
      }
    }
    s0 = s1;
  }
  // The marks must be cleared before the buffer is reused, or stale pixels would be stored as rows
  // of the next block.
  std::memset(filled_, 0, sizeof filled_);
  any_ = false;
}

int32_t OpenErrorMessage(int error) {
  switch (error) {
    case ENOENT: case ENOTDIR: return kFileNotFound;
    case EACCES: case EPERM: case EROFS: return kPermissionDenied;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    default: return kFileIoError;
  }
}

int32_t File::Open(const std::string& path) {
  Close();
  // Cleared so that a failure which sets no errno maps to the general I/O error and not to a
  // leftover value.
  errno = 0;
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) return OpenErrorMessage(errno);
  // A folder opens for reading but cannot be read.
  struct stat st;
  if (fstat(fileno(f_), &st) != 0 || S_ISDIR(st.st_mode)) {
    Close();
    return kFileIoError;
  }
  return 0;
}

void File::Close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

Decoder::~Decoder() { std::free(row_buffer_); }

int32_t Decoder::AllocRowBuffer(size_t n) {
  std::free(row_buffer_);
  row_buffer_length_ = 0;
  // malloc(0) may return null, which would look like a refusal, so at least one byte is requested.
  row_buffer_ = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (!row_buffer_) return Fail(kNotEnoughMemory), kNotEnoughMemory;
  row_buffer_length_ = n;
  // An earlier failure is returned even though the buffer was obtained, so callers can treat any
  // nonzero result as a reason to stop.
  return status_;
}

// The flush runs whether or not Decode succeeded, so rows decoded before an error still reach the
// matrix. The other three readers work the same way.
int32_t Decoder::ReadGrey(double** columns) {
  PixelSink sink(PixelSink::kGrey, columns, nullptr, nullptr, PixelSink::kBlockBytes, Rows());
  const int32_t r = Decode(sink);
  sink.Flush();
  return r;
}
int32_t Decoder::ReadRgb(double** red, double** green, double** blue) {
  PixelSink sink(PixelSink::kRgb, red, green, blue, PixelSink::kBlockBytes, Rows());
  const int32_t r = Decode(sink);
  sink.Flush();
  return r;
}
int32_t Decoder::ReadHls(double** hue, double** light, double** sat) {
  PixelSink sink(PixelSink::kHls, hue, light, sat, PixelSink::kBlockBytes, Rows());
  const int32_t r = Decode(sink);
  sink.Flush();
  return r;
}
int32_t Decoder::ReadHsv(double** hue, double** sat, double** value) {
  PixelSink sink(PixelSink::kHsv, hue, sat, value, PixelSink::kBlockBytes, Rows());
  const int32_t r = Decode(sink);
  sink.Flush();
  return r;
}

// ---------------------------------------------------------------------------
// Recognition and the opener.

std::string ResolveImageName(const std::string& name) {
  if (name.find('.') != std::string::npos) return name;
  std::string candidate;
  for (const char* ext : {"bmp", "jpg", "gif", "tga", "pcx"}) {
    candidate = name + "." + ext;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0) break;
  }
  // When no candidate exists, the last one tried is returned and the later open reports the
  // failure.
  return candidate;
}

int32_t IsJfifFile(const std::string& path) {
  File f;
  if (f.Open(path)) return kFileIoError;
  uint8_t head[10];
  if (!f.Read(head, sizeof head)) return kFileIoError;
  return std::memcmp(head + 6, "JFIF", 4) == 0 ? 0 : kUnrecognizedFormat;
}

// Assembling the fields from bytes avoids any dependence on struct padding or host byte order. The
// fields are untouched if the read falls short.
bool TgaHeader::Read(File& f) {
  uint8_t h[kSize];
  if (!f.Read(h, sizeof h)) return false;
  id_length = h[0], map_type = h[1], image_type = h[2];
  map_first = static_cast<uint16_t>(Le16(h + 3)), map_length = static_cast<uint16_t>(Le16(h + 5));
  map_entry_bits = h[7];
  x_origin = static_cast<uint16_t>(Le16(h + 8)), y_origin = static_cast<uint16_t>(Le16(h + 10));
  width = static_cast<uint16_t>(Le16(h + 12)), height = static_cast<uint16_t>(Le16(h + 14));
  depth = h[16], descriptor = h[17];
  return true;
}

// The header carries no signature, so plausible field values have to serve; this is why the opener
// tries Targa last.
int32_t IsTargaFile(const std::string& path) {
  File f;
  if (f.Open(path)) return kFileIoError;
  TgaHeader h;
  if (!h.Read(f)) return kFileIoError;
  const uint8_t map_type = h.map_type, type = h.image_type, depth = h.depth;
  const bool type_ok = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  const bool depth_ok = depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
  return type_ok && map_type <= 1 && depth_ok ? 0 : kUnrecognizedFormat;
}

int32_t OpenImageDecoder(Decoder** out, const char* name) {
  *out = nullptr;
  std::string path;
  try {
    path = ResolveImageName(name ? name : "");
  } catch (const std::bad_alloc&) {
    return kNotEnoughMemory;
  }
  int first;
  {
    // The inner scope closes this stream before a decoder opens the same path again.
    File f;
    if (int32_t e = f.Open(path)) return e;
    first = f.Byte();
    if (first == EOF) return f.Error() && !f.Eof() ? kFileIoError : kTruncatedFile;
  }
  Decoder* d;
  if (first == 0x0A) {
    d = NewPcxDecoder(path);
  } else if (first == 'B') {
    d = NewBmpDecoder(path);
  } else if (first == 'G') {
    d = NewGifDecoder(path);
  } else {
    // Targa is tried only after a readable file lacks the JFIF mark; e then holds the outcome of
    // the last test made.
    int32_t e = IsJfifFile(path);
    if (e == 0) {
      d = NewJpegDecoder(path);
    } else if (e == kUnrecognizedFormat && (e = IsTargaFile(path)) == 0) {
      d = NewTgaDecoder(path);
    } else {
      // A file too short for either mark is not an image we know.
      return e == kFileIoError ? kUnrecognizedFormat : e;
    }
  }
  if (!d) return kNotEnoughMemory;
  // Constructors cannot return an error, so it is picked up from the status before Start runs. On
  // any failure the decoder is deleted here and *out stays null; on success the caller owns it.
  int32_t s = d->Status();
  if (s == 0) s = d->Start();
  if (s == 0 && (d->Rows() <= 0 || d->Columns() <= 0)) s = kCorruptedFile;
  if (s != 0) {
    delete d;
    return s;
  }
  *out = d;
  return 0;
}

}  // namespace vornimage
