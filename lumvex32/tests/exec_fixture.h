// Shared fixture of the executor tests: a fresh engine per test, expressions built
// with the test assembler, and the check that every run leaves the engine idle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "exec.h"
#include "lumvex32.h"

namespace lvx {

class Exec : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override {
    // Whatever a test ran, with or without run errors, nothing may still be running.
    for (ExprRecord* e : built_)
      EXPECT_EQ(e->Code[kRunState], 0) << exprName(e);
    expectStacksIdle();
    int32_t k, c, ek;
    const char* n;
    void* h;
    GetRunErr(&k, &n, &c, &ek, &h);
    FreeLumvex();
  }

  struct Err {
    int32_t kind;
    const char* name;
    int32_t code;
    int32_t exprKind;
    void* handle;
  };
  static Err takeErr() {
    Err e{};
    GetRunErr(&e.kind, &e.name, &e.code, &e.exprKind, &e.handle);
    return e;
  }
  static std::string nameOf(const Err& e) { return e.name ? e.name : "(null)"; }
  // Takes the pending error and checks it is the executor-raised error `name` of
  // `kind` for expression `e`.
  static void expectErr(int32_t kind, const char* name, int32_t code, int32_t exprKind,
                        const void* e) {
    const Err got = takeErr();
    EXPECT_EQ(got.kind, kind);
    if (name) {
      EXPECT_EQ(nameOf(got), name);
    } else {
      EXPECT_EQ(got.name, nullptr);
    }
    EXPECT_EQ(got.code, code);
    EXPECT_EQ(got.exprKind, exprKind);
    EXPECT_EQ(got.handle, e);
  }
  static void expectNoErr() {
    const Err got = takeErr();
    EXPECT_EQ(got.kind, 0) << nameOf(got) << " code " << got.code;
  }

  static void expectStacksIdle() {
    const Engine& en = engine();
    EXPECT_EQ(en.intStack.top, 1);
    EXPECT_EQ(en.realStack.top, 1);
    EXPECT_EQ(en.cplxStack.top, 1);
    EXPECT_EQ(en.intStack.reuse, 1);
    EXPECT_EQ(en.realStack.reuse, 1);
    EXPECT_EQ(en.cplxStack.reuse, 1);
  }

  // Assembles an expression (throws on a malformed listing, which fails the test) and
  // remembers it for the idle check at the end of the test.
  ExprRecord* build(int kind, const std::string& source) {
    return keep(test::assemble(kind, source));
  }
  ExprRecord* build(test::Assembler& a, const std::string& source) { return keep(a.build(source)); }
  // Deletes an expression the test built.
  void drop(int kind, ExprRecord* e) {
    std::erase(built_, e);
    DeleteFor(kind, e);
  }

  static void setMax(int kind, int32_t n) {
    int32_t size = 0;
    ASSERT_EQ(setStackMax(kind, n, &size), 0);
  }

 private:
  ExprRecord* keep(ExprRecord* e) {
    if (!e) throw std::runtime_error("the listing did not assemble");
    built_.push_back(e);
    return e;
  }
  std::vector<ExprRecord*> built_;
};

// Equality that also holds between two NaNs.
inline bool sameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

inline ::testing::AssertionResult sameComplex(const Complex& got, const Complex& want,
                                              double tolerance = 0) {
  auto close = [tolerance](double a, double b) {
    if (sameDouble(a, b)) return true;
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(b));
  };
  if (close(got.re, want.re) && close(got.im, want.im)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << got.re << ", " << got.im << "), want (" << want.re << ", " << want.im << ")";
}

// The three kinds as types, for tests that run the same listing in every kind.
template <class T>
struct KindInfo;
template <>
struct KindInfo<int32_t> {
  static constexpr int kind = LVX_INT;
  static constexpr const char* executor = "IntCal";  // names its executor's run errors
  static constexpr const char* call = "CALLI";
  static constexpr const char* setMax = "SetIntStackMax";
  static int32_t run(ExprRecord* e, int32_t* args) { return IntCal(e, args); }
  static int32_t make(double re, double = 0) { return static_cast<int32_t>(re); }
  static Complex asComplex(int32_t v) { return {static_cast<double>(v), 0}; }
};
template <>
struct KindInfo<double> {
  static constexpr int kind = LVX_REAL;
  static constexpr const char* executor = "RealCal";  // names its executor's run errors
  static constexpr const char* call = "CALLR";
  static constexpr const char* setMax = "SetRealStackMax";
  static double run(ExprRecord* e, double* args) { return RealCal(e, args); }
  static double make(double re, double = 0) { return re; }
  static Complex asComplex(double v) { return {v, 0}; }
};
template <>
struct KindInfo<Complex> {
  static constexpr int kind = LVX_COMPLEX;
  static constexpr const char* executor = "ComplexCal";  // names its executor's run errors
  static constexpr const char* call = "CALLC";
  static constexpr const char* setMax = "SetComplexStackMax";
  static Complex run(ExprRecord* e, Complex* args) { return ComplexCal(e, args); }
  static Complex make(double re, double im = 0) { return {re, im}; }
  static Complex asComplex(const Complex& v) { return v; }
};

using AllKinds = ::testing::Types<int32_t, double, Complex>;

struct KindName {
  template <class T>
  static std::string GetName(int) {
    return KindInfo<T>::kind == LVX_INT    ? "Int"
           : KindInfo<T>::kind == LVX_REAL ? "Real"
                                           : "Complex";
  }
};

template <class T>
class ExecKinds : public Exec {
 protected:
  using Info = KindInfo<T>;
  // Builds a listing written for every kind: CALLX stands for the kind's own call
  // instruction and SETMAX for its recursion-stack built-in.
  ExprRecord* buildAny(std::string source, test::Assembler* a = nullptr) {
    replaceAll(source, "CALLX", Info::call);
    replaceAll(source, "SETMAX", Info::setMax);
    return a ? build(*a, source) : build(Info::kind, source);
  }
  Complex run(ExprRecord* e, T* args = nullptr) { return Info::asComplex(Info::run(e, args)); }

 private:
  static void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
      s.replace(at, from.size(), to);
    }
  }
};

}  // namespace lvx
