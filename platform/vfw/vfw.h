// The video layer: AVI 1.0 files, the compressor manager with its
// compressors ('DIB ' full frames and 'msvc'), the compressor dialog and the
// media-control window class "MCIWndClass" over platform/gui.
//
// Files are written as standard players read them: RIFF 'AVI ' with hdrl
// (avih, one strl per stream: strh, strf and any stream data), movi with the
// stream's chunks in order (frames "00db"/"00dc", palette changes "00pc"),
// and idx1. Everything is little-endian, field by field.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "platform/gui/gdi.h"
#include "platform/gui/window.h"

using FOURCC = DWORD;
constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<uint8_t>(a)) |
         (static_cast<FOURCC>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<uint8_t>(d)) << 24);
}
constexpr FOURCC streamtypeVIDEO = MakeFourCC('v', 'i', 'd', 's');
constexpr FOURCC ICTYPE_VIDEO = MakeFourCC('v', 'i', 'd', 'c');
constexpr FOURCC kHandlerDIB = MakeFourCC('D', 'I', 'B', ' ');
constexpr FOURCC kHandlerMSVC = MakeFourCC('m', 's', 'v', 'c');
// The compression field of the frames the 'msvc' compressor makes.
constexpr DWORD kCompressionCRAM = MakeFourCC('C', 'R', 'A', 'M');

// ---- errors of the AVI file library ----
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT MakeAviErr(int n) { return static_cast<HRESULT>(0x80044000u + static_cast<uint32_t>(n)); }
constexpr HRESULT AVIERR_UNSUPPORTED = MakeAviErr(101), AVIERR_BADFORMAT = MakeAviErr(102),
                  AVIERR_MEMORY = MakeAviErr(103), AVIERR_INTERNAL = MakeAviErr(104),
                  AVIERR_BADFLAGS = MakeAviErr(105), AVIERR_BADPARAM = MakeAviErr(106),
                  AVIERR_BADSIZE = MakeAviErr(107), AVIERR_BADHANDLE = MakeAviErr(108),
                  AVIERR_FILEREAD = MakeAviErr(109), AVIERR_FILEWRITE = MakeAviErr(110),
                  AVIERR_FILEOPEN = MakeAviErr(111), AVIERR_COMPRESSOR = MakeAviErr(112),
                  AVIERR_NOCOMPRESSOR = MakeAviErr(113), AVIERR_READONLY = MakeAviErr(114),
                  AVIERR_NODATA = MakeAviErr(115), AVIERR_ERROR = MakeAviErr(199);

// ---- records ----
struct AVISTREAMINFOA {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  char szName[64];
};

constexpr DWORD AVICOMPRESSF_INTERLEAVE = 0x1, AVICOMPRESSF_DATARATE = 0x2,
                AVICOMPRESSF_KEYFRAMES = 0x4, AVICOMPRESSF_VALID = 0x8;
struct AVICOMPRESSOPTIONS {
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwKeyFrameEvery;
  DWORD dwQuality;
  DWORD dwBytesPerSecond;
  DWORD dwFlags;
  void* lpFormat;
  DWORD cbFormat;
  void* lpParms;
  DWORD cbParms;
  DWORD dwInterleaveEvery;
};

using HIC = void*;
constexpr DWORD ICMF_COMPVARS_VALID = 0x00000001;
// The record's published size, which callers put in cbSize.
constexpr LONG kCompVarsSize = 64;
struct COMPVARS {
  LONG cbSize;
  DWORD dwFlags;
  HIC hic;
  DWORD fccType;
  DWORD fccHandler;
  void* lpbiIn;
  void* lpbiOut;
  void* lpBitsOut;
  void* lpBitsPrev;
  LONG lFrame;
  LONG lKey;
  LONG lDataRate;
  LONG lQ;
  LONG lKeyCount;
  void* lpState;
  LONG cbState;
};
constexpr UINT ICMF_CHOOSE_KEYFRAME = 0x0001, ICMF_CHOOSE_DATARATE = 0x0002,
               ICMF_CHOOSE_PREVIEW = 0x0004, ICMF_CHOOSE_ALLCOMPRESSORS = 0x0008;
constexpr LONG ICQUALITY_DEFAULT = -1;

