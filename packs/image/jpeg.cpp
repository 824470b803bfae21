// JFIF files through libjpeg: its header gives the size, its decoder the
// rows. Library errors and the warnings that mean damaged data end the read
// through one jump back to the caller, which releases the library's memory.
#include <setjmp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include "packs/image/image.h"
#include "packs/stats/framework/arrays.h"

namespace vornimage {

namespace {

// A progressive file may hold any number of scans; beyond this many it is
// taken for damaged rather than decoded for minutes.
constexpr int kMaxScans = 1000;

// The state of a running decode that the library's hooks reach: its error
// record, where to jump back to and the status. Each decoder holds its own,
// so nothing of a decode lives library-wide.
struct JpegDecodeState {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  int32_t status;
};

int32_t StatusOfError(int code) {
  switch (code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
      return kNotEnoughMemory;
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
      return kTruncatedFile;
    case JERR_FILE_READ:
      return kFileIoError;
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_NOTIMPL:
      return kUnrecognizedFormat;
    default:
      return kCorruptedFile;
  }
}

JpegDecodeState* State(j_common_ptr cinfo) { return reinterpret_cast<JpegDecodeState*>(cinfo->err); }

[[noreturn]] void Stop(j_common_ptr cinfo, int32_t status) {
  JpegDecodeState* h = State(cinfo);
  if (h->status == 0) h->status = status;
  longjmp(h->jump, 1);
}

// The library's error exit: the status of its error, then back to the caller.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) { Stop(cinfo, StatusOfError(cinfo->err->msg_code)); }

// Warnings that leave the picture as it was stored are passed over; the
// others mean missing or damaged data, which would otherwise decode into
// grey blocks and report success.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
      return;
    case JWRN_JPEG_EOF:
      Stop(cinfo, kTruncatedFile);
    default:
      Stop(cinfo, kCorruptedFile);
  }
}

void OutputMessage(j_common_ptr) {}

void Progress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    Stop(cinfo, kCorruptedFile);
  if (vornp1::PollUserInterrupt()) Stop(cinfo, kInterrupted);
}

size_t MemoryLimit() {
  const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return size_t(1) << 30;
  return static_cast<size_t>(pages) * static_cast<size_t>(size);
}

class jpegDecoder final : public Decoder {
 public:
  explicit jpegDecoder(const std::string& path) { Construct(path); }
  ~jpegDecoder() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }

 protected:
  int32_t Decode(PixelSink& sink) override;

 private:
  void Construct(const std::string& path);
  // Library calls that may jump back: each returns 0 or the status set.
  int32_t ReadHeader();
  int32_t StartDecode();
  int32_t ReadRows(JSAMPARRAY rows, JDIMENSION* got);
  int32_t FinishDecode();
  void ToRgb(const JSAMPLE* in);

  File file_;
  jpeg_decompress_struct cinfo_{};
  JpegDecodeState state_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
};

// Each guarded call keeps nothing with a destructor between setjmp and the
// library, so the jump skips only the library's own frames.
#define JPEG_GUARDED(body)                  \
  do {                                      \
    if (setjmp(state_.jump)) {            \
      jpeg_abort_decompress(&cinfo_);       \
      return Fail(state_.status);           \
    }                                       \
    body;                                   \
  } while (0)

void jpegDecoder::Construct(const std::string& path) {
  if (int32_t e = file_.Open(path)) {
    status_ = e;
    return;
  }
  cinfo_.err = jpeg_std_error(&state_.mgr);
  state_.mgr.error_exit = JpegErrorExit;
  state_.mgr.emit_message = EmitMessage;
  state_.mgr.output_message = OutputMessage;
  state_.mgr.trace_level = 0;
  if (setjmp(state_.jump)) {
    // Creation failed before the record existed in full.
    status_ = state_.status ? state_.status : kNotEnoughMemory;
    return;
  }
  jpeg_create_decompress(&cinfo_);
  created_ = true;
  progress_.progress_monitor = Progress;
  cinfo_.progress = &progress_;
  jpeg_stdio_src(&cinfo_, file_.get());
  if (ReadHeader()) return;
  width_ = static_cast<int32_t>(cinfo_.image_width);
  height_ = static_cast<int32_t>(cinfo_.image_height);
  if (cinfo_.num_components < 1 || cinfo_.num_components > 4) status_ = kUnrecognizedFormat;
}

