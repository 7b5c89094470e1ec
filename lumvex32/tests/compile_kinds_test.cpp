// The integer and complex compilers: what they share with the real one (outputs,
// catalogue, growth) and where they differ (operators, numbers, the imaginary unit,
// first-level functions, names looked up by kind, argument counts of calls between
// kinds, folding with each kind's arithmetic).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "kinds_fixture.h"

namespace lvx {
namespace {

constexpr double kMin32 = -2147483648.0;

class CompileKinds : public KindsFixture {
 protected:
  struct ValueRow {
    int kind;
    const char* source;
    std::vector<Complex> args;
    Complex value;
    double tolerance = 0;  // 0: exact
  };
  template <std::size_t N>
  static void expectValues(const ValueRow (&rows)[N]) {
    for (const ValueRow& row : rows) {
      SCOPED_TRACE(std::string(kindLabel(row.kind)) + ": " + row.source);
      ExprRecord* e = okK(row.kind, row.source);
      if (!e) continue;
      std::vector<Complex> args = row.args;
      const Complex got = runK(row.kind, e, args);
      if (row.tolerance == 0) {
        EXPECT_TRUE(sameZ(got, row.value));
      } else {
        EXPECT_TRUE(nearZ(got, row.value, row.tolerance));
      }
      const RunErr err = takeRunError();
      EXPECT_EQ(err.kind, 0) << errName(err) << " " << err.code;
      DeleteFor(row.kind, e);
    }
  }

  struct CodeRow {
    int kind;
    const char* source;
    int32_t code;
    int32_t begin;
    int32_t end;
  };
  template <std::size_t N>
  static void expectCodes(const CodeRow (&rows)[N], int32_t module = 0) {
    for (const CodeRow& row : rows) {
      SCOPED_TRACE(std::string(kindLabel(row.kind)) + ": " + row.source);
      const KCompiled r = compileKind(row.kind, row.source, module);
      EXPECT_EQ(r.code, row.code);
      if (r.code == 0) {
        EXPECT_EQ(r.begin, kUnset);
        EXPECT_EQ(r.end, kUnset);
        DeleteFor(row.kind, r.handle);
        continue;
      }
      EXPECT_EQ(r.begin, row.begin);
      EXPECT_EQ(r.end, row.end);
      EXPECT_EQ(r.handle, nullptr);
      EXPECT_EQ(r.paraMax, kUnset);
      EXPECT_EQ(r.para, nullptr);
    }
  }
};

TEST_F(CompileKinds, OutputsCatalogueAndKeyTypesFollowTheKind) {
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    SCOPED_TRACE(kindLabel(kind));
    const std::string name = std::string("named") + kindLabel(kind);
    const KCompiled named = compileKind(kind, name + "(a,b)=a+b", 4);
    ASSERT_EQ(named.code, 0);
    EXPECT_EQ(named.begin, kUnset);
    EXPECT_EQ(named.paraMax, 1);
    ASSERT_NE(named.handle, nullptr);
    EXPECT_EQ(named.para, named.expr()->Data);
    EXPECT_EQ(named.expr()->Words[kModule], 4);
    // Published under the name with the kind as key type, and only there.
    for (int other : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
      EXPECT_EQ(found(name.c_str(), other, nullptr, 0), other == kind ? named.expr() : nullptr);
    }
    EXPECT_TRUE(IsFor(name.c_str(), kind, 4, named.handle, named.para, 1));

    const KCompiled unnamed = compileKind(kind, "1+2", -3);
    ASSERT_EQ(unnamed.code, 0);
    EXPECT_EQ(unnamed.paraMax, -1);
    EXPECT_TRUE(IsFor("", kind, -3, unnamed.handle, unnamed.para, -1));
    for (int other : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
      if (other == kind) continue;
      EXPECT_FALSE(IsFor("", other, -3, unnamed.handle, unnamed.para, -1));
    }
    EXPECT_TRUE(sameZ(runK(kind, unnamed.expr()), Complex{3, 0}));
    EXPECT_EQ(ExMsgWithLumvex(10, reinterpret_cast<void*>(intptr_t{3}), nullptr, nullptr),
              reinterpret_cast<void*>(intptr_t{1}));
    DeleteFor(kind, unnamed.handle);
    DeleteFor(kind, named.handle);
  }
}

void LVX_CALL lockOwnerF() {}
void LVX_CALL lockOwnerG() {}

TEST_F(CompileKinds, ModuleLocksAndPendingRunErrorsStopEveryKindsCompile) {
  ASSERT_TRUE(LockModule(5, lockOwnerF, true));
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    SCOPED_TRACE(kindLabel(kind));
    for (int32_t module : {5, -5}) {
      const KCompiled r = compileKind(kind, "f(x)=x", module, lockOwnerG);
      EXPECT_EQ(r.code, -2);
      EXPECT_EQ(r.begin, 0);
      EXPECT_EQ(r.end, 0);
      EXPECT_EQ(r.handle, reinterpret_cast<void*>(&lockOwnerG));
      EXPECT_EQ(r.paraMax, kUnset);
    }
    // The owner and a caller without lock function compile. (They stay: deleting the
    // last expression of module 5 would take the lock with the module record.)
    EXPECT_EQ(compileKind(kind, "1", 5, lockOwnerF).code, 0);
    EXPECT_EQ(compileKind(kind, "2", -5).code, 0);
  }
  EXPECT_EQ(findModule(5)->lock, &lockOwnerF);
  EXPECT_EQ(findModule(5)->count, 6);
  SetRunErr(9, "pending", 0, 0, nullptr);
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    const KCompiled r = compileKind(kind, "1+2", 0);
    EXPECT_EQ(r.code, 36) << kindLabel(kind);
    EXPECT_EQ(r.begin, 0);
    EXPECT_EQ(r.end, 0);
  }
  EXPECT_EQ(takeRunError().kind, 9);
}

