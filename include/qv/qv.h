// The data-flow interfaces: data values (IQVDataType, IQVDataAlloc,
// IQVComplexData), the queue manager (IQVFifoKeep) and its queues
// (IQVQueuePeek, IQVQueueReader, IQVQueueWriter), with their identifiers and
// the class identifiers of QVDATA and FIFOKEEP. The platform's `long` is
// LONG (32-bit) here.
#pragma once
#include "platform/com/stream.h"
#include "platform/com/unknown.h"

// One bound pair of GetBounds.
struct QVBound {
  LONG lower;
  LONG upper;
};
static_assert(sizeof(QVBound) == 8);

// Type codes of a data value.
constexpr LONG kQVTypeEmpty = 0;
constexpr LONG kQVTypeReal = 1;
constexpr LONG kQVTypeComplex = 3;

struct IQVDataType : IUnknown {
  static constexpr IID iid = {0xC98C54C0, 0x6331, 0x11D0, {0xA6, 0x8D, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(GetType)(LONG* out) = 0;
  STDMETHOD(GetDims)(LONG* out) = 0;
  // Writes as many pairs as GetDims says: pair 0 the columns, pair 1 the rows.
  STDMETHOD(GetBounds)(QVBound* out) = 0;
  STDMETHOD(GetElementSize)(LONG* out) = 0;
  STDMETHOD(AccessData)(double** out) = 0;
  STDMETHOD(UnaccessData)() = 0;
  STDMETHOD(Clone)(IQVDataType** out) = 0;

 protected:
  ~IQVDataType() = default;
};

struct IQVDataAlloc : IUnknown {
  static constexpr IID iid = {0xC98C54C3, 0x6331, 0x11D0, {0xA6, 0x8D, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(Resize)(LONG rows, LONG columns) = 0;
  STDMETHOD(Reserved)() = 0;
  STDMETHOD(CreateNew)(IQVDataAlloc** out) = 0;

 protected:
  ~IQVDataAlloc() = default;
};

struct IQVComplexData : IUnknown {
  static constexpr IID iid = {0xC98C54C1, 0x6331, 0x11D0, {0xA6, 0x8D, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(AccessImagData)(double** out) = 0;
  STDMETHOD(UnaccessImagData)() = 0;

 protected:
  ~IQVComplexData() = default;
};

struct IQVQueuePeek : IUnknown {
  static constexpr IID iid = {0x1E0113CC, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(GetLast)(IQVDataType** out) = 0;

 protected:
  ~IQVQueuePeek() = default;
};

struct IQVQueueReader : IUnknown {
  static constexpr IID iid = {0x1E0113CD, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(HasData)() = 0;
  STDMETHOD(Get)(IQVDataType** out) = 0;

 protected:
  ~IQVQueueReader() = default;
};

struct IQVQueueWriter : IUnknown {
  static constexpr IID iid = {0x1E0113CE, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(CanPut)() = 0;
  // On S_OK the caller's reference has passed to the queues; on a failure
  // it stays with the caller.
  STDMETHOD(Put)(IQVDataType* value) = 0;

 protected:
  ~IQVQueueWriter() = default;
};

struct IQVFifoKeep : IUnknown {
  static constexpr IID iid = {0x1E0113CF, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
  STDMETHOD(Reserved)() = 0;
  // The queue's IQVQueuePeek, carrying a reference that the manager owns:
  // its holder does not release it; DeleteQueue (or the manager's end) does.
  STDMETHOD(CreateQueue)(IQVQueuePeek** out) = 0;
  STDMETHOD(DeleteQueue)(IQVQueuePeek* queue) = 0;
  STDMETHOD(ClearAll)() = 0;
  STDMETHOD(Connect)(IQVQueuePeek* a, IQVQueuePeek* b) = 0;

 protected:
  ~IQVFifoKeep() = default;
};

inline constexpr IID IID_IQVDataType = IQVDataType::iid;
inline constexpr IID IID_IQVDataAlloc = IQVDataAlloc::iid;
inline constexpr IID IID_IQVComplexData = IQVComplexData::iid;
inline constexpr IID IID_IQVQueuePeek = IQVQueuePeek::iid;
inline constexpr IID IID_IQVQueueReader = IQVQueueReader::iid;
inline constexpr IID IID_IQVQueueWriter = IQVQueueWriter::iid;
inline constexpr IID IID_IQVFifoKeep = IQVFifoKeep::iid;

inline constexpr CLSID CLSID_RealMatrix = {0xC98C5400, 0x6331, 0x11D0, {0xA6, 0x8D, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
inline constexpr CLSID CLSID_ComplexMatrix = {0xC98C5401, 0x6331, 0x11D0, {0xA6, 0x8D, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};
inline constexpr CLSID CLSID_FifoKeep = {0x1E011311, 0x07E0, 0x11D0, {0x97, 0xE0, 0x00, 0xA0, 0x24, 0xCF, 0x05, 0xD1}};

inline constexpr const char* kProgIdRealMatrix = "QVData.2DReal";
inline constexpr const char* kProgIdComplexMatrix = "QVData.2DComplex";
inline constexpr const char* kProgIdFifoKeep = "Quorbit.Queue.FifoKeep";
