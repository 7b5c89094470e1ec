// The machine-code tier against the interpreter on random whole programs: statement
// lists with automatic, static, module and shared variables, assignments to
// parameters, if, loops with break and continue, return, increments, constant powers,
// and calls of named expressions (leaf, looping, with static state, recursive, of the
// other kinds, with address arguments written back) and of sum over one. Every
// program is compiled twice in one engine, once calling helpers kept in the
// interpreter and once calling a second set of the same helpers translated at their
// first run; both copies must give the same bits, the same parameters afterwards and
// the same run error for every argument row, row after row (static variables and
// cells carry over). A second run of programs leaves the translation to their loops.
// LVX_RANDOM_PROGRAMS raises the number of programs for a longer local run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "expr.h"
#include "jit.h"
#include "loop_rounds.h"
#include "lumvex32.h"
#include "run_error.h"

namespace lvx {
namespace {

// Writes programs over parameters x, y, automatic variables a, b, i, j, a static s,
// a module variable $m and a shared variable $c; wide programs have eight parameters,
// eight automatic and two static variables and deeper expressions, more values than
// the generated code keeps in registers. `$` in a program stands for the prefix of a
// helper set. Loops count with i (outer) or j (inner), which nothing else assigns, so
// every program ends.
class ProgramWriter {
 public:
  ProgramWriter(uint32_t seed, bool real, bool wide = false)
      : rng_(seed), real_(real), wide_(wide) {}