TEST_F(CompileKinds, IntegerValues) {
  const ValueRow rows[] = {
      // Division and remainder truncate; the remainder has the sign of the dividend.
      {LVX_INT, "7/2", {}, {3, 0}},
      {LVX_INT, "-7/2", {}, {-3, 0}},
      {LVX_INT, "-7%3", {}, {-1, 0}},
      {LVX_INT, "7%(-3)", {}, {1, 0}},
      {LVX_INT, "2+3*4%5", {}, {4, 0}},  // % is in the group of * and /
      {LVX_INT, "(x,y)=x%y", {{10, 0}, {3, 0}}, {1, 0}},
      {LVX_INT, "(x,y)=x%y", {{-10, 0}, {3, 0}}, {-1, 0}},
      {LVX_INT, "(x,y)=x/y", {{-10, 0}, {4, 0}}, {-2, 0}},
      // Number texts: converted as doubles, then truncated toward zero.
      {LVX_INT, "3.7", {}, {3, 0}},
      {LVX_INT, "2.9", {}, {2, 0}},
      {LVX_INT, "-3.7", {}, {-3, 0}},
      {LVX_INT, "1e3", {}, {1000, 0}},
      {LVX_INT, "1.5E1", {}, {15, 0}},
      {LVX_INT, ".5", {}, {0, 0}},
      {LVX_INT, "2147483647", {}, {2147483647, 0}},
      {LVX_INT, "2147483647.9", {}, {2147483647, 0}},
      // Outside the 32-bit range: the most negative integer.
      {LVX_INT, "2147483648", {}, {kMin32, 0}},
      {LVX_INT, "1e10", {}, {kMin32, 0}},
      {LVX_INT, "4294967297", {}, {kMin32, 0}},
      {LVX_INT, "1e400", {}, {kMin32, 0}},
      {LVX_INT, "2147483648-1", {}, {2147483647, 0}},  // wraps
      // Two's complement: negation and overflow wrap.
      {LVX_INT, "-2147483648", {}, {kMin32, 0}},
      {LVX_INT, "-2147483647-1", {}, {kMin32, 0}},
      {LVX_INT, "2147483647+1", {}, {kMin32, 0}},
      {LVX_INT, "(x)=-x", {{kMin32, 0}}, {kMin32, 0}},
      // ! folds to 1 for 0 and 0 otherwise.
      {LVX_INT, "!0", {}, {1, 0}},
      {LVX_INT, "!7", {}, {0, 0}},
      {LVX_INT, "!(-1)", {}, {0, 0}},
      {LVX_INT, "(x)=!x", {{0, 0}}, {1, 0}},
      {LVX_INT, "3>2 & 2>=2 & 1<2 & 1<=1 & 1==1 & 1!=2", {}, {1, 0}},
      {LVX_INT, "0|0", {}, {0, 0}},
      // First-level functions: computed as doubles, truncated; NaN and out-of-range
      // results give the most negative integer.
      {LVX_INT, "sqrt(15)", {}, {3, 0}},
      {LVX_INT, "sqrt(16)", {}, {4, 0}},
      {LVX_INT, "exp(2)", {}, {7, 0}},
      {LVX_INT, "ln(10)", {}, {2, 0}},
      {LVX_INT, "lg(999)", {}, {2, 0}},
      {LVX_INT, "abs(-5)", {}, {5, 0}},
      {LVX_INT, "abs(-2147483648)", {}, {kMin32, 0}},
      {LVX_INT, "sqrt(-1)", {}, {kMin32, 0}},
      {LVX_INT, "ln(0)", {}, {kMin32, 0}},
      {LVX_INT, "exp(30)", {}, {kMin32, 0}},
      {LVX_INT, "(x)=sqrt(x)", {{-4, 0}}, {kMin32, 0}},
      // A string is the index of its text in Code: after the run state, the flags and
      // the name with its zero.
      {LVX_INT, "\"ab\"", {}, {3, 0}},
      {LVX_INT, "f()=\"x\"+\"ab\"", {}, {4 + 6, 0}},
      // i is an ordinary name here.
      {LVX_INT, "f(i)=i*2", {{5, 0}}, {10, 0}},
      {LVX_INT, "(x)=++x", {{5, 0}}, {6, 0}},
  };
  expectValues(rows);
}