// ---- AVI file library ----
struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;
constexpr UINT OF_READ = 0x0000, OF_WRITE = 0x0001, OF_CREATE = 0x1000;
constexpr DWORD AVIIF_LIST = 0x01, AVIIF_KEYFRAME = 0x10, AVIIF_NOTIME = 0x100;

void AVIFileInit();
void AVIFileExit();
// Only creation for writing is offered (OF_CREATE | OF_WRITE); the reader
// behind playback is parvane::vfw::AviReader.
HRESULT AVIFileOpenA(PAVIFILE* out, const char* path, UINT mode, const void* handler);
ULONG AVIFileRelease(PAVIFILE file);
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* out, const AVISTREAMINFOA* info);
HRESULT AVIMakeCompressedStream(PAVISTREAM* out, PAVISTREAM source,
                                const AVICOMPRESSOPTIONS* options, const void* clsid);
// The stream's format: a BITMAPINFOHEADER and its palette. On a compressed
// stream it is the input format, and the stream below takes the
// compressor's output format. Set once, before the first sample.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, const void* format, LONG size);
// One sample at `position` (the next one: samples are written in order).
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, const void* data, LONG size,
                       DWORD flags, LONG* written_samples, LONG* written_bytes);
// Data that goes with the stream. A palette change (a chunk id whose last
// two characters are "pc") goes into movi at the stream's current position,
// named with the stream's own number; any other chunk goes into the stream's
// header list.
HRESULT AVIStreamWriteData(PAVISTREAM stream, DWORD ckid, const void* data, LONG size);
ULONG AVIStreamRelease(PAVISTREAM stream);
// The version of the video library: 1.10 in the high word.
DWORD VideoForWindowsVersion();

// ---- compressor manager ----
constexpr UINT ICMODE_COMPRESS = 1, ICMODE_DECOMPRESS = 2, ICMODE_QUERY = 4;
HIC ICOpen(DWORD type, DWORD handler, UINT mode);
LRESULT ICClose(HIC hic);
// The dialog lists the installed compressors; it is answered by a script
// (parvane::vfw::ScriptCompressorChoices). TRUE when OK was chosen.
BOOL ICCompressorChoose(HWND parent, UINT flags, const void* input_format, void* data,
                        COMPVARS* vars, const char* title);
void ICCompressorFree(COMPVARS* vars);

// ---- multimedia commands and the media-control window ----
using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
constexpr UINT MCI_OPEN = 0x0803, MCI_CLOSE = 0x0804, MCI_PLAY = 0x0806, MCI_SEEK = 0x0807,
               MCI_STOP = 0x0808;
constexpr DWORD MCI_NOTIFY = 0x1, MCI_WAIT = 0x2;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257, MCIERR_UNRECOGNIZED_COMMAND = 261,
                   MCIERR_INVALID_FILE = 296;
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);

constexpr const char* MCIWND_WINDOW_CLASS = "MCIWndClass";
constexpr UINT MCIWNDM_GETDEVICEID = WM_USER + 100, MCIWNDM_GETPOSITION = WM_USER + 102,
               MCIWNDM_GETLENGTH = WM_USER + 104, MCIWNDM_REALIZE = WM_USER + 118,
               MCIWNDM_GETPALETTE = WM_USER + 126, MCIWNDM_SETPALETTE = WM_USER + 127,
               MCIWNDM_CHANGESTYLES = WM_USER + 135, MCIWNDM_GETSTYLES = WM_USER + 136,
               MCIWNDM_OPEN = WM_USER + 153;
// Window styles of the media window (low word of the style).
constexpr DWORD MCIWNDF_NOAUTOSIZEWINDOW = 0x0001, MCIWNDF_NOPLAYBAR = 0x0002,
                MCIWNDF_NOMENU = 0x0008, MCIWNDF_SHOWNAME = 0x0010;
// Commands of the window's menu (its menu button pops it up).
constexpr UINT IDM_MCIWND_OPEN = 104, IDM_MCIWND_CLOSE = 105, IDM_MCIWND_PLAY = 106,
               IDM_MCIWND_COPY = 107, IDM_MCIWND_CONFIG = 108, IDM_MCIWND_COMMAND = 109,
               IDM_MCIWND_VIEW = 110, IDM_MCIWND_SPEED = 111;
// Child controls of the play bar.
constexpr int kMciWndPlayButton = 0x301, kMciWndMenuButton = 0x302;
constexpr int kMciWndBarHeight = 26;

