// Registered functions and constants, the built-in tables and the invalid marks on
// callers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "lumvex32.h"
#include "registry.h"

namespace lvx {
namespace {

// The tests register this with a count of 0, which stands for one parameter, so x[0] is the single
// argument.
double LVX_CALL twice(int32_t, double* x, void*) {
  return 2 * x[0];
}
double LVX_CALL thrice(int32_t, double* x, void*) {
  return 3 * x[0];
}
int32_t LVX_CALL plusOne(int32_t, int32_t* x, void*) {
  return x[0] + 1;
}

// Each test starts its own engine and frees it at the end, so registrations and deletions made by
// one test do not reach the next.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override {
    // Disarms the simulated allocation failure first, since
    // SetConstCopiesTheValueAndUsesTheSameCodes ends with it still armed.
    failAllocationAfter(-1);
    int32_t k, c, ek;
    const char* n;
    void* h;
    // Takes whatever run error the test left pending; the values themselves are not used.
    GetRunErr(&k, &n, &c, &ek, &h);
    FreeLumvex();
  }
  // Finds a record by name and kind, or gives null. The cast holds only for the function kinds 4
  // to 6, because the key table also stores other kinds of values.
  static FuncRecord* function(int32_t kind, const char* name) {
    KeyEntry* e = engine().keys.find(name, static_cast<int32_t>(std::strlen(name)), kind);
    return e ? static_cast<FuncRecord*>(e->value) : nullptr;
  }
};

TEST_F(Registry, SetFunctionResultCodes) {
  void* f = reinterpret_cast<void*>(&twice);
  struct Row {
    int32_t kind;
    const char* name;
    int32_t expected;
  };
  // The order of the rows matters: the second gives 1 because the first has taken the name in kind
  // 5, while kinds 4 and 6 still accept it. An empty or null name gives 3, and a kind outside 4 to
  // 6 gives 4.
  const Row rows[] = {
      {5, "twice", 0}, {5, "twice", 1}, {4, "twice", 0}, {6, "twice", 0}, {5, "", 3},
      {5, nullptr, 3}, {3, "bad", 4},   {7, "bad", 4},   {0, "bad", 4},   {-5, "bad", 4},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SetFunction(r.kind, r.name, f, 0), r.expected)
        << r.kind << " " << (r.name ? r.name : "(null)");
  }
  // With 0 the next allocation fails. The call must then give 2 and leave no half-made entry,
  // which the lookup checks once allocation works again.
  failAllocationAfter(0);
  EXPECT_EQ(SetFunction(5, "other", f, 0), 2);
  failAllocationAfter(-1);
  EXPECT_EQ(function(5, "other"), nullptr);
}

TEST_F(Registry, DuplicateRegistrationKeepsTheFirstEntryPoint) {
  ASSERT_EQ(SetFunction(5, "g", reinterpret_cast<void*>(&twice), 0), 0);
  EXPECT_EQ(SetFunction(5, "g", reinterpret_cast<void*>(&thrice), 0), 1);
  // The call passes 4 as its one argument, so 2 * 4 = 8 shows that the first function is still
  // bound; the second would give 12.
  ExprRecord* e = test::assemble(LVX_REAL, "PUSHC 4\nCALLF g 0\nEND");
  EXPECT_EQ(RealCal(e, nullptr), 8);
}