TEST_F(CompileKinds, ComplexValues) {
  const double pi = std::numbers::pi;
  const ValueRow rows[] = {
      // Imaginary constants: a number followed by a one-letter name i or I.
      {LVX_COMPLEX, "2i", {}, {0, 2}},
      {LVX_COMPLEX, "2 i", {}, {0, 2}},
      {LVX_COMPLEX, "2\t\r\nI", {}, {0, 2}},
      {LVX_COMPLEX, "2I", {}, {0, 2}},
      {LVX_COMPLEX, "2e1i", {}, {0, 20}},
      {LVX_COMPLEX, ".5i", {}, {0, 0.5}},
      {LVX_COMPLEX, "i", {}, {0, 1}},
      {LVX_COMPLEX, "I", {}, {0, 1}},
      {LVX_COMPLEX, "i*i", {}, {-1, 0}},
      {LVX_COMPLEX, "1+2i", {}, {1, 2}},
      {LVX_COMPLEX, "3", {}, {3, 0}},
      {LVX_COMPLEX, "\"ab\"", {}, {3, 0}},
      // Arithmetic of the kind, folded.
      {LVX_COMPLEX, "(1+2i)*(3-i)", {}, {5, 5}},
      {LVX_COMPLEX, "(1+2i)/(1-2i)", {}, {-0.6, 0.8}},
      {LVX_COMPLEX, "0^0", {}, {0, 0}},
      {LVX_COMPLEX, "(0*i)^(2+i)", {}, {0, 0}},
      {LVX_COMPLEX, "2^3", {}, {8, 0}, 1e-14},
      {LVX_COMPLEX, "i^2", {}, {-1, 0}, 1e-14},
      {LVX_COMPLEX, "-(1+2i)", {}, {-1, -2}},
      // ! looks at the real part only and keeps the imaginary part.
      {LVX_COMPLEX, "!0", {}, {1, 0}},
      {LVX_COMPLEX, "!(2i)", {}, {1, 2}},
      {LVX_COMPLEX, "!(3+2i)", {}, {0, 2}},
      {LVX_COMPLEX, "(z)=!z", {{0, 2}}, {1, 2}},
      // Comparisons write only the real part.
      {LVX_COMPLEX, "(1+2i)>0", {}, {1, 2}},
      {LVX_COMPLEX, "(z)=z==(1+5i)", {{1, 2}}, {1, 2}},
      // The complex first-level functions, folded and run.
      {LVX_COMPLEX, "(z)=sqrt(z)", {{-4, 0}}, {0, 2}, 1e-14},
      {LVX_COMPLEX, "exp(i)", {}, {std::cos(1.0), std::sin(1.0)}, 1e-14},
      {LVX_COMPLEX, "(z)=ln(z)", {{-1, 0}}, {0, pi}, 1e-14},
      // A folded minus negates both parts: -4 is -4 - 0i, below the cut.
      {LVX_COMPLEX, "sqrt(-4)", {}, {0, -2}, 1e-14},
      {LVX_COMPLEX, "ln(-1)", {}, {0, -pi}, 1e-14},
      {LVX_COMPLEX, "sin(1)", {}, {std::sin(1.0), 0}, 1e-14},
      {LVX_COMPLEX, "cos(i)", {}, {std::cosh(1.0), 0}, 1e-14},
      {LVX_COMPLEX, "abs(3+4i)", {}, {5, 0}},
      {LVX_COMPLEX, "int(2.5+3i)", {}, {2, 0}},
      {LVX_COMPLEX, "int(-2.5)", {}, {-3, 0}},
      {LVX_COMPLEX, "con(3+4i)", {}, {3, -4}},
      {LVX_COMPLEX, "xy(3+4i)", {}, {4, 3}},
      {LVX_COMPLEX, "x0(3+4i)", {}, {0, 4}},
      {LVX_COMPLEX, "y0(3+4i)", {}, {3, 0}},
      {LVX_COMPLEX, "(z)=x0(z)+y0(z)*2", {{3, 4}}, {6, 4}},
      {LVX_COMPLEX, "(z)=z*i", {{1, 2}}, {-2, 1}},
      // Increments change the real part only.
      {LVX_COMPLEX, "(z)=++z", {{1, 2}}, {2, 2}},
      {LVX_COMPLEX, "(z:w)=w=z, w--, w", {{1, 2}}, {0, 2}},
  };
  expectValues(rows);
}

