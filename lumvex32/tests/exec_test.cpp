// The executors, on hand-assembled expressions: the core instructions, the first-level
// functions, control flow and the update instructions of the three kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>

#include "exec_fixture.h"

namespace lvx {
namespace {

using test::assemble;
using test::Assembler;

// Runs small assembled listings through the integer, real and complex executors and compares the
// returned value, the caller's variables and the pending run error with what is expected. The
// table-driven tests turn operand text into a listing, build it and run it with a null argument
// array when it has no parameters. The ExecFlow tests run one listing in all three kinds and
// compare results as complex numbers. A pending run error stays until it is taken, so a test that
// provokes one takes it before expecting the next. Expressions made through build are also checked
// for an idle run state at teardown.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The left operand is pushed first, so SUB with "3" and "5" computes 3 - 5. Operands stay text so
// that the assembler reads forms such as nan, -0 or the complex 1,2 itself.
std::string binaryListing(const std::string& op, const std::string& a, const std::string& b) {
  return "PUSHC " + a + "\nPUSHC " + b + "\n" + op + "\nEND\n";
}
std::string unaryListing(const std::string& op, const std::string& a) {
  return "PUSHC " + a + "\n" + op + "\nEND\n";
}

// Parameter 0 lives in the caller's array: STOREV 0 writes 5 + 1 = 6 there and also leaves the 6
// on the stack, where END takes it as the result.
TEST_F(Exec, ParameterAssignmentChangesCallersArray) {
  ExprRecord* f = assemble(LVX_REAL, R"(
    .name f
    .params 1
    PUSHV 0
    PUSHC 1
    ADD
    STOREV 0
    END
  )");
  double args[1] = {5};
  EXPECT_EQ(RealCal(f, args), 6);
  EXPECT_EQ(args[0], 6);
  // This expression comes straight from assemble, so the teardown check does not know it and the
  // run state has to be checked here.
  EXPECT_EQ(f->Code[kRunState], 0);
}

// ---- integer ----

struct IntBinary {
  const char* op;
  const char* a;
  const char* b;
  // Comparisons and logic give exactly 0 or 1 here, not one of the operands: AND of 2 and -1 is 1.
  int32_t want;
};

// Arithmetic wraps modulo 2^32: 65536 * 65536 is 2^32 and gives 0, and 2147483647 * 2 = 4294967294
// gives -2. Division truncates toward zero and the remainder takes the sign of the left operand,
// so -7 and 3 leave -1.
TEST_F(Exec, IntegerOperators) {
  // Opcode 0x08 is the remainder in integer code; the assembler knows it as POW.
  const IntBinary cases[] = {
      {"ADD", "2", "3", 5},
      {"ADD", "2147483647", "1", INT32_MIN},
      {"SUB", "3", "5", -2},
      {"SUB", "-2147483648", "1", INT32_MAX},
      {"MUL", "-3", "4", -12},
      {"MUL", "65536", "65536", 0},
      {"MUL", "2147483647", "2", -2},
      {"DIV", "7", "2", 3},
      {"DIV", "-7", "2", -3},
      {"DIV", "7", "-2", -3},
      {"DIV", "-7", "-2", 3},
      {"POW", "7", "3", 1},
      {"POW", "-7", "3", -1},
      {"POW", "7", "-3", 1},
      {"POW", "-7", "-3", -1},
      {"POW", "-2147483648", "3", -2},
      {"GT", "3", "2", 1},
      {"GT", "2", "2", 0},
      {"GE", "2", "2", 1},
      {"GE", "1", "2", 0},
      {"LT", "-1", "0", 1},
      {"LT", "0", "0", 0},
      {"LE", "0", "0", 1},
      {"LE", "1", "0", 0},
      {"EQ", "4", "4", 1},
      {"EQ", "4", "5", 0},
      {"NE", "4", "5", 1},
      {"NE", "4", "4", 0},
      {"AND", "2", "-1", 1},
      {"AND", "2", "0", 0},
      {"OR", "0", "5", 1},
      {"OR", "-3", "0", 1},
      {"OR", "0", "0", 0},
  };
  for (const auto& c : cases) {
    ExprRecord* e = build(LVX_INT, binaryListing(c.op, c.a, c.b));
    EXPECT_EQ(IntCal(e, nullptr), c.want) << c.a << " " << c.op << " " << c.b;
  }
  // One check after the loop covers all cases, because an error raised by an early case would
  // still be pending.
  expectNoErr();
}

TEST_F(Exec, IntegerStackOrderAndDepth) {
  // 1000 + 1 + 2 * (3 - 4): every operator takes a = S[t-1], b = S[t] and shrinks the
  // stack by one, leaving what lies below untouched.
  ExprRecord* e = build(LVX_INT, R"(
    PUSHC 1000
    PUSHC 1
    PUSHC 2
    PUSHC 3
    PUSHC 4
    SUB
    MUL
    ADD
    ADD
    END
  )");
  // The steps are 3 - 4 = -1, 2 * -1 = -2, 1 - 2 = -1 and 1000 - 1 = 999. With the operands of SUB
  // swapped the result would be 1003.
  EXPECT_EQ(IntCal(e, nullptr), 999);
}

struct IntUnary {
  const char* op;
  const char* a;
  int32_t want;
};

// Fractions are cut off: the square root of 15 is about 3.87 and gives 3. exp of 21 still fits in
// 32 bits, while exp of 22 is about 3.58e9 and does not. lg of 1000 must be exactly 3 before the
// cut; a quotient of natural logarithms can fall just below 3 and would give 2.
TEST_F(Exec, IntegerUnaryAndFirstLevelFunctions) {
  // Results that do not fit in 32 bits, and NaN, give INT32_MIN.
  const IntUnary cases[] = {
      {"NOT", "5", 0},
      {"NOT", "-1", 0},
      {"NOT", "0", 1},
      {"NEG", "5", -5},
      {"NEG", "-2147483648", INT32_MIN},
      {"sqrt", "15", 3},
      {"sqrt", "16", 4},
      {"sqrt", "0", 0},
      {"sqrt", "-1", INT32_MIN},
      {"exp", "0", 1},
      {"exp", "2", 7},
      {"exp", "21", 1318815734},
      {"exp", "22", INT32_MIN},
      {"ln", "1", 0},
      {"ln", "10", 2},
      {"ln", "0", INT32_MIN},
      {"ln", "-1", INT32_MIN},
      {"lg", "1", 0},
      {"lg", "999", 2},
      {"lg", "1000", 3},
      {"abs", "-5", 5},
      {"abs", "7", 7},
      {"abs", "-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    ExprRecord* e = build(LVX_INT, unaryListing(c.op, c.a));
    EXPECT_EQ(IntCal(e, nullptr), c.want) << c.op << "(" << c.a << ")";
  }
  expectNoErr();
}

struct IntFault {
  const char* op;
  const char* a;
  const char* b;
  const char* name;
  // Code 1 is a zero divisor, code 2 the quotient of -2147483648 and -1, which would be 2147483648
  // and does not fit in 32 bits.
  int32_t code;
};

// The remainder faults for -2147483648 and -1 as well, although its mathematical value, 0, would
// fit.
TEST_F(Exec, IntegerDivisionFaultsAreRunErrors) {
  const IntFault cases[] = {
      {"DIV", "7", "0", "/", 1},
      {"POW", "7", "0", "%", 1},
      {"DIV", "-2147483648", "-1", "/", 2},
      {"POW", "-2147483648", "-1", "%", 2},
  };
  for (const auto& c : cases) {
    // The faulty operation yields 0 and the expression runs on: 0 + 5.
    ExprRecord* e = build(LVX_INT, "PUSHC " + std::string(c.a) + "\nPUSHC " + c.b + "\n" + c.op +
                                       "\nPUSHC 5\nADD\nEND\n");
    EXPECT_EQ(IntCal(e, nullptr), 5) << c.a << " " << c.op << " " << c.b;
    // Taking the error also clears it; otherwise the next case would find this one still pending,
    // since the first error is the one kept.
    expectErr(LVX_INT, c.name, c.code, LVX_INT, e);
  }
}

TEST_F(Exec, IntegerDivisionFaultKeepsAnEarlierError) {
  ExprRecord* e = build(LVX_INT, R"(
    PUSHC 1
    PUSHC 0
    POW
    PUSHC 1
    PUSHC 0
    DIV
    ADD
    END
  )");
  // Both faulty operations yield 0, so the sum is 0. The remainder runs first and records "%"; the
  // later division must not replace it with "/".
  EXPECT_EQ(IntCal(e, nullptr), 0);
  expectErr(LVX_INT, "%", 1, LVX_INT, e);
}

// ---- real ----

struct RealBinary {
  const char* op;
  const char* a;
  const char* b;
  double want;
};

// Division by zero follows floating-point rules here, giving an infinity or NaN as the value,
// unlike the integer executor, which yields 0 and a run error. A zero exponent gives 1 even for a
// NaN base.
TEST_F(Exec, RealOperators) {
  const RealBinary cases[] = {
      {"ADD", "0.5", "0.25", 0.75},
      {"SUB", "1", "3", -2},
      {"MUL", "1.5", "-2", -3},
      {"DIV", "1", "4", 0.25},
      {"DIV", "1", "0", kInf},
      {"DIV", "-1", "0", -kInf},
      {"DIV", "0", "0", kNaN},
      {"POW", "2", "10", 1024},
      {"POW", "2", "-1", 0.5},
      {"POW", "0", "0", 1},
      {"POW", "nan", "0", 1},
      {"POW", "0", "-1", kInf},
      {"POW", "-8", "0.5", kNaN},
      {"GT", "2", "1", 1},
      {"GT", "1", "2", 0},
      {"GE", "1", "1", 1},
      {"LT", "1", "2", 1},
      {"LE", "2", "1", 0},
      {"EQ", "0", "-0", 1},
      {"NE", "0", "-0", 0},
      // A NaN operand makes every comparison false except NE.
      {"GT", "nan", "1", 0},
      {"GE", "nan", "1", 0},
      {"LT", "1", "nan", 0},
      {"LE", "1", "nan", 0},
      {"EQ", "nan", "nan", 0},
      {"NE", "nan", "nan", 1},
      {"NE", "1", "nan", 1},
      // NaN counts as true; -0 as false.
      {"AND", "nan", "1", 1},
      {"AND", "0.5", "0", 0},
      {"AND", "-0", "1", 0},
      {"OR", "0", "nan", 1},
      {"OR", "0", "-0", 0},
  };
  for (const auto& c : cases) {
    ExprRecord* e = build(LVX_REAL, binaryListing(c.op, c.a, c.b));
    const double got = RealCal(e, nullptr);
    // A plain comparison would fail the rows that expect NaN, because NaN is not equal to itself.
    EXPECT_TRUE(sameDouble(got, c.want)) << c.a << " " << c.op << " " << c.b << " gave " << got;
  }
}

struct RealUnary {
  const char* op;
  const char* a;
  double want;
};

// The expected values come from the standard math functions and are compared without a tolerance,
// so the executor has to return the very same double, not just a close one.
TEST_F(Exec, RealUnaryAndFirstLevelFunctions) {
  const RealUnary cases[] = {
      {"NOT", "nan", 0},
      {"NOT", "0", 1},
      {"NOT", "-0", 1},
      {"NOT", "2", 0},
      {"NEG", "2", -2},
      {"sqrt", "2", std::sqrt(2.0)},
      {"sqrt", "-1", kNaN},
      {"exp", "1", std::exp(1.0)},
      {"ln", "10", std::log(10.0)},
      {"ln", "0", -kInf},
      {"lg", "1000", std::log10(1000.0)},
      {"lg", "2", std::log10(2.0)},
      {"sin", "1", std::sin(1.0)},
      {"cos", "1", std::cos(1.0)},
      {"tan", "1", std::tan(1.0)},
      {"asin", "0.5", std::asin(0.5)},
      {"acos", "0.5", std::acos(0.5)},
      {"asin", "2", kNaN},
      {"atan", "1", std::atan(1.0)},
      {"sinh", "1", std::sinh(1.0)},
      {"cosh", "1", std::cosh(1.0)},
      {"tanh", "0.5", std::tanh(0.5)},
      {"abs", "-3", 3},
      {"abs", "-0", 0},
      // int rounds toward minus infinity.
      {"int", "-0.5", -1},
      {"int", "-2.5", -3},
      {"int", "2.5", 2},
      {"int", "3", 3},
  };
  for (const auto& c : cases) {
    ExprRecord* e = build(LVX_REAL, unaryListing(c.op, c.a));
    const double got = RealCal(e, nullptr);
    // This comparison treats 0 and -0 as equal, so the row for abs of -0 cannot show the sign. The
    // signbit check after the loop does that.
    EXPECT_TRUE(sameDouble(got, c.want)) << c.op << "(" << c.a << ") gave " << got;
  }
  // The sign of a zero result is not lost either.
  EXPECT_FALSE(std::signbit(RealCal(build(LVX_REAL, unaryListing("abs", "-0")), nullptr)));
}

// ---- complex ----

struct ComplexCase {
  const char* op;
  const char* a;
  const char* b;  // null for a unary operation
  Complex want;
  // Allowed error for each part, scaled by the larger of 1 and the size of the expected part. With
  // 0 the parts must be equal, NaN matching NaN.
  double tolerance;
};

// A comparison or logic result keeps the left operand's imaginary part: 1+2i GT 0 gives 1+2i,
// where the real 1 means true. EQ of 1+2i and 1+3i is therefore true as well, since the real parts
// agree. abs and int, by contrast, return a zero imaginary part.
TEST_F(Exec, ComplexOperators) {
  const ComplexCase cases[] = {
      {"ADD", "1,2", "3,-5", {4, -3}, 0},
      {"SUB", "1,2", "3,-5", {-2, 7}, 0},
      {"MUL", "1,2", "3,4", {-5, 10}, 0},
      {"MUL", "0,1", "0,1", {-1, 0}, 0},
      {"DIV", "-5,10", "3,4", {1, 2}, 0},
      {"DIV", "1,0", "0,1", {0, -1}, 0},
      {"DIV", "1,1", "0,0", {kNaN, kNaN}, 0},
      // A zero base gives 0 whatever the exponent.
      {"POW", "0,0", "0,0", {0, 0}, 0},
      {"POW", "0,0", "-1,0", {0, 0}, 0},
      {"POW", "0,0", "2,3", {0, 0}, 0},
      {"POW", "2,0", "0,0", {1, 0}, 0},
      // Comparisons and logic look at real parts and write only the real part.
      {"GT", "1,2", "0,0", {1, 2}, 0},
      {"GT", "0,2", "1,0", {0, 2}, 0},
      {"GE", "1,5", "1,-5", {1, 5}, 0},
      {"LT", "1,5", "2,-3", {1, 5}, 0},
      {"LE", "3,5", "2,0", {0, 5}, 0},
      {"EQ", "1,2", "1,3", {1, 2}, 0},
      {"NE", "1,2", "1,3", {0, 2}, 0},
      {"GT", "nan,1", "0,0", {0, 1}, 0},
      {"NE", "nan,1", "0,0", {1, 1}, 0},
      {"AND", "2,3", "0,1", {0, 3}, 0},
      {"AND", "2,3", "5,0", {1, 3}, 0},
      {"OR", "0,3", "0,1", {0, 3}, 0},
      {"OR", "0,3", "nan,0", {1, 3}, 0},
      {"NOT", "0,7", nullptr, {1, 7}, 0},
      {"NOT", "2,7", nullptr, {0, 7}, 0},
      {"NOT", "nan,7", nullptr, {0, 7}, 0},
      {"NEG", "1,-2", nullptr, {-1, 2}, 0},
      // First-level functions with closed results.
      {"abs", "3,4", nullptr, {5, 0}, 0},
      {"abs", "-3,-4", nullptr, {5, 0}, 0},
      {"int", "-0.5,3", nullptr, {-1, 0}, 0},
      {"int", "2.7,-1", nullptr, {2, 0}, 0},
      {"con", "3,4", nullptr, {3, -4}, 0},
      {"xy", "3,4", nullptr, {4, 3}, 0},
      {"x0", "3,4", nullptr, {0, 4}, 0},
      {"y0", "3,4", nullptr, {3, 0}, 0},
      {"sqrt", "-4,0", nullptr, {0, 2}, 1e-15},
      {"sqrt", "3,4", nullptr, {2, 1}, 1e-15},
  };
  for (const auto& c : cases) {
    ExprRecord* e =
        build(LVX_COMPLEX, c.b ? binaryListing(c.op, c.a, c.b) : unaryListing(c.op, c.a));
    EXPECT_TRUE(sameComplex(ComplexCal(e, nullptr), c.want, c.tolerance))
        << c.op << " (" << c.a << ") (" << (c.b ? c.b : "") << ")";
  }
}

// These results are rounded, so they are compared with the standard library's complex functions
// within a tolerance instead of with written constants.
TEST_F(Exec, ComplexPowerAndFunctionsAgreeWithStdComplex) {
  using C = std::complex<double>;
  // Parses the same text that goes into the listing, so both sides start from the same numbers.
  auto z = [](const char* text) {
    double re = 0, im = 0;
    std::sscanf(text, "%lf,%lf", &re, &im);
    return C(re, im);
  };
  // The tolerance of 1e-12 leaves room for a different order of rounding, but not for another
  // branch of a root or logarithm.
  auto expectNear = [&](ExprRecord* e, C want, const std::string& what) {
    EXPECT_TRUE(sameComplex(ComplexCal(e, nullptr), {want.real(), want.imag()}, 1e-12)) << what;
  };
  const std::pair<const char*, const char*> powers[] = {
      {"2,0", "3,0"}, {"-1,0", "0.5,0"}, {"0,1", "0,1"}, {"1,1", "2,0"}, {"1.5,-2", "-0.5,0.75"}};
  for (const auto& [a, b] : powers) {
    expectNear(build(LVX_COMPLEX, binaryListing("POW", a, b)), std::pow(z(a), z(b)),
               std::string("pow ") + a + " " + b);
  }
  // One point in each quadrant. The two with a negative real part lie on opposite sides of the
  // negative real axis, where sqrt and ln have their branch cut, so a wrong sign of the angle
  // would show.
  const char* points[] = {"3,4", "-4,0.5", "0.5,-1.5", "-2,-3"};
  for (const char* p : points) {
    const C x = z(p);
    expectNear(build(LVX_COMPLEX, unaryListing("sqrt", p)), std::sqrt(x), std::string("sqrt ") + p);
    expectNear(build(LVX_COMPLEX, unaryListing("exp", p)), std::exp(x), std::string("exp ") + p);
    expectNear(build(LVX_COMPLEX, unaryListing("ln", p)), std::log(x), std::string("ln ") + p);
    expectNear(build(LVX_COMPLEX, unaryListing("sin", p)), std::sin(x), std::string("sin ") + p);
    expectNear(build(LVX_COMPLEX, unaryListing("cos", p)), std::cos(x), std::string("cos ") + p);
  }
}

// ---- the same listings in every kind ----

template <class T>
class ExecFlow : public ExecKinds<T> {};
// Instantiates the suite for int32_t, double and Complex. The fixture is a template, so the test
// bodies reach its inherited members through this->.
TYPED_TEST_SUITE(ExecFlow, AllKinds, KindName);

struct FlowCase {
  const char* what;
  const char* listing;
  // Expected real part; the imaginary part must be 0. The values are whole numbers, so one figure
  // serves all three kinds.
  double want;
};

// Each listing leaves a marker 1000 below the construct it tests and adds it in at the
// end, so a construct that leaves the wrong number of values shows in the result.
const FlowCase kFlowCases[] = {
    {"if with a true condition runs its body and leaves one 0", R"(
      .autos 1
      PUSHC 0
      STOREV 0
      PUSHC 1000
      KEEP 1
      PUSHC 3
      IFZ Lend
      PUSHC 1
      STOREV 0
      PUSHC 9
      ENDIF 2
    Lend:
      ADD
      PUSHV 0
      PUSHC 100
      MUL
      ADD
      END
    )",
     1100},
    {"if with a false condition skips its body and leaves one 0", R"(
      .autos 1
      PUSHC 0
      STOREV 0
      PUSHC 1000
      KEEP 1
      PUSHC 0
      IFZ Lend
      PUSHC 1
      STOREV 0
      PUSHC 9
      ENDIF 2
    Lend:
      ADD
      PUSHV 0
      PUSHC 100
      MUL
      ADD
      END
    )",
     1000},
    {"while sums 1..10 and yields its false condition", R"(
      .autos 2
      PUSHC 0
      STOREV 0
      PUSHC 0
      STOREV 1
      PUSHC 1000
      KEEP 2
    Ltop:
      PUSHV 0
      PUSHC 10
      LT
      WHILEZ Lend
      INCV 0
      PUSHV 1
      PUSHV 0
      ADD
      STOREV 1
      KEEP 1
      LOOP Ltop d0
    Lend:
      PUSHV 1
      ADD
      ADD
      END
    )",
     1055},
    {"until sums 1..5 and yields 0", R"(
      .autos 2
      PUSHC 0
      STOREV 0
      PUSHC 0
      STOREV 1
      PUSHC 1000
      KEEP 2
    Ltop:
      INCV 0
      PUSHV 1
      PUSHV 0
      ADD
      STOREV 1
      PUSHV 0
      PUSHC 5
      GE
      UNTIL d0 Ltop
      PUSHV 1
      ADD
      ADD
      END
    )",
     1015},
    {"break leaves the loop with 0 in the loop's slot", R"(
      .autos 2
      PUSHC 0
      STOREV 0
      PUSHC 0
      STOREV 1
      PUSHC 1000
      KEEP 2
    Ltop:
      PUSHC 1
      WHILEZ Lend
      INCV 0
      PUSHV 0
      PUSHC 4
      GE
      IFZ Lgo
      BREAK Lend d1
      ENDIF 1
    Lgo:
      PUSHV 1
      PUSHV 0
      ADD
      STOREV 1
      LOOP Ltop d0
    Lend:
      PUSHV 1
      ADD
      ADD
      END
    )",
     1006},
    {"continue skips the rest of the body", R"(
      .autos 2
      PUSHC 0
      STOREV 0
      PUSHC 0
      STOREV 1
      PUSHC 1000
      KEEP 2
    Ltop:
      PUSHV 0
      PUSHC 5
      LT
      WHILEZ Lend
      INCV 0
      PUSHC 2
      EQ
      IFZ Lgo
      CONTINUE Ltop d0
      ENDIF 1
    Lgo:
      PUSHV 1
      PUSHV 0
      ADD
      STOREV 1
      LOOP Ltop d0
    Lend:
      PUSHV 1
      ADD
      ADD
      END
    )",
     1013},
    {"nested loops: 3 x 4 iterations", R"(
      .autos 3
      PUSHC 0
      STOREV 0
      PUSHC 0
      STOREV 2
      PUSHC 1000
      KEEP 2
    Louter:
      PUSHV 0
      PUSHC 3
      LT
      WHILEZ Lend
      INCV 0
      PUSHC 0
      STOREV 1
      KEEP 1
    Linner:
      PUSHV 1
      PUSHC 4
      LT
      WHILEZ Linnerend
      INCV 1
      INCV 2
      KEEP 1
      LOOP Linner d2
    Linnerend:
      LOOP Louter d0
    Lend:
      PUSHV 2
      ADD
      ADD
      END
    )",
     1012},
    {"KEEP keeps the last of a list", R"(
      PUSHC 100
      PUSHC 1
      PUSHC 2
      PUSHC 3
      KEEP 2
      SUB
      END
    )",
     97},
};

