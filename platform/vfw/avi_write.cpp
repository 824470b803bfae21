// Writing AVI 1.0 files. The header lists are written before the first
// sample (formats must be set by then), the samples stream into movi, and
// the index and the totals follow when the file's last reference goes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include "platform/vfw/vfw.h"

namespace {

// Low byte first, as RIFF stores its numbers; bits of v above the sixteenth are dropped.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that are already in the buffer. It fills in list sizes once the contents
// behind them have been appended, so at + 4 must not pass the end.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// RIFF chunks start on even offsets, so an odd run gets a zero byte: 5 bytes take 6. The size
// field that the caller wrote before it keeps the unpadded count.
void PutBytes(std::vector<uint8_t>& b, const void* p, size_t n) {
  const auto* s = static_cast<const uint8_t*>(p);
  b.insert(b.end(), s, s + n);
  if (n & 1) b.push_back(0);
}

// RIFF sizes are 32-bit and players take them as signed: a file stays below
// 2 GB, with room kept for the index.
constexpr uint64_t kMaxFileBytes = 0x7F000000u;

struct IndexEntry {
  FOURCC id;
  DWORD flags;
  uint32_t offset;  // from the 'movi' identifier
  uint32_t size;
};

// Counts AVIFileInit calls that AVIFileExit has not matched yet. Opening and writing do not
// consult it.
int g_library_users = 0;

}  // namespace

// Two kinds share this type. A stream of a file has `file` set and is deleted by that file. A
// compressed stream has `source` set and `file` null, holds a reference on its source, and is
// deleted at its own last release.
struct AviStreamObject {
  int refs = 1;
  AviFileObject* file = nullptr;
  // Zero-based position in the file's stream list; it becomes the two digits of the chunk
  // identifiers.
  int number = 0;
  AVISTREAMINFOA info{};
  std::vector<uint8_t> format;
  std::vector<std::pair<FOURCC, std::vector<uint8_t>>> header_data;
  uint32_t length = 0;        // samples written
  uint32_t largest = 0;       // largest sample
  bool uncompressed = false;  // frames are whole DIBs: each is a key frame
  // An offset into the header buffer, which is also the file offset because the header is the
  // first thing written.
  size_t strh_at = 0;         // where the patched fields live in the header
  // A compressed stream over `source`.
  AviStreamObject* source = nullptr;
  std::unique_ptr<parvane::vfw::Codec> codec;
  std::vector<uint8_t> input_format;
  uint64_t input_size = 0;
};

// References come from the opener and from each stream still held, so the file stays open after
// AVIFileRelease until its last stream is released too.
struct AviFileObject {
  int refs = 1;
  FILE* f = nullptr;
  std::vector<AviStreamObject*> streams;
  // Once set, the set of streams, their formats and their extra header chunks are frozen.
  bool header_written = false;
  // Sticky: after one failed write nothing more is appended, and the sizes are not patched.
  bool failed = false;
  // Moves only when a write succeeds in full. The patches at the end do not change it.
  uint64_t position = 0;  // bytes written so far
  uint64_t movi_id = 0;   // offset of the 'movi' identifier
  size_t avih_at = 0;
  std::vector<IndexEntry> index;
  // Counts chunk headers and pad bytes as well as the data; used for the average data rate.
  uint64_t bytes_in_movi = 0;
};

