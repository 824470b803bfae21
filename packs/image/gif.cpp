// The first image of a GIF file (87a and 89a): blocks up to the image
// descriptor, then the variable-width LZW code stream, row by row, in
// interlaced order when the image says so.
#include <cstdlib>
#include <cstring>
#include <new>

#include "packs/image/image.h"

namespace vornimage {

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxWidth = 12;

// The code reader of the image data: codes of code_width_ bits, least
// significant bit first, from data sub-blocks of up to 255 bytes. The file
// is closed with it.
class iCodeStream {
 protected:
  int FetchByte();
  // The next code, or -1 when the data end first.
  int ReadCode();

  File file_;
  uint8_t block_[255];
  int block_len_ = 0, block_pos_ = 0;
  bool data_end_ = false;  // an empty sub-block or the end of the file was met
  uint32_t bits_ = 0;      // bits fetched and not yet used
  int bit_count_ = 0;
  int code_width_ = 0;
};

class GifDecoder final : public Decoder, private iCodeStream {
 public:
  explicit GifDecoder(const std::string& path) { Construct(path); }
  ~GifDecoder() override { std::free(work_); }

  // Once the image data has begun, a stream cut short is a truncated file.
  int32_t Status() override {
    if (status_ == 0 && file_.get()) {
      if (file_.Error() && !file_.Eof()) status_ = kFileIoError;
      else if (file_.Eof()) status_ = kTruncatedFile;
    }
    return status_;
  }
  int32_t Start() override;
  int32_t Finish() override;

 protected:
  int32_t Decode(PixelSink& sink) override;

 private:
  void Construct(const std::string& path);
  bool ReadTable(int entries) {
    return file_.Read(palette_, 3 * static_cast<size_t>(entries));
  }
  // Skips data sub-blocks up to the empty one; false at the end of the file.
  bool SkipSubBlocks();
  void ResetTable();
  // Fills work_ with the next row's colour indices.
  void DecodeRow();

  bool interlaced_ = false;
  uint8_t palette_[256 * 3] = {};

  // LZW state.
  int min_size_ = 0, clear_ = 0, end_ = 0, next_ = 0, limit_ = 0;
  int old_ = -1, first_ = 0;
  bool need_first_ = true, ended_ = false;
  uint16_t prefix_[kTableSize];
  uint8_t suffix_[kTableSize];
  uint8_t stack_[kTableSize + 1];
  int sp_ = 0;
  uint8_t* work_ = nullptr;
};

bool GifDecoder::SkipSubBlocks() {
  for (;;) {
    const int n = file_.Byte();
    if (n == EOF) return false;
    if (n == 0) return true;
    if (std::fseek(file_.get(), n, SEEK_CUR) != 0) return false;
  }
}

void GifDecoder::Construct(const std::string& path) {
  if (int32_t e = file_.Open(path)) {
    status_ = e;
    return;
  }
  auto fail = [&](int32_t s) {
    status_ = s;
    file_.Close();
  };
  uint8_t h[7];
  if (!file_.Read(h, 6)) return fail(kGifHeader);
  if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0) return fail(kGifNotValid);
  if (!file_.Read(h, 7)) return fail(kGifScreen);
  if ((h[4] & 0x80) && !ReadTable(2 << (h[4] & 7))) return fail(kGifColorTable);
  uint8_t d[9];
  for (bool image = false; !image;) {
    const int b = file_.Byte();
    if (b == EOF) return fail(kTruncatedFile);
    if (b == ',') {
      if (!file_.Read(d, 9)) return fail(kGifImageDescriptor);
      if (d[8] & 0x80) {
        std::memset(palette_, 0, sizeof palette_);
        if (!ReadTable(2 << (d[8] & 7))) return fail(kGifColorTable);
      }
      image = true;
    } else if (b == '!') {
      const int label = file_.Byte();
      size_t fixed;
      int32_t message;
      switch (label) {
        case 0x01: fixed = 13, message = kGifTextExtension; break;
        case 0xF9: fixed = 5, message = kGifControlExtension; break;
        case 0xFE: fixed = 0, message = kGifCommentExtension; break;
        case 0xFF: fixed = 12, message = kGifApplicationExtension; break;
        default: return fail(label == EOF ? kTruncatedFile : kGifExtension);
      }
      uint8_t skip[13];
      if (!file_.Read(skip, fixed) || !SkipSubBlocks()) return fail(message);
    } else if (b == ';') {
      return fail(kGifTrailer);
    } else {
      return fail(kGifConstruct);
    }
  }
  width_ = d[4] | (d[5] << 8);
  height_ = d[6] | (d[7] << 8);
  interlaced_ = (d[8] & 0x40) != 0;
  if (width_ == 0 || height_ == 0) return fail(kCorruptedFile);
  min_size_ = file_.Byte();
  if (min_size_ == EOF) return fail(kTruncatedFile);
  // Above 11 the clear code and its successors would not fit the table.
  if (min_size_ < 1 || min_size_ > 11) return fail(kCorruptedFile);
  clear_ = 1 << min_size_;
  work_ = static_cast<uint8_t*>(std::malloc(width_));
  if (!work_ || AllocRowBuffer(3 * static_cast<size_t>(width_))) return fail(kNotEnoughMemory);
  ResetTable();
}

