// The built-in function tables, registered by engine start-up like host functions.
#pragma once

#include <cstdint>

namespace lvx {

struct BuiltinRow {
  const char* name;  // "" ends a table
  int32_t paramCount;
  void* entry;
};

// The table of kind 1 (integer), 2 (real) or 3 (complex), in registration order.
const BuiltinRow* builtinTable(int kind);

}  // namespace lvx
