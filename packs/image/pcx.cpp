// PCX files: one plane of 1, 2, 4 or 8 bits with a palette, or three 8-bit
// planes of red, green and blue, each scanline run-length coded.
#include <cstdlib>
#include <cstring>
#include <new>

#include "packs/image/image.h"

namespace vornimage {

namespace {

// The 128-byte header at the start of a PCX file.
struct PcxHeader {
  uint8_t manufacturer = 0;  // 10
  uint8_t version = 0, encoding = 0;
  uint8_t bits_per_pixel = 0;  // per plane; 0 counts as 1
  uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  uint16_t h_resolution = 0, v_resolution = 0;
  uint8_t palette[48] = {};  // 16 entries, red, green, blue
  uint8_t reserved = 0;
  uint8_t planes = 0;  // 0 counts as 1
  uint16_t bytes_per_line = 0;  // per plane
  uint16_t palette_info = 0, h_screen = 0, v_screen = 0;
  static constexpr size_t kSize = 128;

  void Parse(const uint8_t (&h)[kSize]) {
    manufacturer = h[0], version = h[1], encoding = h[2], bits_per_pixel = h[3];
    xmin = Word(h + 4), ymin = Word(h + 6), xmax = Word(h + 8), ymax = Word(h + 10);
    h_resolution = Word(h + 12), v_resolution = Word(h + 14);
    std::memcpy(palette, h + 16, sizeof palette);
    reserved = h[64], planes = h[65];
    bytes_per_line = Word(h + 66), palette_info = Word(h + 68), h_screen = Word(h + 70), v_screen = Word(h + 72);
  }
  int32_t Width() const { return int32_t(xmax) - int32_t(xmin) + 1; }
  int32_t Height() const { return int32_t(ymax) - int32_t(ymin) + 1; }

 private:
  static uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(Le16(p)); }
};

// The colour palette: how many colours the file defines, and the entries,
// red, green, blue. All 256 entries exist, black beyond the count, so that
// any index a scanline holds has a colour.
struct PcxPalette {
  uint32_t count = 0;  // 0 for three-plane pictures, which have none
  uint8_t entries[256 * 3] = {};
};

class PcxDecoder final : public Decoder {
 public:
  explicit PcxDecoder(const std::string& path) { Construct(path); }
  ~PcxDecoder() override { std::free(scan_); }

 protected:
  int32_t Decode(PixelSink& sink) override;

 private:
  void Construct(const std::string& path);

  File file_;
  PcxHeader header_;
  uint32_t bits_ = 1, planes_ = 1, bytes_per_line_ = 0;
  long palette_at_ = -1;  // where a 256-colour palette begins, or -1
  PcxPalette palette_;
  uint8_t* scan_ = nullptr;  // bytes_per_line x planes decoded bytes
};

void PcxDecoder::Construct(const std::string& path) {
  if (int32_t e = file_.Open(path)) {
    status_ = e;
    return;
  }
  uint8_t raw[PcxHeader::kSize];
  if (!file_.Read(raw, sizeof raw)) {
    status_ = file_.Eof() ? kTruncatedFile : kFileIoError;
    return;
  }
  header_.Parse(raw);
  if (header_.manufacturer != 10) {
    status_ = kUnrecognizedFormat;
    return;
  }
  bits_ = header_.bits_per_pixel ? header_.bits_per_pixel : 1;
  planes_ = header_.planes ? header_.planes : 1;
  bytes_per_line_ = header_.bytes_per_line;
  const int32_t w = header_.Width();
  const int32_t ht = header_.Height();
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
    palette_.count = 1u << bits_;
    if (bits_ == 1) {
      std::memset(palette_.entries + 3, 255, 3);  // black and white, whatever the header holds
    } else {
      std::memcpy(palette_.entries, header_.palette, sizeof header_.palette);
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
    palette_.count = 256;
    std::memcpy(palette_.entries, tail + 1, sizeof palette_.entries);
    palette_at_ = std::ftell(file_.get()) - 769;
  }
  scan_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes_per_line_) * planes_));
  if (!scan_ || AllocRowBuffer(3 * static_cast<size_t>(width_))) status_ = kNotEnoughMemory;
}

// The scanline reader over a PCX file's pixel data: each scanline holds
// every plane's bytes in turn, run-length coded.
class xPcxDecoder {
 public:
  xPcxDecoder(File& file, size_t scanline_bytes) : file_(file), total_(scanline_bytes) {}
  // Back to the first scanline, right after the header: 0 or 6.
  int32_t RewindScanlines() {
    return std::fseek(file_.get(), PcxHeader::kSize, SEEK_SET) == 0 ? 0 : kFileIoError;
  }
  // Decodes the next scanline into buffer (scanline_bytes); false on a short file.
  bool ReadScanline(uint8_t* buffer) {
    size_t n = 0;
    std::FILE* f = file_.get();
    while (n < total_) {
      int b = getc_unlocked(f);
      if (b == EOF) return false;
      int count = 1;
      if (b >= 192) {
        count = b & 63;
        if ((b = getc_unlocked(f)) == EOF) return false;
      }
      // A run is consumed in full; what falls beyond the scanline is dropped.
      for (; count > 0 && n < total_; --count) buffer[n++] = static_cast<uint8_t>(b);
    }
    return true;
  }

 private:
  File& file_;
  size_t total_;
};

int32_t PcxDecoder::Decode(PixelSink& sink) {
  if (status_) return status_;
  xPcxDecoder lines(file_, static_cast<size_t>(bytes_per_line_) * planes_);
  if (int32_t e = lines.RewindScanlines()) return Fail(e);
  for (int32_t row = 0; row < height_; ++row) {
    if (!lines.ReadScanline(scan_)) return Fail(file_.Error() && !file_.Eof() ? kFileIoError : kTruncatedFile);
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
        std::memcpy(d, palette_.entries + 3 * index, 3);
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
