// Ports over the queue manager's queues. A port borrows its queue: the
// environment's queue manager keeps each queue's reference.
#include "hosts/framework/qvfc.h"

using parvane::com::ComPtr;

// A negative size counts as 0. Growing keeps the present connections and adds unconnected slots;
// shrinking drops borrowed pointers, so nothing is released.
void CQVPorts::SetSize(LONG n) { m_queues.resize(static_cast<size_t>(n < 0 ? 0 : n), nullptr); }

// Gives null both for an index out of range and for an unconnected port, so callers need just one
// test.
IQVQueuePeek* CQVPorts::Queue(LONG index) const {
  return index >= 0 && index < GetSize() ? m_queues[static_cast<size_t>(index)] : nullptr;
}

BOOL CQVPorts::IsConnected(LONG index) const { return Queue(index) != nullptr; }

BOOL CQVPorts::Connect(LONG index, IQVQueuePeek* queue) {
  if (index < 0 || index >= GetSize()) return FALSE;
  // Null disconnects the port. The old pointer is overwritten without a Release because the port
  // owns no reference.
  m_queues[static_cast<size_t>(index)] = queue;
  return TRUE;
}

BOOL CQVInPorts::IsReady(LONG index) const {
  IQVQueuePeek* q = Queue(index);
  if (!q) return FALSE;
  ComPtr<IQVQueueReader> r;
  if (FAILED(q->QueryInterface(IID_IQVQueueReader, r.OutVoid()))) return FALSE;
  return r->HasData() == S_OK;
}

BOOL CQVInPorts::Recv(LONG index, CQVDataValue& holder) {
  IQVQueuePeek* q = Queue(index);
  if (!q) return FALSE;
  ComPtr<IQVQueueReader> r;
  if (FAILED(q->QueryInterface(IID_IQVQueueReader, r.OutVoid()))) return FALSE;
  IQVDataType* v = nullptr;
  // Only S_OK with a value counts as received; other success codes are treated as no value. The
  // holder is not touched before this point, so a failed call leaves its old value.
  if (r->Get(&v) != S_OK || !v) return FALSE;
  holder.Attach(v);
  return TRUE;
}

BOOL CQVOutPorts::IsReady(LONG index) const {
  IQVQueuePeek* q = Queue(index);
  if (!q) return FALSE;
  ComPtr<IQVQueueWriter> w;
  if (FAILED(q->QueryInterface(IID_IQVQueueWriter, w.OutVoid()))) return FALSE;
  return w->CanPut() == S_OK;
}

BOOL CQVOutPorts::Send(LONG index, const CQVDataValue& holder) {
  IQVQueuePeek* q = Queue(index);
  if (!q || !holder.IsValid()) return FALSE;
  ComPtr<IQVQueueWriter> w;
  if (FAILED(q->QueryInterface(IID_IQVQueueWriter, w.OutVoid()))) return FALSE;
  // A full queue would lose its pending value: nothing is sent then.
  if (w->CanPut() != S_OK) return FALSE;
  // Cloned only after CanPut has agreed, so a full queue costs no copy.
  IQVDataType* copy = holder.Clone();
  if (!copy) return FALSE;
  if (FAILED(w->Put(copy))) {
    // After a failed Put the copy's reference is still held here and must be dropped; after
    // success it belongs to the queue.
    copy->Release();
    return FALSE;
  }
  return TRUE;
}
