// The compressor manager: 'DIB ' (full frames) and 'msvc'. The 'msvc'
// codec at 16 bits (and 24-bit input, taken down to 5-5-5) is libavcodec's
// encoder; libavcodec has none for 8 bits, so palette frames go through our
// own encoder of the codec's 8-bit mode. Decoding is libavcodec's.
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}
#include "platform/vfw/vfw.h"

namespace parvane::vfw {

namespace {

// Passes uncompressed frames through unchanged, each one a key frame. OutputFormat must run first,
// as it sets the frame size that Compress relies on.
class FullFrames final : public Codec {
 public:
  HRESULT OutputFormat(const std::vector<uint8_t>& input, std::vector<uint8_t>* output) override {
    BITMAPINFOHEADER h = ReadBitmapInfoHeader(input.data());
    // The size is assigned inside the condition and only for BI_RGB input; 0 means the format
    // gives no usable image size.
    if (h.biCompression != BI_RGB || (size_ = DibImageSize(h)) == 0) return AVIERR_BADFORMAT;
    *output = input;
    return AVIERR_OK;
  }
  HRESULT Compress(const uint8_t* bits, size_t size, bool, std::vector<uint8_t>* out, bool* key) override {
    if (size < size_) return AVIERR_BADSIZE;
    // Bytes beyond the image size are dropped, so each frame comes out equally long.
    out->assign(bits, bits + size_);
    *key = true;
    return AVIERR_OK;
  }

 private:
  uint64_t size_ = 0;
};

// Frames of the 'msvc' codec are 4 x 4 blocks, left to right from the
// bottom row of blocks up; within a block bit (y * 4 + x) of the flags
// belongs to the pixel x columns right of and y rows up from its bottom left.
class Msvc final : public Codec {
 public:
  Msvc(LONG key_every, LONG quality) : key_every_(key_every), quality_(quality) {}
  // Each pointer is tested because OpenEncoder can stop partway, and 8-bit streams do not open the
  // encoder at all.
  ~Msvc() override {
    if (ctx_) avcodec_free_context(&ctx_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
  }

  HRESULT OutputFormat(const std::vector<uint8_t>& input, std::vector<uint8_t>* output) override {
    BITMAPINFOHEADER h = ReadBitmapInfoHeader(input.data());
    // Both encoding paths read rows from the bottom up, so top-down input with a negative height
    // is refused.
    if (h.biCompression != BI_RGB || DibImageSize(h) == 0 || h.biHeight < 0) return AVIERR_BADFORMAT;
    if (h.biBitCount != 8 && h.biBitCount != 16 && h.biBitCount != 24) return AVIERR_BADFORMAT;
    // The codec works on whole blocks.
    if (h.biWidth % 4 != 0 || h.biHeight % 4 != 0) return AVIERR_BADFORMAT;
    in_ = h;
    in_size_ = DibImageSize(h);
    width_ = h.biWidth;
    height_ = h.biHeight;
    BITMAPINFOHEADER o = h;
    o.biSize = 40;
    o.biCompression = kCompressionCRAM;
    // Palette input stays at 8 bits; 16-bit and 24-bit input both come out as 16.
    o.biBitCount = h.biBitCount == 8 ? 8 : 16;
    uint32_t entries = o.biBitCount == 8 ? DibPaletteEntries(h) : 0;
    // The colour table follows the header, whose length is biSize and may exceed 40, and it must
    // be wholly present before it is copied.
    if (o.biBitCount == 8 && input.size() < h.biSize + 4ull * entries) return AVIERR_BADFORMAT;
    o.biClrUsed = entries;
    o.biClrImportant = 0;
    uint64_t blocks = uint64_t(width_ / 4) * (height_ / 4);
    // The largest a coded frame gets: two flag bytes and eight colours a block, one byte per
    // colour at 8 bits and two at 16. A 320 x 240 frame has 4800 blocks, so 48,000 or 86,400
    // bytes.
    o.biSizeImage = static_cast<DWORD>(blocks * (o.biBitCount == 8 ? 10 : 18));
    output->assign(40 + 4 * entries, 0);
    WriteBitmapInfoHeader(o, output->data());
    if (entries) std::memcpy(output->data() + 40, input.data() + h.biSize, 4 * entries);
    if (o.biBitCount == 8) {
      for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = input.data() + h.biSize + 4 * i;
        // Table entries are stored blue, green, red; the palette here is kept as red, green, blue.
        palette_[i] = {e[2], e[1], e[0]};
      }
      // With no earlier picture the next frame cannot skip blocks.
      previous_.clear();
      return AVIERR_OK;
    }
    return OpenEncoder() ? AVIERR_OK : AVIERR_COMPRESSOR;
  }

