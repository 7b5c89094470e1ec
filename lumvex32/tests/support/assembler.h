// A small assembler for tests and benchmarks: builds a valid compiled expression from
// a readable instruction list and enters it in the engine's catalogue, as a
// successful compile would.
//
// Source format, one item per line ('#' starts a comment):
//   .name f          expression name (default: unnamed)
//   .module 3        module number (default 0)
//   .params 2        number of parameters (default 0)
//   .autos 1         automatic variables, after the parameters
//   .statics 1       static variables, after the automatic ones
//   .free 4          index of the static variable named `free`
//   .flags 0x80      flag byte
//   .string "text"   a string literal stored after the name
//   .stack 8         evaluation stack size (default: computed from the code)
//   L1:              a label: a jump target
//   PUSHC 2.5        constants: integer, real (nan, inf allowed) or complex "1,2"
//   PUSHV 0 / STOREV 0 / INCV 0 / ...   variable operands
//   PUSHA @x         cell operands name a cell bound with cell()
//   IFZ L1 / WHILEZ L1 / WHICHZ L1
//   LOOP L1 d0 / BREAK L2 d0 / CONTINUE L1 d0 / UNTIL d0 L1 / WHICHOUT L3 n1
//   KEEP 1 / ENDIF 1 / WHICHERR 1 / WHICHDEF 1
//   CALLR f 1 &0->v2 &1->@x    call expression f (bound with callee(), or "self")
//                              with m = 1; write-back entries after it
//   CALLF max 1                call the registered function of the kind by name
//   sin / sqrt / ...           first-level functions by their names in the kind
//   END
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "expr.h"

namespace lvx::test {

class Assembler {
 public:
  explicit Assembler(int kind) : kind_(kind) {}

  // Names a cell operand (`@name`): the address of a number cell of the kind.
  Assembler& cell(const std::string& name, void* address);
  // Names an expression that CALLI/CALLR/CALLC may call.
  Assembler& callee(const std::string& name, ExprRecord* e);

  // Builds and catalogues the expression; fails the current test (and returns null)
  // on a malformed listing.
  ExprRecord* build(const std::string& source);

 private:
  int kind_;
  std::map<std::string, void*> cells_;
  std::map<std::string, ExprRecord*> callees_;
};

// Shorthand: Assembler(kind).build(source).
ExprRecord* assemble(int kind, const std::string& source);

}  // namespace lvx::test
