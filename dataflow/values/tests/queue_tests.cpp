#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/modules.h"
#include "test_support.h"

namespace {

using namespace values_test;

// A data value that counts the live instances and can be told to fail its
// clones once a budget is spent; it shows who released what.
class FakeValue final : public parvane::com::Unknown<IQVDataType> {
 public:
  static inline std::atomic<int> live{0};
  explicit FakeValue(std::shared_ptr<int> budget = nullptr) : budget_(std::move(budget)) { ++live; }
  STDMETHODIMP GetType(LONG* out) override { return *out = kQVTypeReal, S_OK; }
  STDMETHODIMP GetDims(LONG* out) override { return *out = 1, S_OK; }
  STDMETHODIMP GetBounds(QVBound* out) override { return out[0] = {0, 0}, S_OK; }
  STDMETHODIMP GetElementSize(LONG* out) override { return *out = 8, S_OK; }
  STDMETHODIMP AccessData(double** out) override { return *out = &x_, S_OK; }
  STDMETHODIMP UnaccessData() override { return S_OK; }
  STDMETHODIMP Clone(IQVDataType** out) override {
    *out = nullptr;
    if (budget_) {
      if (*budget_ == 0) return E_OUTOFMEMORY;
      --*budget_;
    }
    *out = new FakeValue(budget_);
    return S_OK;
  }
  ULONG refs() const { return RefCount(); }

 private:
  ~FakeValue() { --live; }
  std::shared_ptr<int> budget_;
  double x_ = 0;
};

class QueueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterLibraries(); }
  void SetUp() override {
    FakeValue::live = 0;
    ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IQVFifoKeep::iid, fifo_.OutVoid()), S_OK);
  }
  void TearDown() override {
    // The manager's end deletes no queue: each goes by DeleteQueue (a
    // queue already deleted is no longer listed, and is left alone).
    if (fifo_)
      for (IQVQueuePeek* q : made_) fifo_->DeleteQueue(q);
    fifo_.Reset();
    EXPECT_EQ(FakeValue::live, 0) << "values left unreleased";
  }
  // The manager owns the queue's reference; the test only borrows it.
  IQVQueuePeek* NewQueue() {
    IQVQueuePeek* q = nullptr;
    EXPECT_EQ(fifo_->CreateQueue(&q), S_OK);
    made_.push_back(q);
    return q;
  }
  std::vector<IQVQueuePeek*> made_;
  static ComPtr<IQVQueueWriter> Writer(IQVQueuePeek* q) { return ComPtr<IQVQueuePeek>(q).As<IQVQueueWriter>(); }
  static ComPtr<IQVQueueReader> Reader(IQVQueuePeek* q) { return ComPtr<IQVQueuePeek>(q).As<IQVQueueReader>(); }
  static ComPtr<IQVDataType> Take(IQVQueuePeek* q) {
    ComPtr<IQVDataType> v;
    EXPECT_EQ(Reader(q)->Get(v.Out()), S_OK);
    return v;
  }
  // Puts a value and gives up the test's reference, as a writer does.
  static HRESULT PutValue(IQVQueuePeek* q, ComPtr<IQVDataType> v) {
    IQVDataType* raw = v.Detach();
    HRESULT hr = Writer(q)->Put(raw);
    if (FAILED(hr)) raw->Release();
    return hr;
  }

  ComPtr<IQVFifoKeep> fifo_;
};

TEST_F(QueueTest, ANewQueueIsEmpty) {
  IQVQueuePeek* q = NewQueue();
  EXPECT_EQ(Reader(q)->HasData(), S_FALSE);
  EXPECT_EQ(Writer(q)->CanPut(), S_OK);
  IQVDataType* last = reinterpret_cast<IQVDataType*>(1);
  EXPECT_EQ(q->GetLast(&last), S_FALSE);
  EXPECT_EQ(last, nullptr);
  IQVDataType* got = reinterpret_cast<IQVDataType*>(1);
  EXPECT_EQ(Reader(q)->Get(&got), E_UNEXPECTED);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(fifo_->Reserved(), S_OK);
}