int32_t jpegDecoder::ReadHeader() {
  JPEG_GUARDED(jpeg_read_header(&cinfo_, TRUE));
  return 0;
}

int32_t jpegDecoder::StartDecode() {
  JPEG_GUARDED({
    switch (cinfo_.jpeg_color_space) {
      case JCS_GRAYSCALE: cinfo_.out_color_space = JCS_GRAYSCALE; break;
      case JCS_CMYK: case JCS_YCCK: cinfo_.out_color_space = JCS_CMYK; break;
      default: cinfo_.out_color_space = JCS_RGB; break;
    }
    cinfo_.mem->max_memory_to_use = static_cast<long>(MemoryLimit() / 2);
    jpeg_start_decompress(&cinfo_);
  });
  return 0;
}

int32_t jpegDecoder::ReadRows(JSAMPARRAY rows, JDIMENSION* got) {
  JPEG_GUARDED(*got = jpeg_read_scanlines(&cinfo_, rows, 1));
  return 0;
}

int32_t jpegDecoder::FinishDecode() {
  JPEG_GUARDED(jpeg_finish_decompress(&cinfo_));
  return 0;
}

void jpegDecoder::ToRgb(const JSAMPLE* in) {
  uint8_t* d = row_buffer_;
  switch (cinfo_.out_color_space) {
    case JCS_GRAYSCALE:
      for (int32_t c = 0; c < width_; ++c, d += 3) d[0] = d[1] = d[2] = in[c];
      break;
    case JCS_CMYK:
      // Stored inverted, as the writers of such files do: red = C K / 255.
      for (int32_t c = 0; c < width_; ++c, d += 3, in += 4) {
        const uint32_t k = in[3];
        d[0] = static_cast<uint8_t>((in[0] * k + 127) / 255);
        d[1] = static_cast<uint8_t>((in[1] * k + 127) / 255);
        d[2] = static_cast<uint8_t>((in[2] * k + 127) / 255);
      }
      break;
    default:
      break;  // decoded straight into the row buffer
  }
}

int32_t jpegDecoder::Decode(PixelSink& sink) {
  if (status_) return status_;
  if (AllocRowBuffer(3 * static_cast<size_t>(width_))) return status_;
  if (StartDecode()) return status_;
  if (static_cast<int32_t>(cinfo_.output_width) != width_ ||
      static_cast<int32_t>(cinfo_.output_height) != height_)
    return Fail(kCorruptedFile);
  JSAMPLE* line = row_buffer_;
  if (cinfo_.out_color_space != JCS_RGB) {
    line = static_cast<JSAMPLE*>(std::malloc(static_cast<size_t>(width_) * cinfo_.output_components));
    if (!line) {
      jpeg_abort_decompress(&cinfo_);
      return Fail(kNotEnoughMemory);
    }
  }
  int32_t result = 0;
  for (int32_t row = 0; row < height_ && result == 0; ++row) {
    JDIMENSION got = 0;
    if ((result = ReadRows(&line, &got)) != 0) break;
    if (got != 1) {
      result = Fail(kTruncatedFile);
      break;
    }
    ToRgb(line);
    if ((result = sink.PutRow(row, row_buffer_, width_)) != 0) jpeg_abort_decompress(&cinfo_);
  }
  if (result == 0) result = FinishDecode();
  if (line != row_buffer_) std::free(line);
  file_.Close();
  return result;
}

}  // namespace

Decoder* NewJpegDecoder(const std::string& path) { return new (std::nothrow) jpegDecoder(path); }

}  // namespace vornimage