// In the while case STOREV leaves its value on the stack, so KEEP 2 first drops the two zeros
// under the 1000. The loop ends with its 0 above the marker; 55 + 0 + 1000 gives 1055. In the
// break case v0 reaches 4 before it is added, so only 1 + 2 + 3 = 6 is counted. The continue case
// omits 2 from 1..5 and gets 13.
TYPED_TEST(ExecFlow, ControlFlow) {
  for (const FlowCase& c : kFlowCases) {
    ExprRecord* e = this->buildAny(c.listing);
    // run widens integer and real results to a complex number with imaginary part 0, which lets
    // one comparison serve all kinds.
    EXPECT_TRUE(sameComplex(this->run(e), {c.want, 0})) << c.what;
  }
  this->expectNoErr();
}

// which(x == 1, 10, x == 2, 20, x >= 2, 30 [, 99]) above a marker 1000.
constexpr const char* kWhichArms = R"(
    .params 1
    PUSHC 1000
    PUSHV 0
    PUSHC 1
    EQ
    WHICHZ L2
    PUSHC 10
    WHICHOUT Lend n1
  L2:
    PUSHV 0
    PUSHC 2
    EQ
    WHICHZ L3
    PUSHC 20
    WHICHOUT Lend n3
  L3:
    PUSHV 0
    PUSHC 2
    GE
    WHICHZ L4
    PUSHC 30
    WHICHOUT Lend n5
  L4:
)";

