// The module compiler's process-wide state.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "lumvex_dll.h"

namespace lvx::mlx {

inline constexpr int32_t kModuleLimit = 2147483600;

// A node of a compiled program, in source order; the program handle is the address
// of its first node.
struct ProgramNode {
  int32_t kind;
  void* handle;
  uint8_t run;
  ProgramNode* prev;
  ProgramNode* next;
  int32_t begin = -1;  // the statement's byte range in the program's source
  int32_t end = -1;
};

// Where an expression of a live program was compiled.
struct ExpressionPlace {
  void* program;
  int32_t begin;
  int32_t end;
};

struct State {
  dll::Engine e;
  bool initialised = false;
  const uint8_t* quitFlag = nullptr;
  int32_t descriptionType = 0;
  int32_t programType = 0;
  int32_t lastModule = 0;
  uint8_t talk = 1;
  // The first run-error report written during the current ExeModule (the script
  // function err() writes reports too) and its place; kind 0 while none was.
  LvxRunErrorPlace firstPlace{};
  // Where a report is counted: the current ExeModule's firstPlace, or while a program
  // compiles (its `!` statements run) that compile's own record.
  LvxRunErrorPlace* reportTarget = nullptr;
  uint8_t stop = 0;
  // Every expression of every live program, for the place of a run error.
  std::mutex placesLock;
  std::unordered_map<void*, ExpressionPlace> places;
  // The first report written while a live program compiled, by program: its ExeModule
  // starts from it (once).
  std::unordered_map<void*, LvxRunErrorPlace> compileReports;

  // The gate.
  std::recursive_mutex stateLock;
  std::recursive_mutex engineLock;
  int32_t userCount = 0;
  std::thread::id owner{};
  uint8_t interruptible = 1;
};

State& state();

// The owner token with which the module compiler locks its module numbers.
void LVX_CALL ownerFunction();
// Destroys a program: its expressions from the last node to the first, and the nodes.
void LVX_CALL destroyProgram(void* program);
// Takes the pending run error and writes its report through the host's output;
// returns its ErrKind (0 when none was pending). The first report written during an
// ExeModule, or while a program compiles, is remembered with its place (reportTarget).
int32_t writeRunErrorReport();
// A place with nothing reported.
LvxRunErrorPlace noReport();
// The key `LastRunError`: the first report of the last ExeModule and its place.
void LVX_CALL lastRunError(LvxRunErrorPlace* place);

}  // namespace lvx::mlx
