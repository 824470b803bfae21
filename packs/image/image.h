// Image files as real matrices: the decoder and encoder bases, the opener
// that picks a decoder by a file's content, the colour-model conversions and
// the grey formula. Statuses are numbers of the pack's common messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace vornimage {

enum ImageMessage : int32_t {
  kTruncatedImage = 1,
  kTruncatedFile = 2,
  kPermissionDenied = 3,
  kFileNotFound = 4,
  kTooManyOpenFiles = 5,
  kFileIoError = 6,
  kNotEnoughMemory = 7,
  kCorruptedFile = 8,
  kOverflow = 9,
  kCorruptedData = 10,
  kArrayBoundsExceeded = 11,
  kUnrecognizedFormat = 12,
  kNotPackedMatrix = 13,
  kGifNotValid = 14,
  kGifHeader = 15,
  kGifScreen = 16,
  kGifColorTable = 17,
  kGifTrailer = 18,
  kGifConstruct = 19,
  kGifImageDescriptor = 20,
  kGifControlExtension = 21,
  kGifCommentExtension = 22,
  kGifTextExtension = 23,
  kGifApplicationExtension = 24,
  kGifExtension = 25,
  kInterrupted = 26,
};

// The largest picture any decoder accepts, in pixels per side. Results are
// further limited by the pack's element cap.
constexpr int32_t kMaxSide = 65535;

