// The engine state: one per process, with the key tree, the lists of unnamed
// expressions, the run-error record, the compile work areas and the executors'
// recursion stacks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "expr.h"
#include "keytree.h"
#include "lumvex32.h"

namespace lvx {

// The run-error record. Another thread (a host's run monitor) or a signal handler may
// record a stop while the running thread raises or takes errors, so every field is
// atomic; ErrKind, written last and read first, is what running loops poll.
struct RunErrorFields {
  std::atomic<const char*> funcName{nullptr};
  std::atomic<int32_t> funcCode{0};
  std::atomic<int32_t> exprKind{0};
  std::atomic<void*> exprHandle{nullptr};
};

struct RunError : RunErrorFields {
  std::atomic<int32_t> kind{0};
  // Every record written counts here, and its fields are kept in `written` too: a
  // record written while another is being taken (a stop from a signal handler on the
  // running thread, or from another thread) is put back whole after the take.
  std::atomic<uint32_t> writes{0};
  RunErrorFields written;
  // Every host's stop counts here as it begins and when it is written, its fields kept
  // in `stopWritten`: a stop recorded while the running thread writes or takes the
  // record comes back after, so that no write of the run's own loses it.
  std::atomic<uint32_t> stopsBegun{0};
  std::atomic<uint32_t> stopsDone{0};
  RunErrorFields stopWritten;
  // A host's stop that has been taken (the report at the end of the run it stopped)
  // still applies to the free sections that deleting expressions would run: the
  // program's teardown after a stop ends at once. It lasts until a host records the
  // record anew (SetRunErr: a compile clears it so as it starts) or the engine starts
  // afresh.
  std::atomic<bool> stopTaken{false};
};

// One compile work area: a block of `capacity` elements of `elementSize` bytes.
struct WorkArea {
  void* data = nullptr;
  int32_t capacity = 0;
};

// Element sizes of the work areas. Token values, parser stack entries and words hold
// addresses whole, so they are sized for pointers.
inline constexpr std::size_t kTokenCodeSize = 1;
inline constexpr std::size_t kTokenPosSize = sizeof(int32_t);
inline constexpr std::size_t kTokenValueSize = sizeof(intptr_t);
inline constexpr std::size_t kParenElemSize = 3 * sizeof(intptr_t);
inline constexpr std::size_t kPendingElemSize = 3 * sizeof(intptr_t);
inline constexpr std::size_t kFlowElemSize = 3 * sizeof(intptr_t);
inline constexpr int32_t kInitialCapacity = 30;
inline constexpr int32_t kInitialWordCapacity = 60;

struct WorkAreas {
  // The five token arrays share one capacity.
  uint8_t* tokenCodes = nullptr;
  uint8_t* tokenShadow = nullptr;
  int32_t* tokenStart = nullptr;
  int32_t* tokenEnd = nullptr;
  intptr_t* tokenValues = nullptr;
  int32_t tokenCapacity = 0;
  WorkArea paren;       // paren stack
  WorkArea pending;     // pending-assignment stack
  WorkArea flow;        // flow stack
  WorkArea code;        // code bytes
  WorkArea history;     // code position of every instruction (int32_t), as many as code
  WorkArea words;       // header and operand words (intptr_t)
  WorkArea intConsts;   // int32_t
  WorkArea realConsts;  // double
  WorkArea cplxConsts;  // Complex
};

// Per-kind recursion stack of the executors.
template <class T>
struct RecursionStack {
  T* base = nullptr;
  int32_t max = 0;
  int32_t top = 1;
  uint8_t reuse = 1;  // argument-reuse flag
};

struct Engine {
  KeyTree keys;
  ExprRecord* unnamed[4] = {nullptr, nullptr, nullptr, nullptr};  // by kind 1..3
  RunError err;
  // Exported runs (IntCal, RealCal, ComplexCal) in progress, nested ones included.
  // Written by the running thread only; read by a thread that records a stop.
  std::atomic<int32_t> runDepth{0};
  LvxReleaseCallback release = nullptr;
  uint8_t active = 1;
  WorkAreas work;
  RecursionStack<int32_t> intStack;
  RecursionStack<double> realStack;
  RecursionStack<Complex> cplxStack;
  // The callee's result of the last cross-kind call, in the callee's own form.
  alignas(16) unsigned char crossBuffer[16] = {};
};

// The process's engine, constructed in this storage while the library loads. Never
// destroyed: destructors stored in the key tree may belong to libraries that are gone
// by the time the process exits. Its address is fixed, so finding it costs nothing.
extern unsigned char g_engineStorage[];
inline Engine& engine() {
  return *std::launder(reinterpret_cast<Engine*>(g_engineStorage));
}

// ---- engine life ----

bool initEngine();
void freeEngine();

// ---- run errors ----

// Records an error unless one is pending: the first error wins.
void raiseRunError(int32_t kind, const char* funcName, int32_t funcCode, int32_t exprKind,
                   void* exprHandle);
// raiseRunError with the expression taken from a call context (null: 0 and null).
void raiseFromCall(int32_t kind, const char* funcName, int32_t funcCode, const void* hCall);
inline bool runErrorPending() {
  return engine().err.kind.load(std::memory_order_relaxed) != 0;
}
// A stop requested by a host holds while a run goes on: every new activation is then
// refused at once, however the program recurses.
inline bool stopHolds(const Engine& en) {
  return en.err.kind.load(std::memory_order_relaxed) == LVX_ERR_STOP &&
         en.runDepth.load(std::memory_order_relaxed) > 0;
}
// Whether a host's stop applies to a free section about to run: one is pending (it came
// before or while the expressions are deleted), or one was taken since the host last
// recorded the record (teardown after a stopped run).
inline bool stopApplies(const Engine& en) {
  return en.err.kind.load(std::memory_order_relaxed) == LVX_ERR_STOP ||
         en.err.stopTaken.load(std::memory_order_relaxed);
}
// Counts an exported run for its lifetime.
class ExportedRun {
 public:
  explicit ExportedRun(Engine& en) : depth_(en.runDepth) {
    depth_.store(depth_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  ~ExportedRun() {
    depth_.store(depth_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  }
  ExportedRun(const ExportedRun&) = delete;
  ExportedRun& operator=(const ExportedRun&) = delete;

 private:
  std::atomic<int32_t>& depth_;
};
void setRunError(int32_t kind, const char* funcName, int32_t funcCode, int32_t exprKind,
                 void* exprHandle);
void takeRunError(int32_t* kind, const char** funcName, int32_t* funcCode, int32_t* exprKind,
                  void** exprHandle);
// An expression that goes away is no longer named by the record (ErrKind, FuncName and
// FuncCode stay, so the error can still be reported).
void forgetExpression(RunError& r, const void* expr);

// ---- allocation with a test hook ----

// Every engine allocation whose failure is reported as "out of memory" goes through
// here, so tests can make the n-th allocation fail.
void* engineAlloc(std::size_t bytes);
void engineFree(void* p);
// Number of engine allocations so far (tests and benchmarks show that running
// expressions allocates nothing).
uint64_t engineAllocationCount();
// Tests: make the allocation after `n` more succeed fail (n < 0: never fail).
void failAllocationAfter(int n);

}  // namespace lvx