// The final ADD must find the 1000 directly under the chosen value, so the conditions tested on
// the way have to be gone by then. Otherwise the sum would not be 1000 plus the arm.
TYPED_TEST(ExecFlow, WhichTakesTheFirstTrueArmOrTheDefault) {
  ExprRecord* e = this->buildAny(std::string(kWhichArms) + R"(
      PUSHC 99
      WHICHDEF n6
    Lend:
      ADD
      END
  )");
  // x = 2 satisfies both the second and the third condition, and 1020 shows that the earlier arm
  // wins. x = 0 satisfies none and reaches the default, 99.
  const std::pair<double, double> cases[] = {{1, 1010}, {2, 1020}, {3, 1030}, {7, 1030}, {0, 1099}};
  for (const auto& [x, want] : cases) {
    TypeParam args[1] = {KindInfo<TypeParam>::make(x)};
    EXPECT_TRUE(sameComplex(this->run(e, args), {want, 0})) << "x = " << x;
  }
  this->expectNoErr();
}

// The 5 added after Lend shows that the run continues behind the which: 1000 + 20 + 5 = 1025 when
// the second arm is taken.
TYPED_TEST(ExecFlow, WhichWithoutTrueArmRaisesTheWhichError) {
  ExprRecord* e = this->buildAny(std::string(kWhichArms) + R"(
      WHICHERR n5
    Lend:
      ADD
      PUSHC 5
      ADD
      END
  )");
  constexpr int kind = KindInfo<TypeParam>::kind;
  TypeParam args[1] = {KindInfo<TypeParam>::make(2)};
  EXPECT_TRUE(sameComplex(this->run(e, args), {1025, 0}));
  // Taken before the failing run, so the error found afterwards can only come from that run.
  this->expectNoErr();

  // No arm true: the error is recorded and the expression runs on to its END, with the
  // first condition's 0 as the value of the which.
  args[0] = KindInfo<TypeParam>::make(0);
  EXPECT_TRUE(sameComplex(this->run(e, args), {1005, 0}));
  this->expectErr(kind, "which", 0, kind, e);

  // An error already pending is kept.
  SetRunErr(9, "earlier", 3, 0, nullptr);
  // args[0] is still 0, so the which fails again. The value is not of interest here, only which
  // error is pending afterwards.
  this->run(e, args);
  this->expectErr(9, "earlier", 3, 0, nullptr);
}