  std::string program() {
    std::string body;
    const int n = wide_ ? 2 + pick(6) : 1 + pick(4);
    for (int k = 0; k < n; ++k)
      body += statement(2, 0) + ", ";
    return std::string(wide_
                           ? "(x,y,p2,p3,p4,p5,p6,p7:a,b,i,j,c4,c5,c6,c7,static,s,t:$m,common,$c)= "
                           : "(x,y:a,b,i,j,static,s:$m,common,$c)= ") +
           body + expression(wide_ ? 5 : 3);
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  // `until` is true when the innermost loop is an until, where continue() goes back
  // to the loop's start without testing its condition (a loop that might never end).
  std::string statements(int depth, int loops, bool until) {
    std::string r = statement(depth, loops, until);
    if (pick(2)) r += ", " + statement(depth, loops, until);
    return r;
  }

  std::string statement(int depth, int loops, bool until = false) {
    const int choice = pick(depth <= 0 ? 4 : 11);
    switch (choice) {
      case 0:
        return assignable() + " = " + expression(2);
      case 1:
        return "s = s + " + expression(2);
      case 2: {
        static const char* kSteps[] = {"a++", "++b", "b--", "--a", "x++", "s++", "$m++", "--$c"};
        return kSteps[pick(8)];
      }
      case 3:
        return loops > 0 ? std::string("if(") + condition() +
                               (until || pick(2) ? ", break())" : ", continue())")
                         : "a = " + expression(1);
      case 4:
      case 5:
        return "if(" + condition() + ", " + statements(depth - 1, loops, until) + ")";
      case 6:
        return "if(" + condition() + ", return(" + expression(2) + "))";
      case 7:
      case 8:
      case 9: {
        if (loops >= 2) return "b = " + expression(2);
        const char* v = loops == 0 ? "i" : "j";
        const std::string count = std::to_string(pick(6));
        if (pick(3) == 0)  // at least one round
          return std::string(v) + " = 0, until(" + v + "++, " +
                 statements(depth - 1, loops + 1, true) + ", " + v + " >= " + count + ")";
        return std::string(v) + " = 0, while(" + v + " < " + count + ", " + v + "++, " +
               statements(depth - 1, loops + 1, false) + ")";
      }
      default:
        return "a = which(" + condition() + ", " + expression(1) + ", " + expression(1) + ")";
    }
  }

  std::string condition() {
    static const char* kCompare[] = {" > ", " >= ", " < ", " <= ", " == ", " != "};
    return "(" + expression(1) + kCompare[pick(6)] + expression(1) + ")";
  }

  std::string expression(int depth) {
    const int choice = pick(depth <= 0 ? 4 : 22);
    switch (choice) {
      case 0:
        return number();
      case 1:
        return variable();
      case 2:
        return variable();
      case 3:  // (the integer kind has no powers)
        return real_ ? "(" + variable() + (pick(2) ? "^2)" : "^1)") : variable();
      case 4:
      case 5:
      case 6:
        return "(" + expression(depth - 1) + binary() + expression(depth - 1) + ")";
      case 7:
        if (!real_) return "(" + assignable() + (pick(2) ? "++)" : "--)");
        return "((" + expression(depth - 1) + ")^" + std::to_string(pick(4)) + ")";
      case 8:
        return "(-" + expression(depth - 1) + ")";
      case 9:  // without a default value, no true condition is a run error
        if (pick(4) == 0)
          return "which(" + condition() + ", " + expression(depth - 1) + ", " + condition() + ", " +
                 expression(depth - 1) + ")";
        return "which(" + condition() + ", " + expression(depth - 1) + ", " +
               expression(depth - 1) + ")";
      case 10:
        return function() + "(" + expression(depth - 1) + ")";
      case 11:
        return "$1(" + expression(depth - 1) + ")";
      case 12:
        return "$2(" + expression(depth - 1) + ", " + expression(depth - 1) + ")";
      case 13:
        return "$r(" + expression(depth - 1) + ")";
      case 14:
        return "$w(" + expression(depth - 1) + ")";
      case 15:
        return "$s(" + expression(depth - 1) + ")";
      case 16:  // an expression of the other kind
        return "$k(" + expression(depth - 1) + ")";
      case 17:  // written back into a variable or a cell
        return std::string(pick(2) ? "$p(&" : "$k(&") + assignable() + ")";
      case 18:  // a complex expression: two values per parameter
        return "$z(" + expression(depth - 1) + ", " + expression(depth - 1) + ")";
      case 19:
        return "(" + variable() + (pick(2) ? " & " : " | ") + expression(depth - 1) + ")";
      case 20: {  // the value before or after the step
        static const char* kForms[] = {"(%++)", "(%--)", "(++%)", "(--%)"};
        std::string form = kForms[pick(4)];
        form.replace(form.find('%'), 1, assignable());
        return form;
      }
      default:
        return real_ ? "sum(\"$1\", 0, " + std::to_string(pick(4)) + ", 0.5)"
                     : "(" + assignable() + (pick(2) ? "++)" : "--)");
    }
  }

  std::string variable() {
    static const char* kNames[] = {"x",  "y",  "a",  "b",  "s",  "i",  "j",  "$m", "$c", "p2",
                                   "p3", "p4", "p5", "p6", "p7", "c4", "c5", "c6", "c7", "t"};
    return kNames[pick(wide_ ? 20 : 9)];
  }
  std::string assignable() {  // (never a loop's counter)
    static const char* kNames[] = {"x",  "y",  "a",  "b",  "s",  "$m", "$c", "p2",
                                   "p5", "p7", "c4", "c5", "c6", "c7", "t"};
    return kNames[pick(wide_ ? 15 : 7)];
  }
  std::string number() {
    static const char* kReal[] = {"0",      "1",    "2", "0.5",  "3.25",
                                  "(-1.5)", "1e10", "7", "1e-5", "0.1"};
    static const char* kInt[] = {"0", "1", "2", "3", "7", "100", "65536", "2147483647", "(-5)"};
    return real_ ? kReal[pick(10)] : kInt[pick(9)];
  }
  std::string binary() {
    static const char* kReal[] = {" + ", " - ", " * ", " / "};
    static const char* kInt[] = {" + ", " - ", " * ", " / ", " % "};
    return real_ ? kReal[pick(4)] : kInt[pick(5)];
  }
  std::string function() {
    static const char* kReal[] = {"sin", "sqrt", "exp", "ln", "abs", "int", "atan", "tanh"};
    static const char* kInt[] = {"abs", "sqrt", "ln"};
    return real_ ? kReal[pick(8)] : kInt[pick(3)];
  }

  std::mt19937 rng_;
  bool real_;
  bool wide_;
};

// The helpers a program calls, with `$` for the set's prefix, and their kinds. $r
// recurses at most seven deep; $k is of the other kind; $p writes its parameter.
struct Helper {
  int32_t kind;
  const char* text;
};
const Helper kRealHelpers[] = {
    {LVX_REAL, "$1(t)= sin(t) * t + t^2"},
    {LVX_REAL, "$2(u, v)= which(u > v, u - v, v * 0.5)"},
    {LVX_REAL, "$r(n)= which(!(n >= 1) | n > 7, 1, $r(n - 1) * 1.5 + n)"},
    {LVX_REAL, "$w(t:k,acc)= k = 0, acc = 0, while(k < 4, k++, acc = acc + t * k), acc"},
    {LVX_REAL, "$s(t: static, n)= n++, t + n"},
    {LVX_REAL, "$p(t)= t = t * 2 + 1, t - 0.5"},
    {LVX_INT, "$k(t)= t = t * 3 + 1, t % 5"},
    {LVX_COMPLEX, "$z(w)= w * w + 1"},
};
const Helper kIntHelpers[] = {
    {LVX_INT, "$1(t)= t * 3 - 1"},
    {LVX_INT, "$2(u, v)= which(u > v, u - v, v / 2)"},
    {LVX_INT, "$r(n)= which(n < 1 | n > 7, 1, $r(n - 1) * 3 + n)"},
    {LVX_INT, "$w(t:k,acc)= k = 0, acc = 0, while(k < 4, k++, acc = acc + t * k), acc"},
    {LVX_INT, "$s(t: static, n)= n++, t + n"},
    {LVX_INT, "$p(t)= t = t * 2 + 1, t - 7"},
    {LVX_REAL, "$k(t)= t = t * 0.75 + 0.5, t * 3"},
    {LVX_COMPLEX, "$z(w)= w * w + 1"},
};

std::string withPrefix(std::string text, const std::string& prefix) {
  for (std::size_t at; (at = text.find('$')) != std::string::npos;)
    text.replace(at, 1, prefix);
  return text;
}

class JitPrograms : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override { FreeLumvex(); }

