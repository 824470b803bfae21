// Recording 1000 frames of 640 x 480 at 8, 16 and 24 bits, uncompressed and
// 'msvc', through the animation library's exports; beside ffmpeg's own
// libraries (libavformat's AVI muxer over libavcodec's rawvideo and
// msvideo1 encoders) writing the same frames. ffmpeg's msvideo1 takes 5-5-5
// pixels only: 8- and 24-bit frames are converted for it first (the
// conversion is timed with it, as ffmpeg would convert them too). Files go
// to $AVI_BENCH_DIR (default /dev/shm) and are removed after each run.
// links: vrnavi95_core
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include "animation/vrnavi95.h"
#include "platform/vfw/tests/frames.h"

namespace {

// The 1000 frames cycle through 16 prepared ones, so frame 999 is number 7. This keeps memory
// small: at 24 bits a frame is 640 * 480 * 3 = 921,600 bytes.
constexpr int kWidth = 640, kHeight = 480, kFrames = 1000, kDistinct = 16;

std::string Dir() {
  const char* d = std::getenv("AVI_BENCH_DIR");
  return d ? d : "/dev/shm";
}

// Indexed directly by bit count, 0 to 32. Frames are built on the first request, before the timed
// loops, and shared by reference, so a header changed by one benchmark stays changed for the next.
std::vector<vfwtest::DibFrame>& Frames(int bits) {
  static std::vector<vfwtest::DibFrame> cache[33];
  auto& v = cache[bits];
  if (v.empty())
    for (int t = 0; t < kDistinct; ++t) v.push_back(vfwtest::MakeFrame(kWidth, kHeight, bits, t));
  return v;
}

// One iteration is a whole recording, from choosing the compressor to closing the file.
void Library(benchmark::State& state, int bits, FOURCC handler) {
  auto& frames = Frames(bits);
  std::string path = Dir() + "/bench_library.avi";
  for (auto _ : state) {
    parvane::vfw::ScriptCompressorChoices({parvane::vfw::CompressorAnswer{handler}});
    SetAVICompressionOptions(nullptr);
    vfwtest::DibFrame& first = frames[0];
    if (InitAVIStream(first.header(), path.c_str(), 15) != AVIERR_OK) state.SkipWithError("InitAVIStream");
    for (int i = 0; i < kFrames; ++i) {
      vfwtest::DibFrame& f = frames[i % kDistinct];
      // InitAVIStream filled in biClrUsed for the first frame only. WriteAVIStream uses it to step
      // over the colour table, so the other frames need the same value.
      f.header()->biClrUsed = first.header()->biClrUsed;
      if (WriteAVIStream(f.header()) != AVIERR_OK) {
        state.SkipWithError("WriteAVIStream");
        break;
      }
    }
    // Needed before the next iteration, since InitAVIStream refuses to start while a recording is
    // open.
    CloseAVIStream();
  }
  std::remove(path.c_str());
  // The count is multiplied by the iterations and divided by the time: two iterations report 2000
  // frames over their total time.
  state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

// The same frames through libavformat and libavcodec.
void Ffmpeg(benchmark::State& state, int bits, bool msvc) {
  auto& frames = Frames(bits);
  std::string path = Dir() + "/bench_ffmpeg.avi";
  AVPixelFormat fmt = msvc ? AV_PIX_FMT_RGB555LE
                           : bits == 8 ? AV_PIX_FMT_PAL8 : bits == 16 ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_BGR24;
  for (auto _ : state) {
    AVFormatContext* oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str());
    const AVCodec* codec = avcodec_find_encoder(msvc ? AV_CODEC_ID_MSVIDEO1 : AV_CODEC_ID_RAWVIDEO);
    AVStream* st = avformat_new_stream(oc, nullptr);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = fmt;
    c->time_base = AVRational{1, 15};
    // Every frame is a key frame, like the library's default lKey of 1.
    c->gop_size = 1;
    if (avcodec_open2(c, codec, nullptr) < 0) {
      state.SkipWithError("avcodec_open2");
      break;
    }
    avcodec_parameters_from_context(st->codecpar, c);
    st->time_base = c->time_base;
    avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (avformat_write_header(oc, nullptr) < 0) state.SkipWithError("write_header");
    AVFrame* frame = av_frame_alloc();
    frame->format = fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; i < kFrames; ++i) {
      vfwtest::DibFrame& f = frames[i % kDistinct];
      // The encoder may still hold a reference to the previous buffer; this gives the frame its
      // own copy before the pixels are overwritten.
      av_frame_make_writable(frame);
      uint64_t stride = parvane::vfw::DibStride(kWidth, bits);
      for (int y = 0; y < kHeight; ++y) {
        // DIB rows run bottom-up and ffmpeg's top-down, so output row 0 comes from stored row 479.
        const uint8_t* src = f.bits() + stride * (kHeight - 1 - y);
        uint8_t* dst = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        // Source and target pixels have the same layout here, so a row is copied whole, without
        // the padding either side may have: 1280 bytes at 16 bits.
        if (!msvc || bits == 16) {
          std::memcpy(dst, src, static_cast<size_t>(kWidth) * (bits / 8));
          continue;
        }
        for (int x = 0; x < kWidth; ++x) {
          uint8_t r, g, b;
          if (bits == 8) {
            RGBQUAD q = f.palette()[src[x]];
            r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
          } else {
            b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
          }
          // Keeps the top five bits of each channel, red highest: red 255, green 128 and blue 8
          // become 31, 16 and 1, packed as 0x7E01.
          uint16_t v = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          dst[2 * x] = static_cast<uint8_t>(v);
          dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        }
      }
      if (fmt == AV_PIX_FMT_PAL8)
        for (int k = 0; k < 256; ++k) {
          // PAL8 keeps its palette in the second plane as 32-bit words with alpha on top, so each
          // entry is repacked and made opaque.
          RGBQUAD q = f.palette()[k];
          reinterpret_cast<uint32_t*>(frame->data[1])[k] =
              0xFF000000u | (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
        }
      frame->pts = i;
      avcodec_send_frame(c, frame);
      // A sent frame may yield no packet or several, so the encoder is drained until it has none
      // ready.
      while (avcodec_receive_packet(c, pkt) == 0) {
        // avformat_write_header may have changed the stream's time base, so timestamps are
        // converted from the encoder's.
        av_packet_rescale_ts(pkt, c->time_base, st->time_base);
        pkt->stream_index = st->index;
        av_interleaved_write_frame(oc, pkt);
      }
    }
    // Still writes to the file, so it has to come before avio_closep.
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(oc);
  }
  std::remove(path.c_str());
  state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}

// Registers library and ffmpeg runs in pairs under matching names, such as Library/8/msvc and
// Ffmpeg/8/msvc. The iterations are fixed at two because each one already writes 1000 frames.
void Register() {
  for (int bits : {8, 16, 24}) {
    for (bool msvc : {false, true}) {
      std::string tag = std::to_string(bits) + (msvc ? "/msvc" : "/full");
      benchmark::RegisterBenchmark(("Library/" + tag).c_str(), Library, bits, msvc ? kHandlerMSVC : kHandlerDIB)
          ->Unit(benchmark::kMillisecond)->Iterations(2);
      benchmark::RegisterBenchmark(("Ffmpeg/" + tag).c_str(), Ffmpeg, bits, msvc)
          ->Unit(benchmark::kMillisecond)->Iterations(2);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