TEST_F(CompileKinds, FirstLevelFunctionsCompileToTheirKindsOpcodes) {
  struct Row {
    int kind;
    const char* name;
    uint8_t opcode;
  };
  const Row rows[] = {
      {LVX_INT, "sqrt", 0x2E},    {LVX_INT, "exp", 0x2F},     {LVX_INT, "ln", 0x30},
      {LVX_INT, "lg", 0x31},      {LVX_INT, "abs", 0x32},     {LVX_COMPLEX, "sqrt", 0x2E},
      {LVX_COMPLEX, "exp", 0x2F}, {LVX_COMPLEX, "ln", 0x30},  {LVX_COMPLEX, "sin", 0x31},
      {LVX_COMPLEX, "cos", 0x32}, {LVX_COMPLEX, "abs", 0x33}, {LVX_COMPLEX, "int", 0x34},
      {LVX_COMPLEX, "con", 0x35}, {LVX_COMPLEX, "xy", 0x36},  {LVX_COMPLEX, "x0", 0x37},
      {LVX_COMPLEX, "y0", 0x38},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.kind)) + " " + row.name);
    ExprRecord* e = okK(row.kind, std::string("(x)=") + row.name + "(x)");
    if (!e) continue;
    const intptr_t start = e->Words[kCodeStart];
    ASSERT_EQ(e->Words[kCodeLength], start + 3);
    EXPECT_EQ(e->Code[start], OP_PUSHV);
    EXPECT_EQ(e->Code[start + 1], row.opcode);
    EXPECT_EQ(e->Code[start + 2], OP_END);
    DeleteFor(row.kind, e);
  }
  // return is END in every kind.
  for (int kind : {LVX_INT, LVX_COMPLEX}) {
    ExprRecord* e = okK(kind, "(x)=return(x)");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Code[e->Words[kCodeStart] + 1], OP_END);
  }
}

