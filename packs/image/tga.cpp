// Targa files: colour-mapped (types 1, 9), true colour (2, 10) and grey
// (3, 11), uncompressed or run-length coded, rows in either vertical and
// either horizontal order.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "packs/image/image.h"

namespace vornimage {

namespace {


// Turns a Targa file into rows of red, green, blue bytes for a PixelSink. Construction opens the
// file, checks the header, converts any colour map and allocates the row buffer; a failure there
// is kept in status_ and makes Decode return before reading pixels. Decode then has each row read
// into row_buffer_, unpacked and mirrored if needed, and passes it on under its top-down row
// number. The readers only signal that data ran out, and Status turns the stream's state into an
// error code.
class TgaDecoder final : public Decoder {
 public:
  explicit TgaDecoder(const std::string& path) { Construct(path); }
  ~TgaDecoder() override { std::free(map_); }
  // The first error stays: the stream is consulted only while status_ is 0. End of file is tested
  // before a read error, so running out of data is reported as truncation.
  int32_t Status() override {
    if (status_ == 0 && file_.get()) {
      if (file_.Eof()) status_ = kTruncatedFile;
      else if (file_.Error()) status_ = kFileIoError;
    }
    return status_;
  }

 protected:
  int32_t Decode(PixelSink& sink) override;

 private:
  void Construct(const std::string& path);
  // One stored pixel as red, green, blue; false at the end of the data.
  bool ReadPixel(uint8_t* rgb);
  void ReadRow();

