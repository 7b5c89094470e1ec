// Engine life, the run-error record and the exported interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "assembler.h"
#include "engine.h"
#include "lumvex32.h"
#include "registry.h"

namespace lvx {
namespace {

// Tests the engine's life cycle, its single pending run-error record and the symbols its shared
// library exports. Apart from the export and free tests, the tests run on the Engine fixture,
// which initialises the engine before each test and releases it afterwards. The error tests put an
// error in the record with SetRunErr or by running an assembled expression, peek at it with
// TestRunErr and take it out with takeErr. Since taking empties the record, a test must finish
// peeking before it takes. The numeric defaults are -1 because an empty record reads as 0, so a 0
// proves that GetRunErr wrote the field.
struct Err {
  int32_t kind = -1;
  const char* name = nullptr;
  int32_t code = -1;
  int32_t exprKind = -1;
  void* handle = nullptr;
};

Err takeErr() {
  Err e;
  GetRunErr(&e.kind, &e.name, &e.code, &e.exprKind, &e.handle);
  return e;
}

class Engine : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an engine that
  // failed to start.
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override {
    // Switches simulated allocation failure off, so a test that ends early cannot leave it on for
    // the tests after it.
    failAllocationAfter(-1);
    takeErr();
    FreeLumvex();
  }
};

TEST(EngineExports, LibraryExportsExactlyTheTwentyEightFunctions) {
  const std::string cmd = std::string("nm -D --defined-only ") + LVX_ENGINE_SO;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char addr[64], type[8], name[256];
    if (std::sscanf(line, "%63s %7s %255s", addr, type, name) == 3) {
      // nm marks global code symbols with T; data and weak symbols carry other letters and stay
      // out of the comparison.
      if (std::string(type) == "T") names.insert(name);
    }
  }
  // pclose returns the exit status of nm, so a failed listing stops the test before an incomplete
  // set is compared.
  ASSERT_EQ(pclose(p), 0);
  const std::set<std::string> expected = {"LumvexVer",
                                          "InitLumvex",
                                          "FreeLumvex",
                                          "GetRunErr",
                                          "TestRunErr",
                                          "SetRunErr",
                                          "IntCom",
                                          "IntCal",
                                          "RealCom",
                                          "RealCal",
                                          "ComplexCom",
                                          "ComplexCal",
                                          "LockModule",
                                          "SetFunction",
                                          "SetConst",
                                          "DeleteConstOrFunction",
                                          "IsFor",
                                          "GetFor",
                                          "ParaModify",
                                          "GetForStr",
                                          "DeleteFor",
                                          "InsertKey",
                                          "SearchKey",
                                          "DeleteKey",
                                          "DeletePrivateKey",
                                          "EnumKeyTypeValue",
                                          "LockKeyType",
                                          "ExMsgWithLumvex"};
  // Set equality catches both a missing export and an extra one.
  EXPECT_EQ(names, expected);
}

// Uses TEST rather than the fixture, so no InitLumvex call comes before the first FreeLumvex.
TEST(EngineLife, FreeOnANeverInitialisedEngineAndTwiceIsHarmless) {
  FreeLumvex();
  FreeLumvex();
  EXPECT_EQ(engine().work.tokenCodes, nullptr);
  EXPECT_EQ(engine().work.code.capacity, 0);
  EXPECT_STRNE(LumvexVer(), "");
}

TEST_F(Engine, InitAllocatesWorkAreasWithTheirInitialCapacities) {
  const WorkAreas& w = engine().work;
  EXPECT_EQ(w.tokenCapacity, 30);
  for (const WorkArea* a :
       {&w.paren, &w.pending, &w.flow, &w.code, &w.intConsts, &w.realConsts, &w.cplxConsts}) {
    EXPECT_NE(a->data, nullptr);
    EXPECT_EQ(a->capacity, 30);
  }
  EXPECT_EQ(w.words.capacity, 60);
  // With a maximum of 0, recursive calls are refused until a larger one is set; activations are
  // placed above top, which starts at 1.
  EXPECT_EQ(engine().realStack.max, 0);
  EXPECT_EQ(engine().realStack.top, 1);
}