namespace {

bool WriteOut(AviFileObject* file, const std::vector<uint8_t>& b) {
  if (file->failed) return false;
  if (!b.empty() && std::fwrite(b.data(), 1, b.size(), file->f) != b.size()) {
    file->failed = true;
    return false;
  }
  file->position += b.size();
  return true;
}

// Frame duration rounded to the nearest microsecond: a rate of 30000 over a scale of 1001 gives
// 33366.67, stored as 33367. No stream or a zero rate gives 0, which also avoids the division.
uint32_t MicroSecPerFrame(const AviStreamObject* s) {
  if (!s || s->info.dwRate == 0) return 0;
  return static_cast<uint32_t>(1000000.0 * s->info.dwScale / s->info.dwRate + 0.5);
}

// hdrl, then the head of movi. The fields that only the end of the
// recording knows are patched in Finish.
std::vector<uint8_t> HeaderLists(AviFileObject* file) {
  std::vector<uint8_t> h;
  Put32(h, MakeFourCC('R', 'I', 'F', 'F'));
  Put32(h, 0);
  Put32(h, MakeFourCC('A', 'V', 'I', ' '));
  Put32(h, MakeFourCC('L', 'I', 'S', 'T'));
  // Remembers where the size goes. The later Set32 subtracts this offset and 4, because a list's
  // size counts what follows the size field, including the list type.
  size_t hdrl_size = h.size();
  Put32(h, 0);
  Put32(h, MakeFourCC('h', 'd', 'r', 'l'));
  Put32(h, MakeFourCC('a', 'v', 'i', 'h'));
  // Fourteen 32-bit fields. Finish patches some of them by their distance from avih_at, so adding,
  // removing or reordering a field here means changing those offsets.
  Put32(h, 56);
  file->avih_at = h.size();
  AviStreamObject* first = file->streams.empty() ? nullptr : file->streams[0];
  BITMAPINFOHEADER fmt{};
  if (first && first->format.size() >= 40) fmt = parvane::vfw::ReadBitmapInfoHeader(first->format.data());
  Put32(h, MicroSecPerFrame(first));
  Put32(h, 0);  // max bytes per second: patched
  Put32(h, 0);  // padding granularity
  Put32(h, 0x10);  // AVIF_HASINDEX
  Put32(h, 0);  // total frames: patched
  Put32(h, 0);  // initial frames
  Put32(h, static_cast<uint32_t>(file->streams.size()));
  Put32(h, 0);  // suggested buffer size: patched
  Put32(h, static_cast<uint32_t>(fmt.biWidth));
  // Top-down formats have a negative height; the main header gets the magnitude.
  Put32(h, static_cast<uint32_t>(fmt.biHeight < 0 ? -static_cast<int64_t>(fmt.biHeight) : fmt.biHeight));
  for (int i = 0; i < 4; ++i) Put32(h, 0);
  for (AviStreamObject* s : file->streams) {
    Put32(h, MakeFourCC('L', 'I', 'S', 'T'));
    size_t strl_size = h.size();
    Put32(h, 0);
    Put32(h, MakeFourCC('s', 't', 'r', 'l'));
    Put32(h, MakeFourCC('s', 't', 'r', 'h'));
    // Twelve 32-bit fields and four 16-bit pairs would be too many: it is ten 32-bit fields, the
    // priority and language pair, and four 16-bit frame edges, 40 + 4 + 8 with the length
    // included.
    Put32(h, 56);
    s->strh_at = h.size();
    Put32(h, s->info.fccType);
    Put32(h, s->info.fccHandler);
    Put32(h, s->info.dwFlags);
    Put16(h, s->info.wPriority);
    Put16(h, s->info.wLanguage);
    Put32(h, s->info.dwInitialFrames);
    Put32(h, s->info.dwScale);
    Put32(h, s->info.dwRate);
    Put32(h, s->info.dwStart);
    Put32(h, 0);  // length: patched
    Put32(h, s->info.dwSuggestedBufferSize);
    Put32(h, s->info.dwQuality);
    Put32(h, s->info.dwSampleSize);
    BITMAPINFOHEADER f{};
    if (s->format.size() >= 40) f = parvane::vfw::ReadBitmapInfoHeader(s->format.data());
    int32_t height = f.biHeight < 0 ? -f.biHeight : f.biHeight;
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, static_cast<uint16_t>(f.biWidth));
    Put16(h, static_cast<uint16_t>(height));
    Put32(h, MakeFourCC('s', 't', 'r', 'f'));
    Put32(h, static_cast<uint32_t>(s->format.size()));
    PutBytes(h, s->format.data(), s->format.size());
    // Extra chunks stored by AVIStreamWriteData go inside the stream's own list, after its format,
    // in the order they were added.
    for (const auto& [id, data] : s->header_data) {
      Put32(h, id);
      Put32(h, static_cast<uint32_t>(data.size()));
      PutBytes(h, data.data(), data.size());
    }
    Set32(h, strl_size, static_cast<uint32_t>(h.size() - strl_size - 4));
  }
  Set32(h, hdrl_size, static_cast<uint32_t>(h.size() - hdrl_size - 4));
  Put32(h, MakeFourCC('L', 'I', 'S', 'T'));
  Put32(h, 0);  // movi size: patched
  // Index offsets count from here, and the size field of movi sits in the four bytes just before.
  file->movi_id = h.size();
  Put32(h, MakeFourCC('m', 'o', 'v', 'i'));
  return h;
}