TEST_F(QueueTest, NullPointersAreRefused) {
  IQVQueuePeek* q = NewQueue();
  EXPECT_EQ(fifo_->CreateQueue(nullptr), E_POINTER);
  EXPECT_EQ(fifo_->DeleteQueue(nullptr), E_POINTER);
  EXPECT_EQ(fifo_->Connect(nullptr, q), E_POINTER);
  EXPECT_EQ(fifo_->Connect(q, nullptr), E_POINTER);
  EXPECT_EQ(q->GetLast(nullptr), E_POINTER);
  EXPECT_EQ(Reader(q)->Get(nullptr), E_POINTER);
  EXPECT_EQ(Writer(q)->Put(nullptr), E_POINTER);
  EXPECT_EQ(Writer(q)->CanPut(), S_OK);
}

TEST_F(QueueTest, GetReturnsTheValuePutAndGetLastACopy) {
  IQVQueuePeek* q = NewQueue();
  auto v = RealValue(2, 2, 1);
  IQVDataType* raw = v.get();
  ASSERT_EQ(PutValue(q, v), S_OK);
  EXPECT_EQ(Reader(q)->HasData(), S_OK);
  EXPECT_EQ(Writer(q)->CanPut(), S_FALSE);
  auto got = Take(q);
  EXPECT_EQ(got.get(), raw);
  for (int round = 0; round < 2; ++round) {
    ComPtr<IQVDataType> last;
    ASSERT_EQ(q->GetLast(last.Out()), S_OK);
    EXPECT_NE(last.get(), raw);
    EXPECT_EQ(Element(last.get(), 3), 4);
  }
  // The copy stays what was put even when the reader changes its value.
  double* d = nullptr;
  got->AccessData(&d);
  d[3] = -1;
  got->UnaccessData();
  ComPtr<IQVDataType> last;
  q->GetLast(last.Out());
  EXPECT_EQ(Element(last.get(), 3), 4);
}

// Three queues joined as a, b, c: a put on any of them gives the value
// itself to a and copies to b and c.
TEST_F(QueueTest, AGroupFansAPutOut) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  IQVQueuePeek* c = NewQueue();
  ASSERT_EQ(fifo_->Connect(b, a), S_OK);
  ASSERT_EQ(fifo_->Connect(c, a), S_OK);
  auto v = RealValue(3, 1, 10);
  IQVDataType* raw = v.get();
  ASSERT_EQ(PutValue(c, v), S_OK);
  for (IQVQueuePeek* q : {a, b, c}) EXPECT_EQ(Writer(q)->CanPut(), S_FALSE);
  auto va = Take(a);
  EXPECT_EQ(va.get(), raw);
  EXPECT_EQ(Writer(a)->CanPut(), S_FALSE);  // b and c still full
  auto vb = Take(b);
  EXPECT_EQ(Writer(c)->CanPut(), S_FALSE);
  auto vc = Take(c);
  for (IQVQueuePeek* q : {a, b, c}) EXPECT_EQ(Writer(q)->CanPut(), S_OK);
  EXPECT_NE(vb.get(), raw);
  EXPECT_NE(vc.get(), raw);
  EXPECT_NE(vb.get(), vc.get());
  for (auto* x : {vb.get(), vc.get()}) EXPECT_EQ(Element(x, 2), 12);
  std::vector<IQVDataType*> lasts;
  for (IQVQueuePeek* q : {a, b, c}) {
    ComPtr<IQVDataType> last;
    ASSERT_EQ(q->GetLast(last.Out()), S_OK);
    EXPECT_EQ(Element(last.get(), 2), 12);
    lasts.push_back(last.get());
  }
  for (IQVDataType* x : {raw, vb.get(), vc.get()})
    EXPECT_EQ(std::count(lasts.begin(), lasts.end(), x), 0);
  std::sort(lasts.begin(), lasts.end());
  EXPECT_EQ(std::unique(lasts.begin(), lasts.end()), lasts.end());  // one copy per queue
}

// Which member gets the value itself shows the group's order.
IQVDataType* PutAndFindOriginal(QueueTest* t, IQVQueuePeek* writer, std::vector<IQVQueuePeek*> members,
                                size_t* index) {
  (void)t;
  auto v = ComPtr<IQVDataType>::Adopt(new FakeValue());
  IQVDataType* raw = v.get();
  EXPECT_EQ(ComPtr<IQVQueuePeek>(writer).As<IQVQueueWriter>()->Put(v.Detach()), S_OK);
  *index = members.size();
  for (size_t i = 0; i < members.size(); ++i) {
    ComPtr<IQVDataType> got;
    EXPECT_EQ(ComPtr<IQVQueuePeek>(members[i]).As<IQVQueueReader>()->Get(got.Out()), S_OK);
    if (got.get() == raw) *index = i;
  }
  return raw;
}

