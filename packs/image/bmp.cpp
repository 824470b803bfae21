// Windows bitmaps: 1, 4, 8 and 24 bits per pixel, uncompressed or run-length
// coded, with the 40-byte info header or the 12-byte core header; and the
// writer of 8-bit grey and 24-bit colour bitmaps.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "packs/image/image.h"

namespace vornimage {

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
void Put16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void Put32(uint8_t* p, uint32_t v) { Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16); }

// Bitmap statuses: bad type, header or bit count.
constexpr int32_t kBadBitmap = kNotPackedMatrix;

class bmp_decoder final : public Decoder {
 public:
  explicit bmp_decoder(const std::string& path) { Construct(path); }
  ~bmp_decoder() override { std::free(raw_); }

  int32_t Status() override {
    if (status_ == 0 && file_.Error()) status_ = kFileIoError;
    return status_;
  }
  bool IsBmp() const override { return true; }

 protected:
  int32_t Decode(PixelSink& sink) override;

 private:
  void Construct(const std::string& path);
  // Reads n bytes; a short read sets 8 (end of file) or 6.
  bool Read(void* dest, size_t n) {
    if (status_) return false;
    if (file_.Read(dest, n)) return true;
    Fail(file_.Eof() ? kCorruptedFile : kFileIoError);
    return false;
  }
  int ReadByte() {
    uint8_t b;
    return Read(&b, 1) ? b : -1;
  }
  // One stored row into index_ (palette images) or row_buffer_ (24 bits).
  // Sets `end_of_bitmap` when a run-length row ended the picture.
  void ReadRow(bool* end_of_bitmap);
  void ReadRle(bool* end_of_bitmap);

  File file_;
  bitmap_file_info info_;
  bool top_down_ = false;
  long data_offset_ = 0;
  size_t stored_row_ = 0;
  uint8_t palette_[256 * 3] = {};
  uint8_t* raw_ = nullptr;    // one stored row
  uint8_t* index_ = nullptr;  // one colour index per pixel (inside raw_'s block)
};

void bmp_decoder::Construct(const std::string& path) {
  if (int32_t e = file_.Open(path)) {
    status_ = e;
    return;
  }
  uint8_t fh[bitmap_file_info::kFileHeaderSize];
  if (!Read(fh, 2)) return;
  if (fh[0] != 'B' || fh[1] != 'M') {
    status_ = kBadBitmap;
    return;
  }
  uint8_t size[4];
  if (!Read(fh + 2, sizeof fh - 2) || !Read(size, 4)) return;
  info_.ParseFileHeader(fh);
  const uint32_t header = U32(size);
  if (header != bitmap_file_info::kCoreHeaderSize && header != bitmap_file_info::kInfoHeaderSize) {
    status_ = kBadBitmap;
    return;
  }
  uint8_t rest[bitmap_file_info::kInfoHeaderSize - 4];
  if (!Read(rest, header - 4)) return;
  info_.ParseInfoHeader(header, rest);
  const uint32_t entry = header == bitmap_file_info::kCoreHeaderSize ? 3 : 4;
  uint32_t colours = info_.colours_used;
  int64_t w = info_.width, h = info_.height;
  if (info_.bits != 1 && info_.bits != 4 && info_.bits != 8 && info_.bits != 24) {
    status_ = kBadBitmap;
    return;
  }
  if (info_.compression > 2 || (info_.compression == 1 && info_.bits != 8) || (info_.compression == 2 && info_.bits != 4)) {
    status_ = kCorruptedData;
    return;
  }
  if (colours == 0 && info_.bits <= 8) colours = 1u << info_.bits;
  // A negative height stores the rows top down.
  if (h < 0) top_down_ = true, h = -h;
  if (w <= 0 || h <= 0 || w > (1 << 24) || h > (1 << 24) || w * h > (int64_t(1) << 31)) {
    status_ = kCorruptedFile;
    return;
  }
  width_ = static_cast<int32_t>(w), height_ = static_cast<int32_t>(h);
  colours &= 0x3FFF;
  for (uint32_t i = 0; i < colours; ++i) {
    uint8_t e[4];
    if (!Read(e, entry)) return;
    if (i < 256) palette_[3 * i] = e[2], palette_[3 * i + 1] = e[1], palette_[3 * i + 2] = e[0];
  }
  // The header's data offset wins when it lies beyond the colour table;
  // writers may leave a gap there.
  const long after_table = std::ftell(file_.get());
  const long stated = static_cast<long>(info_.data_offset);
  data_offset_ = stated >= after_table ? stated : after_table;
  stored_row_ = (static_cast<size_t>(info_.bits) * width_ + 31) / 32 * 4;
  // Uncompressed rows have a known size: a file too short for them is
  // refused before anything is allocated for its picture.
  struct stat st;
  if (info_.compression == 0 && fstat(fileno(file_.get()), &st) == 0 &&
      static_cast<uint64_t>(data_offset_) + uint64_t(stored_row_) * static_cast<uint64_t>(height_) >
          static_cast<uint64_t>(st.st_size)) {
    status_ = kCorruptedFile;
    return;
  }
  raw_ = static_cast<uint8_t*>(std::malloc(stored_row_ + static_cast<size_t>(width_) + 8));
  if (!raw_ || AllocRowBuffer(3 * static_cast<size_t>(width_))) {
    Fail(kNotEnoughMemory);
    return;
  }
  index_ = raw_ + stored_row_ + 8;
  std::memset(index_, 0, width_);
}