  HRESULT Compress(const uint8_t* bits, size_t size, bool want_key, std::vector<uint8_t>* out,
                   bool* key) override {
    if (size < in_size_) return AVIERR_BADSIZE;
    // A key frame is made on request, for the first frame, and at each multiple of the interval:
    // with 10, frames 0, 10 and 20. A requested key at frame 13 does not move the one at 20.
    bool make_key = want_key || frame_number_ == 0 ||
                    (key_every_ > 0 && frame_number_ % static_cast<uint64_t>(key_every_) == 0);
    // Counted before encoding, so a frame that fails still uses up its number. The 16-bit path
    // takes its timestamps from this count, starting at 1.
    ++frame_number_;
    if (in_.biBitCount == 8) {
      Encode8(bits, make_key, out);
      *key = make_key;
      return AVIERR_OK;
    }
    return Encode16(bits, make_key, out, key);
  }

 private:
  // Needs the size set by OutputFormat. On failure it returns at once and leaves what it allocated
  // to the destructor.
  bool OpenEncoder() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
    if (!codec) return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    ctx_->width = width_;
    ctx_->height = height_;
    ctx_->pix_fmt = AV_PIX_FMT_RGB555LE;
    // A nominal value that libavcodec needs to open the encoder; the playback rate comes from the
    // AVI stream header, not from here.
    ctx_->time_base = AVRational{1, 25};
    // Without an interval the group is made huge, so that libavcodec is not asked for periodic key
    // frames.
    ctx_->gop_size = key_every_ > 0 ? key_every_ : 1 << 30;
    if (avcodec_open2(ctx_, codec, nullptr) < 0) return false;
    frame_->format = AV_PIX_FMT_RGB555LE;
    frame_->width = width_;
    frame_->height = height_;
    return av_frame_get_buffer(frame_, 0) >= 0;
  }

