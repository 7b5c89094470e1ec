// Engine state: creation, reset and release; the run-error record.
#include "engine.h"

#include <cstdlib>

#include "catalogue.h"
#include "exec.h"
#include "jit.h"
#include "registry.h"

namespace lvx {

// Storage for the one engine, constructed at load time and never destroyed.
alignas(Engine) unsigned char g_engineStorage[sizeof(Engine)];

namespace {

// The pointer itself is not needed; its initializer runs the constructor. Placement new registers
// no destructor, so code that runs during static destruction at exit can still use the engine's
// storage.
[[maybe_unused]] Engine* const g_engine = new (g_engineStorage) Engine;

// Number of allocations that may still succeed before engineAlloc starts to fail; a negative value
// means no limit.
std::atomic<int> g_failAfter{-1};
// Counts calls of engineAlloc, including those that return null, and is not lowered by engineFree.
std::atomic<uint64_t> g_allocations{0};

// Takes the pointer by reference and nulls it, so a repeated release is harmless: freeing null
// does nothing.
void releaseArea(void*& p) {
  engineFree(p);
  p = nullptr;
}

void releaseArea(WorkArea& a) {
  releaseArea(a.data);
  a.capacity = 0;
}

template <class T>
void releaseArray(T*& p) {
  engineFree(p);
  p = nullptr;
}

// Allocates a work area with its initial capacity unless it exists already.
bool allocateArea(WorkArea& a, std::size_t elementSize, int32_t capacity) {
  if (a.data) return true;
  a.data = engineAlloc(elementSize * static_cast<std::size_t>(capacity));
  a.capacity = a.data ? capacity : 0;
  return a.data != nullptr;
}

void releaseWorkAreas(WorkAreas& w) {
  releaseArray(w.tokenCodes);
  releaseArray(w.tokenShadow);
  releaseArray(w.tokenStart);
  releaseArray(w.tokenEnd);
  releaseArray(w.tokenValues);
  w.tokenCapacity = 0;
  for (WorkArea* a : {&w.paren, &w.pending, &w.flow, &w.code, &w.history, &w.words, &w.intConsts,
                      &w.realConsts, &w.cplxConsts}) {
    releaseArea(*a);
  }
}

// All or nothing: if one of the five arrays can't be had, the others are given back and the
// capacity is 0. The old pointers are overwritten without being freed, so they must have been
// released before; initEngine sees to that through freeEngine.
bool allocateTokenArrays(WorkAreas& w, int32_t capacity) {
  const auto n = static_cast<std::size_t>(capacity);
  w.tokenCodes = static_cast<uint8_t*>(engineAlloc(n * kTokenCodeSize));
  w.tokenShadow = static_cast<uint8_t*>(engineAlloc(n * kTokenCodeSize));
  w.tokenStart = static_cast<int32_t*>(engineAlloc(n * kTokenPosSize));
  w.tokenEnd = static_cast<int32_t*>(engineAlloc(n * kTokenPosSize));
  w.tokenValues = static_cast<intptr_t*>(engineAlloc(n * kTokenValueSize));
  if (w.tokenCodes && w.tokenShadow && w.tokenStart && w.tokenEnd && w.tokenValues) {
    w.tokenCapacity = capacity;
    return true;
  }
  releaseArray(w.tokenCodes);
  releaseArray(w.tokenShadow);
  releaseArray(w.tokenStart);
  releaseArray(w.tokenEnd);
  releaseArray(w.tokenValues);
  w.tokenCapacity = 0;
  return false;
}

// Stops at the first failure and leaves the areas already allocated in place; the caller has to
// release them.
bool allocateWorkAreas(WorkAreas& w) {
  if (w.tokenCapacity == 0 && !allocateTokenArrays(w, kInitialCapacity)) return false;
  return allocateArea(w.paren, kParenElemSize, kInitialCapacity) &&
         allocateArea(w.pending, kPendingElemSize, kInitialCapacity) &&
         allocateArea(w.flow, kFlowElemSize, kInitialCapacity) &&
         allocateArea(w.code, 1, kInitialCapacity) &&
         allocateArea(w.history, sizeof(int32_t), kInitialCapacity) &&
         allocateArea(w.words, sizeof(intptr_t), kInitialWordCapacity) &&
         allocateArea(w.intConsts, sizeof(int32_t), kInitialCapacity) &&
         allocateArea(w.realConsts, sizeof(double), kInitialCapacity) &&
         allocateArea(w.cplxConsts, sizeof(Complex), kInitialCapacity);
}

}  // namespace

// With a limit of 2, two calls succeed and the third returns null. The counter then stays at 0, so
// later calls fail too until failAllocationAfter sets a new value.
void* engineAlloc(std::size_t bytes) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  int n = g_failAfter.load(std::memory_order_relaxed);
  if (n >= 0) {
    if (n == 0) return nullptr;
    g_failAfter.store(n - 1, std::memory_order_relaxed);
  }
  // malloc(0) may return null, which callers would take for lack of memory, so an empty request,
  // such as an expression without data elements, gets one byte.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void engineFree(void* p) {
  std::free(p);
}