TEST_F(CompileKinds, ConstantOperandsFoldWithTheKindsExecutor) {
  struct Row {
    int kind;
    const char* source;
  };
  const Row rows[] = {
      {LVX_INT, "7/2"},          {LVX_INT, "-7%3"},           {LVX_INT, "!0"},
      {LVX_INT, "sqrt(16)+1"},   {LVX_INT, "-abs(-3)"},       {LVX_INT, "(2+3)*4"},
      {LVX_COMPLEX, "i*i"},      {LVX_COMPLEX, "x0(3+4i)"},   {LVX_COMPLEX, "sin(1)"},
      {LVX_COMPLEX, "2^3"},      {LVX_COMPLEX, "!(2i)"},      {LVX_COMPLEX, "-(1+2i)"},
      {LVX_COMPLEX, "(1+2i)>0"}, {LVX_COMPLEX, "con(1+i)/2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.kind)) + ": " + row.source);
    ExprRecord* e = okK(row.kind, row.source);
    if (!e) continue;
    const intptr_t start = e->Words[kCodeStart];
    ASSERT_EQ(e->Words[kCodeLength], start + 2);
    EXPECT_EQ(e->Code[start], OP_PUSHC);
    EXPECT_EQ(e->Words[kStackBase] - e->Words[kVarCount], 1) << "one constant";
    DeleteFor(row.kind, e);
  }
}

TEST_F(CompileKinds, CompileErrorsThatDifferByKind) {
  const CodeRow rows[] = {
      // The integer scanner has % and no ^; the complex one the other way round.
      {LVX_INT, "(x)=x^2", 7, 5, 5},
      {LVX_INT, "2^2", 7, 1, 1},
      {LVX_INT, "-2^2", 7, 2, 2},  // no -2^3 rule without ^
      {LVX_INT, "(x)=x%3", 0, 0, 0},
      {LVX_COMPLEX, "(z)=z%2", 7, 5, 5},
      {LVX_COMPLEX, "(z)=z^2", 0, 0, 0},
      {LVX_REAL, "(x)=x%2", 7, 5, 5},
      // The -2^3 rule exists for complex expressions.
      {LVX_COMPLEX, "-2^2", 30, 0, 3},
      {LVX_COMPLEX, "-i^2", 30, 0, 3},
      {LVX_COMPLEX, "(z)=-z^2", 30, 4, 7},
      {LVX_COMPLEX, "(-2)^2", 0, 0, 0},
      // i and I may not be variables of a complex expression, in any group.
      {LVX_COMPLEX, "f(i)=i", 4, 2, 2},
      {LVX_COMPLEX, "f(:I)=1", 4, 3, 3},
      {LVX_COMPLEX, "(I)=1", 4, 1, 1},
      {LVX_COMPLEX, "f(x,i)=x", 4, 4, 4},
      {LVX_COMPLEX, "f(x::i)=x", 4, 5, 5},
      {LVX_COMPLEX, "f(x:static,i)=x", 4, 11, 11},
      {LVX_COMPLEX, "f(x,ii,In)=x", 0, 0, 0},  // longer names are ordinary
      {LVX_INT, "f(i)=i", 0, 0, 0},
      {LVX_REAL, "f(x:I)=x", 0, 0, 0},
      // In a complex body i is always the constant: never a call, never a variable.
      {LVX_COMPLEX, "i(2)", 23, 0, 1},
      {LVX_COMPLEX, "2in", 24, 1, 2},        // the number 2 and the name in
      {LVX_COMPLEX, "f(in)=2in", 23, 6, 8},  // two operands in a row
      // The imaginary constant takes over the end of its letter.
      {LVX_COMPLEX, "f(x)=x 2 i", 23, 5, 9},
      {LVX_COMPLEX, "2 i 3", 23, 0, 4},
      // First-level functions of other kinds are unknown names.
      {LVX_INT, "sin(1)", 25, 0, 2},
      {LVX_INT, "int(2)", 25, 0, 2},
      {LVX_COMPLEX, "tan(1)", 25, 0, 2},
      {LVX_COMPLEX, "lg(1)", 25, 0, 1},
      {LVX_COMPLEX, "atan(1)", 25, 0, 3},
      // Registered functions are looked up with the kind's function key type.
      {LVX_INT, "atan2(1,1)", 25, 0, 4},
      {LVX_INT, "SetRealStackMax(10)", 25, 0, 14},
      {LVX_INT, "cnargs(1)", 25, 0, 5},
      {LVX_COMPLEX, "max(1,2)", 25, 0, 2},
      {LVX_COMPLEX, "pow(1,2)", 25, 0, 2},
      {LVX_COMPLEX, "inargs(1)", 25, 0, 5},
      {LVX_COMPLEX, "SetIntStackMax(1)", 25, 0, 13},
      {LVX_REAL, "inargs(1)", 25, 0, 5},
      {LVX_INT, "inargs(1,2,3)", 0, 0, 0},
      {LVX_COMPLEX, "cnargs(1,2)", 0, 0, 0},
      // Parameter counts of registered functions as for real expressions.
      {LVX_INT, "pow(2)", 27, 0, 5},
      {LVX_INT, "SetIntStackMax()", 27, 0, 15},
      {LVX_COMPLEX, "cmul(1)", 27, 0, 6},
      {LVX_COMPLEX, "SetComplexStackMax()", 27, 0, 19},
      {LVX_COMPLEX, "HFor(1,2,3)", 27, 0, 10},
      // Self calls are checked against the own parameter count, one argument per
      // parameter in every kind.
      {LVX_INT, "h(x)=h(1,2)", 32, 5, 10},
      {LVX_COMPLEX, "g(z,w)=g(1,2,3,4)", 34, 7, 16},
      {LVX_COMPLEX, "g(z,w)=if(0,g(z,w))", 0, 0, 0},
  };
  expectCodes(rows);
}

TEST_F(CompileKinds, NamedConstantsAndVariablesUseTheKindsKeyTypes) {
  const int32_t ki = 5;
  const double kr = 2.5;
  const Complex kc{1, 2};
  ASSERT_EQ(SetConst(LVX_INT_CONST, "ki", &ki), 0);
  ASSERT_EQ(SetConst(LVX_REAL_CONST, "kr", &kr), 0);
  ASSERT_EQ(SetConst(LVX_COMPLEX_CONST, "kc", &kc), 0);
  // The unit wins over a constant named I.
  const Complex fake{5, 5};
  ASSERT_EQ(SetConst(LVX_COMPLEX_CONST, "I", &fake), 0);
  EXPECT_TRUE(sameZ(valueOf(LVX_INT, "ki*2"), {10, 0}));
  EXPECT_TRUE(sameZ(valueOf(LVX_COMPLEX, "kc*2"), {2, 4}));
  EXPECT_TRUE(sameZ(valueOf(LVX_COMPLEX, "I"), {0, 1}));
  const CodeRow unknown[] = {
      {LVX_INT, "kr", 24, 0, 1},     {LVX_INT, "kc", 24, 0, 1},     {LVX_REAL, "ki", 24, 0, 1},
      {LVX_COMPLEX, "ki", 24, 0, 1}, {LVX_COMPLEX, "kr", 24, 0, 1},
  };
  expectCodes(unknown);

  // Module variables of integer expressions are 4-byte cells under key type 10, of
  // complex expressions 16-byte cells under key type 12; the kinds do not share them.
  ExprRecord* setI = okK(LVX_INT, "si(x::m)=m=x", 3);
  ExprRecord* getI = okK(LVX_INT, "gi(::m)=m", -3);
  ExprRecord* setC = okK(LVX_COMPLEX, "sc(z::m)=m=z", 3);
  ExprRecord* getC = okK(LVX_COMPLEX, "gc(::m)=m", -3);
  ASSERT_TRUE(setI && getI && setC && getC);
  KeyEntry* cellI = engine().keys.find("3m", 2, variableKeyType(LVX_INT));
  KeyEntry* cellC = engine().keys.find("3m", 2, variableKeyType(LVX_COMPLEX));
  ASSERT_NE(cellI, nullptr);
  ASSERT_NE(cellC, nullptr);
  EXPECT_EQ(engine().keys.find("3m", 2, variableKeyType(LVX_REAL)), nullptr);
  std::vector<Complex> seven{{7, 0}};
  runK(LVX_INT, setI, seven);
  std::vector<Complex> z{{1.5, -2.5}};
  runK(LVX_COMPLEX, setC, z);
  EXPECT_TRUE(sameZ(runK(LVX_INT, getI), {7, 0}));
  EXPECT_TRUE(sameZ(runK(LVX_COMPLEX, getC), {1.5, -2.5}));
  EXPECT_EQ(*static_cast<int32_t*>(cellI->value), 7);

  // Shared variables: keyed by the bare name, one per kind.
  ExprRecord* shI = okK(LVX_INT, "(x::common,s)=s=x", 8);
  ExprRecord* shC = okK(LVX_COMPLEX, "(z::common,s)=s=z", 9);
  ASSERT_TRUE(shI && shC);
  EXPECT_NE(engine().keys.find("s", 1, variableKeyType(LVX_INT)), nullptr);
  EXPECT_NE(engine().keys.find("s", 1, variableKeyType(LVX_COMPLEX)), nullptr);
}

TEST_F(CompileKinds, ParametersWrittenByAssignmentsIncrementsOrAddressesMarkTheExpression) {
  struct Row {
    int kind;
    const char* source;
    bool modifies;
  };
  const Row rows[] = {
      {LVX_INT, "f(x)=x+1", false},          {LVX_INT, "f(x)=x=1", true},
      {LVX_INT, "f(x)=++x", true},           {LVX_INT, "f(x)=x--", true},
      {LVX_INT, "f(x:a)=a++", false},        {LVX_INT, "f(x)=ifill(&x)", true},
      {LVX_INT, "f(x::m)=m++", false},       {LVX_COMPLEX, "f(z)=z*2", false},
      {LVX_COMPLEX, "f(z)=--z", true},       {LVX_COMPLEX, "f(z)=z++", true},
      {LVX_COMPLEX, "f(z)=cfill(&z)", true}, {LVX_COMPLEX, "f(z:static,s)=s++", false},
      {LVX_REAL, "f(x)=x++", true},          {LVX_REAL, "f(x)=--x", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.kind)) + ": " + row.source);
    ExprRecord* e = okK(row.kind, row.source);
    if (!e) continue;
    EXPECT_EQ(ParaModify(row.kind, e), row.modifies);
    EXPECT_EQ((e->Code[kFlags] & kFlagWritesParams) != 0, row.modifies);
    EXPECT_FALSE(ParaModify(row.kind + 3, e));
    DeleteFor(row.kind, e);
  }
  // The change reaches the caller's array.
  ExprRecord* inc = okK(LVX_INT, "f(x)=x++");
  ASSERT_NE(inc, nullptr);
  std::vector<Complex> args{{41, 0}};
  EXPECT_TRUE(sameZ(runK(LVX_INT, inc, args), {41, 0}));
  EXPECT_TRUE(sameZ(args[0], {42, 0}));
}