void bmp_decoder::ReadRle(bool* end_of_bitmap) {
  const bool four = info_.compression == 2;
  int32_t x = 0;
  auto put = [&](uint8_t v) {
    if (x < width_) index_[x] = v;
    ++x;
  };
  for (;;) {
    const int count = ReadByte();
    const int value = ReadByte();
    if (value < 0) return;
    if (count > 0) {
      for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
      continue;
    }
    if (value == 0) return;  // end of the row
    if (value == 1) {
      *end_of_bitmap = true;
      return;
    }
    if (value == 2) {
      Fail(kUnrecognizedFormat);  // position deltas are not read
      return;
    }
    // Absolute run of `value` pixels, padded to an even byte count.
    const int bytes = four ? (value + 1) / 2 : value;
    uint8_t run[256];
    if (!Read(run, bytes + (bytes & 1))) return;
    for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? run[i / 2] & 0x0F : run[i / 2] >> 4) : run[i]);
  }
}

void bmp_decoder::ReadRow(bool* end_of_bitmap) {
  if (info_.compression != 0) return ReadRle(end_of_bitmap);
  if (!Read(raw_, stored_row_)) return;
  switch (info_.bits) {
    case 1:
      for (int32_t c = 0; c < width_; ++c) index_[c] = (raw_[c >> 3] >> (7 - (c & 7))) & 1;
      break;
    case 4:
      for (int32_t c = 0; c < width_; ++c) index_[c] = (c & 1) ? raw_[c >> 1] & 0x0F : raw_[c >> 1] >> 4;
      break;
    case 8:
      std::memcpy(index_, raw_, width_);
      break;
    default: {
      const uint8_t* s = raw_;
      uint8_t* d = row_buffer_;
      for (int32_t c = 0; c < width_; ++c, s += 3, d += 3) d[0] = s[2], d[1] = s[1], d[2] = s[0];
    }
  }
}

int32_t bmp_decoder::Decode(PixelSink& sink) {
  if (Status()) return Status();
  if (std::fseek(file_.get(), data_offset_, SEEK_SET) != 0) return Fail(kFileIoError);
  bool end = false;
  for (int32_t k = 0; k < height_; ++k) {
    if (end) return Fail(kTruncatedImage);  // the picture ended before this row
    ReadRow(&end);
    if (status_) return status_;
    if (info_.bits != 24) {
      uint8_t* d = row_buffer_;
      for (int32_t c = 0; c < width_; ++c, d += 3) std::memcpy(d, palette_ + 3 * index_[c], 3);
    }
    if (int32_t e = sink.PutRow(top_down_ ? k : height_ - 1 - k, row_buffer_, width_)) return e;
  }
  // A run-length picture ends with its end-of-bitmap escape, possibly in
  // place of the last row's end of row; a file that stops short of it is cut.
  if (info_.compression != 0 && !end) {
    uint8_t tail[2];
    Read(tail, 2);
  }
  return Status();
}

}  // namespace

Decoder* NewBmpDecoder(const std::string& path) { return new (std::nothrow) bmp_decoder(path); }

// ---------------------------------------------------------------------------

bmp_encoder::bmp_encoder(const std::string& path, int32_t bits, int32_t height, int32_t width)
    : path_(path), bits_(bits), width_(width) {
  if ((bits != 8 && bits != 24) || height <= 0 || width <= 0) {
    status_ = kNotPackedMatrix;
    return;
  }
  const size_t row = bits == 24 ? 3 * static_cast<size_t>(width) : static_cast<size_t>(width);
  row_ = static_cast<uint8_t*>(std::calloc(row + 4, 1));
  if (!row_) {
    status_ = kNotEnoughMemory;
    return;
  }
  // A target in a folder that does not exist, or one we may not write, is
  // refused before any temporary file is made.
  temp_ = path + ".XXXXXX";
  errno = 0;
  const int fd = mkstemp(temp_.data());
  if (fd < 0) {
    status_ = OpenErrorMessage(errno);
    temp_.clear();
    return;
  }
  // Created files get the ordinary mode, not mkstemp's private one.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  f_ = fdopen(fd, "wb");
  if (!f_) {
    close(fd);
    status_ = kFileIoError;
    return;
  }
  info_.SetUp(bits, height, width);
  WriteHeaders(0);
}

bmp_encoder::~bmp_encoder() {
  if (f_) std::fclose(f_);
  if (!temp_.empty()) std::remove(temp_.c_str());
  std::free(row_);
}