uint64_t engineAllocationCount() {
  return g_allocations.load(std::memory_order_relaxed);
}

void failAllocationAfter(int n) {
  g_failAfter.store(n, std::memory_order_relaxed);
}

// Can run on an engine that holds nothing yet, as initEngine does at first use. The active count
// is 0 while the unnamed lists and the keys are destroyed, and goes back to 1 before the stacks
// are released and the JIT shuts down.
void freeEngine() {
  Engine& en = engine();
  releaseWorkAreas(en.work);
  en.active = 0;
  destroyUnnamedLists();
  en.keys.destroyAll();
  en.active = 1;
  releaseStacks();
  jitShutdown();
}

bool initEngine() {
  Engine& en = engine();
  freeEngine();
  if (!allocateWorkAreas(en.work)) {
    freeEngine();
    return false;
  }
  en.err.kind.store(0);
  en.err.stopTaken.store(false);
  registerBuiltins();
  return true;
}

namespace {

// Relaxed stores are enough here because store publishes the fields through its release store of
// the kind.
void setFields(RunErrorFields& f, const char* funcName, int32_t funcCode, int32_t exprKind,
               void* exprHandle) {
  f.funcName.store(funcName, std::memory_order_relaxed);
  f.funcCode.store(funcCode, std::memory_order_relaxed);
  f.exprKind.store(exprKind, std::memory_order_relaxed);
  f.exprHandle.store(exprHandle, std::memory_order_relaxed);
}

void store(RunError& r, int32_t kind, const char* funcName, int32_t funcCode, int32_t exprKind,
           void* exprHandle) {
  r.writes.fetch_add(1, std::memory_order_acq_rel);
  setFields(r.written, funcName, funcCode, exprKind, exprHandle);
  setFields(r, funcName, funcCode, exprKind, exprHandle);
  // In the single order of the stops' counting (see keepStopRecordedMeanwhile).
  r.kind.store(kind, std::memory_order_seq_cst);
}

// What the running thread saw of the hosts' stops before it writes or takes the record.
struct StopsSeen {
  uint32_t begun;
  bool inProgress;  // a stop is being written at this moment
};
StopsSeen stopsSeen(const RunError& r) {
  const uint32_t begun = r.stopsBegun.load(std::memory_order_acquire);
  return {begun, r.stopsDone.load(std::memory_order_acquire) != begun};
}

// After this thread wrote or cleared the record: a host's stop that began meanwhile (on
// another thread, or in a signal handler) came first, and is written again whole.
void keepStopRecordedMeanwhile(RunError& r, const StopsSeen& before) {
  // This thread's write comes before the count is read in the one order of all
  // sequentially consistent operations, and a stop's count comes before its write:
  // a count that has not moved means that any stop is written after this write.
  if (r.stopsBegun.load(std::memory_order_seq_cst) == before.begun &&
      r.kind.load(std::memory_order_seq_cst) != LVX_ERR_STOP) {
    return;
  }
  store(r, LVX_ERR_STOP, r.stopWritten.funcName.load(std::memory_order_relaxed),
        r.stopWritten.funcCode.load(std::memory_order_relaxed),
        r.stopWritten.exprKind.load(std::memory_order_relaxed),
        r.stopWritten.exprHandle.load(std::memory_order_relaxed));
}

}  // namespace

