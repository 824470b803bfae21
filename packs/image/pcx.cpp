// PCX files: one plane of 1, 2, 4 or 8 bits with a palette, or three 8-bit
// planes of red, green and blue, each scanline run-length coded.
#include <cstdlib>
#include <cstring>
#include <new>

#include "packs/image/image.h"

namespace vornimage {

namespace {


class PcxDecoder final : public Decoder {
 public:
  explicit PcxDecoder(const std::string& path) { Construct(path); }
  ~PcxDecoder() override { std::free(scan_); }

 protected:
  int32_t Decode(PixelSink& sink) override;

 private:
  void Construct(const std::string& path);
  // Decodes one scanline of all planes into scan_; false on a short file.
  bool ReadScanline();

  File file_;
  uint32_t bits_ = 1, planes_ = 1, bytes_per_line_ = 0;
  long palette_at_ = -1;  // where a 256-colour palette begins, or -1
  uint8_t palette_[256 * 3] = {};
  uint8_t* scan_ = nullptr;  // bytes_per_line x planes decoded bytes
};

void PcxDecoder::Construct(const std::string& path) {
  if (int32_t e = file_.Open(path)) {
    status_ = e;
    return;
  }
  uint8_t h[128];
  if (!file_.Read(h, sizeof h)) {
    status_ = file_.Eof() ? kTruncatedFile : kFileIoError;
    return;
  }
  if (h[0] != 10) {
    status_ = kUnrecognizedFormat;
    return;
  }
  bits_ = h[3] ? h[3] : 1;
  planes_ = h[65] ? h[65] : 1;
  bytes_per_line_ = Le16(h + 66);
  const int32_t w = static_cast<int32_t>(Le16(h + 8)) - static_cast<int32_t>(Le16(h + 4)) + 1;
  const int32_t ht = static_cast<int32_t>(Le16(h + 10)) - static_cast<int32_t>(Le16(h + 6)) + 1;
  // One plane of 1, 2, 4 or 8 bits, or three planes of 8 bits.
  const bool indexed = planes_ == 1 && (bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8);
  if (!indexed && !(planes_ == 3 && bits_ == 8)) {
    status_ = kUnrecognizedFormat;
    return;
  }
  if (w <= 0 || ht <= 0 || bytes_per_line_ < (static_cast<uint32_t>(w) * bits_ + 7) / 8) {
    status_ = kCorruptedFile;
    return;
  }
  width_ = w, height_ = ht;
  if (indexed && bits_ < 8) {
    if (bits_ == 1) {
      std::memset(palette_ + 3, 255, 3);  // black and white, whatever the header holds
    } else {
      std::memcpy(palette_, h + 16, 48);
    }
  } else if (indexed) {
    // 256 colours in the last 768 bytes, after a byte 12.
    uint8_t tail[769];
    if (std::fseek(file_.get(), -769, SEEK_END) != 0 || !file_.Read(tail, sizeof tail)) {
      status_ = kTruncatedFile;
      return;
    }
    if (tail[0] != 12) {
      status_ = kCorruptedFile;
      return;
    }
    std::memcpy(palette_, tail + 1, 768);
    palette_at_ = std::ftell(file_.get()) - 769;
  }
  scan_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes_per_line_) * planes_));
  if (!scan_ || AllocRowBuffer(3 * static_cast<size_t>(width_))) status_ = kNotEnoughMemory;
}

bool PcxDecoder::ReadScanline() {
  const size_t total = static_cast<size_t>(bytes_per_line_) * planes_;
  size_t n = 0;
  std::FILE* f = file_.get();
  while (n < total) {
    int b = getc_unlocked(f);
    if (b == EOF) return false;
    int count = 1;
    if (b >= 192) {
      count = b & 63;
      if ((b = getc_unlocked(f)) == EOF) return false;
    }
    // A run is consumed in full; what falls beyond the scanline is dropped.
    for (; count > 0 && n < total; --count) scan_[n++] = static_cast<uint8_t>(b);
  }
  return true;
}

int32_t PcxDecoder::Decode(PixelSink& sink) {
  if (status_) return status_;
  if (std::fseek(file_.get(), 128, SEEK_SET) != 0) return Fail(kFileIoError);
  for (int32_t row = 0; row < height_; ++row) {
    if (!ReadScanline()) return Fail(file_.Error() && !file_.Eof() ? kFileIoError : kTruncatedFile);
    uint8_t* d = row_buffer_;
    if (planes_ == 3) {
      const uint8_t* r = scan_;
      const uint8_t* g = scan_ + bytes_per_line_;
      const uint8_t* b = scan_ + 2 * bytes_per_line_;
      for (int32_t c = 0; c < width_; ++c, d += 3) d[0] = r[c], d[1] = g[c], d[2] = b[c];
    } else {
      const uint32_t per_byte = 8 / bits_, mask = (1u << bits_) - 1;
      for (int32_t c = 0; c < width_; ++c, d += 3) {
        const uint32_t shift = 8 - bits_ * (c % per_byte + 1);
        const uint32_t index = (scan_[c / per_byte] >> shift) & mask;
        std::memcpy(d, palette_ + 3 * index, 3);
      }
    }
    if (int32_t e = sink.PutRow(row, row_buffer_, width_)) return e;
  }
  // The pixel data may not run into the palette: a file cut inside its
  // palette would otherwise take pixel bytes for colours.
  if (palette_at_ >= 0 && std::ftell(file_.get()) > palette_at_) return Fail(kTruncatedFile);
  return status_;
}

}  // namespace

Decoder* NewPcxDecoder(const std::string& path) { return new (std::nothrow) PcxDecoder(path); }

}  // namespace vornimage
