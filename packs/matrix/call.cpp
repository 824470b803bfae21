/*
 * Hands out engine memory for the running call and ends that call when something fails.
 * TrackedAlloc records each block, so an error can return them all through FreeTrackedMemory
 * without knowing who holds them. Raising frees first, then reports, then throws; g_engine and
 * g_call must therefore be set beforehand, and code that runs during unwinding must not touch a
 * tracked block.
 */
#include "packs/matrix/call.h"

#include <cstring>

namespace vornp2 {

EngineLink g_engine;
CurrentCall g_call;
void (*g_release_untracked)() = nullptr;

namespace {

// A tracked block's record; the records live on engine memory too (16 bytes
// each) and are listed, newest last, in a table that grows on engine memory.
struct TrackRecord {
  void* block;
  // Kept because the engine's free call takes the byte count as well as the pointer.
  size_t bytes;
};
static_assert(sizeof(TrackRecord) == 16);

TrackRecord** g_records = nullptr;  // table of record pointers
size_t g_record_count = 0;
size_t g_record_capacity = 0;

void EngineFree(void* p, size_t bytes) {
  if (p) g_engine.cb->EfiFree(p, bytes);
}

bool GrowTable() {
  // Capacity goes 0, 64, 128 and so on. The old table is released only after the copy, so a failed
  // allocation leaves the list intact.
  size_t cap = g_record_capacity ? g_record_capacity * 2 : 64;
  auto** t = static_cast<TrackRecord**>(g_engine.cb->EfiAllocate(cap * sizeof(TrackRecord*)));
  if (!t) return false;
  if (g_record_count) std::memcpy(t, g_records, g_record_count * sizeof(TrackRecord*));
  EngineFree(g_records, g_record_capacity * sizeof(TrackRecord*));
  g_records = t;
  g_record_capacity = cap;
  return true;
}

}  // namespace

bool CheckedProduct(uint64_t a, uint64_t b, uint64_t limit, uint64_t* out) {
  // Dividing avoids overflow in the product: with a = 3, b = 5 and limit = 14, 14 / 3 is 4 and 5
  // is refused. *out stays untouched on failure.
  if (a != 0 && b > limit / a) return false;
  if (a * b > limit) return false;
  *out = a * b;
  return true;
}

void StartTrackedMemory() {
  // A previous call always ends with FreeTrackedMemory; start from nothing.
  g_record_count = 0;
}

void* TrackedAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  // The table slot and the record are secured before the block, so a block is never handed out
  // unrecorded.
  if (g_record_count == g_record_capacity && !GrowTable()) return nullptr;
  auto* rec = static_cast<TrackRecord*>(g_engine.cb->EfiAllocate(sizeof(TrackRecord)));
  if (!rec) return nullptr;
  void* block = g_engine.cb->EfiAllocate(bytes);
  if (!block) {
    EngineFree(rec, sizeof(TrackRecord));
    return nullptr;
  }
  rec->block = block;
  rec->bytes = bytes;
  g_records[g_record_count++] = rec;
  return block;
}

void TrackedFree(void* block) {
  if (!block) return;
  for (size_t k = g_record_count; k-- > 0;) {
    TrackRecord* rec = g_records[k];
    if (rec->block != block) continue;
    EngineFree(rec->block, rec->bytes);
    EngineFree(rec, sizeof(TrackRecord));
    std::memmove(g_records + k, g_records + k + 1, (g_record_count - k - 1) * sizeof(TrackRecord*));
    --g_record_count;
    return;
  }
}

void* TrackedResize(void* block, size_t bytes) {
  TrackRecord* rec = nullptr;
  for (size_t k = g_record_count; k-- > 0;)
    if (g_records[k]->block == block) {
      rec = g_records[k];
      break;
    }
  if (!block || !rec) RaiseCallError(32);
  // A smaller request keeps the block and its recorded size. Growth moves the data, after which
  // the old pointer is dead.
  if (rec->bytes >= bytes) return block;
  size_t old_bytes = rec->bytes;
  void* fresh = TrackedAlloc(bytes);
  if (!fresh) RaiseCallError(32);
  std::memcpy(fresh, block, old_bytes);
  TrackedFree(block);
  return fresh;
}

void FreeTrackedMemory() {
  if (!g_engine.cb) return;
  while (g_record_count > 0) {
    TrackRecord* rec = g_records[--g_record_count];
    EngineFree(rec->block, rec->bytes);
    EngineFree(rec, sizeof(TrackRecord));
  }
  EngineFree(g_records, g_record_capacity * sizeof(TrackRecord*));
  g_records = nullptr;
  g_record_capacity = 0;
}

size_t TrackedCount() { return g_record_count; }

void RaiseEfiError(int32_t code, void* blame) {
  FreeTrackedMemory();
  if (g_release_untracked) g_release_untracked();
  if (!blame) blame = g_call.argument_context;
  // The sign selects the report: 46 goes to EfiReportError as 46, -3 to EfiReportEngineError as 3.
  if (code >= 0)
    g_engine.cb->EfiReportError(g_call.call_context, blame, code, g_engine.library_context);
  else
    g_engine.cb->EfiReportEngineError(g_call.call_context, blame, -code, g_engine.library_context);
  throw EfiUnwind{code};
}

void RaiseCallError(int32_t code) { RaiseEfiError(code, nullptr); }

void RaiseEngineStatus(int32_t status, void* blame) {
  // Status -5 becomes code 25, -1 becomes code 1, and 7 becomes -7, which is reported as engine
  // error 7.
  if (status < -1) RaiseEfiError(25, blame);
  RaiseEfiError(-status, blame);  // s >= 1: the engine's own code; s = 0: message 0
}

void PollInterrupt() {
  if (g_engine.cb->EfiPollUserBreak(1) != 0) RaiseCallError(46);
}

}  // namespace vornp2