TEST_F(QueueTest, ConnectingWithinAGroupMovesTheQueueToTheEnd) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  ASSERT_EQ(fifo_->Connect(b, a), S_OK);  // a, b
  size_t first = 0;
  PutAndFindOriginal(this, b, {a, b}, &first);
  EXPECT_EQ(first, 0u);
  ASSERT_EQ(fifo_->Connect(a, b), S_OK);  // b, a
  PutAndFindOriginal(this, a, {a, b}, &first);
  EXPECT_EQ(first, 1u);
}

TEST_F(QueueTest, ConnectingAQueueToItselfChangesNothing) {
  IQVQueuePeek* a = NewQueue();
  EXPECT_EQ(fifo_->Connect(a, a), S_OK);  // alone in its group
  size_t first = 9;
  PutAndFindOriginal(this, a, {a}, &first);
  EXPECT_EQ(first, 0u);
  IQVQueuePeek* b = NewQueue();
  ASSERT_EQ(fifo_->Connect(b, a), S_OK);
  EXPECT_EQ(fifo_->Connect(a, a), S_OK);  // in a group: order stays a, b
  PutAndFindOriginal(this, b, {a, b}, &first);
  EXPECT_EQ(first, 0u);
}

TEST_F(QueueTest, ConnectNamesOnlyThisManagersQueues) {
  IQVQueuePeek* a = NewQueue();
  ComPtr<IQVFifoKeep> other;
  ASSERT_EQ(parvane::com::CreateByProgId(kProgIdFifoKeep, IQVFifoKeep::iid, other.OutVoid()), S_OK);
  IQVQueuePeek* foreign = nullptr;
  ASSERT_EQ(other->CreateQueue(&foreign), S_OK);
  EXPECT_EQ(fifo_->Connect(a, foreign), E_INVALIDARG);
  EXPECT_EQ(fifo_->Connect(foreign, a), E_INVALIDARG);
  // A reader interface is not the queue's identity.
  auto reader = Reader(a);
  EXPECT_EQ(fifo_->Connect(reinterpret_cast<IQVQueuePeek*>(reader.get()), a),
            reinterpret_cast<void*>(reader.get()) == reinterpret_cast<void*>(a) ? S_OK : E_INVALIDARG);
  // Deleting a foreign queue changes nothing: it still works in its manager.
  EXPECT_EQ(fifo_->DeleteQueue(foreign), S_OK);
  ASSERT_EQ(PutValue(foreign, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  EXPECT_EQ(Reader(foreign)->HasData(), S_OK);
  EXPECT_EQ(other->ClearAll(), S_OK);
  EXPECT_EQ(Reader(foreign)->HasData(), S_FALSE);
  EXPECT_EQ(other->DeleteQueue(foreign), S_OK);
}

TEST_F(QueueTest, DeletingTheFirstMemberMakesTheNextOneFirst) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  IQVQueuePeek* c = NewQueue();
  fifo_->Connect(b, a);
  fifo_->Connect(c, a);
  ASSERT_EQ(fifo_->DeleteQueue(a), S_OK);
  size_t first = 9;
  PutAndFindOriginal(this, c, {b, c}, &first);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(fifo_->Connect(a, b), E_INVALIDARG);  // a is no longer listed
  EXPECT_EQ(fifo_->DeleteQueue(a), S_OK);          // nor deleted twice
  // Deleting the remaining members deletes their group.
  EXPECT_EQ(fifo_->DeleteQueue(b), S_OK);
  EXPECT_EQ(fifo_->DeleteQueue(c), S_OK);
}

// A queue deleted while someone still holds an interface of it is taken out
// of the manager and emptied, but lives on alone until that holder lets go.
TEST_F(QueueTest, DeletingAQueueThatIsStillHeld) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  fifo_->Connect(b, a);
  auto writer = Writer(a);
  auto reader = Reader(a);
  ASSERT_EQ(PutValue(a, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  EXPECT_EQ(FakeValue::live, 4);  // the value, a copy for b, two last-value copies
  ASSERT_EQ(fifo_->DeleteQueue(a), S_OK);
  EXPECT_EQ(FakeValue::live, 2);  // a's value and copy went at once
  EXPECT_EQ(reader->HasData(), S_FALSE);
  EXPECT_EQ(writer->CanPut(), S_OK);  // b's pending value is no longer its concern
  ASSERT_EQ(writer->Put(new FakeValue()), S_OK);
  EXPECT_EQ(Reader(b)->HasData(), S_OK);
  ComPtr<IQVDataType> got;
  EXPECT_EQ(reader->Get(got.Out()), S_OK);
  got.Reset();
  Take(b).Reset();
  writer->Put(new FakeValue());
  writer.Reset();
  reader.Reset();  // the last reference: the queue goes with its value
  EXPECT_EQ(fifo_->ClearAll(), S_OK);
}

// Connect and DeleteQueue of two queues in every order.
enum class Op { kConnectAB, kConnectBA, kDeleteA, kDeleteB };
class ConnectDeleteOrder : public QueueTest, public ::testing::WithParamInterface<std::array<Op, 3>> {};

TEST_P(ConnectDeleteOrder, EveryOrderIsSafe) {
  IQVQueuePeek* q[2] = {NewQueue(), NewQueue()};
  // An outside holder keeps queue a alive whatever happens.
  auto held = Writer(q[0]);
  bool deleted[2] = {false, false};
  for (Op op : GetParam()) {
    switch (op) {
      case Op::kConnectAB:
      case Op::kConnectBA: {
        // A deleted queue's pointer is only compared, never followed.
        int x = op == Op::kConnectAB ? 0 : 1, y = 1 - x;
        EXPECT_EQ(fifo_->Connect(q[x], q[y]), deleted[0] || deleted[1] ? E_INVALIDARG : S_OK);
        break;
      }
      case Op::kDeleteA:
      case Op::kDeleteB: {
        int x = op == Op::kDeleteA ? 0 : 1;
        EXPECT_EQ(fifo_->DeleteQueue(q[x]), S_OK);
        deleted[x] = true;
        break;
      }
    }
    // Whatever is left still works: a put reaches every live member.
    for (int i = 0; i < 2; ++i) {
      if (deleted[i] && i == 1) continue;  // nobody holds b once deleted
      IQVQueuePeek* w = q[i];
      ASSERT_EQ(PutValue(w, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
      EXPECT_EQ(Reader(w)->HasData(), S_OK);
      Take(w).Reset();
      fifo_->ClearAll();
    }
  }
  held.Reset();
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ConnectDeleteOrder,
    ::testing::Values(std::array{Op::kConnectAB, Op::kDeleteA, Op::kDeleteB},
                      std::array{Op::kConnectAB, Op::kDeleteB, Op::kDeleteA},
                      std::array{Op::kDeleteA, Op::kConnectAB, Op::kDeleteB},
                      std::array{Op::kDeleteB, Op::kConnectAB, Op::kDeleteA},
                      std::array{Op::kDeleteA, Op::kDeleteB, Op::kConnectAB},
                      std::array{Op::kDeleteB, Op::kDeleteA, Op::kConnectAB},
                      std::array{Op::kConnectBA, Op::kDeleteA, Op::kDeleteB},
                      std::array{Op::kConnectBA, Op::kDeleteB, Op::kDeleteA},
                      std::array{Op::kConnectAB, Op::kConnectBA, Op::kDeleteA},
                      std::array{Op::kConnectBA, Op::kConnectAB, Op::kDeleteB}),
    [](const auto& info) {
      std::string name;
      for (Op op : info.param)
        name += op == Op::kConnectAB ? "ConnectAB" : op == Op::kConnectBA ? "ConnectBA"
                : op == Op::kDeleteA ? "DeleteA" : "DeleteB";
      return name;
    });

TEST_F(QueueTest, ClearAllEmptiesEveryQueueAndItsLastValue) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  IQVQueuePeek* c = NewQueue();
  fifo_->Connect(b, a);
  ASSERT_EQ(PutValue(a, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  ASSERT_EQ(PutValue(c, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  EXPECT_EQ(fifo_->ClearAll(), S_OK);
  EXPECT_EQ(FakeValue::live, 0);
  for (IQVQueuePeek* q : {a, b, c}) {
    EXPECT_EQ(Writer(q)->CanPut(), S_OK);
    EXPECT_EQ(Reader(q)->HasData(), S_FALSE);
    ComPtr<IQVDataType> last;
    EXPECT_EQ(q->GetLast(last.Out()), S_FALSE);
  }
}

// A writer that did not ask CanPut: the newer value replaces the pending
// one, which is released; no value is handed out twice.
TEST_F(QueueTest, APutIntoAFullQueueReplacesThePendingValue) {
  IQVQueuePeek* q = NewQueue();
  auto* first = new FakeValue();
  first->AddRef();  // watch it
  ASSERT_EQ(Writer(q)->Put(first), S_OK);
  auto* second = new FakeValue();
  ASSERT_EQ(Writer(q)->Put(second), S_OK);
  EXPECT_EQ(first->refs(), 1u);  // the queue let go of it
  first->Release();
  ComPtr<IQVDataType> got;
  ASSERT_EQ(Reader(q)->Get(got.Out()), S_OK);
  EXPECT_EQ(got.get(), second);
  ComPtr<IQVDataType> again;
  EXPECT_EQ(Reader(q)->Get(again.Out()), E_UNEXPECTED);
}

// When a copy fails, nothing is put anywhere and the caller keeps its value.
class FailedCopy : public QueueTest, public ::testing::WithParamInterface<int> {};

TEST_P(FailedCopy, RefusesTheWholePut) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  IQVQueuePeek* c = NewQueue();
  fifo_->Connect(b, a);
  fifo_->Connect(c, a);
  // An earlier put that went through, to show it is kept.
  ASSERT_EQ(PutValue(a, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  for (IQVQueuePeek* q : {a, b, c}) Take(q).Reset();
  const int before = FakeValue::live;  // the three last-value copies
  auto budget = std::make_shared<int>(GetParam());  // copies that succeed: fewer than the 5 needed
  auto* v = new FakeValue(budget);
  EXPECT_EQ(Writer(b)->Put(v), E_OUTOFMEMORY);
  EXPECT_EQ(v->refs(), 1u);
  EXPECT_EQ(FakeValue::live, before + 1);  // copies made before the failure are gone
  for (IQVQueuePeek* q : {a, b, c}) {
    EXPECT_EQ(Reader(q)->HasData(), S_FALSE);
    ComPtr<IQVDataType> last;
    EXPECT_EQ(q->GetLast(last.Out()), S_OK);  // still the earlier put's copy
  }
  v->Release();
}

INSTANTIATE_TEST_SUITE_P(Budgets, FailedCopy, ::testing::Values(0, 1, 2, 3, 4));

// The manager's end leaves its queues as they are: a value put before it
// is still there for the reader, the group still fans out, and the queues
// keep the library loaded. Once no manager can delete them, the holder of
// the CreateQueue pointers may let them go itself.
TEST_F(QueueTest, TheManagersEndKeepsItsQueuesAndTheirValues) {
  IQVQueuePeek* a = NewQueue();
  IQVQueuePeek* b = NewQueue();
  fifo_->Connect(a, b);
  auto held = Reader(b);
  ASSERT_EQ(PutValue(a, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  fifo_.Reset();
  EXPECT_EQ(held->HasData(), S_OK);
  Take(b).Reset();
  EXPECT_EQ(Reader(a)->HasData(), S_OK);
  Take(a).Reset();
  ASSERT_EQ(PutValue(b, ComPtr<IQVDataType>::Adopt(new FakeValue())), S_OK);
  EXPECT_EQ(Reader(a)->HasData(), S_OK);  // still one group
  HMODULE m = LoadLibrary((std::string(PARVANE_BIN_DIR) + "/FIFOKEEP.so").c_str());
  ASSERT_NE(m, nullptr);
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(m, "DllCanUnloadNow"));
  held.Reset();
  EXPECT_EQ(can_unload(), S_FALSE);
  a->Release();
  b->Release();
  EXPECT_EQ(FakeValue::live, 0);
  EXPECT_EQ(can_unload(), S_OK);
  FreeLibrary(m);
}

// Writers, readers, a peeker and a clearer on one group from several
// threads; scripts/test.sh runs it under ThreadSanitizer too.
TEST_F(QueueTest, ConcurrentPutGetGetLastAndClearAll) {
  IQVQueuePeek* q[3] = {NewQueue(), NewQueue(), NewQueue()};
  fifo_->Connect(q[1], q[0]);
  fifo_->Connect(q[2], q[0]);
  std::atomic<bool> stop{false};
  std::atomic<int> puts{0}, gets{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w)
    threads.emplace_back([&, w] {
      auto writer = Writer(q[w]);
      for (int i = 0; i < 300; ++i) {
        if (writer->CanPut() != S_OK) {
          std::this_thread::yield();
          continue;
        }
        if (SUCCEEDED(PutValue(q[w], RealValue(4, 4, i)))) ++puts;
      }
    });
  for (int r = 0; r < 3; ++r)
    threads.emplace_back([&, r] {
      auto reader = Reader(q[r]);
      while (!stop) {
        ComPtr<IQVDataType> v;
        if (reader->HasData() == S_OK && reader->Get(v.Out()) == S_OK) {
          ++gets;
          double* d = nullptr;
          if (v->AccessData(&d) == S_OK) {
            d[0] += 1;  // readers own what they got
            v->UnaccessData();
          }
        }
      }
    });
  threads.emplace_back([&] {
    while (!stop) {
      for (IQVQueuePeek* p : q) {
        ComPtr<IQVDataType> last, copy;
        if (p->GetLast(last.Out()) == S_OK) last->Clone(copy.Out());
      }
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 50 && !stop; ++i) {
      fifo_->ClearAll();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  threads[0].join();
  threads[1].join();
  threads.back().join();  // the clearer ends by itself
  threads.pop_back();
  // On a busy machine the readers may not have run before every put was
  // cleared: one more value after the last ClearAll, then wait for a reader.
  if (gets.load() == 0) {
    auto writer = Writer(q[0]);
    for (int i = 0; i < 5000 && writer->CanPut() != S_OK; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (SUCCEEDED(PutValue(q[0], RealValue(4, 4, 1)))) ++puts;
    for (int i = 0; i < 5000 && gets.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  for (size_t i = 2; i < threads.size(); ++i) threads[i].join();
  EXPECT_GT(puts.load(), 0);
  EXPECT_GT(gets.load(), 0);
  fifo_->ClearAll();
  for (IQVQueuePeek* p : made_) fifo_->DeleteQueue(p);  // the manager's end deletes none
  made_.clear();
  fifo_.Reset();
  // Every value made in the run was released.
  HMODULE m = LoadLibrary((std::string(PARVANE_BIN_DIR) + "/QVDATA.so").c_str());
  ASSERT_NE(m, nullptr);
  auto can_unload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(m, "DllCanUnloadNow"));
  EXPECT_EQ(can_unload(), S_OK);
  FreeLibrary(m);
}

// One value shared by threads that write it while holding its parts, clone
// it and try to resize it: the busy flags decide who may touch a part, and
// nothing races (run it under ThreadSanitizer too).
TEST_F(QueueTest, ConcurrentAccessCloneAndResizeOfOneValue) {
  ComPtr<IQVDataType> v;
  ASSERT_EQ(parvane::com::CreateByProgId(kProgIdComplexMatrix, IQVDataType::iid, v.OutVoid()), S_OK);
  ASSERT_EQ(v.As<IQVDataAlloc>()->Resize(16, 16), S_OK);
  std::atomic<int> writes{0}, clones{0}, resizes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      auto cx = v.As<IQVComplexData>();
      for (int i = 0; i < 2000; ++i) {
        double *re = nullptr, *im = nullptr;
        if (v->AccessData(&re) == S_OK) {
          if (cx->AccessImagData(&im) == S_OK) {
            // Both parts held: the shape cannot change under us.
            QVBound b[2] = {};
            v->GetBounds(b);
            int64_t n = int64_t{b[0].upper + 1} * (b[1].upper + 1);
            re[n - 1] += 1;
            im[0] -= 1;
            ++writes;
            cx->UnaccessImagData();
          }
          v->UnaccessData();
        }
      }
    });
  threads.emplace_back([&] {
    for (int i = 0; i < 300; ++i) {
      ComPtr<IQVDataType> c;
      HRESULT hr = v->Clone(c.Out());
      EXPECT_TRUE(hr == S_OK || hr == E_ACCESSDENIED);  // refused while a writer holds a part
      if (hr == S_OK) ++clones;
    }
  });
  threads.emplace_back([&] {
    auto alloc = v.As<IQVDataAlloc>();
    for (int i = 0; i < 300; ++i)
      if (alloc->Resize(8 + i % 9, 8 + i % 5) == S_OK) ++resizes;
  });
  for (auto& t : threads) t.join();
  EXPECT_GT(writes + clones + resizes, 0);
  // Every flag was given back.
  double* d = nullptr;
  EXPECT_EQ(v->AccessData(&d), S_OK);
  EXPECT_EQ(v->UnaccessData(), S_OK);
  EXPECT_EQ(v.As<IQVComplexData>()->AccessImagData(&d), S_OK);
}

}  // namespace