  template <class T>
  static int32_t compile(const std::string& source, void** h, T** para, int32_t* paraMax) {
    int32_t b = 0, end = 0;
    if constexpr (std::is_same_v<T, double>)
      return RealCom(source.c_str(), 0, h, paraMax, para, &b, &end);
    else
      return IntCom(source.c_str(), 0, h, paraMax, para, &b, &end);
  }

  template <class T>
  static T run(void* h, T* para) {
    if constexpr (std::is_same_v<T, double>)
      return RealCal(h, para);
    else
      return IntCal(h, para);
  }

  // Compiles both helper sets: "hi" kept in the interpreter, "hm" translated at once
  // (the complex kind has no machine code).
  template <class T>
  static void defineHelpers(int32_t stackMax = 0) {
    // A recursion stack of stackMax elements, so that $r runs to its end; with the
    // default maximum most of its recursions are refused.
    if (stackMax > 0) {
      void* h = nullptr;
      T* para = nullptr;
      int32_t pm = 0;
      const std::string set =
          std::string(std::is_same_v<T, double> ? "()= SetRealStackMax(" : "()= SetIntStackMax(") +
          std::to_string(stackMax) + ")";
      ASSERT_EQ(compile(set, &h, &para, &pm), 0);
      run(h, para);
      ASSERT_EQ(takeRunError(), TakenRunError{});
    }
    // The module and shared variables start at 0 in both sets (cells are created
    // without a value).
    for (const char* prefix : {"hi", "hm"}) {
      void* h = nullptr;
      T* para = nullptr;
      int32_t pm = 0;
      ASSERT_EQ(compile(withPrefix("(::$m,common,$c)= $m = 0, $c = 0", prefix), &h, &para, &pm), 0);
      run(h, para);
    }
    const auto& helpers = std::is_same_v<T, double> ? kRealHelpers : kIntHelpers;
    for (const Helper& helper : helpers) {
      for (const bool machine : {false, true}) {
        void* h = nullptr;
        int32_t pm = 0, b = 0, end = 0;
        const std::string source = withPrefix(helper.text, machine ? "hm" : "hi");
        int32_t r;
        if (helper.kind == LVX_INT) {
          int32_t* para = nullptr;
          r = IntCom(source.c_str(), 0, &h, &pm, &para, &b, &end);
        } else if (helper.kind == LVX_REAL) {
          double* para = nullptr;
          r = RealCom(source.c_str(), 0, &h, &pm, &para, &b, &end);
        } else {
          ::Complex* para = nullptr;
          r = ComplexCom(source.c_str(), 0, &h, &pm, &para, &b, &end);
        }
        ASSERT_EQ(r, 0) << source;
        if (helper.kind != LVX_COMPLEX)
          static_cast<ExprRecord*>(h)->Words[kJitWord] = machine ? kJitThreshold : kJitNever;
      }
    }
  }

  // The translated copy starts with the run count `start`: the threshold translates it
  // at its first run; 0 leaves it to its loops (see LoopRounds).
  template <class T>
  static void compareOn(const std::string& program, const std::vector<std::vector<T>>& rows,
                        intptr_t start = kJitThreshold) {
    void* slow = nullptr;
    void* fast = nullptr;
    T* ps = nullptr;
    T* pf = nullptr;
    int32_t ms = 0, mf = 0;
    const int32_t r1 = compile(withPrefix(program, "hi"), &slow, &ps, &ms);
    takeRunError();
    const int32_t r2 = compile(withPrefix(program, "hm"), &fast, &pf, &mf);
    takeRunError();
    ASSERT_EQ(r1, r2) << program;
    if (r1 != 0) {
      // Only folding a constant that raises a run error may refuse a program.
      EXPECT_EQ(r1, LVX_COMPILE_RUN_ERROR_PENDING) << program;
      return;
    }
    static_cast<ExprRecord*>(slow)->Words[kJitWord] = kJitNever;
    static_cast<ExprRecord*>(fast)->Words[kJitWord] = start;
    for (const auto& row : rows) {
      for (int32_t k = 0; k <= ms; ++k)
        ps[k] = pf[k] = row[static_cast<std::size_t>(k)];
      const T a = run(slow, ps);
      const TakenRunError ea = takeRunError();
      const T b = run(fast, pf);
      const TakenRunError eb = takeRunError();
      EXPECT_EQ(std::memcmp(&a, &b, sizeof(T)), 0)
          << program << "\n  row " << row[0] << ", " << row[1] << ": interpreter " << a
          << ", machine code " << b;
      EXPECT_EQ(ea, eb) << program << "\n  run errors " << ea.name << "/" << ea.code << " and "
                        << eb.name << "/" << eb.code;
      for (int32_t k = 0; k <= ms; ++k)
        EXPECT_EQ(std::memcmp(&ps[k], &pf[k], sizeof(T)), 0) << program << ": parameter " << k;
    }
    const auto kind = std::is_same_v<T, double> ? LVX_REAL : LVX_INT;
    DeleteFor(kind, slow);
    DeleteFor(kind, fast);
  }

