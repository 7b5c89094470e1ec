// Bad input to the exported functions, the disassembler, and running without
// allocating.
#include <gtest/gtest.h>

#include <string>

#include "assembler.h"
#include "engine.h"
#include "exec.h"
#include "lumvex32.h"

namespace lvx {
namespace {

void LVX_CALL owner() {}
void LVX_CALL releaseProbe(void*) {}
bool LVX_CALL visitAll(char*, int32_t, void*) {
  return true;
}

class Api : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override {
    int32_t k, c, ek;
    const char* n;
    void* h;
    GetRunErr(&k, &n, &c, &ek, &h);
    FreeLumvex();
  }
};

TEST_F(Api, KeyFunctionsRefuseNullKeysEmptyKeysAndEngineTypes) {
  void* old = nullptr;
  EXPECT_EQ(InsertKey(nullptr, 3, 300, nullptr, nullptr, &old), 6);
  EXPECT_EQ(InsertKey("abc", 0, 300, nullptr, nullptr, &old), 6);
  EXPECT_EQ(InsertKey("abc", -1, 300, nullptr, nullptr, &old), 6);
  for (int32_t type : {0, 1, 16, 255, -255}) {
    EXPECT_EQ(InsertKey("abc", 3, type, nullptr, nullptr, &old), 3) << type;
    EXPECT_EQ(LockKeyType(type, releaseProbe, owner), 1) << type;
  }
  EXPECT_EQ(SearchKey(nullptr, 3, 300), nullptr);
  EXPECT_EQ(SearchKey("sum", 3, 5), nullptr);  // engine entries stay hidden
  DeleteKey(nullptr, 3, 300);
  DeleteKey("sum", 3, 5);
  DeletePrivateKey(nullptr, 3, -300, nullptr);
  EnumKeyTypeValue(300, nullptr, 10, visitAll);
  char buffer[8] = "xxxxxxx";
  EnumKeyTypeValue(300, buffer, 8, nullptr);
  EXPECT_EQ(LockKeyType(300, releaseProbe, nullptr), 1);
  // The built-in is untouched by the attempts above.
  EXPECT_EQ(SetFunction(5, "sum", reinterpret_cast<void*>(&visitAll), 0), 1);
}

TEST_F(Api, LookupsRefuseBadKindsAndNullHandles) {
  int32_t module, paraMax;
  void *handle, *para;
  EXPECT_FALSE(GetFor("f", 0, nullptr, &module, &handle, &para, &paraMax));
  EXPECT_FALSE(GetFor("f", 4, nullptr, &module, &handle, &para, &paraMax));
  EXPECT_FALSE(GetFor(nullptr, LVX_REAL, nullptr, &module, &handle, &para, &paraMax));
  EXPECT_FALSE(IsFor("f", 7, 0, nullptr, nullptr, -1));
  EXPECT_FALSE(IsFor(nullptr, LVX_REAL, 0, nullptr, nullptr, -1));
  EXPECT_FALSE(ParaModify(LVX_REAL, nullptr));
  DeleteFor(LVX_REAL, nullptr);
  DeleteFor(9, nullptr);
  char* str = nullptr;
  int32_t len = LVX_REAL;
  GetForStr(nullptr, &str, &len);
  EXPECT_EQ(str, nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(RealCal(nullptr, nullptr), 0);
  EXPECT_EQ(IntCal(nullptr, nullptr), 0);
  EXPECT_EQ(ComplexCal(nullptr, nullptr).re, 0);
  EXPECT_EQ(TestRunErr(), 0);
}

TEST_F(Api, DisassemblyListsInstructionsOperandsAndTargets) {
  ExprRecord* g = test::assemble(LVX_REAL, ".name g\n.params 1\nPUSHV 0\nEND");
  double cell = 0;
  test::Assembler a(LVX_REAL);
  a.callee("g", g).cell("c", &cell);
  ExprRecord* e = a.build(R"(
    .name f
    .params 1
    .autos 1
    PUSHC 2
    PUSHV 0
    MUL
    IFZ skip
    PUSHV 1
    CALLR g 0 &0->v1 &0->@c
    CALLF max 1
    ENDIF 1
  skip:
    sin
    END
  )");
  EXPECT_EQ(disassemble(e, LVX_REAL),
            "4: PUSHC 2\n"
            "5: PUSHV 0\n"
            "6: MUL\n"
            "7: IFZ ->16 c3 w29\n"
            "8: PUSHV 1\n"
            "9: CALLR g 0 &0->v1 &0->cell\n"
            "13: CALLF max 1\n"
            "15: ENDIF 1\n"
            "16: sin\n"
            "17: END\n");
  ExprRecord* i = test::assemble(LVX_INT, "PUSHC -7\nPUSHC 3\nPOW\nabs\nEND");
  EXPECT_EQ(disassemble(i, LVX_INT), "3: PUSHC -7\n4: PUSHC 3\n5: POW\n6: abs\n7: END\n");
  ExprRecord* c = test::assemble(LVX_COMPLEX, "PUSHC 1,-2\ncon\nEND");
  EXPECT_EQ(disassemble(c, LVX_COMPLEX), "3: PUSHC (1,-2)\n4: con\n5: END\n");
}

TEST_F(Api, RunningExpressionsAllocatesNothing) {
  int32_t size;
  ASSERT_EQ(setStackMax(LVX_REAL, 10000, &size), 0);
  ExprRecord* fact = test::assemble(LVX_REAL, R"(
    .name fact
    .params 1
    PUSHV 0
    PUSHC 2
    LT
    WHICHZ other
    PUSHC 1
    WHICHOUT done n1
  other:
    PUSHV 0
    PUSHV 0
    PUSHC 1
    SUB
    CALLR self 0
    MUL
    WHICHDEF 2
  done:
    END
  )");
  double arg[1] = {10};
  RealCal(fact, arg);  // the first run on a thread may learn the thread's stack
  const uint64_t before = engineAllocationCount();
  arg[0] = 10;
  EXPECT_EQ(RealCal(fact, arg), 3628800);
  EXPECT_EQ(engineAllocationCount(), before);
}

}  // namespace
}  // namespace lvx