// A little-endian 16-bit number.
inline uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Grey of an RGB pixel in integer arithmetic.
inline uint8_t Grey(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Colour models; absent outputs are skipped.
void RgbToHls(uint8_t r, uint8_t g, uint8_t b, double* hue, double* light, double* sat);
void RgbToHsv(uint8_t r, uint8_t g, uint8_t b, double* hue, double* sat, double* value);
int HlsToRgb(double hue, double light, double sat, uint8_t* r, uint8_t* g, uint8_t* b);
int HsvToRgb(double hue, double sat, double value, uint8_t* r, uint8_t* g, uint8_t* b);
// Low 8 bits of floor(x + 0.5); NaN and values out of every integer range give 0.
uint8_t ByteOf(double x);

// Where decoded pixels go: a grey matrix or three planes, each given as
// column pointers (element r of column c is planes[k][c][r]); null planes
// are skipped. Decoders hand over whole rows of red, green, blue bytes.
class PixelSink {
 public:
  enum Model { kGrey, kRgb, kHls, kHsv };
  // Rows are gathered in blocks and stored column by column, so that each
  // column of the matrix is written in runs rather than one element per
  // cache line. A block holds 16 to kBlock rows, about kBlockBytes.
  static constexpr int32_t kBlock = 1024;
  static constexpr size_t kBlockBytes = size_t(16) << 20;
  // block_bytes: about how much a block of rows may hold (see kBlockBytes);
  // picture_rows: the picture's height, so that a short picture's block
  // holds no more rows than it has.
  PixelSink(Model model, double** p0, double** p1, double** p2, size_t block_bytes = kBlockBytes,
            int32_t picture_rows = kBlock)
      : model_(model), plane_{p0, p1, p2}, block_bytes_(block_bytes), picture_rows_(picture_rows) {}
  ~PixelSink();
  PixelSink(const PixelSink&) = delete;
  PixelSink& operator=(const PixelSink&) = delete;
  // Takes one matrix row of n pixels (3n bytes, red, green, blue); polls
  // the user interrupt and returns kInterrupted when asked to stop, or
  // kNotEnoughMemory when no block buffer can be had.
  int32_t PutRow(int32_t row, const uint8_t* rgb, int32_t n);
  // Stores the rows still held; called once the decoder is done.
  void Flush();

 private:
  Model model_;
  double** plane_[3];
  size_t block_bytes_;
  int32_t picture_rows_;
  uint8_t* block_ = nullptr;  // rows_ rows of 3n bytes
  int32_t n_ = 0;
  int32_t rows_ = 0;        // rows per block
  int32_t block_row_ = -1;  // first matrix row of the block held
  bool any_ = false;           // whether any row of the block holds pixels
  bool filled_[kBlock] = {};  // which rows do
};

// A file stream of the decoders and the encoder, closed by its destructor.
class File {
 public:
  File() = default;
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Opens for reading; 0 or the message of the system error.
  int32_t Open(const std::string& path);
  void Close();
  std::FILE* get() const { return f_; }
  bool Read(void* dest, size_t n) { return f_ && std::fread(dest, 1, n, f_) == n; }
  int Byte() { return f_ ? getc_unlocked(f_) : EOF; }
  bool Eof() const { return f_ && std::feof(f_); }
  bool Error() const { return !f_ || std::ferror(f_); }

 private:
  std::FILE* f_ = nullptr;
};

// The 18-byte header at the start of a Targa file, read field by field.
struct TgaHeader {
  uint8_t id_length = 0;
  uint8_t map_type = 0;  // 0 none, 1 present
  uint8_t image_type = 0;
  uint16_t map_first = 0, map_length = 0;
  uint8_t map_entry_bits = 0;
  uint16_t x_origin = 0, y_origin = 0, width = 0, height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;  // bit 4: right to left; bit 5: top to bottom
  static constexpr size_t kSize = 18;
  // False when the file ends (or fails) before the whole header.
  bool Read(File& f);
};

// The message for a failed open by errno: 4, 3, 5, else 6.
int32_t OpenErrorMessage(int error);

class Decoder {
 public:
  virtual ~Decoder();
  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  virtual int32_t Start() { return Status(); }
  virtual int32_t Finish() { return Status(); }
  virtual int32_t Status() { return status_; }
  int32_t Rows() const { return height_; }
  int32_t Columns() const { return width_; }
  virtual bool IsBmp() const { return false; }

  // Each fills its matrix or planes and returns 0 or a message number.
  int32_t ReadGrey(double** columns);
  int32_t ReadRgb(double** red, double** green, double** blue);
  int32_t ReadHls(double** hue, double** light, double** sat);
  int32_t ReadHsv(double** hue, double** sat, double** value);

 protected:
  // Decodes the whole picture into the sink; 0 or a message number.
  virtual int32_t Decode(PixelSink& sink) = 0;
  // n bytes of row buffer from the ordinary heap; 7 when refused, else the status.
  int32_t AllocRowBuffer(size_t n);
  // Sets the status once: a status already set stays.
  int32_t Fail(int32_t s) {
    if (status_ == 0) status_ = s;
    return status_;
  }

  uint8_t* row_buffer_ = nullptr;
  size_t row_buffer_length_ = 0;
  int32_t status_ = 0;
  int32_t width_ = 0, height_ = 0;  // from the header, 0 until it is read
};

// 0 with *out the opened decoder, or a message number with *out null.
int32_t OpenImageDecoder(Decoder** out, const char* name);
// The name itself when it has a dot in its file part, else the name with the
// first of .bmp, .jpg, .gif, .tga, .pcx that exists (.pcx when none).
std::string ResolveImageName(const std::string& name);
// 0 when bytes 6..9 are "JFIF", 12 when not, 6 when the file cannot be read.
int32_t IsJfifFile(const std::string& path);
// 0 for an acceptable Targa header, 12 when not, 6 when it cannot be read.
int32_t IsTargaFile(const std::string& path);

// Decoder factories; each returns null only when the object cannot be allocated.
Decoder* NewBmpDecoder(const std::string& path);
Decoder* NewGifDecoder(const std::string& path);
Decoder* NewJpegDecoder(const std::string& path);
Decoder* NewPcxDecoder(const std::string& path);
Decoder* NewTgaDecoder(const std::string& path);

// The two headers at the start of a bitmap file: the 14-byte file header and
// the 40-byte info header (a 12-byte core header is widened into it). The
// colour table is kept by the decoder, 256 entries whatever the file holds.
struct bitmap_file_info {
  // File header.
  uint16_t type = 0x4D42;  // "BM"
  uint32_t file_size = 0;
  uint32_t reserved = 0;
  uint32_t data_offset = 0;
  // Info header.
  uint32_t header_size = 40;
  int32_t width = 0, height = 0;  // a negative height stores the rows top down
  uint16_t planes = 1, bits = 0;
  uint32_t compression = 0;  // 0 none, 1 run-length 8 bits, 2 run-length 4 bits
  uint32_t image_size = 0;
  int32_t x_pixels_per_metre = 0, y_pixels_per_metre = 0;
  uint32_t colours_used = 0, colours_important = 0;

  static constexpr size_t kFileHeaderSize = 14;
  static constexpr size_t kInfoHeaderSize = 40;
  static constexpr size_t kCoreHeaderSize = 12;
  // Set up for writing: the headers of an uncompressed picture of `bits`
  // bits per pixel (8 with a 256-entry table, or 24).
  void SetUp(int32_t bits_per_pixel, int32_t rows, int32_t columns);
  // Bytes of one stored row, padded to 4.
  uint32_t StoredRow() const { return (static_cast<uint32_t>(bits) * static_cast<uint32_t>(width) + 31) / 32 * 4; }
  // Reads the file header; then the info header from its size word on
  // (`size` is that word). False when the header size is neither 12 nor 40.
  void ParseFileHeader(const uint8_t (&h)[kFileHeaderSize]);
  bool ParseInfoHeader(uint32_t size, const uint8_t* rest);
  // Both headers as stored.
  void Store(uint8_t (&h)[kFileHeaderSize + kInfoHeaderSize]) const;
};

// Writes a bitmap to a temporary file beside the target and renames it over
// the target only once the picture is complete.
class bmp_encoder {
 public:
  // bits 8 (grey colour table written by WritePalette) or 24.
  bmp_encoder(const std::string& path, int32_t bits, int32_t height, int32_t width);
  ~bmp_encoder();  // a file not closed by CloseImage is removed
  bmp_encoder(const bmp_encoder&) = delete;
  bmp_encoder& operator=(const bmp_encoder&) = delete;

  int32_t Status() const { return status_; }
  uint8_t* RowBuffer() { return row_; }
  void WritePalette();
  // Writes the row buffer (n bytes, or 3n red, green, blue) as the next stored row.
  int32_t WriteRow();
  // Completes the headers and puts the file in place; the final status.
  int32_t CloseImage();

 private:
  bool Write(const void* data, size_t n);
  void WriteHeaders(uint32_t file_size);

  std::string path_, temp_;
  std::FILE* f_ = nullptr;
  int32_t bits_, width_;
  bitmap_file_info info_;
  uint8_t* row_ = nullptr;
  int32_t status_ = 0;
};

}  // namespace vornimage
