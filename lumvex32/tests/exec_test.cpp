// The executors, on hand-assembled expressions.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "assembler.h"
#include "engine.h"
#include "exec.h"
#include "lumvex32.h"

namespace lvx {
namespace {

using test::assemble;
using test::Assembler;

class Exec : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override {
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
};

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
  EXPECT_EQ(f->Code[kRunState], 0);
}

}  // namespace
}  // namespace lvx