// Runs before each chunk and again in Finish, but writes only once. Until every stream has a
// format it fails without marking the header as written, so the missing formats can still be set.
HRESULT EnsureHeader(AviFileObject* file) {
  if (file->header_written) return file->failed ? AVIERR_FILEWRITE : AVIERR_OK;
  for (AviStreamObject* s : file->streams)
    if (s->format.empty()) return AVIERR_BADFORMAT;
  // Set before the write, so a header that failed halfway is not written a second time; later
  // calls report the failure instead.
  file->header_written = true;
  return WriteOut(file, HeaderLists(file)) ? AVIERR_OK : AVIERR_FILEWRITE;
}

HRESULT WriteChunk(AviStreamObject* s, FOURCC id, const void* data, uint32_t size, DWORD flags) {
  AviFileObject* file = s->file;
  if (HRESULT hr = EnsureHeader(file); hr != AVIERR_OK) return hr;
  uint64_t padded = size + (size & 1u);
  // Counts this chunk's header and padded data, plus the whole index as it would then be: 16 bytes
  // an entry and 8 for its header. A chunk that is refused leaves the file as it was, with room to
  // finish it.
  if (file->position + 8 + padded + 16 * (file->index.size() + 1) + 8 > kMaxFileBytes)
    return AVIERR_BADSIZE;
  std::vector<uint8_t> b;
  b.reserve(8 + padded);
  Put32(b, id);
  Put32(b, size);
  PutBytes(b, data, size);
  uint64_t at = file->position;
  if (!WriteOut(file, b)) return AVIERR_FILEWRITE;
  // Recorded only after the chunk is written, so the index does not name a chunk that failed. `at`
  // was taken before the write; the first chunk starts right after the identifier and gets offset
  // 4.
  file->index.push_back({id, flags, static_cast<uint32_t>(at - file->movi_id), size});
  file->bytes_in_movi += b.size();
  return AVIERR_OK;
}

// Two decimal digits, then the type: stream 12 with 'd' and 'c' gives "12dc". The limit of 99
// streams keeps the number within two digits.
FOURCC ChunkId(int number, char a, char b) {
  return MakeFourCC(static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10), a, b);
}

// Index, totals, sizes; then the file is closed.
void Finish(AviFileObject* file) {
  // If a stream never got its format, or an earlier write failed, this whole block is skipped and
  // the file is only closed.
  if (EnsureHeader(file) == AVIERR_OK) {
    std::vector<uint8_t> idx;
    Put32(idx, MakeFourCC('i', 'd', 'x', '1'));
    Put32(idx, static_cast<uint32_t>(16 * file->index.size()));
    for (const IndexEntry& e : file->index) {
      Put32(idx, e.id);
      Put32(idx, e.flags);
      Put32(idx, e.offset);
      Put32(idx, e.size);
    }
    // Taken before the index is appended, since the index lies outside the movi list.
    uint64_t movi_end = file->position;
    WriteOut(file, idx);
    AviStreamObject* first = file->streams.empty() ? nullptr : file->streams[0];
    uint32_t largest = 0;
    for (AviStreamObject* s : file->streams) largest = std::max(largest, s->largest);
    uint32_t frames = first ? first->length : 0;
    uint32_t usec = MicroSecPerFrame(first);
    // Bytes per second over the first stream's running time: 3,000,000 bytes in 100 frames of
    // 40,000 microseconds give 750,000. With no frames or no duration the rate is 0 instead of a
    // division by zero.
    uint64_t rate = usec && frames ? file->bytes_in_movi * 1000000ull / (uint64_t(usec) * frames) : 0;
    // Writes in place and leaves the file pointer there, so nothing can be appended once patching
    // has begun.
    auto patch = [&](uint64_t at, uint32_t v) {
      uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      if (std::fseek(file->f, static_cast<long>(at), SEEK_SET) != 0 || std::fwrite(b, 1, 4, file->f) != 4)
        file->failed = true;
    };
    if (!file->failed) {
      // The RIFF size leaves out its own identifier and size field, hence the 8.
      patch(4, static_cast<uint32_t>(file->position - 8));
      patch(file->avih_at + 4, static_cast<uint32_t>(std::min<uint64_t>(rate, 0xFFFFFFFFu)));
      patch(file->avih_at + 16, frames);
      patch(file->avih_at + 28, largest);
      for (AviStreamObject* s : file->streams) {
        // Distances into the stream header as HeaderLists lays it out: the length is at 32 and the
        // suggested buffer size at 36.
        patch(s->strh_at + 32, s->length);
        patch(s->strh_at + 36, std::max(s->info.dwSuggestedBufferSize, s->largest));
      }
      patch(file->movi_id - 4, static_cast<uint32_t>(movi_end - file->movi_id));
    }
  }
  std::fclose(file->f);
  file->f = nullptr;
}