struct UpdateCase {
  const char* op;
  // The value left on the stack, as opposed to the value left in the variable: INCV pushes the new
  // 6, VINC pushes the old 5, and both store 6.
  double pushed;
  double after;
};

TYPED_TEST(ExecFlow, UpdateInstructionsOnVariablesAndCells) {
  using Info = KindInfo<TypeParam>;
  // From 5 (complex: 5 + 2i); complex values change in their real part only.
  const double im = Info::kind == LVX_COMPLEX ? 2 : 0;
  const UpdateCase onVariable[] = {{"INCV", 6, 6}, {"DECV", 4, 4}, {"VINC", 5, 6}, {"VDEC", 5, 4}};
  for (const auto& c : onVariable) {
    ExprRecord* e = this->buildAny(std::string(".params 1\n") + c.op + " 0\nEND\n");
    // Integer and real make ignore the second number, so only complex starts with an imaginary
    // part of 2, which the update must leave alone.
    TypeParam args[1] = {Info::make(5, 2)};
    EXPECT_TRUE(sameComplex(this->run(e, args), {c.pushed, im})) << c.op;
    EXPECT_TRUE(sameComplex(Info::asComplex(args[0]), {c.after, im})) << c.op;
  }
  const UpdateCase onCell[] = {{"INCA", 6, 6}, {"DECA", 4, 4}, {"AINC", 5, 6}, {"ADEC", 5, 4}};
  for (const auto& c : onCell) {
    TypeParam cell = Info::make(5, 2);
    Assembler a(Info::kind);
    // Binds the name to the address of the local variable. The instruction changes that variable
    // directly, so it has to live until the run is over.
    a.cell("c", &cell);
    ExprRecord* e = this->buildAny(std::string(c.op) + " @c\nEND\n", &a);
    EXPECT_TRUE(sameComplex(this->run(e), {c.pushed, im})) << c.op;
    EXPECT_TRUE(sameComplex(Info::asComplex(cell), {c.after, im})) << c.op;
  }
}