int iCodeStream::FetchByte() {
  if (block_pos_ == block_len_) {
    if (data_end_) return -1;
    const int n = file_.Byte();
    if (n == EOF || n == 0 || !file_.Read(block_, n)) {
      data_end_ = true;
      return -1;
    }
    block_len_ = n, block_pos_ = 0;
  }
  return block_[block_pos_++];
}

int iCodeStream::ReadCode() {
  while (bit_count_ < code_width_) {
    const int b = FetchByte();
    if (b < 0) return -1;
    bits_ |= static_cast<uint32_t>(b) << bit_count_;
    bit_count_ += 8;
  }
  const int code = static_cast<int>(bits_ & ((1u << code_width_) - 1));
  bits_ >>= code_width_;
  bit_count_ -= code_width_;
  return code;
}

void GifDecoder::ResetTable() {
  code_width_ = min_size_ + 1;
  end_ = clear_ + 1;
  next_ = clear_ + 2;
  limit_ = 1 << code_width_;
  for (int i = 0; i < clear_; ++i) suffix_[i] = static_cast<uint8_t>(i), prefix_[i] = 0;
  need_first_ = true;
}

int32_t GifDecoder::Start() { return Status(); }

void GifDecoder::DecodeRow() {
  int32_t x = 0;
  while (x < width_) {
    if (sp_ > 0) {
      work_[x++] = stack_[--sp_];
      continue;
    }
    // The stream ended (end code, empty sub-block) before the picture did.
    if (ended_) return (void)Fail(kTruncatedImage);
    const int c = ReadCode();
    if (c < 0) return (void)Fail(file_.Eof() ? kTruncatedFile : kTruncatedImage);
    if (c == clear_) {
      ResetTable();
      continue;
    }
    if (c == end_) {
      ended_ = true;
      continue;
    }
    if (need_first_) {
      if (c > clear_) return (void)Fail(kCorruptedFile);
      old_ = first_ = c;
      stack_[sp_++] = static_cast<uint8_t>(c);
      need_first_ = false;
      continue;
    }
    if (c > next_) return (void)Fail(kCorruptedFile);
    int code = c;
    if (code == next_) {
      stack_[sp_++] = static_cast<uint8_t>(first_);
      code = old_;
    }
    // Every entry's prefix is an older code, so the chain ends within the table.
    while (code > end_) {
      if (sp_ >= kTableSize) return (void)Fail(kOverflow);
      stack_[sp_++] = suffix_[code];
      code = prefix_[code];
    }
    first_ = code;
    stack_[sp_++] = static_cast<uint8_t>(code);
    // A full table stays as it is until the encoder clears it.
    if (next_ < kTableSize) {
      prefix_[next_] = static_cast<uint16_t>(old_);
      suffix_[next_] = static_cast<uint8_t>(first_);
      ++next_;
      if (next_ >= limit_ && code_width_ < kMaxWidth) ++code_width_, limit_ <<= 1;
    }
    old_ = c;
  }
}

int32_t GifDecoder::Decode(PixelSink& sink) {
  if (Status()) return status_;
  static const int kStep[4] = {8, 8, 4, 2}, kFirst[4] = {0, 4, 2, 1};
  int pass = 0, row = 0;
  for (int32_t k = 0; k < height_; ++k) {
    DecodeRow();
    if (Status()) return status_;
    uint8_t* d = row_buffer_;
    for (int32_t c = 0; c < width_; ++c, d += 3) std::memcpy(d, palette_ + 3 * work_[c], 3);
    if (int32_t e = sink.PutRow(interlaced_ ? row : k, row_buffer_, width_)) return e;
    if (interlaced_) {
      row += kStep[pass];
      while (row >= height_ && pass < 3) row = kFirst[++pass];
    }
  }
  return Status();
}

int32_t GifDecoder::Finish() {
  // The end code normally follows the last pixel; a file cut before it is
  // cut short, while a stream that simply stops there is accepted.
  while (Status() == 0 && sp_ == 0 && !ended_) {
    const int c = ReadCode();
    if (c < 0) break;
    if (c == end_) ended_ = true;
    else if (c == clear_) ResetTable();
    else break;
  }
  return Status();
}

}  // namespace

Decoder* NewGifDecoder(const std::string& path) { return new (std::nothrow) GifDecoder(path); }

}  // namespace vornimage
