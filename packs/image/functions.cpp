/*
 * Turns image files into real matrices and matrices into bitmaps, one matrix row per picture row.
 * The readers share one path that opens a decoder, sizes and allocates the result, lets the
 * decoder fill it and frees it again on failure. Colour pictures hold their three planes side by
 * side, so a picture n pixels wide takes 3n columns. The writers fill an encoder's row buffer from
 * the bottom row up and must end with CloseImage, which puts the finished file in place.
 */
#include "packs/image/functions.h"

#include "packs/image/image.h"
#include "packs/stats/framework/arrays.h"

namespace vornimage {

namespace {

enum Operation { kOpGrey, kOpRgb, kOpHls, kOpHsv };

// Argument 1 is the file name; the writers report a bad matrix as argument 2.
constexpr PackErrorCode BlameFile(int32_t message) { return PackError(1, static_cast<uint32_t>(message)); }

// The common reading path. `plane` is -1 for all three planes side by side,
// else the one plane wanted; a grey read has one plane by nature.
PackErrorCode Read(PackArray* result, const char* file, Operation op, int plane, bool bmp_only) {
  // Once opened, the decoder is owned here, so each later return has to delete it first.
  Decoder* d = nullptr;
  if (int32_t e = OpenImageDecoder(&d, file)) return BlameFile(e);
  if (bmp_only && !d->IsBmp()) {
    delete d;
    return BlameFile(kUnrecognizedFormat);
  }
  const uint64_t rows = static_cast<uint64_t>(d->Rows());
  const uint64_t n = static_cast<uint64_t>(d->Columns());
  const uint64_t cols = plane < 0 && op != kOpGrey ? 3 * n : n;
  // A picture too large for a result array is refused before anything is
  // allocated for it.
  if (rows * cols > kPackMaxElements) {
    delete d;
    return BlameFile(kArrayBoundsExceeded);
  }
  // AllocRealArray is handed only the array, so its size must be set beforehand; a failed
  // allocation resets it to 0 by 0.
  result->rows = static_cast<uint32_t>(rows);
  result->cols = static_cast<uint32_t>(cols);
  if (!vornp1::AllocRealArray(result)) {
    delete d;
    result->rows = result->cols = 0;
    return kNotEnoughMemory;
  }
  double** p[3] = {nullptr, nullptr, nullptr};
  if (plane < 0) {
    // `real` holds one pointer per column, so a plane is an offset into it: for n = 4 the planes
    // start at columns 0, 4 and 8. With a single plane wanted, the other two pointers stay null.
    p[0] = result->real, p[1] = result->real + n, p[2] = result->real + 2 * n;
  } else {
    p[plane] = result->real;
  }
  int32_t r = 0;
  switch (op) {
    case kOpGrey: r = d->ReadGrey(result->real); break;
    case kOpRgb: r = d->ReadRgb(p[0], p[1], p[2]); break;
    case kOpHls: r = d->ReadHls(p[0], p[1], p[2]); break;
    case kOpHsv: r = d->ReadHsv(p[0], p[1], p[2]); break;
  }
  // Finish can still turn a completed read into a failure, so the result counts as good only after
  // it.
  if (r == 0) r = d->Finish();
  delete d;
  if (r != 0) {
    vornp1::FreeRealArray(result);
    return BlameFile(r & 0xFFFF);
  }
  return 0;
}

enum WriteModel { kWriteRgb, kWriteHls, kWriteHsv };

// The stored row r of a matrix with column pointers.
inline double At(const PackArray* m, uint32_t r, uint32_t c) { return m->real[c][r]; }

PackErrorCode WriteColour(const char* file, const PackArray* m, WriteModel model) {
  // With 6 columns n is 2, and pixel c takes its components from columns c, 2 + c and 4 + c; 7
  // columns are refused.
  if (!m || m->cols % 3 != 0 || m->cols == 0 || m->rows == 0) return PackError(2, kNotPackedMatrix);
  if (!m->real) return PackError(2, vornp1::kMsgNullPointer);
  const uint32_t n = m->cols / 3;
  bmp_encoder enc(file, 24, static_cast<int32_t>(m->rows), static_cast<int32_t>(n));
  if (enc.Status()) return BlameFile(enc.Status());
  // Rows go out last first because the positive height in the header means bottom-up storage.
  // Testing before the decrement lets the unsigned k reach 0 without wrapping.
  for (uint32_t k = m->rows; k-- > 0;) {
    // Leaving early is enough to cancel: the encoder's destructor removes its temporary file, and
    // an existing target stays untouched.
    if (vornp1::PollUserInterrupt()) return kInterrupted;
    // WriteRow swaps red and blue inside this buffer, so each row must be filled afresh, in red,
    // green, blue order.
    uint8_t* px = enc.RowBuffer();
    for (uint32_t c = 0; c < n; ++c, px += 3) {
      const double a = At(m, k, c), b = At(m, k, n + c), d = At(m, k, 2 * n + c);
      switch (model) {
        case kWriteRgb: px[0] = ByteOf(a), px[1] = ByteOf(b), px[2] = ByteOf(d); break;
        case kWriteHls: HlsToRgb(a, b, d, px, px + 1, px + 2); break;
        case kWriteHsv: HsvToRgb(a, b, d, px, px + 1, px + 2); break;
      }
    }
    if (int32_t s = enc.WriteRow()) return BlameFile(s);
  }
  if (int32_t s = enc.CloseImage()) return BlameFile(s);
  return 0;
}

}  // namespace

PackErrorCode ReadBmp(PackArray* r, const char* f) { return Read(r, f, kOpGrey, 0, true); }
PackErrorCode ReadImage(PackArray* r, const char* f) { return Read(r, f, kOpGrey, 0, false); }
PackErrorCode ReadRgbImage(PackArray* r, const char* f) { return Read(r, f, kOpRgb, -1, false); }
PackErrorCode ReadRed(PackArray* r, const char* f) { return Read(r, f, kOpRgb, 0, false); }
PackErrorCode ReadGreen(PackArray* r, const char* f) { return Read(r, f, kOpRgb, 1, false); }
PackErrorCode ReadBlue(PackArray* r, const char* f) { return Read(r, f, kOpRgb, 2, false); }
PackErrorCode ReadHlsImage(PackArray* r, const char* f) { return Read(r, f, kOpHls, -1, false); }
PackErrorCode ReadHlsHue(PackArray* r, const char* f) { return Read(r, f, kOpHls, 0, false); }
PackErrorCode ReadHlsLight(PackArray* r, const char* f) { return Read(r, f, kOpHls, 1, false); }
PackErrorCode ReadHlsSat(PackArray* r, const char* f) { return Read(r, f, kOpHls, 2, false); }
PackErrorCode ReadHsvImage(PackArray* r, const char* f) { return Read(r, f, kOpHsv, -1, false); }
PackErrorCode ReadHsvHue(PackArray* r, const char* f) { return Read(r, f, kOpHsv, 0, false); }
PackErrorCode ReadHsvSat(PackArray* r, const char* f) { return Read(r, f, kOpHsv, 1, false); }
PackErrorCode ReadHsvValue(PackArray* r, const char* f) { return Read(r, f, kOpHsv, 2, false); }

PackErrorCode WriteBmp(double*, const char* file, const PackArray* m) {
  if (!m || m->rows == 0 || m->cols == 0) return PackError(2, kNotPackedMatrix);
  if (!m->real) return PackError(2, vornp1::kMsgNullPointer);
  bmp_encoder enc(file, 8, static_cast<int32_t>(m->rows), static_cast<int32_t>(m->cols));
  if (enc.Status()) return BlameFile(enc.Status());
  // Must come before the first row, since the table lies between headers and pixels. It also moves
  // the data offset, which CloseImage then writes into the header.
  enc.WritePalette();
  for (uint32_t k = m->rows; k-- > 0;) {
    if (vornp1::PollUserInterrupt()) return kInterrupted;
    uint8_t* px = enc.RowBuffer();
    for (uint32_t c = 0; c < m->cols; ++c) px[c] = ByteOf(At(m, k, c));
    // The status needs no test here: an error sticks in the encoder and CloseImage returns it.
    enc.WriteRow();
  }
  if (int32_t s = enc.CloseImage()) return BlameFile(s);
  return 0;
}

PackErrorCode WriteRgb(double*, const char* file, const PackArray* m) { return WriteColour(file, m, kWriteRgb); }
PackErrorCode WriteHls(double*, const char* file, const PackArray* m) { return WriteColour(file, m, kWriteHls); }
PackErrorCode WriteHsv(double*, const char* file, const PackArray* m) { return WriteColour(file, m, kWriteHsv); }

}  // namespace vornimage