// An attached stream holds a file reference for as long as it is held itself, so when the count
// reaches zero the streams can be deleted with the file.
void DropFile(AviFileObject* file) {
  if (--file->refs > 0) return;
  Finish(file);
  for (AviStreamObject* s : file->streams) delete s;
  delete file;
}

// The first character of a FOURCC is its lowest byte, so this tests the last two characters and
// ignores the stream digits.
bool IsPaletteChange(FOURCC id) { return ((id >> 16) & 0xFF) == 'p' && (id >> 24) == 'c'; }

}  // namespace

void AVIFileInit() { ++g_library_users; }
void AVIFileExit() {
  if (g_library_users > 0) --g_library_users;
}

HRESULT AVIFileOpenA(PAVIFILE* out, const char* path, UINT mode, const void*) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!path) return AVIERR_BADPARAM;
  // Both bits are required; other mode bits are ignored. The file is then opened with "wb", which
  // empties an existing one.
  if ((mode & (OF_CREATE | OF_WRITE)) != (OF_CREATE | OF_WRITE)) return AVIERR_UNSUPPORTED;
  FILE* f = std::fopen(path, "wb");
  if (!f) return AVIERR_FILEOPEN;
  auto* file = new AviFileObject;
  file->f = f;
  *out = file;
  return AVIERR_OK;
}

ULONG AVIFileRelease(PAVIFILE file) {
  if (!file) return 0;
  // Worked out before DropFile, which may delete the file.
  ULONG left = static_cast<ULONG>(file->refs - 1);
  DropFile(file);
  return left;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* out, const AVISTREAMINFOA* info) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  if (!file || !info) return AVIERR_BADPARAM;
  if (info->fccType != streamtypeVIDEO) return AVIERR_UNSUPPORTED;
  // Both are needed for a frame duration, and the rate is a divisor in MicroSecPerFrame.
  if (info->dwRate == 0 || info->dwScale == 0) return AVIERR_BADPARAM;
  // The header lists the streams, so none can join once it is written.
  if (file->header_written || file->streams.size() >= 99) return AVIERR_UNSUPPORTED;
  auto* s = new AviStreamObject;
  s->file = file;
  s->number = static_cast<int>(file->streams.size());
  s->info = *info;
  file->streams.push_back(s);
  // Given back in AVIStreamRelease when the stream's last reference goes.
  ++file->refs;
  *out = s;
  return AVIERR_OK;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source, const AVICOMPRESSOPTIONS* options,
                                const void*) {
  if (!out) return AVIERR_BADPARAM;
  *out = nullptr;
  // A compressed stream cannot be the source of another, so the forwarding calls below go one
  // level deep.
  if (!source || !options || source->source) return AVIERR_BADPARAM;
  // Without the flag the interval is 0, which means no periodic key frames.
  LONG key = (options->dwFlags & AVICOMPRESSF_KEYFRAMES) ? static_cast<LONG>(options->dwKeyFrameEvery) : 0;
  auto codec = parvane::vfw::OpenCompressor(options->fccHandler, key, static_cast<LONG>(options->dwQuality));
  if (!codec) return AVIERR_NOCOMPRESSOR;
  auto* s = new AviStreamObject;
  s->source = source;
  // Keeps the source alive even if the caller releases it first.
  ++source->refs;
  s->codec = std::move(codec);
  *out = s;
  return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM s, LONG, const void* format, LONG size) {
  if (!s || !format || size < 40) return AVIERR_BADPARAM;
  const auto* p = static_cast<const uint8_t*>(format);
  BITMAPINFOHEADER h = parvane::vfw::ReadBitmapInfoHeader(p);
  if (h.biSize < 40 || h.biSize > static_cast<DWORD>(size)) return AVIERR_BADFORMAT;
  std::vector<uint8_t> bytes(p, p + size);
  // The codec turns the input format into its output format, and that becomes the source's format.
  // The input format is kept only when both steps succeed, and it can be set once.
  if (s->source) {
    if (!s->input_format.empty()) return AVIERR_UNSUPPORTED;
    std::vector<uint8_t> output;
    if (HRESULT hr = s->codec->OutputFormat(bytes, &output); hr != AVIERR_OK) return hr;
    if (HRESULT hr = AVIStreamSetFormat(s->source, 0, output.data(), static_cast<LONG>(output.size()));
        hr != AVIERR_OK)
      return hr;
    s->input_size = parvane::vfw::DibImageSize(h);
    s->input_format = std::move(bytes);
    return AVIERR_OK;
  }
  if (!s->file) return AVIERR_BADHANDLE;
  if (!s->format.empty() || s->file->header_written) return AVIERR_UNSUPPORTED;
  if (h.biCompression == BI_RGB && parvane::vfw::DibImageSize(h) == 0) return AVIERR_BADFORMAT;
  // Decides both the chunk type, 'db' or 'dc', and whether each frame is indexed as a key frame.
  s->uncompressed = h.biCompression == BI_RGB;
  s->format = std::move(bytes);
  return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM s, LONG start, LONG samples, const void* data, LONG size, DWORD flags,
                       LONG* written_samples, LONG* written_bytes) {
  if (written_samples) *written_samples = 0;
  if (written_bytes) *written_bytes = 0;
  if (!s || !data || size < 0 || samples != 1) return AVIERR_BADPARAM;
  if (s->source) {
    if (s->input_format.empty()) return AVIERR_BADFORMAT;
    if (static_cast<uint64_t>(size) < s->input_size) return AVIERR_BADSIZE;
    // Checked before compressing, because Compress advances the codec's frame count and stored
    // picture even if the result were then refused.
    if (start != static_cast<LONG>(s->source->length)) return AVIERR_BADPARAM;
    std::vector<uint8_t> out;
    bool key = false;
    if (HRESULT hr = s->codec->Compress(static_cast<const uint8_t*>(data), static_cast<size_t>(size),
                                        (flags & AVIIF_KEYFRAME) != 0, &out, &key);
        hr != AVIERR_OK)
      return hr;
    // The inner call reports the sample count; the byte count is set below to the compressed size,
    // not the size passed in.
    HRESULT hr = AVIStreamWrite(s->source, start, 1, out.data(), static_cast<LONG>(out.size()),
                                key ? AVIIF_KEYFRAME : 0, written_samples, nullptr);
    if (hr == AVIERR_OK && written_bytes) *written_bytes = static_cast<LONG>(out.size());
    return hr;
  }
  if (!s->file) return AVIERR_BADHANDLE;
  if (s->format.empty()) return AVIERR_BADFORMAT;
  // Samples are only appended, without gaps or rewrites: the first must be 0, the next 1, and so
  // on.
  if (start != static_cast<LONG>(s->length)) return AVIERR_BADPARAM;
  DWORD index_flags = (s->uncompressed || (flags & AVIIF_KEYFRAME)) ? AVIIF_KEYFRAME : 0;
  FOURCC id = ChunkId(s->number, 'd', s->uncompressed ? 'b' : 'c');
  if (HRESULT hr = WriteChunk(s, id, data, static_cast<uint32_t>(size), index_flags); hr != AVIERR_OK)
    return hr;
  // The totals move only after the chunk is written, so after a failure the same sample number is
  // still the next one.
  ++s->length;
  s->largest = std::max(s->largest, static_cast<uint32_t>(size));
  if (written_samples) *written_samples = 1;
  if (written_bytes) *written_bytes = size;
  return AVIERR_OK;
}