TEST_F(CompileKinds, CallsBetweenKindsCountArgumentsByTheCalleesKind) {
  ASSERT_NE(okK(LVX_INT, "ci(x,y)=x+y", 1), nullptr);
  ASSERT_NE(okK(LVX_REAL, "cr(x,y)=x*y", 1), nullptr);
  ASSERT_NE(okK(LVX_COMPLEX, "cc(z,w)=z*w", 1), nullptr);
  ASSERT_NE(okK(LVX_COMPLEX, "c1(z)=z", 1), nullptr);
  const CodeRow codes[] = {
      // Integer and real callers: two real arguments per complex parameter.
      {LVX_INT, "ci(1)", 32, 0, 4},
      {LVX_INT, "cr(1,2,3)", 33, 0, 8},
      {LVX_INT, "cc(1,2)", 34, 0, 6},
      {LVX_INT, "cc(1,2,3)", 34, 0, 8},
      {LVX_INT, "c1(5)", 34, 0, 4},
      {LVX_REAL, "cc(1,2)", 34, 0, 6},
      {LVX_REAL, "c1(5,6,7)", 34, 0, 8},
      // Complex callers: one complex argument per parameter of any kind.
      {LVX_COMPLEX, "cc(1,2,3,4)", 34, 0, 10},
      {LVX_COMPLEX, "ci(1)", 32, 0, 4},
      {LVX_COMPLEX, "cr(1,2,3)", 33, 0, 8},
  };
  expectCodes(codes, 2);
  const ValueRow values[] = {
      {LVX_INT, "ci(1,2)", {}, {3, 0}},
      {LVX_INT, "cr(2,3)", {}, {6, 0}},
      {LVX_INT, "cc(1,2,3,4)", {}, {-5, 0}},  // (1+2i)(3+4i), real part
      {LVX_INT, "c1(5,6)", {}, {5, 0}},
      {LVX_REAL, "cc(1,2,3,4)", {}, {-5, 0}},
      {LVX_REAL, "ci(1.9,2.9)", {}, {3, 0}},  // truncated on the way in
      {LVX_COMPLEX, "cc(1+2i,3+4i)", {}, {-5, 10}},
      {LVX_COMPLEX, "cc(1,2)", {}, {2, 0}},
      {LVX_COMPLEX, "ci(1.9+5i,2)", {}, {3, 0}},
      {LVX_COMPLEX, "cr(2+7i,3)", {}, {6, 0}},
  };
  expectValues(values);
}