  // The encoder takes top-down 5-5-5 rows; DIB rows are bottom-up.
  HRESULT Encode16(const uint8_t* bits, bool make_key, std::vector<uint8_t>* out, bool* key) {
    // The encoder may still hold a reference to the buffer from the last frame; this gives the
    // frame its own copy when it does.
    if (av_frame_make_writable(frame_) < 0) return AVIERR_MEMORY;
    uint64_t stride = DibStride(width_, in_.biBitCount);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* src = bits + stride * (height_ - 1 - y);
      // Steps by linesize and not by the row's width, since libavutil may pad its rows.
      auto* dst = frame_->data[0] + static_cast<ptrdiff_t>(y) * frame_->linesize[0];
      if (in_.biBitCount == 16) {
        for (int x = 0; x < width_; ++x) {
          // The top bit is not part of a 5-5-5 pixel.
          dst[2 * x] = src[2 * x];
          dst[2 * x + 1] = src[2 * x + 1] & 0x7F;
        }
      } else {
        for (int x = 0; x < width_; ++x) {
          const uint8_t* p = src + 3 * x;
          // Keeps the top five bits of each channel, with red highest: red 255, green 128, blue 8
          // become 31, 16 and 1, which pack to 0x7E01 and are stored as 01 7E.
          uint16_t v = static_cast<uint16_t>(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3));
          dst[2 * x] = static_cast<uint8_t>(v);
          dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
      }
    }
    frame_->pts = static_cast<int64_t>(frame_number_);
    frame_->pict_type = make_key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(ctx_, frame_) < 0) return AVIERR_COMPRESSOR;
    // One packet is expected for each frame sent; an encoder asking for more input counts as a
    // failure here.
    if (avcodec_receive_packet(ctx_, packet_) < 0) return AVIERR_COMPRESSOR;
    // Copied out before the packet is released below.
    out->assign(packet_->data, packet_->data + packet_->size);
    *key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet_);
    return AVIERR_OK;
  }

  // Squared distance in RGB, with the channels weighted equally. The largest value is 3 x 255 x
  // 255 = 195,075, well within an int.
  int Distance(uint8_t a, uint8_t b) const {
    int dr = palette_[a][0] - palette_[b][0], dg = palette_[a][1] - palette_[b][1],
        db = palette_[a][2] - palette_[b][2];
    return dr * dr + dg * dg + db * db;
  }

  // The two colours that show a set of pixels best (both the same when the
  // set holds one colour).
  void BestPair(const uint8_t* px, int n, uint8_t* c0, uint8_t* c1) const {
    // Holds up to 16 distinct values, so n must be from 1 to 16.
    uint8_t distinct[16];
    int k = 0;
    for (int i = 0; i < n; ++i)
      if (std::find(distinct, distinct + k, px[i]) == distinct + k) distinct[k++] = px[i];
    if (k <= 2) {
      *c0 = distinct[0];
      *c1 = k == 2 ? distinct[1] : distinct[0];
      return;
    }
    // Tries each pair of the distinct colours and keeps the one with the smallest total error; on
    // a tie the earlier pair stays. Four pixels give at most six pairs. -1 marks that no pair has
    // been tried yet.
    long best = -1;
    for (int a = 0; a < k; ++a)
      for (int b = a + 1; b < k; ++b) {
        long err = 0;
        for (int i = 0; i < n; ++i) err += std::min(Distance(px[i], distinct[a]), Distance(px[i], distinct[b]));
        if (best < 0 || err < best) {
          best = err;
          *c0 = distinct[a];
          *c1 = distinct[b];
        }
      }
  }

  // Codes each block in the cheapest form that fits: skipped, one colour, two colours, or two per
  // quadrant. Only the last can lose detail, when a quadrant holds more than two colours.
  void Encode8(const uint8_t* bits, bool make_key, std::vector<uint8_t>* out) {
    out->clear();
    uint64_t stride = DibStride(width_, 8);
    int bw = width_ / 4, bh = height_ / 4;
    // Key frames must stand alone, so they skip nothing. The size check also covers the empty
    // picture after a new format.
    bool can_skip = !make_key && previous_.size() == in_size_;
    int skipped = 0;
    auto flush_skips = [&] {
      while (skipped > 0) {
        // A skip code holds ten bits of count, the top two added to 0x84. 600 blocks give 58 86;
        // longer runs are split at 1023.
        int n = std::min(skipped, 1023);
        out->push_back(static_cast<uint8_t>(n & 0xFF));
        out->push_back(static_cast<uint8_t>(0x84 + (n >> 8)));
        skipped -= n;
      }
    };
    for (int by = 0; by < bh; ++by) {
      for (int bx = 0; bx < bw; ++bx) {
        uint8_t px[16];
        bool same = can_skip;
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) {
            // Row 0 of the buffer is the bottom row of the picture, so counting blocks and rows
            // upward gives the codec's own order without a flip.
            uint64_t at = stride * (by * 4 + y) + bx * 4 + x;
            px[y * 4 + x] = bits[at];
            if (same && previous_[at] != bits[at]) same = false;
          }
        if (same) {
          ++skipped;
          continue;
        }
        // Codes carry no position, so the pending skips must come out before this block or it
        // would land too early.
        flush_skips();
        // The block's colours, counted up to three.
        uint8_t c0 = px[0], c1 = px[0];
        bool two = true;
        // c1 equal to c0 means that no second colour has been found yet; a third one ends the
        // search.
        for (int i = 1; i < 16 && two; ++i) {
          if (px[i] == c0 || px[i] == c1) continue;
          if (c1 == c0)
            c1 = px[i];
          else
            two = false;
        }
        if (two && c0 == c1) {
          out->push_back(c0);
          out->push_back(0x80);
          continue;
        }
        if (two) {
          // Bit 15 must be clear: the last pixel takes the second colour.
          uint8_t second = px[15], first = second == c0 ? c1 : c0;
          // Set bits show the first colour. If pixel 15 is 7 and all others are 3, the first
          // colour is 3, the flags are 0x7FFF, and the block is written as FF 7F 03 07.
          uint16_t flags = 0;
          for (int i = 0; i < 16; ++i)
            if (px[i] == first) flags |= static_cast<uint16_t>(1u << i);
          out->push_back(static_cast<uint8_t>(flags));
          out->push_back(static_cast<uint8_t>(flags >> 8));
          out->push_back(first);
          out->push_back(second);
          continue;
        }
        // Eight colours: two per quadrant. Quadrants 2 and 3 (top left, top
        // right) give their first colour to pixels 12 and 15, which sets the
        // flag bits that mark this mode.
        uint8_t colors[8];
        uint16_t flags = 0;
        for (int q = 0; q < 4; ++q) {
          // Quadrants run bottom left, bottom right, top left, top right. For q = 3 the corner is
          // x 2, y 2, and the pixels are 10, 11, 14 and 15.
          int x0 = (q & 1) * 2, y0 = (q >> 1) * 2;
          int idx[4] = {y0 * 4 + x0, y0 * 4 + x0 + 1, (y0 + 1) * 4 + x0, (y0 + 1) * 4 + x0 + 1};
          uint8_t qp[4] = {px[idx[0]], px[idx[1]], px[idx[2]], px[idx[3]]};
          uint8_t a = 0, b = 0;
          BestPair(qp, 4, &a, &b);
          if (q == 2 || q == 3) {
            int marker = q == 2 ? 12 : 15;
            uint8_t m = px[marker];
            uint8_t shown = Distance(m, a) <= Distance(m, b) ? a : b;
            if (shown != a) std::swap(a, b);
          }
          colors[2 * q] = a;
          colors[2 * q + 1] = b;
          for (int i : idx) {
            bool first = px[i] == a || (px[i] != b && Distance(px[i], a) <= Distance(px[i], b));
            if (first) flags |= static_cast<uint16_t>(1u << i);
          }
        }
        out->push_back(static_cast<uint8_t>(flags));
        out->push_back(static_cast<uint8_t>(flags >> 8));
        out->insert(out->end(), colors, colors + 8);
      }
    }
    // A run of unchanged blocks that reaches the end of the frame has not been written yet.
    flush_skips();
    // Keeps the input, not the decoded approximation. A block whose input is unchanged would be
    // coded the same way again, so skipping it shows the same picture.
    previous_.assign(bits, bits + in_size_);
  }

  LONG key_every_;
  [[maybe_unused]] LONG quality_;
  BITMAPINFOHEADER in_{};
  uint64_t in_size_ = 0;
  int width_ = 0, height_ = 0;
  uint64_t frame_number_ = 0;
  // Red, green, blue per index; used only to measure colour distances in 8-bit frames.
  std::array<std::array<int, 3>, 256> palette_{};
  // Input of the last 8-bit frame, padding included; the 16-bit path leaves it empty.
  std::vector<uint8_t> previous_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