TEST_F(Registry, SetConstCopiesTheValueAndUsesTheSameCodes) {
  double v = 2.5;
  ASSERT_EQ(SetConst(8, "k", &v), 0);
  // Neither this change nor the rejected second SetConst may reach the stored constant, which
  // still reads 2.5 below.
  v = 7;
  EXPECT_EQ(SetConst(8, "k", &v), 1);
  // For kinds 7 to 9 this gives the address of the constant's own cell, to be read as int32_t,
  // double or Complex by kind. A name that is not defined gives null.
  auto* cell = static_cast<double*>(ExMsgWithLumvex(8, const_cast<char*>("k"), nullptr, nullptr));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(*cell, 2.5);
  const int32_t i = -9;
  const Complex z{1, -2};
  EXPECT_EQ(SetConst(7, "k", &i), 0);
  EXPECT_EQ(SetConst(9, "k", &z), 0);
  EXPECT_EQ(*static_cast<int32_t*>(ExMsgWithLumvex(7, const_cast<char*>("k"), 0, 0)), -9);
  EXPECT_EQ(static_cast<Complex*>(ExMsgWithLumvex(9, const_cast<char*>("k"), 0, 0))->im, -2);
  EXPECT_EQ(SetConst(8, "", &v), 3);
  EXPECT_EQ(SetConst(5, "x", &v), 4);
  EXPECT_EQ(SetConst(10, "x", &v), 4);
  failAllocationAfter(0);
  EXPECT_EQ(SetConst(8, "x", &v), 2);
}

TEST_F(Registry, DeleteConstOrFunctionRemovesHostConstantsButNotScriptConstants) {
  const double v = 1;
  ASSERT_EQ(SetConst(8, "host", &v), 0);
  // Same kind as the host constant but of the Script flavour, which alone must protect it from the
  // delete call.
  ASSERT_EQ(defineConst(8, "script", &v, ConstFlavour::Script), 0);
  DeleteConstOrFunction(8, "host");
  DeleteConstOrFunction(8, "script");
  EXPECT_EQ(ExMsgWithLumvex(8, const_cast<char*>("host"), 0, 0), nullptr);
  EXPECT_NE(ExMsgWithLumvex(8, const_cast<char*>("script"), 0, 0), nullptr);
  EXPECT_TRUE(constFlavourIs(8, "script", ConstFlavour::Script));
  // Bad kinds, empty and missing names change nothing.
  DeleteConstOrFunction(3, "script");
  DeleteConstOrFunction(10, "script");
  DeleteConstOrFunction(8, "");
  DeleteConstOrFunction(8, nullptr);
  DeleteConstOrFunction(8, "missing");
  EXPECT_NE(ExMsgWithLumvex(8, const_cast<char*>("script"), 0, 0), nullptr);
}

TEST_F(Registry, SameNameInSeveralKindsIsSeveralFunctions) {
  ASSERT_EQ(SetFunction(5, "inc", reinterpret_cast<void*>(&twice), 0), 0);
  ASSERT_EQ(SetFunction(4, "inc", reinterpret_cast<void*>(&plusOne), 0), 0);
  DeleteConstOrFunction(5, "inc");
  EXPECT_EQ(function(5, "inc"), nullptr);
  ASSERT_NE(function(4, "inc"), nullptr);
  // The real function of this name is gone by now, so 41 + 1 = 42 can come only from the integer
  // one.
  ExprRecord* e = test::assemble(LVX_INT, "PUSHC 41\nCALLF inc 0\nEND");
  EXPECT_EQ(IntCal(e, nullptr), 42);
}

TEST_F(Registry, DeletingAFunctionMarksItsCallersInvalidUntilRecompiled) {
  ASSERT_EQ(SetFunction(5, "g", reinterpret_cast<void*>(&twice), 0), 0);
  ExprRecord* caller = test::assemble(LVX_REAL, ".name f\nPUSHC 4\nCALLF g 0\nEND");
  ExprRecord* other = test::assemble(LVX_REAL, "PUSHC 1\nEND");
  ASSERT_EQ(RealCal(caller, nullptr), 8);
  DeleteConstOrFunction(5, "g");
  // The invalid mark takes the place of the code offset: the negated kind of the deleted function,
  // here -5.
  EXPECT_EQ(caller->Words[kCodeStart], -5);
  EXPECT_EQ(caller->Words[caller->Words[kDepFirst]], 0);  // the slot is cleared
  // An expression that does not call g keeps its offset: two leading bytes, an empty name and its
  // zero byte make 3.
  EXPECT_EQ(other->Words[kCodeStart], 3);
  // An invalid expression gives 0 instead of running its code, and records error 5 with the
  // caller's kind and handle but no name.
  EXPECT_EQ(RealCal(caller, nullptr), 0);
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(exprKind, 2);
  EXPECT_EQ(handle, caller);
  // Registering the function again does not repair the caller.
  ASSERT_EQ(SetFunction(5, "g", reinterpret_cast<void*>(&twice), 0), 0);
  RealCal(caller, nullptr);
  EXPECT_EQ(TestRunErr(), 5);
  // Deleting the invalid caller afterwards must not touch the new record's list.
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  DeleteFor(LVX_REAL, caller);
  EXPECT_EQ(function(5, "g")->callers, 0);
}