  template <class T>
  static void enteredAtALoop(uint32_t seed, const std::vector<std::vector<T>>& rows) {
    defineHelpers<T>(400);
    ProgramWriter writer(seed, std::is_same_v<T, double>);
    const int n = programCount();
    for (const uintptr_t rounds : {1u, 2u, 3u}) {
      const LoopRounds hot(rounds);
      for (int k = 0; k < n / 2 && !HasFailure(); ++k)
        compareOn<T>(writer.program(), rows, 0);
    }
  }

  static int programCount() {
    const char* text = std::getenv("LVX_RANDOM_PROGRAMS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 400;
  }
};

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST_F(JitPrograms, RandomRealProgramsGiveTheInterpretersBits) {
  defineHelpers<double>(400);
  const std::vector<std::vector<double>> rows = {
      {0, 0},          {1.5, -2.25}, {-0.0, 3},     {2, 0}, {-7.75, 0.1},
      {1e300, 1e-300}, {kNan, 1},    {kInf, -kInf}, {3, 3}, {0.3, 1e-9}};
  ProgramWriter writer(20261218, true);
  const int n = programCount();
  for (int k = 0; k < n && !HasFailure(); ++k)
    compareOn<double>(writer.program(), rows);
}

TEST_F(JitPrograms, RandomIntegerProgramsGiveTheInterpretersBits) {
  defineHelpers<int32_t>(400);
  const std::vector<std::vector<int32_t>> rows = {{0, 0},         {7, 2}, {-7, 2}, {INT32_MIN, -1},
                                                  {INT32_MAX, 1}, {5, 0}, {-1, 3}, {100, 7}};
  ProgramWriter writer(1812, false);
  const int n = programCount();
  for (int k = 0; k < n && !HasFailure(); ++k)
    compareOn<int32_t>(writer.program(), rows);
}

// Programs entered uncounted: each goes on in the code at its first, second or third
// loop jump, wherever in its statements and loops that falls.
TEST_F(JitPrograms, RealProgramsEnteredAtALoopGiveTheInterpretersBits) {
  enteredAtALoop<double>(20270102,
                         {{0, 0}, {1.5, -2.25}, {-0.0, 3}, {kNan, 1}, {kInf, -kInf}, {3, 3}});
}

TEST_F(JitPrograms, IntegerProgramsEnteredAtALoopGiveTheInterpretersBits) {
  enteredAtALoop<int32_t>(102, {{0, 0}, {7, 2}, {-7, 2}, {INT32_MIN, -1}, {INT32_MAX, 1}, {5, 0}});
}

TEST_F(JitPrograms, WideRealProgramsGiveTheInterpretersBits) {
  defineHelpers<double>();
  const std::vector<std::vector<double>> rows = {{0, 0, 0, 0, 0, 0, 0, 0},
                                                 {1.5, -2.25, 3, 0.125, -7, 1e10, 2.5, -0.0},
                                                 {kNan, 1, -1e300, 4, 5, kInf, 0.3, 9},
                                                 {-3, 3, 1e-300, -2, 100, 0.5, -kInf, 1}};
  ProgramWriter writer(7071, true, true);
  const int n = programCount() / 4;
  for (int k = 0; k < n && !HasFailure(); ++k)
    compareOn<double>(writer.program(), rows);
}

TEST_F(JitPrograms, WideIntegerProgramsGiveTheInterpretersBits) {
  defineHelpers<int32_t>();
  const std::vector<std::vector<int32_t>> rows = {{0, 0, 0, 0, 0, 0, 0, 0},
                                                  {7, -2, 3, 1, 100, -100, 65536, 5},
                                                  {INT32_MIN, -1, INT32_MAX, 0, 2, 3, -7, 11}};
  ProgramWriter writer(3141, false, true);
  const int n = programCount() / 4;
  for (int k = 0; k < n && !HasFailure(); ++k)
    compareOn<int32_t>(writer.program(), rows);
}

}  // namespace
}  // namespace lvx
