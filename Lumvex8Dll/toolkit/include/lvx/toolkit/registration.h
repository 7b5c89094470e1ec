// A library's registration tables: the functions and constants it gives the engine,
// registered in table order at init and removed at free, each row remembering whether
// the engine took it so that a name somebody else holds is never removed.
#pragma once

#include <cstdint>

#include "lumvex_dll.h"

namespace lvx::toolkit {

// One row of a table; a row with an empty name ends it.
struct RegistrationRow {
  const char* name;
  int32_t kind;          // LVX_INT_FUNC .. LVX_COMPLEX_FUNC, LVX_INT_CONST .. LVX_COMPLEX_CONST
  void* entry;           // functions
  int32_t paramCount;    // functions: -1 none, n-1 exactly n, -2 any
  int32_t intValue;      // LVX_INT_CONST
  double realValue;      // LVX_REAL_CONST
  Complex complexValue;  // LVX_COMPLEX_CONST
  bool registered;
};

// Registers every row in order; a refused row gets a message box (no owner, the
// row's name, the given caption, question-mark icon) and stays unflagged. Returns
// true when every row was registered.
bool registerTable(const dll::Engine& e, RegistrationRow* rows, const char* failureCaption);

// Removes the rows that were registered, in table order, and clears their flags.
void unregisterTable(const dll::Engine& e, RegistrationRow* rows);

// Rows of the three function kinds; the kind follows from the function's type.
RegistrationRow functionRow(const char* name, LvxIntFunction entry, int32_t paramCount);
RegistrationRow functionRow(const char* name, LvxRealFunction entry, int32_t paramCount);
RegistrationRow functionRow(const char* name, LvxComplexFunction entry, int32_t paramCount);
RegistrationRow intConstRow(const char* name, int32_t v);
RegistrationRow realConstRow(const char* name, double v);
RegistrationRow endRow();

}  // namespace lvx::toolkit