void setRunError(int32_t kind, const char* funcName, int32_t funcCode, int32_t exprKind,
                 void* exprHandle) {
  Engine& en = engine();
  RunError& r = en.err;
  if (exprKind == 0 && exprHandle != nullptr) {
    const auto* ctx = static_cast<const LvxCallContext*>(exprHandle);
    exprKind = ctx->kind;
    exprHandle = ctx->handle;
  }
  if (kind == LVX_ERR_STOP) {
    r.stopsBegun.fetch_add(1, std::memory_order_seq_cst);
    setFields(r.stopWritten, funcName, funcCode, exprKind, exprHandle);
    r.stopTaken.store(false, std::memory_order_relaxed);
    store(r, kind, funcName, funcCode, exprKind, exprHandle);
    r.stopsDone.fetch_add(1, std::memory_order_acq_rel);
    return;
  }
  // While a run goes on, a host's stop is not replaced: the program must end.
  const bool inRun = en.runDepth.load(std::memory_order_relaxed) > 0;
  const StopsSeen seen = stopsSeen(r);
  if (inRun && (seen.inProgress || stopHolds(en))) return;
  r.stopTaken.store(false, std::memory_order_relaxed);
  store(r, kind, funcName, funcCode, exprKind, exprHandle);
  if (inRun) keepStopRecordedMeanwhile(r, seen);
}

void raiseRunError(int32_t kind, const char* funcName, int32_t funcCode, int32_t exprKind,
                   void* exprHandle) {
  RunError& r = engine().err;
  // The first error wins: a stop being recorded, or recorded since the test, was first.
  const StopsSeen seen = stopsSeen(r);
  if (seen.inProgress || r.kind.load() != 0) return;
  store(r, kind, funcName, funcCode, exprKind, exprHandle);
  keepStopRecordedMeanwhile(r, seen);
}

void raiseFromCall(int32_t kind, const char* funcName, int32_t funcCode, const void* hCall) {
  const auto* ctx = static_cast<const LvxCallContext*>(hCall);
  raiseRunError(kind, funcName, funcCode, ctx ? ctx->kind : 0, ctx ? ctx->handle : nullptr);
}

void takeRunError(int32_t* kind, const char** funcName, int32_t* funcCode, int32_t* exprKind,
                  void** exprHandle) {
  Engine& en = engine();
  RunError& r = en.err;
  // Inside a run a host's stop is read but stays pending, so that taking it (the
  // script function err, say) does not let the program go on; that holds for a stop
  // recorded by another thread while this one takes the record too.
  const bool inRun = en.runDepth.load(std::memory_order_relaxed) > 0;
  const StopsSeen seen = stopsSeen(r);
  const uint32_t writes = r.writes.load(std::memory_order_acquire);
  int32_t taken = r.kind.load(std::memory_order_acquire);
  bool keep = inRun && (seen.inProgress || taken == LVX_ERR_STOP);
  if (!keep) {
    taken = r.kind.exchange(0);
    if (inRun && taken == LVX_ERR_STOP) {
      r.kind.store(LVX_ERR_STOP, std::memory_order_release);
      keep = true;
    }
  }
  *kind = taken;
  *funcName = r.funcName.load(std::memory_order_relaxed);
  *funcCode = r.funcCode.load(std::memory_order_relaxed);
  *exprKind = r.exprKind.load(std::memory_order_relaxed);
  *exprHandle = r.exprHandle.load(std::memory_order_relaxed);
  if (keep) return;
  // A stop taken here has ended its run; it goes on applying to the free sections of
  // the teardown that follows.
  if (*kind == LVX_ERR_STOP) r.stopTaken.store(true, std::memory_order_relaxed);
  setFields(r, nullptr, 0, 0, nullptr);
  // A record written meanwhile stays whole: its fields come back from the copy.
  if (r.writes.load(std::memory_order_acquire) != writes &&
      r.kind.load(std::memory_order_acquire) != 0) {
    setFields(r, r.written.funcName.load(std::memory_order_relaxed),
              r.written.funcCode.load(std::memory_order_relaxed),
              r.written.exprKind.load(std::memory_order_relaxed),
              r.written.exprHandle.load(std::memory_order_relaxed));
  }
  if (inRun) keepStopRecordedMeanwhile(r, seen);
}

// Both the live record and its copy are searched, since takeRunError can restore the handle from
// the copy and bring back a pointer to a destroyed expression. The error kind and function name
// stay, so the error itself is still reported.
void forgetExpression(RunError& r, const void* expr) {
  for (RunErrorFields* f : {static_cast<RunErrorFields*>(&r), &r.written}) {
    if (f->exprHandle.load(std::memory_order_relaxed) == expr) {
      f->exprKind.store(0, std::memory_order_relaxed);
      f->exprHandle.store(nullptr, std::memory_order_relaxed);
    }
  }
}

}  // namespace lvx