TEST_F(Engine, InitAgainResetsEverythingButTheBuiltins) {
  const double pi = 3.14;
  ASSERT_EQ(SetConst(LVX_REAL_CONST, "pi", &pi), 0);
  // The result 1 means the name is taken, here by the built-in "sum"; releaseHostCell only
  // supplies a function address.
  ASSERT_EQ(SetFunction(LVX_REAL_FUNC, "sum", reinterpret_cast<void*>(&releaseHostCell), 0), 1);
  DeleteConstOrFunction(LVX_REAL_FUNC, "sum");
  ASSERT_EQ(InsertKey("host", 4, 300, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(LockModule(
      5, [] {}, true));

  // Initialises again without a FreeLumvex in between, so this call itself has to drop what was
  // registered above.
  ASSERT_TRUE(InitLumvex());
  EXPECT_EQ(ExMsgWithLumvex(8, const_cast<char*>("pi"), nullptr, nullptr), nullptr);
  EXPECT_EQ(SearchKey("host", 4, 300), nullptr);
  EXPECT_EQ(ExMsgWithLumvex(10, reinterpret_cast<void*>(5), nullptr, nullptr), nullptr);
  // The built-in "sum" is back (so the name is taken again).
  EXPECT_EQ(SetFunction(LVX_REAL_FUNC, "sum", reinterpret_cast<void*>(&releaseHostCell), 0), 1);
}

TEST_F(Engine, InitOutOfMemoryLeavesTheEngineReleased) {
  // Whichever of the work-area allocations fails, the result is 0 and nothing stays.
  for (int n = 0; n < 14; ++n) {
    // The pass for n makes allocation n fail, counting from 0. The bound must not exceed the
    // number of allocations InitLumvex makes, or a pass would meet no failure and the init would
    // succeed.
    failAllocationAfter(n);
    // The first pass starts from the engine SetUp initialised, so it also shows that a failed init
    // gives up the areas held before.
    EXPECT_FALSE(InitLumvex()) << "failing allocation " << n;
    failAllocationAfter(-1);
    const WorkAreas& w = engine().work;
    EXPECT_EQ(w.tokenCapacity, 0);
    EXPECT_EQ(w.tokenCodes, nullptr);
    EXPECT_EQ(w.tokenValues, nullptr);
    for (const WorkArea* a : {&w.paren, &w.pending, &w.flow, &w.code, &w.history, &w.words,
                              &w.intConsts, &w.realConsts, &w.cplxConsts}) {
      EXPECT_EQ(a->data, nullptr);
      EXPECT_EQ(a->capacity, 0);
    }
  }
  // Shows that the engine can start again after the repeated failures.
  EXPECT_TRUE(InitLumvex());
}

TEST_F(Engine, GetRunErrTakesThePendingErrorOnce) {
  int marker;
  // The expression kind is 2, not 0, so the handle is stored as given; only the address of marker
  // matters.
  SetRunErr(7, "Probe", -3, 2, &marker);
  EXPECT_EQ(TestRunErr(), 7);
  Err e = takeErr();
  EXPECT_EQ(e.kind, 7);
  EXPECT_STREQ(e.name, "Probe");
  EXPECT_EQ(e.code, -3);
  EXPECT_EQ(e.exprKind, 2);
  EXPECT_EQ(e.handle, &marker);
  e = takeErr();
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.name, nullptr);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.exprKind, 0);
  EXPECT_EQ(e.handle, nullptr);
  EXPECT_EQ(TestRunErr(), 0);
}

TEST_F(Engine, SetRunErrTakesKindAndHandleFromACallContext) {
  int expr;
  LvxCallContext ctx{LVX_COMPLEX, &expr};
  // An expression kind of 0 makes SetRunErr read the last argument as a call context and take both
  // kind and handle from it, here 3 and &expr.
  SetRunErr(2, "Host", 1, 0, &ctx);
  Err e = takeErr();
  EXPECT_EQ(e.exprKind, 3);
  EXPECT_EQ(e.handle, &expr);

  LvxCallContext negative{-1, &expr};
  SetRunErr(2, "Host", 1, 0, &negative);
  EXPECT_EQ(takeErr().exprKind, -1);  // the kind byte is sign-extended

  // Without a context there is nothing to read, so kind and handle are recorded as 0 and null.
  SetRunErr(2, "Host", 1, 0, nullptr);
  e = takeErr();
  EXPECT_EQ(e.exprKind, 0);
  EXPECT_EQ(e.handle, nullptr);
}

TEST_F(Engine, SetRunErrReplacesButEngineErrorsNeverOverwrite) {
  SetRunErr(6, "Stop", 1, 0, nullptr);
  SetRunErr(9, "Later", 2, 0, nullptr);
  EXPECT_EQ(TestRunErr(), 9);
  // An engine-raised error (max() without arguments) leaves the pending one alone.
  ExprRecord* e = test::assemble(LVX_REAL, "CALLF max -1\nEND");
  RealCal(e, nullptr);
  Err err = takeErr();
  EXPECT_EQ(err.kind, 9);
  EXPECT_STREQ(err.name, "Later");
  // With nothing pending the same call records its own error.
  RealCal(e, nullptr);
  err = takeErr();
  EXPECT_EQ(err.kind, 2);
  EXPECT_STREQ(err.name, "max");
  EXPECT_EQ(err.code, 1);
  EXPECT_EQ(err.exprKind, 2);
  EXPECT_EQ(err.handle, e);
}

TEST_F(Engine, DeletingTheReportedExpressionKeepsTheRestOfTheError) {
  ExprRecord* e = test::assemble(LVX_REAL, ".name f\nCALLF min -1\nEND");
  RealCal(e, nullptr);
  // TestRunErr leaves the error pending, which the deletion below needs.
  ASSERT_EQ(TestRunErr(), 2);
  // Deleting the expression clears its kind and handle from the record, so the host is not handed
  // a pointer to a deleted expression.
  DeleteFor(LVX_REAL, e);
  Err err = takeErr();
  EXPECT_EQ(err.kind, 2);
  EXPECT_STREQ(err.name, "min");
  EXPECT_EQ(err.code, 1);
  EXPECT_EQ(err.exprKind, 0);
  EXPECT_EQ(err.handle, nullptr);
}

TEST_F(Engine, CompileEntryPointsTestTheModuleLockAndAPendingError) {
  void* handle = reinterpret_cast<void*>(+[] {});
  ASSERT_TRUE(LockModule(
      4, [] {}, true));
  // Both positions start at -1, so the zeros expected below show that RealCom set them even though
  // it refused to compile.
  int32_t b = -1, e = -1, pm = 0;
  double* para = nullptr;
  EXPECT_EQ(RealCom("1+2", 4, &handle, &pm, &para, &b, &e), -2);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(e, 0);
  // With this error pending, even the plain expression "1" is refused, with code 36.
  SetRunErr(6, "Stop", 0, 0, nullptr);
  void* none = nullptr;
  int32_t* ipara = nullptr;
  EXPECT_EQ(IntCom("1", 0, &none, &pm, &ipara, &b, &e), 36);
}

}  // namespace
}  // namespace lvx