TYPED_TEST(ExecFlow, UpdatesReachAutomaticAndStaticVariables) {
  // v0 parameter, v1 automatic, v2 static: each is incremented once per run; the
  // static one keeps its value from run to run.
  ExprRecord* e = this->buildAny(R"(
    .params 1
    .autos 1
    .statics 1
    PUSHC 10
    STOREV 1
    INCV 0
    INCV 1
    INCV 2
    KEEP 2
    END
  )");
  using Info = KindInfo<TypeParam>;
  // The same array serves both runs, so the parameter goes from 0 to 1 to 2.
  TypeParam args[1] = {Info::make(0)};
  EXPECT_TRUE(sameComplex(this->run(e, args), {1, 0}));
  // KEEP 2 leaves v2 on top, so the returned value is the static variable: 1 after the first run,
  // 2 after the second. The 10 that is still below it does not affect the result.
  EXPECT_TRUE(sameComplex(this->run(e, args), {2, 0}));
  EXPECT_TRUE(sameComplex(Info::asComplex(args[0]), {2, 0}));
  // Data is indexed by variable number, so element 1 is v1. It is 11 and not 12 because every run
  // stores 10 in it again before the increment.
  EXPECT_TRUE(sameComplex(Info::asComplex(static_cast<TypeParam*>(e->Data)[1]), {11, 0}));
}

