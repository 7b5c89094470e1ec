// What a library's functions do with their arguments: record a failure, read a string
// argument, find a named real expression, and take a data object of a given type. They
// work on the bound engine and, for data objects, on the types the data-object library
// published, so that any library can use them.
#pragma once

#include <cstdint>

#include "lumvex_dll.h"
#include "lvx/toolkit/data_object.h"

namespace lvx::toolkit {

// Records a run error of `kind` (LVX_ERR_INT, LVX_ERR_REAL, ...) for the function
// `name` unless one is pending.
void fail(const dll::Engine& e, int32_t kind, const char* name, int32_t code, void* hCall);

// The text of a string argument (an offset into the calling expression's strings), or
// null when the offset is outside them.
const char* stringArg(const dll::Engine& e, void* hCall, double offset);

// The real expression `name` as the calling expression sees it.
struct RealExpr {
  void* handle = nullptr;
  double* para = nullptr;
  int32_t paraMax = -1;
};
bool findReal(const dll::Engine& e, void* hCall, const char* name, RealExpr* out);

// The real expression named by the string argument `arg`: kNamedRealFound, or why not,
// numbered as the libraries' run-error codes number these two failures.
enum NamedReal : int32_t {
  kNamedRealFound = 0,
  kNamedRealNotAString = 1,  // the argument is not a string of the calling expression
  kNamedRealMissing = 2,     // no real expression of that name is visible
};
NamedReal namedReal(const dll::Engine& e, void* hCall, double arg, RealExpr* out);

// The value cell of the integer constant `name`, or null when there is none.
const int32_t* intConstant(const dll::Engine& e, const char* name);

// The data-object library as a library that takes its objects sees it: the type query
// and the type identifiers real_s and char_s.
struct DataTypes {
  LvxIsLxData isLxData = nullptr;
  int32_t real = 0;
  int32_t chars = 0;

  // The type of `handle` (0 when the data-object library does not know it).
  int32_t typeOf(void* handle) const;
  // The object in the low 32 bits of `arg` when it is a live object of `type`.
  bool objectOf(double arg, int32_t type, Object* out) const;
  bool realArray(double arg, Object* out) const { return objectOf(arg, real, out); }
  bool string(double arg, Object* out) const { return objectOf(arg, chars, out); }
};

// Finds the data-object library's type query and identifiers. Without the query the
// library cannot work: `missingText` is shown in a message box under `caption` and the
// answer is false.
bool findDataTypes(const dll::Engine& e, DataTypes* out, const char* missingText,
                   const char* caption);

}  // namespace lvx::toolkit
