// links: parvane_com
// A 1000 x 1000 real value through the queue manager: a put into a group of
// three queues (the value itself to the first, clones to the other two, and
// a last-value clone in each) and a get from each; and one clone against a
// plain memory copy of the same 8,000,000 bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/modules.h"
#include "platform/com/com.h"
#include "qv/qv.h"

namespace {

using parvane::com::ComPtr;

constexpr LONG kRows = 1000, kCols = 1000;
constexpr size_t kBytes = size_t{kRows} * kCols * sizeof(double);

template <class T>
ComPtr<T> Create(const char* lib, const CLSID& clsid) {
  static HMODULE modules[2] = {};
  HMODULE m = LoadLibrary((std::string(PARVANE_BIN_DIR) + "/" + lib).c_str());
  (void)modules;
  auto get = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(m, "DllGetClassObject"));
  ComPtr<IClassFactory> f;
  ComPtr<T> obj;
  if (!get || FAILED(get(clsid, IID_IClassFactory, f.OutVoid())) ||
      FAILED(f->CreateInstance(nullptr, T::iid, obj.OutVoid())))
    std::abort();
  return obj;
}

ComPtr<IQVDataType> BigValue() {
  auto v = Create<IQVDataType>("QVDATA.so", CLSID_RealMatrix);
  if (FAILED(v.As<IQVDataAlloc>()->Resize(kRows, kCols))) std::abort();
  double* d = nullptr;
  v->AccessData(&d);
  for (size_t i = 0; i < size_t{kRows} * kCols; ++i) d[i] = static_cast<double>(i);
  v->UnaccessData();
  return v;
}

// The baseline: a fresh block filled by memcpy, as a clone must do.
void BM_MemcpyFresh(benchmark::State& state) {
  auto* src = static_cast<char*>(std::malloc(kBytes));
  std::memset(src, 1, kBytes);
  for (auto _ : state) {
    auto* dst = static_cast<char*>(std::malloc(kBytes));
    std::memcpy(dst, src, kBytes);
    benchmark::DoNotOptimize(dst);
    std::free(dst);
  }
  std::free(src);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MemcpyFresh);

// memcpy into a block that is already mapped: the fastest a copy can be.
void BM_MemcpyWarm(benchmark::State& state) {
  auto* src = static_cast<char*>(std::malloc(kBytes));
  auto* dst = static_cast<char*>(std::malloc(kBytes));
  std::memset(src, 1, kBytes);
  std::memset(dst, 0, kBytes);
  for (auto _ : state) {
    std::memcpy(dst, src, kBytes);
    benchmark::DoNotOptimize(dst);
  }
  std::free(src);
  std::free(dst);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MemcpyWarm);

void BM_Clone(benchmark::State& state) {
  auto v = BigValue();
  for (auto _ : state) {
    ComPtr<IQVDataType> copy;
    if (FAILED(v->Clone(copy.Out()))) state.SkipWithError("clone failed");
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Clone);

void BM_GroupOfThreePutGet(benchmark::State& state) {
  auto fifo = Create<IQVFifoKeep>("FIFOKEEP.so", CLSID_FifoKeep);
  IQVQueuePeek* q[3] = {};
  for (auto& p : q) fifo->CreateQueue(&p);
  fifo->Connect(q[1], q[0]);
  fifo->Connect(q[2], q[0]);
  auto writer = ComPtr<IQVQueuePeek>(q[0]).As<IQVQueueWriter>();
  ComPtr<IQVQueueReader> readers[3];
  for (int i = 0; i < 3; ++i) readers[i] = ComPtr<IQVQueuePeek>(q[i]).As<IQVQueueReader>();
  auto v = BigValue();
  for (auto _ : state) {
    IQVDataType* put = v.get();
    put->AddRef();  // the queue takes this reference
    if (FAILED(writer->Put(put))) state.SkipWithError("put failed");
    for (auto& r : readers) {
      ComPtr<IQVDataType> got;
      r->Get(got.Out());
      benchmark::DoNotOptimize(got.get());
    }
  }
  state.counters["clones_per_put"] = 5;  // two hand-overs and three last-value copies
  for (auto& r : readers) r.Reset();
  writer.Reset();
  for (auto* p : q) fifo->DeleteQueue(p);  // the manager's end deletes none
}
BENCHMARK(BM_GroupOfThreePutGet);

}  // namespace

BENCHMARK_MAIN();