bool bmp_encoder::Write(const void* data, size_t n) {
  if (status_) return false;
  if (std::fwrite(data, 1, n, f_) == n) return true;
  status_ = kFileIoError;
  return false;
}

void bmp_encoder::WriteHeaders(uint32_t file_size) {
  info_.file_size = file_size;
  uint8_t h[bitmap_file_info::kFileHeaderSize + bitmap_file_info::kInfoHeaderSize];
  info_.Store(h);
  Write(h, sizeof h);
}

void bmp_encoder::WritePalette() {
  if (bits_ != 8 || status_) return;
  uint8_t table[1024];
  for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = i, table[4 * i + 3] = 0;
  Write(table, sizeof table);
  info_.data_offset = bitmap_file_info::kFileHeaderSize + bitmap_file_info::kInfoHeaderSize + sizeof table;
}

int32_t bmp_encoder::WriteRow() {
  if (status_) return status_;
  static const uint8_t kZero[4] = {};
  if (bits_ == 8) {
    Write(row_, width_);
    Write(kZero, 3 - ((width_ + 3) % 4));
  } else {
    for (int32_t c = 0; c < width_; ++c) std::swap(row_[3 * c], row_[3 * c + 2]);
    Write(row_, 3 * static_cast<size_t>(width_));
    Write(kZero, 3 - ((3 * width_ + 3) % 4));
  }
  return status_;
}

int32_t bmp_encoder::CloseImage() {
  if (status_) return status_;
  if (std::fflush(f_) != 0) return status_ = kFileIoError;
  if (std::fseek(f_, 0, SEEK_END) != 0) return status_ = kFileIoError;
  const long end = std::ftell(f_);
  if (end < 0) return status_ = kFileIoError;
  if (end > 0xFFFFFFFFL) return status_ = kOverflow;
  std::rewind(f_);
  // Both headers again, now that the size and the data offset are known.
  WriteHeaders(static_cast<uint32_t>(end));
  if (status_) return status_;
  const int closed = std::fclose(f_);
  f_ = nullptr;
  if (closed != 0) return status_ = kFileIoError;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) return status_ = OpenErrorMessage(errno);
  temp_.clear();
  return 0;
}

void bitmap_file_info::SetUp(int32_t bits_per_pixel, int32_t rows, int32_t columns) {
  *this = bitmap_file_info{};
  bits = static_cast<uint16_t>(bits_per_pixel);
  width = columns, height = rows;
  data_offset = kFileHeaderSize + kInfoHeaderSize;
  image_size = static_cast<uint32_t>(rows) * StoredRow();
  colours_used = bits <= 8 ? 1u << bits : 0;
}

void bitmap_file_info::ParseFileHeader(const uint8_t (&h)[kFileHeaderSize]) {
  type = static_cast<uint16_t>(Le16(h));
  file_size = U32(h + 2), reserved = U32(h + 6), data_offset = U32(h + 10);
}

bool bitmap_file_info::ParseInfoHeader(uint32_t size, const uint8_t* c) {
  header_size = size;
  if (size == kCoreHeaderSize) {
    // The core header has 16-bit sizes and nothing from compression on.
    width = static_cast<int32_t>(Le16(c)), height = static_cast<int32_t>(Le16(c + 2));
    planes = static_cast<uint16_t>(Le16(c + 4)), bits = static_cast<uint16_t>(Le16(c + 6));
    compression = image_size = colours_used = colours_important = 0;
    x_pixels_per_metre = y_pixels_per_metre = 0;
    return true;
  }
  if (size != kInfoHeaderSize) return false;
  width = static_cast<int32_t>(U32(c)), height = static_cast<int32_t>(U32(c + 4));
  planes = static_cast<uint16_t>(Le16(c + 8)), bits = static_cast<uint16_t>(Le16(c + 10));
  compression = U32(c + 12), image_size = U32(c + 16);
  x_pixels_per_metre = static_cast<int32_t>(U32(c + 20)), y_pixels_per_metre = static_cast<int32_t>(U32(c + 24));
  colours_used = U32(c + 28), colours_important = U32(c + 32);
  return true;
}

void bitmap_file_info::Store(uint8_t (&h)[kFileHeaderSize + kInfoHeaderSize]) const {
  Put16(h, type);
  Put32(h + 2, file_size);
  Put32(h + 6, reserved);
  Put32(h + 10, data_offset);
  Put32(h + 14, kInfoHeaderSize);
  Put32(h + 18, static_cast<uint32_t>(width));
  Put32(h + 22, static_cast<uint32_t>(height));
  Put16(h + 26, planes);
  Put16(h + 28, bits);
  Put32(h + 30, compression);
  Put32(h + 34, image_size);
  Put32(h + 38, static_cast<uint32_t>(x_pixels_per_metre));
  Put32(h + 42, static_cast<uint32_t>(y_pixels_per_metre));
  Put32(h + 46, colours_used);
  Put32(h + 50, colours_important);
}

}  // namespace vornimage