TEST_F(CompileKinds, ConversionsToIntegerGiveTheMostNegativeIntegerWhenOutOfRange) {
  ASSERT_NE(okK(LVX_INT, "n(x)=x", 1), nullptr);
  const ValueRow rows[] = {
      {LVX_REAL, "n(2.9)", {}, {2, 0}},
      {LVX_REAL, "n(-2.9)", {}, {-2, 0}},
      {LVX_REAL, "n(2147483647.5)", {}, {2147483647, 0}},
      {LVX_REAL, "n(-2147483648.5)", {}, {kMin32, 0}},
      {LVX_REAL, "n(2147483648)", {}, {kMin32, 0}},
      {LVX_REAL, "n(-2147483649)", {}, {kMin32, 0}},
      {LVX_REAL, "n(NaN)", {}, {kMin32, 0}},
      {LVX_REAL, "n(Inf)", {}, {kMin32, 0}},
      {LVX_REAL, "n(-Inf)", {}, {kMin32, 0}},
      {LVX_COMPLEX, "n(3e9+1i)", {}, {kMin32, 0}},
      {LVX_COMPLEX, "n(-7.5+3e9i)", {}, {-7, 0}},
  };
  expectValues(rows);
}

TEST_F(CompileKinds, IntegerDivisionFaultsWhileFoldingStopTheCompileAtTheNextToken) {
  struct Row {
    const char* source;
    const char* funcName;
    int32_t funcCode;
    bool compiles;  // the fold happened at the body's closing bracket
  };
  const Row rows[] = {
      {"1/0", "/", 1, true},
      {"1%0", "%", 1, true},
      {"(-2147483648)/(-1)", "/", 2, true},
      {"(-2147483648)%(-1)", "%", 2, true},
      {"(x)=x+1/0", "/", 1, true},
      {"1/0+1", "/", 1, false},
      {"1/0,2", "/", 1, false},
      {"1%0*2", "%", 1, false},
      {"(x)=(1/0)+x", "/", 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    const KCompiled r = compileKind(LVX_INT, row.source);
    if (row.compiles) {
      EXPECT_EQ(r.code, 0);
    } else {
      EXPECT_EQ(r.code, 36);
      EXPECT_EQ(r.begin, 0);
      EXPECT_EQ(r.end, 0);
    }
    const RunErr err = takeRunError();
    EXPECT_EQ(err.kind, LVX_INT);
    EXPECT_EQ(errName(err), row.funcName);
    EXPECT_EQ(err.code, row.funcCode);
    if (r.code == 0) {
      // The faulty operation folded to 0.
      std::vector<Complex> args(static_cast<std::size_t>(r.paraMax + 1), Complex{0, 0});
      EXPECT_TRUE(sameZ(runK(LVX_INT, r.expr(), args), {0, 0}));
      EXPECT_EQ(takeRunError().kind, 0);
    }
  }
  // The same operations at run time: a run error of the integer kind, result 0.
  ExprRecord* div = okK(LVX_INT, "d(x,y)=x/y+1");
  ASSERT_NE(div, nullptr);
  std::vector<Complex> args{{5, 0}, {0, 0}};
  EXPECT_TRUE(sameZ(runK(LVX_INT, div, args), {1, 0}));
  const RunErr err = takeRunError();
  EXPECT_EQ(err.kind, LVX_INT);
  EXPECT_EQ(errName(err), "/");
  EXPECT_EQ(err.code, 1);
  EXPECT_EQ(err.exprKind, LVX_INT);
  EXPECT_EQ(err.handle, div);
}

TEST_F(CompileKinds, ComplexDivisionByZeroFoldsWithoutARunError) {
  const Complex v = valueOf(LVX_COMPLEX, "1/(0*i)");
  EXPECT_TRUE(std::isnan(v.re));
  EXPECT_TRUE(std::isnan(v.im));
  EXPECT_EQ(takeRunError().kind, 0);
}

TEST_F(CompileKinds, LongExpressionsGrowTheWorkAreasOfEachKind) {
  // 60 constants in the integer and complex constant areas (initial capacity 30) and
  // far more than 30 tokens.
  std::string intBody = "(x)=x";
  std::string cplxBody = "(z)=z";
  for (int k = 1; k <= 60; ++k) {
    intBody += "+" + std::to_string(k) + "+x";
    cplxBody += "+" + std::to_string(k) + "i+z";
  }
  ExprRecord* e = okK(LVX_INT, intBody);
  ExprRecord* c = okK(LVX_COMPLEX, cplxBody);
  ASSERT_TRUE(e && c);
  std::vector<Complex> two{{2, 0}};
  EXPECT_TRUE(sameZ(runK(LVX_INT, e, two), {2 * 61 + 1830, 0}));
  std::vector<Complex> z{{1, 1}};
  EXPECT_TRUE(sameZ(runK(LVX_COMPLEX, c, z), {61, 61 + 1830}));
  EXPECT_GE(engine().work.intConsts.capacity, 61);
  EXPECT_GE(engine().work.cplxConsts.capacity, 61);
}

}  // namespace
}  // namespace lvx