// Turns one row of 8, 4 or 1-bit indices into blue, green, red bytes. In the packed depths the
// leftmost pixel is in the highest bits. An index past the end of the palette gives black.
void PaletteRow(const uint8_t* src, int width, int bits, const std::vector<RGBQUAD>& pal, uint8_t* dst) {
  for (int x = 0; x < width; ++x) {
    int index;
    if (bits == 8)
      index = src[x];
    else if (bits == 4)
      index = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
    else
      index = (src[x / 8] >> (7 - x % 8)) & 1;
    RGBQUAD c = static_cast<size_t>(index) < pal.size() ? pal[index] : RGBQUAD{0, 0, 0, 0};
    dst[3 * x] = c.rgbBlue;
    dst[3 * x + 1] = c.rgbGreen;
    dst[3 * x + 2] = c.rgbRed;
  }
}

void Row555(const uint8_t* src, int width, uint8_t* dst) {
  for (int x = 0; x < width; ++x) {
    unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
    // Widens five bits to eight by repeating the top bits below: 31 becomes 255 and 16 becomes
    // 132, so full intensity stays full.
    dst[3 * x] = static_cast<uint8_t>(((v & 31) << 3) | ((v & 31) >> 2));
    dst[3 * x + 1] = static_cast<uint8_t>((((v >> 5) & 31) << 3) | (((v >> 5) & 31) >> 2));
    dst[3 * x + 2] = static_cast<uint8_t>((((v >> 10) & 31) << 3) | (((v >> 10) & 31) >> 2));
  }
}