HRESULT AVIStreamWriteData(PAVISTREAM s, DWORD ckid, const void* data, LONG size) {
  if (!s || !data || size < 0) return AVIERR_BADPARAM;
  if (s->source) s = s->source;
  if (!s->file) return AVIERR_BADHANDLE;
  // A palette change goes into movi between the frames, under this stream's own number whatever
  // digits ckid carries. It is marked as taking no time and does not add to the length.
  if (IsPaletteChange(ckid)) {
    if (s->format.empty()) return AVIERR_BADFORMAT;
    return WriteChunk(s, ChunkId(s->number, 'p', 'c'), data, static_cast<uint32_t>(size), AVIIF_NOTIME);
  }
  // Other chunks belong in the header, so they are copied and kept until it is written; after that
  // they are refused.
  if (s->file->header_written) return AVIERR_UNSUPPORTED;
  const auto* p = static_cast<const uint8_t*>(data);
  s->header_data.emplace_back(ckid, std::vector<uint8_t>(p, p + size));
  return AVIERR_OK;
}

ULONG AVIStreamRelease(PAVISTREAM s) {
  if (!s) return 0;
  ULONG left = static_cast<ULONG>(--s->refs);
  if (left > 0) return left;
  if (s->source) {
    // Gives back the reference taken in AVIMakeCompressedStream; deleting the wrapper then
    // destroys its codec.
    AVIStreamRelease(s->source);
    delete s;
    return 0;
  }
  // The file owns its streams; it writes their totals when it goes.
  if (s->file) DropFile(s->file);
  return 0;
}