TEST_F(Registry, DeletingACallerUnlinksItFromTheFunction) {
  ASSERT_EQ(SetFunction(5, "g", reinterpret_cast<void*>(&twice), 0), 0);
  ExprRecord* a = test::assemble(LVX_REAL, "PUSHC 1\nCALLF g 0\nEND");
  ExprRecord* b = test::assemble(LVX_REAL, "PUSHC 2\nCALLF g 0\nEND");
  // Removing one caller must leave the rest of the list intact, so that the delete below still
  // reaches b and marks it.
  DeleteFor(LVX_REAL, a);
  DeleteConstOrFunction(5, "g");  // must not write into the deleted caller
  EXPECT_EQ(b->Words[kCodeStart], -5);
}

TEST_F(Registry, BuiltInTablesAreRegisteredWithTheirParameterCounts) {
  struct Row {
    int32_t kind;
    const char* name;
    int32_t count;
  };
  // A count of 0 or more is the index of the last parameter: pow with 1 takes two and
  // SimpIntegrate with 3 takes four. A count of -2 accepts any number.
  const Row rows[] = {
      {4, "CalFun", -2},
      {4, "max", -2},
      {4, "min", -2},
      {4, "pow", 1},
      {4, "sign", 1},
      {4, "dim", 1},
      {4, "SetIntStackMax", 0},
      {4, "const", -2},
      {4, "GetCalByte", -2},
      {4, "Module", -2},
      {4, "OutFun", -2},
      {4, "HFor", 1},
      {5, "CalFun", -2},
      {5, "atan2", 1},
      {5, "max", -2},
      {5, "min", -2},
      {5, "fmod", 1},
      {5, "modf", 0},
      {5, "sign", 1},
      {5, "dim", 1},
      {5, "SimpIntegrate", 3},
      {5, "sum", -2},
      {5, "pro", -2},
      {5, "DataSum", -2},
      {5, "DataPro", -2},
      {5, "SetRealStackMax", 0},
      {5, "const", -2},
      {5, "GetCalByte", -2},
      {5, "Module", -2},
      {5, "OutFun", -2},
      {5, "HFor", 1},
      {6, "CalFun", -2},
      {6, "SetComplexStackMax", 0},
      {6, "const", -2},
      {6, "GetCalByte", -2},
      {6, "Module", -2},
      {6, "OutFun", -2},
      {6, "HFor", 1},
  };
  for (const Row& r : rows) {
    FuncRecord* f = function(r.kind, r.name);
    ASSERT_NE(f, nullptr) << r.kind << " " << r.name;
    EXPECT_EQ(f->paramCount, r.count) << r.kind << " " << r.name;
  }
  EXPECT_EQ(function(6, "max"), nullptr);
  EXPECT_EQ(function(4, "atan2"), nullptr);
}

TEST_F(Registry, DeletingABuiltInLastsUntilTheNextInit) {
  DeleteConstOrFunction(5, "sum");
  EXPECT_EQ(function(5, "sum"), nullptr);
  // A second InitLumvex, with no FreeLumvex before it, is enough to put the deleted built-in back.
  ASSERT_TRUE(InitLumvex());
  EXPECT_NE(function(5, "sum"), nullptr);
}

}  // namespace
}  // namespace lvx