class DibDecoder final : public FrameDecoder {
 public:
  explicit DibDecoder(const BITMAPINFOHEADER& f) : f_(f), size_(DibImageSize(f)) {}
  bool Decode(const uint8_t* data, size_t size, const std::vector<RGBQUAD>& pal,
              std::vector<uint8_t>* rgb) override {
    // Short data is refused before any row is read; longer data is accepted and the rest ignored.
    if (size < size_) return false;
    int h = f_.biHeight < 0 ? -f_.biHeight : f_.biHeight;
    uint64_t in_stride = DibStride(f_.biWidth, f_.biBitCount), out_stride = DibStride(f_.biWidth, 24);
    // Output is always 24-bit and bottom-up; zeroing it also clears the padding at the end of each
    // row.
    rgb->assign(out_stride * h, 0);
    for (int y = 0; y < h; ++y) {
      // Top-down frames (negative height) are turned bottom-up.
      const uint8_t* src = data + in_stride * (f_.biHeight < 0 ? h - 1 - y : y);
      uint8_t* dst = rgb->data() + out_stride * y;
      switch (f_.biBitCount) {
        case 1: case 4: case 8: PaletteRow(src, f_.biWidth, f_.biBitCount, pal, dst); break;
        case 16: Row555(src, f_.biWidth, dst); break;
        case 24: std::memcpy(dst, src, 3 * static_cast<size_t>(f_.biWidth)); break;
        default:
          // The remaining case has four bytes a pixel; the fourth is dropped.
          for (int x = 0; x < f_.biWidth; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
      }
    }
    return true;
  }

 private:
  BITMAPINFOHEADER f_;
  uint64_t size_;
};

class MsvcDecoder final : public FrameDecoder {
 public:
  explicit MsvcDecoder(const BITMAPINFOHEADER& f) : f_(f) {}
  ~MsvcDecoder() override {
    if (ctx_) avcodec_free_context(&ctx_);
    if (frame_) av_frame_free(&frame_);
    if (packet_) av_packet_free(&packet_);
  }
  // Must succeed before Decode is called; OpenDecoder hands out the object only then.
  bool Open() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MSVIDEO1);
    if (!codec) return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    ctx_->width = f_.biWidth;
    ctx_->height = f_.biHeight;
    // Tells libavcodec which of the codec's two modes the data uses, 8-bit or 16-bit.
    ctx_->bits_per_coded_sample = f_.biBitCount;
    return avcodec_open2(ctx_, codec, nullptr) >= 0;
  }
  bool Decode(const uint8_t* data, size_t size, const std::vector<RGBQUAD>& pal,
              std::vector<uint8_t>* rgb) override {
    // av_new_packet adds padding after the data, and the sum has to fit in an int.
    if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    int sent = avcodec_send_packet(ctx_, packet_);
    // The packet is reference counted, so the decoder keeps what it needs and this one can be
    // released whether or not the send worked.
    av_packet_unref(packet_);
    if (sent < 0 || avcodec_receive_frame(ctx_, frame_) < 0) return false;
    int w = f_.biWidth, h = f_.biHeight;
    // The loop below runs over the size in the stream format, so a picture of another size would
    // be read out of bounds.
    if (frame_->width != w || frame_->height != h) {
      av_frame_unref(frame_);
      return false;
    }
    uint64_t out_stride = DibStride(w, 24);
    rgb->assign(out_stride * h, 0);
    for (int y = 0; y < h; ++y) {
      // libavcodec's rows are top-down; they are read from the last one up to give bottom-up
      // output.
      const uint8_t* src = frame_->data[0] + static_cast<ptrdiff_t>(h - 1 - y) * frame_->linesize[0];
      uint8_t* dst = rgb->data() + out_stride * y;
      if (frame_->format == AV_PIX_FMT_PAL8)
        PaletteRow(src, w, 8, pal, dst);
      else
        Row555(src, w, dst);
    }
    av_frame_unref(frame_);
    return true;
  }

 private:
  BITMAPINFOHEADER f_;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
};

}  // namespace