// Whole means both parts of a complex value. STOREA leaves the stored value on the stack, so SUB
// computes (6+2i) - (3+i) = 3+i.
TYPED_TEST(ExecFlow, CellsAreReadAndWrittenWhole) {
  using Info = KindInfo<TypeParam>;
  TypeParam x = Info::make(3, 1), y = Info::make(0);
  Assembler a(Info::kind);
  a.cell("x", &x).cell("y", &y);
  ExprRecord* e = this->buildAny(R"(
    PUSHA @x
    PUSHC 2
    MUL
    STOREA @y
    PUSHA @x
    SUB
    END
  )",
                                 &a);
  const double im = Info::kind == LVX_COMPLEX ? 1 : 0;
  EXPECT_TRUE(sameComplex(this->run(e), {3, im}));
  EXPECT_TRUE(sameComplex(Info::asComplex(y), {6, 2 * im}));
  // Reading x twice must not have changed it.
  EXPECT_TRUE(sameComplex(Info::asComplex(x), {3, im}));
}

// The condition's slot is added to the 1000 at the end, so a leftover 5i would show in the result.
// 1e-300 counts as true: the test is against exact zero, without a tolerance.
TEST_F(Exec, ComplexConditionsTestTheRealPartAndStoreComplexZeros) {
  // IFZ on 0 + 5i is false: the condition becomes 0 + 0i. A NaN real part is true.
  const std::pair<const char*, Complex> cases[] = {
      {"0,5", {1000, 0}}, {"1e-300,0", {1100, 0}}, {"nan,0", {1100, 0}}};
  for (const auto& [cond, want] : cases) {
    ExprRecord* e = build(LVX_COMPLEX, std::string(R"(
      .autos 1
      PUSHC 0
      STOREV 0
      PUSHC 1000
      KEEP 1
      PUSHC )") + cond + R"(
      IFZ Lend
      PUSHC 1
      STOREV 0
      ENDIF 1
    Lend:
      ADD
      PUSHV 0
      PUSHC 100
      MUL
      ADD
      END
    )");
    EXPECT_TRUE(sameComplex(ComplexCal(e, nullptr), want)) << cond;
  }
}

TEST_F(Exec, RealNaNConditionIsTrue) {
  ExprRecord* e = build(LVX_REAL, R"(
    .autos 1
    PUSHC 0
    STOREV 0
    PUSHC nan
    IFZ Lend
    PUSHC 1
    STOREV 0
    ENDIF 1
  Lend:
    PUSHV 0
    ADD
    END
  )");
  // The 1 comes from v0, which the body sets only if the condition holds; ADD joins it to the 0
  // that ENDIF left.
  EXPECT_EQ(RealCal(e, nullptr), 1);
}

// ---- damaged code ----

// Bytes that are no instruction of any kind: the first value after the instruction
// set, one in the middle and the last.
const uint8_t kUnusedBytes[] = {OP_COUNT, 0x80, 0xFF};

// The byte of the ADD instruction is overwritten in place, and the expression is then run both
// directly and as the callee of an intact one.
TYPED_TEST(ExecFlow, AByteThatIsNoInstructionEndsTheRunWithTheExecutorsError) {
  using Info = KindInfo<TypeParam>;
  test::Assembler a(Info::kind);
  ExprRecord* damaged = this->buildAny("PUSHC 7\nPUSHC 2\nADD\nEND\n");
  // The caller is bound to this same record, so bytes changed after the caller is built still take
  // effect in its calls.
  a.callee("damaged", damaged);
  // The caller goes on after the damaged callee's refused run.
  ExprRecord* caller = this->buildAny("PUSHC 5\nCALLX damaged -1\nADD\nEND\n", &a);
  // A reference into the live code, so the assignments below patch the expression itself. Each
  // PUSHC takes one code byte, which puts ADD at offset 2.
  uint8_t& add = damaged->Code[damaged->Words[kCodeStart] + 2];
  // Stops the test if the code is laid out differently; otherwise the loop would overwrite some
  // other byte.
  ASSERT_EQ(add, OP_ADD);

  for (const uint8_t byte : kUnusedBytes) {
    // Converted to int so that the trace prints a number instead of a character.
    SCOPED_TRACE(static_cast<int>(byte));
    add = byte;
    // The result is 0 although 7 and 2 were already pushed: a refused run returns nothing of its
    // partial work.
    EXPECT_TRUE(sameComplex(this->run(damaged), {0, 0}));
    this->expectErr(Info::kind, Info::executor, 0, Info::kind, damaged);
    // The teardown check looks only once, at the end of the test, so the state is checked here
    // after each refused run.
    EXPECT_EQ(damaged->Code[kRunState], 0);

    // The callee counts as 0, so the caller gets 5 + 0. The error names the damaged callee and not
    // the caller.
    EXPECT_TRUE(sameComplex(this->run(caller), {5, 0}));
    this->expectErr(Info::kind, Info::executor, 0, Info::kind, damaged);

    // A pending error is kept.
    SetRunErr(9, "earlier", 3, 0, nullptr);
    this->run(damaged);
    this->expectErr(9, "earlier", 3, 0, nullptr);
  }
  // With the instruction restored the same two expressions work again, 5 + (7 + 2) = 14, so the
  // refused runs left nothing behind that blocks later ones.
  add = OP_ADD;
  EXPECT_TRUE(sameComplex(this->run(caller), {14, 0}));
  this->expectNoErr();
}

}  // namespace
}  // namespace lvx