  File file_;
  enum Kind { kMapped, kTrue, kGreyKind } kind_ = kTrue;
  bool rle_ = false, top_down_ = false, right_to_left_ = false;
  uint32_t bytes_ = 1;
  uint32_t map_first_ = 0, map_length_ = 0;
  uint8_t* map_ = nullptr;  // map_length_ entries, red, green, blue
};

void TgaDecoder::Construct(const std::string& path) {
  if (int32_t e = file_.Open(path)) {
    status_ = e;
    return;
  }
  TgaHeader h;
  if (!h.Read(file_)) {
    status_ = kFileIoError;
    return;
  }
  const uint32_t type = h.image_type, depth = h.depth, entry_bits = h.map_entry_bits;
  map_first_ = h.map_first, map_length_ = h.map_length;
  width_ = h.width, height_ = h.height;
  right_to_left_ = (h.descriptor & 0x10) != 0;
  top_down_ = (h.descriptor & 0x20) != 0;
  // The run-length types are the plain ones plus 8; other values from 9 up are refused by the
  // switch below.
  rle_ = type >= 9;
  // The image type decides how pixels are read, whatever the map type says.
  switch (type) {
    case 1: case 9: kind_ = kMapped; break;
    case 2: case 10: kind_ = kTrue; break;
    case 3: case 11: kind_ = kGreyKind; break;
    default: status_ = kUnrecognizedFormat; return;
  }
  const bool depth_ok = kind_ == kTrue ? (depth == 15 || depth == 16 || depth == 24 || depth == 32)
                                        : depth == 8;
  if (!depth_ok || (kind_ == kMapped && map_length_ == 0)) {
    status_ = kUnrecognizedFormat;
    return;
  }
  bytes_ = (depth + 7) / 8;
  if (width_ == 0 || height_ == 0) {
    status_ = kCorruptedFile;
    return;
  }
  if (std::fseek(file_.get(), h.id_length, SEEK_CUR) != 0) {
    status_ = kFileIoError;
    return;
  }
  // The map is read even for true colour and grey pictures, because it lies before the pixels and
  // has to be passed over.
  if (map_length_ != 0) {
    // Entry sizes other than 24 and 32 bits are read as two bytes.
    const uint32_t entry = entry_bits == 24 ? 3 : entry_bits == 32 ? 4 : 2;
    map_ = static_cast<uint8_t*>(std::malloc(3 * static_cast<size_t>(map_length_)));
    uint8_t* raw = static_cast<uint8_t*>(std::malloc(entry * static_cast<size_t>(map_length_)));
    if (!map_ || !raw) {
      // Only raw is freed here, as map_ is left to the destructor.
      std::free(raw);
      status_ = kNotEnoughMemory;
      return;
    }
    const bool ok = file_.Read(raw, entry * static_cast<size_t>(map_length_));
    for (uint32_t i = 0; ok && i < map_length_; ++i) {
      const uint8_t* e = raw + entry * i;
      uint8_t* d = map_ + 3 * i;
      if (entry == 2) {
        const uint32_t v = Le16(e);
        // Five bits a channel, moved to the top of the byte: 31 becomes 248, not 255. The highest
        // bit of v is ignored.
        d[0] = ((v >> 10) & 31) << 3, d[1] = ((v >> 5) & 31) << 3, d[2] = (v & 31) << 3;
      } else {
        // Entries are stored blue first; the fourth byte of a 32-bit entry is dropped.
        d[0] = e[2], d[1] = e[1], d[2] = e[0];
      }
    }
    std::free(raw);
    if (!ok) {
      Status();
      return;
    }
  }
  if (AllocRowBuffer(3 * static_cast<size_t>(width_))) status_ = kNotEnoughMemory;
}

bool TgaDecoder::ReadPixel(uint8_t* rgb) {
  uint8_t p[4];
  if (!file_.Read(p, bytes_)) return false;
  switch (kind_) {
    case kMapped: {
      // Indices outside the map show black.
      const uint32_t i = p[0] - map_first_;
      // With map_first_ = 16 and map_length_ = 4, stored value 18 takes entry 2, while 15 and 20
      // show black.
      if (p[0] >= map_first_ && i < map_length_) std::memcpy(rgb, map_ + 3 * i, 3);
      else rgb[0] = rgb[1] = rgb[2] = 0;
      break;
    }
    case kGreyKind:
      rgb[0] = rgb[1] = rgb[2] = p[0];
      break;
    case kTrue:
      if (bytes_ == 2) {
        const uint32_t v = Le16(p);
        rgb[0] = ((v >> 10) & 31) << 3, rgb[1] = ((v >> 5) & 31) << 3, rgb[2] = (v & 31) << 3;
      } else {
        rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
      }
      break;
  }
  return true;
}

void TgaDecoder::ReadRow() {
  uint8_t* d = row_buffer_;
  if (!rle_) {
    for (int32_t c = 0; c < width_; ++c, d += 3)
      if (!ReadPixel(d)) return (void)Status();
  } else {
    for (int32_t c = 0; c < width_;) {
      const int h = file_.Byte();
      if (h == EOF) return (void)Status();
      // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03 is
      // followed by four separate pixels.
      const int32_t n = (h & 0x7F) + 1;
      // Tested before anything is stored, which keeps both kinds of packet inside the row buffer.
      if (c + n > width_) return (void)Fail(kCorruptedFile);  // a packet across the row's end
      if (h & 0x80) {
        if (!ReadPixel(d)) return (void)Status();
        for (int32_t k = 1; k < n; ++k) std::memcpy(d + 3 * k, d, 3);
      } else {
        for (int32_t k = 0; k < n; ++k)
          if (!ReadPixel(d + 3 * k)) return (void)Status();
      }
      c += n, d += 3 * n;
    }
  }
  // Done once the whole row is decoded, since runs are laid out in stored order. The middle pixel
  // of an odd width stays in place.
  if (right_to_left_) {
    for (int32_t a = 0, b = width_ - 1; a < b; ++a, --b)
      for (int k = 0; k < 3; ++k) std::swap(row_buffer_[3 * a + k], row_buffer_[3 * b + k]);
  }
}

int32_t TgaDecoder::Decode(PixelSink& sink) {
  if (Status()) return status_;
  for (int32_t k = 0; k < height_; ++k) {
    ReadRow();
    // Stops before a partly filled row reaches the sink.
    if (Status()) return status_;
    // Files stored bottom-up deliver the last row first: with height 3, k = 0 goes to row 2.
    if (int32_t e = sink.PutRow(top_down_ ? k : height_ - 1 - k, row_buffer_, width_)) return e;
  }
  return Status();
}

}  // namespace

// Null means only that the object could not be allocated; a file that failed to open or parse
// still yields a decoder, with the reason in Status().
Decoder* NewTgaDecoder(const std::string& path) { return new (std::nothrow) TgaDecoder(path); }

}  // namespace vornimage