// Null means an unknown handler. A missing libavcodec encoder does not show here but in
// OutputFormat, which opens it for 16-bit and 24-bit input.
std::unique_ptr<Codec> OpenCompressor(FOURCC handler, LONG key_every, LONG quality) {
  if (handler == kHandlerDIB || handler == MakeFourCC('d', 'i', 'b', ' ')) return std::make_unique<FullFrames>();
  if (handler == kHandlerMSVC || handler == MakeFourCC('M', 'S', 'V', 'C') || handler == kCompressionCRAM)
    return std::make_unique<Msvc>(key_every, quality);
  return nullptr;
}

std::unique_ptr<FrameDecoder> OpenDecoder(const BITMAPINFOHEADER& f) {
  if (f.biCompression == BI_RGB) {
    if (DibImageSize(f) == 0) return nullptr;
    return std::make_unique<DibDecoder>(f);
  }
  bool msvc = f.biCompression == kCompressionCRAM || f.biCompression == MakeFourCC('c', 'r', 'a', 'm') ||
              f.biCompression == MakeFourCC('M', 'S', 'V', 'C') || f.biCompression == kHandlerMSVC;
  // Limits what reaches libavcodec: 8 or 16 bits, bottom-up only, and each side from 1 to 16384.
  if (!msvc || (f.biBitCount != 8 && f.biBitCount != 16) || f.biHeight <= 0 || f.biWidth <= 0 ||
      f.biWidth > 16384 || f.biHeight > 16384)
    return nullptr;
  auto d = std::make_unique<MsvcDecoder>(f);
  if (!d->Open()) return nullptr;
  return d;
}

}  // namespace parvane::vfw

// ---- the manager's handles ----

namespace {
// A handle remembers only which handler was asked for; it holds no codec.
struct OpenedCompressor {
  FOURCC handler;
};
}  // namespace

HIC ICOpen(DWORD type, DWORD handler, UINT) {
  if (type != ICTYPE_VIDEO) return nullptr;
  // Creates a codec just to learn whether the handler is known, and destroys it at once.
  if (!parvane::vfw::OpenCompressor(handler, 1, ICQUALITY_DEFAULT)) return nullptr;
  return new OpenedCompressor{handler};
}

// A null handle is accepted, since deleting a null pointer does nothing.
LRESULT ICClose(HIC hic) {
  delete static_cast<OpenedCompressor*>(hic);
  return 0;
}