BOOL MCIWndRegisterClass();
HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, const char* file);

namespace parvane::vfw {

// WM_SYSCOMMAND's restore command.
constexpr WPARAM kSysCommandRestore = 0xF120;

// ---- DIB helpers ----
// Bytes of one row of a DIB (padded to 4 bytes).
uint64_t DibStride(int64_t width, int bits);
// The byte size of the bits of a frame: biSizeImage when nonzero for an
// uncompressed header, else computed from width, height and depth; 0 when
// the header is unusable (zero or negative sizes, depth not 1/4/8/16/24/32).
uint64_t DibImageSize(const BITMAPINFOHEADER& h);
// Palette entries that follow the header: biClrUsed (or 2^bits when 0) at 8
// bits or fewer, none for deeper frames; never more than 2^bits.
uint32_t DibPaletteEntries(const BITMAPINFOHEADER& h);
BITMAPINFOHEADER ReadBitmapInfoHeader(const uint8_t* p);
void WriteBitmapInfoHeader(const BITMAPINFOHEADER& h, uint8_t* p);

// ---- compressors ----
// One compressor or decompressor of the manager. Frames are DIB bits,
// bottom-up rows as the format says.
class Codec {
 public:
  virtual ~Codec() = default;
  // The compressed format for an input format (header and palette); an
  // error when the input cannot be compressed.
  virtual HRESULT OutputFormat(const std::vector<uint8_t>& input, std::vector<uint8_t>* output) = 0;
  // Compresses one frame; *key says whether it is a key frame.
  virtual HRESULT Compress(const uint8_t* bits, size_t size, bool want_key,
                           std::vector<uint8_t>* out, bool* key) = 0;
};
// Null for a handler the manager does not hold ('DIB ' and 'msvc' it does).
std::unique_ptr<Codec> OpenCompressor(FOURCC handler, LONG key_every, LONG quality);

// A decoder of recorded frames to 24-bit bottom-up DIB rows.
class FrameDecoder {
 public:
  virtual ~FrameDecoder() = default;
  // False for a damaged frame (the picture is then left as it was).
  virtual bool Decode(const uint8_t* data, size_t size, const std::vector<RGBQUAD>& palette,
                      std::vector<uint8_t>* rgb24) = 0;
};
// For a stream format; null when no decoder serves it.
std::unique_ptr<FrameDecoder> OpenDecoder(const BITMAPINFOHEADER& format);

// ---- reading AVI files ----
struct AviSample {
  enum Kind { kFrame, kPalette } kind;
  uint64_t offset;  // of the data in the file
  uint32_t size;
  bool key;
};
struct AviMovie {
  uint32_t micro_sec_per_frame = 0;
  uint32_t total_frames = 0;
  FOURCC handler = 0;
  uint32_t scale = 0, rate = 0;
  BITMAPINFOHEADER format{};
  std::vector<RGBQUAD> palette;
  std::vector<AviSample> samples;  // of the first video stream, in file order
  std::vector<uint8_t> bytes;      // the whole file
};
// Reads a file's structure; an error text for a damaged or unsupported file.
bool ReadAvi(const std::vector<uint8_t>& bytes, AviMovie* movie, std::string* error);
bool ReadAviFile(const std::string& path, AviMovie* movie, std::string* error);
// Applies a palette-change record to a palette; false when it is damaged.
bool ApplyPaletteChange(const uint8_t* data, size_t size, std::vector<RGBQUAD>* palette);

// ---- scripts for tests ----
struct CompressorAnswer {
  FOURCC handler;
  LONG quality = ICQUALITY_DEFAULT;
  LONG key_every = 1;
};
// Answers of the next compressor dialogs in order; nullopt is Cancel. No
// answer left: Cancel.
void ScriptCompressorChoices(std::vector<std::optional<CompressorAnswer>> answers);
struct ShownCompressorDialog {
  std::string title;
  HWND parent;
  bool ok;
};
const std::vector<ShownCompressorDialog>& ShownCompressorDialogs();
void ClearShownCompressorDialogs();
// The version VideoForWindowsVersion answers (tests of older systems).
void SetVideoVersion(DWORD version);
// The next `count` registrations of the media window class fail.
void FailNextClassRegistrations(int count);
// Devices open now (for leak checks).
int OpenDeviceCount();

}  // namespace parvane::vfw
