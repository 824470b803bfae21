// DIB helpers and the AVI reader behind playback. Every size read from a
// file is checked against the bytes that hold it.
#include <cstdio>
#include <cstring>
#include "platform/vfw/vfw.h"

namespace parvane::vfw {

namespace {

// Assembles the value byte by byte, so it needs no alignment and gives the same result on any
// host. Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would
// otherwise not fit a signed int.
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Set32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Set16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Pictures a player is asked to show stay within this many pixels.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;

// Returns false so that callers can report and leave in one statement. A null error pointer is
// accepted.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// Rounds a row up to a multiple of four bytes. A width of 5 at 24 bits is 120 bits: (120 + 31) /
// 32 = 4, times 4 gives 16 bytes. The width must not be negative, because it is converted to
// unsigned.
uint64_t DibStride(int64_t width, int bits) {
  return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
}

// Zero means the header describes no usable picture. For compressed formats the stored size is
// returned as it is, so it can be zero too. A 3 x 2 picture at 24 bits has a stride of 12 and
// yields 24.
uint64_t DibImageSize(const BITMAPINFOHEADER& h) {
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return 0;
  int bits = h.biBitCount;
  if (h.biCompression != BI_RGB) return h.biSizeImage;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight);
  // Checked before the multiplication by the stride, with 64-bit operands. Exactly the limit, such
  // as 8192 x 8192, still passes.
  if (static_cast<uint64_t>(h.biWidth) * rows > kMaxPixels) return 0;
  uint64_t computed = DibStride(h.biWidth, bits) * rows;
  // A nonzero biSizeImage may be larger (padding) but never smaller.
  return h.biSizeImage >= computed ? h.biSizeImage : computed;
}

// Formats above 8 bits count as having no palette even when biClrUsed is set. At 4 bits, a
// biClrUsed of 0 gives 16 entries, 10 gives 10, and 300 falls back to 16.
uint32_t DibPaletteEntries(const BITMAPINFOHEADER& h) {
  if (h.biBitCount == 0 || h.biBitCount > 8) return 0;
  uint32_t full = 1u << h.biBitCount;
  if (h.biClrUsed == 0 || h.biClrUsed > full) return full;
  return h.biClrUsed;
}

// Reads 40 bytes without a length check, so the caller must have verified that many. ReadAvi does
// so through the size of the format chunk.
BITMAPINFOHEADER ReadBitmapInfoHeader(const uint8_t* p) {
  BITMAPINFOHEADER h{};
  h.biSize = Get32(p);
  h.biWidth = static_cast<LONG>(Get32(p + 4));
  h.biHeight = static_cast<LONG>(Get32(p + 8));
  h.biPlanes = Get16(p + 12);
  h.biBitCount = Get16(p + 14);
  h.biCompression = Get32(p + 16);
  h.biSizeImage = Get32(p + 20);
  h.biXPelsPerMeter = static_cast<LONG>(Get32(p + 24));
  h.biYPelsPerMeter = static_cast<LONG>(Get32(p + 28));
  h.biClrUsed = Get32(p + 32);
  h.biClrImportant = Get32(p + 36);
  return h;
}

void WriteBitmapInfoHeader(const BITMAPINFOHEADER& h, uint8_t* p) {
  Set32(p, h.biSize);
  Set32(p + 4, static_cast<uint32_t>(h.biWidth));
  Set32(p + 8, static_cast<uint32_t>(h.biHeight));
  Set16(p + 12, h.biPlanes);
  Set16(p + 14, h.biBitCount);
  Set32(p + 16, h.biCompression);
  Set32(p + 20, h.biSizeImage);
  Set32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  Set32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  Set32(p + 32, h.biClrUsed);
  Set32(p + 36, h.biClrImportant);
}

// Layout: first index, count, two bytes not read here, then four bytes per entry. Every check
// comes before the first write, so a false answer leaves the palette as it was.
bool ApplyPaletteChange(const uint8_t* data, size_t size, std::vector<RGBQUAD>* palette) {
  if (size < 4) return false;
  uint32_t first = data[0];
  // A byte cannot hold 256, so 0 stands for it; the range check then allows only a first index of
  // 0.
  uint32_t count = data[1] == 0 ? 256 : data[1];
  if (size < 4 + 4 * size_t(count) || first + count > 256) return false;
  // The palette grows when needed and never shrinks. Entries between the old end and the first new
  // one become black.
  if (palette->size() < first + count) palette->resize(first + count, RGBQUAD{0, 0, 0, 0});
  for (uint32_t i = 0; i < count; ++i) {
    // The entries are stored red, green, blue, while RGBQUAD starts with blue, hence the reversed
    // indexes.
    const uint8_t* e = data + 4 + 4 * i;
    (*palette)[first + i] = RGBQUAD{e[2], e[1], e[0], 0};
  }
  return true;
}

namespace {

struct Chunk {
  uint32_t id;
  uint64_t data;  // offset of the data
  uint32_t size;
};

// The chunks between `begin` and `end`; false when one runs past its parent.
bool Chunks(const std::vector<uint8_t>& b, uint64_t begin, uint64_t end, std::vector<Chunk>* out) {
  uint64_t at = begin;
  // Fewer than eight bytes left cannot hold a chunk header and are ignored. The caller must keep
  // `end` within the buffer, as nothing here compares it with the size of b.
  while (at + 8 <= end) {
    Chunk c{Get32(&b[at]), at + 8, Get32(&b[at + 4])};
    if (c.data + c.size > end) return false;
    out->push_back(c);
    // Chunk data is padded to an even length: a chunk at 12 with size 5 has its data at 20 and the
    // next chunk at 26. Even a size of 0 moves eight bytes on, so the loop ends.
    at = c.data + c.size + (c.size & 1u);
  }
  return true;
}

bool IsList(const std::vector<uint8_t>& b, const Chunk& c, uint32_t type) {
  return c.id == MakeFourCC('L', 'I', 'S', 'T') && c.size >= 4 && Get32(&b[c.data]) == type;
}

// Collects the samples of one stream in file order and descends into nested lists. The depth test
// limits the recursion that a file can cause.
bool ReadMovi(const std::vector<uint8_t>& b, const Chunk& list, int stream, AviMovie* movie, int depth) {
  std::vector<Chunk> chunks;
  if (!Chunks(b, list.data + 4, list.data + list.size, &chunks)) return false;
  for (const Chunk& c : chunks) {
    if (c.id == MakeFourCC('L', 'I', 'S', 'T')) {
      if (depth > 2 || c.size < 4) return false;
      if (!ReadMovi(b, c, stream, movie, depth + 1)) return false;
      continue;
    }
    // The first two characters of the id are the stream number in decimal: "01dc" belongs to
    // stream 1. Chunks of other streams or without two digits are skipped, not treated as errors.
    int d0 = c.id & 0xFF, d1 = (c.id >> 8) & 0xFF;
    if (d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9' || (d0 - '0') * 10 + (d1 - '0') != stream) continue;
    uint32_t two = c.id >> 16;
    if (two == ('d' | ('b' << 8)) || two == ('d' | ('c' << 8)))
      movie->samples.push_back({AviSample::kFrame, c.data, c.size, true});
    else if (two == ('p' | ('c' << 8)))
      movie->samples.push_back({AviSample::kPalette, c.data, c.size, false});
  }
  return true;
}

}  // namespace

bool ReadAvi(const std::vector<uint8_t>& bytes, AviMovie* movie, std::string* error) {
  *movie = AviMovie{};
  const auto& b = bytes;
  if (b.size() < 12 || Get32(&b[0]) != MakeFourCC('R', 'I', 'F', 'F') ||
      Get32(&b[8]) != MakeFourCC('A', 'V', 'I', ' '))
    return Fail(error, "not an AVI file");
  // Writers that stop early leave the outer size too large: the file's end
  // bounds the content then.
  uint64_t end = std::min<uint64_t>(b.size(), uint64_t(Get32(&b[4])) + 8);
  // The pointers taken from this vector below stay valid because it is not changed after Chunks
  // fills it.
  std::vector<Chunk> top;
  if (!Chunks(b, 12, end, &top)) return Fail(error, "damaged AVI file: a chunk runs past the file");
  const Chunk* hdrl = nullptr;
  const Chunk* movi = nullptr;
  for (const Chunk& c : top) {
    if (!hdrl && IsList(b, c, MakeFourCC('h', 'd', 'r', 'l'))) hdrl = &c;
    if (!movi && IsList(b, c, MakeFourCC('m', 'o', 'v', 'i'))) movi = &c;
  }
  if (!hdrl || !movi) return Fail(error, "damaged AVI file: header or movie list missing");
  std::vector<Chunk> h;
  if (!Chunks(b, hdrl->data + 4, hdrl->data + hdrl->size, &h)) return Fail(error, "damaged AVI header");
  bool have_avih = false;
  // `number` counts every stream list, whatever its type, since the ids in the movie list use that
  // numbering. With sound listed first, the video becomes stream 1.
  int stream = -1, number = 0;
  for (const Chunk& c : h) {
    if (c.id == MakeFourCC('a', 'v', 'i', 'h')) {
      if (c.size < 56) return Fail(error, "damaged AVI header");
      movie->micro_sec_per_frame = Get32(&b[c.data]);
      movie->total_frames = Get32(&b[c.data + 16]);
      have_avih = true;
      continue;
    }
    if (!IsList(b, c, MakeFourCC('s', 't', 'r', 'l'))) continue;
    std::vector<Chunk> s;
    if (!Chunks(b, c.data + 4, c.data + c.size, &s)) return Fail(error, "damaged stream header");
    const Chunk* strh = nullptr;
    const Chunk* strf = nullptr;
    for (const Chunk& x : s) {
      if (x.id == MakeFourCC('s', 't', 'r', 'h') && !strh) strh = &x;
      if (x.id == MakeFourCC('s', 't', 'r', 'f') && !strf) strf = &x;
    }
    if (!strh || strh->size < 48) return Fail(error, "damaged stream header");
    // Only the first video stream is taken; later ones are still checked for a complete header and
    // counted.
    if (stream < 0 && Get32(&b[strh->data]) == streamtypeVIDEO) {
      if (!strf || strf->size < 40) return Fail(error, "damaged video format");
      movie->handler = Get32(&b[strh->data + 4]);
      movie->scale = Get32(&b[strh->data + 20]);
      movie->rate = Get32(&b[strh->data + 24]);
      movie->format = ReadBitmapInfoHeader(&b[strf->data]);
      const BITMAPINFOHEADER& f = movie->format;
      // The header states its own length, and the palette starts right after it. Holding it within
      // the chunk keeps the subtraction below from wrapping around.
      if (f.biSize < 40 || f.biSize > strf->size) return Fail(error, "damaged video format");
      if (f.biWidth <= 0 || f.biHeight == 0 || f.biHeight == INT32_MIN)
        return Fail(error, "damaged video format: no picture size");
      uint64_t rows = static_cast<uint64_t>(f.biHeight < 0 ? -int64_t(f.biHeight) : f.biHeight);
      if (static_cast<uint64_t>(f.biWidth) * rows > kMaxPixels) return Fail(error, "picture too large");
      uint32_t entries = DibPaletteEntries(f);
      uint64_t have = (strf->size - f.biSize) / 4;
      // A short palette is accepted and cut to what is there: a 104-byte chunk with a 40-byte
      // header has room for (104 - 40) / 4 = 16 entries, even when 256 are expected.
      if (have < entries) entries = static_cast<uint32_t>(have);
      for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = &b[strf->data + f.biSize + 4 * i];
        movie->palette.push_back(RGBQUAD{e[0], e[1], e[2], 0});
      }
      stream = number;
    }
    ++number;
  }
  if (!have_avih) return Fail(error, "damaged AVI header");
  if (stream < 0) return Fail(error, "no video stream");
  // Has to come after the header loop, which determines the stream number.
  if (!ReadMovi(b, *movi, stream, movie, 0)) return Fail(error, "damaged movie list");
  // The samples hold offsets into the whole file, so its bytes are kept with them.
  movie->bytes = bytes;
  return true;
}

bool ReadAviFile(const std::string& path, AviMovie* movie, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return Fail(error, "cannot open the file");
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error, so ferror tells them apart. It
  // has to be asked before fclose, which ends the use of f.
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return Fail(error, "cannot read the file");
  return ReadAvi(bytes, movie, error);
}

}  // namespace parvane::vfw
