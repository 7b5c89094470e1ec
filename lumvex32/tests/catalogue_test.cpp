// The catalogue (chains, deletion, callers, lookups) and module records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "lumvex32.h"
#include "modules.h"

namespace lvx {
namespace {

using test::assemble;
using test::Assembler;

void LVX_CALL ownerF() {}
void LVX_CALL ownerG() {}

// Keeps the latest release callback's arguments. The count starts at -1, so a callback reporting
// zero elements would still differ from no callback at all.
struct Released {
  int32_t kind = 0;
  void* first = nullptr;
  int32_t count = -1;
  int calls = 0;
};
Released g_released;
void LVX_CALL onRelease(int32_t kind, void* first, int32_t count) {
  // The braced value is built before the assignment, so calls + 1 reads the old counter while the
  // other fields are overwritten.
  g_released = {kind, first, count, g_released.calls + 1};
}

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitLumvex()); }
  void TearDown() override {
    int32_t k, c, ek;
    const char* n;
    void* h;
    GetRunErr(&k, &n, &c, &ek, &h);
    ExMsgWithLumvex(6, nullptr, nullptr, nullptr);
    FreeLumvex();
  }
  // Builds a real expression that returns a constant. A negative module number makes it private to
  // the module of the same absolute value.
  static ExprRecord* named(const char* name, int32_t module, double value) {
    return assemble(LVX_REAL, ".name " + std::string(name) + "\n.module " + std::to_string(module) +
                                  "\nPUSHC " + std::to_string(value) + "\nEND");
  }
  // Folds GetFor's result into one pointer, so tests can compare records directly and a failed
  // lookup reads as nullptr.
  static ExprRecord* lookup(const char* name, int32_t kind, void* hCall) {
    int32_t module, paraMax;
    void *handle = nullptr, *para;
    if (!GetFor(name, kind, hCall, &module, &handle, &para, &paraMax)) return nullptr;
    return static_cast<ExprRecord*>(handle);
  }
};

TEST_F(Catalogue, GetForPrefersTheOwnModuleThenTheOldestPublicOne) {
  // Creation order matters here: the public f of module 2 must exist before that of module 3 for
  // the "oldest" rule to show.
  ExprRecord* f2 = named("f", 2, 2);
  named("f", 3, 3);
  ExprRecord* fPrivate = named("f", -5, 5);
  ExprRecord* in5 = named("asker5", 5, 0);
  ExprRecord* in7 = named("asker7", 7, 0);
  // A call context pairs a kind with the calling expression. The caller's module decides which
  // private names are visible: from5 reaches the f of module -5, while from7 falls back to module
  // 2.
  LvxCallContext from5{LVX_REAL, in5}, from7{LVX_REAL, in7};
  EXPECT_EQ(lookup("f", LVX_REAL, &from5), fPrivate);
  EXPECT_EQ(lookup("f", LVX_REAL, &from7), f2);
  EXPECT_EQ(lookup("f", LVX_REAL, nullptr), f2);
  EXPECT_EQ(lookup("f", LVX_INT, nullptr), nullptr);
  EXPECT_EQ(lookup("", LVX_REAL, nullptr), nullptr);
  // Kind 4 in the context makes the lookup fail, although a public f exists and the handle is
  // good.
  LvxCallContext badKind{4, in5};
  EXPECT_EQ(lookup("f", LVX_REAL, &badKind), nullptr);
}

TEST_F(Catalogue, APrivateExpressionIsInvisibleFromOtherModules) {
  named("p", -4, 1);
  ExprRecord* own = named("own", 4, 0);
  ExprRecord* other = named("other", 6, 0);
  LvxCallContext fromOwn{LVX_REAL, own}, fromOther{LVX_REAL, other};
  EXPECT_NE(lookup("p", LVX_REAL, &fromOwn), nullptr);
  EXPECT_EQ(lookup("p", LVX_REAL, &fromOther), nullptr);
  // With no caller there is no own module, so a private expression stays hidden.
  EXPECT_EQ(lookup("p", LVX_REAL, nullptr), nullptr);
}

TEST_F(Catalogue, GetForFillsTheOutputs) {
  ExprRecord* e = assemble(LVX_INT, ".name g\n.module -3\n.params 2\nPUSHV 1\nEND");
  int32_t module = 0, paraMax = 0;
  void *handle = nullptr, *para = nullptr;
  // g is private to module 3 and no caller is given, so this lookup must fail. The next one passes
  // g itself as the caller and succeeds.
  ASSERT_TRUE(GetFor("g", LVX_INT, nullptr, &module, &handle, &para, &paraMax) == false);
  LvxCallContext ctx{LVX_INT, e};
  ASSERT_TRUE(GetFor("g", LVX_INT, &ctx, &module, &handle, &para, &paraMax));
  EXPECT_EQ(module, -3);
  EXPECT_EQ(handle, e);
  EXPECT_EQ(para, e->Data);
  // Two parameters give 1: the output is the highest parameter index, not the count. An expression
  // without parameters has -1.
  EXPECT_EQ(paraMax, 1);
  // A handle without a handle key cannot be validated.
  EXPECT_FALSE(GetFor(nullptr, LVX_INT, e, &module, &handle, &para, &paraMax));
}

TEST_F(Catalogue, IsForChecksChainListAndAttributes) {
  ExprRecord* f = named("f", 1, 1);
  ExprRecord* unnamed = assemble(LVX_REAL, ".module 2\nPUSHC 1\nEND");
  // This call is the matching baseline for f; the failing calls on the same record below each
  // alter one argument. The sign of the module counts too, so -1 does not match the public module
  // 1.
  EXPECT_TRUE(IsFor("f", LVX_REAL, 1, f, f->Data, -1));
  EXPECT_FALSE(IsFor("f", LVX_REAL, -1, f, f->Data, -1));
  EXPECT_FALSE(IsFor("f", LVX_REAL, 1, f, unnamed->Data, -1));
  EXPECT_FALSE(IsFor("f", LVX_REAL, 1, f, f->Data, 0));
  EXPECT_FALSE(IsFor("f", LVX_INT, 1, f, f->Data, -1));
  EXPECT_FALSE(IsFor("g", LVX_REAL, 1, f, f->Data, -1));
  EXPECT_TRUE(IsFor("", LVX_REAL, 2, unnamed, unnamed->Data, -1));
  EXPECT_FALSE(IsFor("", LVX_REAL, 1, f, f->Data, -1));
  EXPECT_FALSE(IsFor(nullptr, LVX_REAL, 1, f, f->Data, -1));
}

TEST_F(Catalogue, DeletingAnyMemberOfAChainKeepsTheOthers) {
  // The three rounds delete the oldest, the middle and the newest record, so each position in the
  // chain of equal names gets unlinked once.
  for (int victim = 0; victim < 3; ++victim) {
    ExprRecord* e[3] = {named("c", 1, 1), named("c", 2, 2), named("c", 3, 3)};
    DeleteFor(LVX_REAL, e[victim]);
    for (int i = 0; i < 3; ++i) {
      if (i == victim) continue;
      EXPECT_TRUE(IsFor("c", LVX_REAL, i + 1, e[i], e[i]->Data, -1)) << victim << " " << i;
    }
    // Removes the survivors too, so the next round starts with an empty chain and the key check
    // below is meaningful.
    for (int i = 0; i < 3; ++i) {
      if (i != victim) DeleteFor(LVX_REAL, e[i]);
    }
    EXPECT_EQ(engine().keys.find("c", 1, LVX_REAL), nullptr) << "the last deletion drops the key";
  }
}

TEST_F(Catalogue, DeletingACalleeMarksCallersUntilTheyAreRecompiled) {
  ExprRecord* f = named("f", 0, 5);
  Assembler g(LVX_REAL);
  // Binds the name f in the source to this record, which makes the built expression a caller of f.
  g.callee("f", f);
  ExprRecord* caller = g.build(".name g\nCALLR f -1\nEND");
  ASSERT_EQ(RealCal(caller, nullptr), 5);
  DeleteFor(LVX_REAL, f);
  // Deleting the callee overwrites the caller's code start with -4. Running the caller then
  // returns 0 and raises run error 4, with the caller as handle and no name.
  EXPECT_EQ(caller->Words[kCodeStart], -4);
  EXPECT_EQ(RealCal(caller, nullptr), 0);
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(handle, caller);
  // A new f does not repair g; a new g calling the new f runs.
  ExprRecord* f2 = named("f", 0, 6);
  // The new f has the same name and module, yet the old caller keeps its mark and fails again. The
  // result is ignored because only the error matters.
  RealCal(caller, nullptr);
  EXPECT_EQ(TestRunErr(), 4);
  GetRunErr(&kind, &name, &code, &exprKind, &handle);
  Assembler g2(LVX_REAL);
  g2.callee("f", f2);
  // The value 6 proves the call reaches the new f, since the old one returned 5.
  EXPECT_EQ(RealCal(g2.build(".name g\nCALLR f -1\nEND"), nullptr), 6);
}

TEST_F(Catalogue, DeletingACallerUnlinksItFromItsCallees) {
  ExprRecord* f = named("f", 0, 5);
  Assembler a(LVX_REAL);
  a.callee("f", f);
  ExprRecord* caller = a.build("CALLR f -1\nEND");
  // A nonzero word means f has at least one caller linked. Deleting the caller must clear it, or f
  // would keep a link to a record that is gone.
  EXPECT_NE(f->Words[kCallers], 0);
  DeleteFor(LVX_REAL, caller);
  EXPECT_EQ(f->Words[kCallers], 0);
  DeleteFor(LVX_REAL, f);  // must not touch the deleted caller
}

TEST_F(Catalogue, DeletionRunsTheFreeSectionOnce) {
  // free(:a, free) = if(free, a = a + 100): statics a (index 0) and free (1).
  double observed = 0;
  Assembler a(LVX_REAL);
  a.cell("seen", &observed);
  ExprRecord* e = a.build(R"(
    .statics 2
    .free 1
    PUSHV 1
    IFZ done
    PUSHV 1
    STOREA @seen
    ENDIF 1
  done:
    END
  )");
  // In a normal run free is 0, so IFZ jumps to done: the result is 0 and the cell stays untouched.
  EXPECT_EQ(RealCal(e, static_cast<double*>(e->Data)), 0);
  EXPECT_EQ(observed, 0);
  // Deletion runs the code again with free set to 1. IFZ falls through and STOREA copies that 1
  // into the cell.
  DeleteFor(LVX_REAL, e);
  EXPECT_EQ(observed, 1);
}

TEST_F(Catalogue, AnInvalidExpressionWithAFreeVariableGoesToTheReleaseCallback) {
  ExprRecord* callee = named("f", 0, 1);
  Assembler a(LVX_INT);
  a.callee("f", callee);
  // statics at 1..4, free at 4: the callback receives elements 2 and 3.
  ExprRecord* e = a.build(".params 1\n.statics 4\n.free 4\nCALLR f -1\nEND");
  ExMsgWithLumvex(5, reinterpret_cast<void*>(&onRelease), nullptr, nullptr);
  // Losing its callee marks e as invalid, so its own free section can no longer run. The callback
  // must be installed before e is deleted.
  DeleteFor(LVX_REAL, callee);
  ASSERT_EQ(e->Words[kCodeStart], -4);
  // Computed before the deletion, while e can still be read. Elements of an integer expression are
  // int32_t, so + 2 skips the parameter at 0 and the first static at 1.
  void* expectedFirst = static_cast<int32_t*>(e->Data) + 2;
  // Clears the record right before the deletion, so the count of 1 belongs to e alone.
  g_released = {};
  DeleteFor(LVX_INT, e);
  EXPECT_EQ(g_released.calls, 1);
  EXPECT_EQ(g_released.kind, LVX_INT);
  EXPECT_EQ(g_released.first, expectedFirst);
  EXPECT_EQ(g_released.count, 2);
}

TEST_F(Catalogue, GetForStrGivesTheStringArea) {
  ExprRecord* e = assemble(LVX_REAL, ".name s\n.string \"abc\"\nPUSHC 5\nEND");
  LvxCallContext ctx{LVX_REAL, e};
  char* str = nullptr;
  int32_t len = 0;
  GetForStr(&ctx, &str, &len);
  EXPECT_EQ(str, reinterpret_cast<char*>(e->Code));
  // The sum is 1 + 1 + 2 + 4 = 8 bytes, which puts the text "abc" at offset 4.
  EXPECT_EQ(len, 8);  // run state, flags, "s\0", "abc\0"
  EXPECT_STREQ(str + 4, "abc");
  // Without a call context only a registered handle is accepted.
  str = reinterpret_cast<char*>(e);
  // Without a context both outputs double as inputs: str carries the handle and len the kind. A
  // rejected handle leaves them null and 0.
  len = LVX_REAL;
  GetForStr(nullptr, &str, &len);
  EXPECT_EQ(str, nullptr);
  EXPECT_EQ(len, 0);
}

TEST_F(Catalogue, ParaModifyReadsTheFlag) {
  ExprRecord* writes = assemble(LVX_REAL, ".flags 0x80\n.params 1\nPUSHV 0\nEND");
  ExprRecord* reads = assemble(LVX_REAL, ".params 1\nPUSHV 0\nEND");
  EXPECT_TRUE(ParaModify(LVX_REAL, writes));
  EXPECT_FALSE(ParaModify(LVX_REAL, reads));
  // The kind is checked as well as the flag, so kind 4 gives false even for the expression that
  // has 0x80 set.
  EXPECT_FALSE(ParaModify(4, writes));
}

// ---- modules ----

TEST_F(Catalogue, LockModuleOwnership) {
  EXPECT_TRUE(LockModule(5, ownerF, true));
  // Locking again with the same owner succeeds. Another owner is refused, also through -5, because
  // both signs share one lock.
  EXPECT_TRUE(LockModule(5, ownerF, true));
  EXPECT_FALSE(LockModule(5, ownerG, true));
  EXPECT_FALSE(LockModule(-5, ownerG, true));
  EXPECT_FALSE(LockModule(5, nullptr, true));
  EXPECT_TRUE(LockModule(5, ownerG, false));  // unlocking does not compare the owner
  EXPECT_TRUE(LockModule(5, ownerG, true));
}

TEST_F(Catalogue, ModuleLockTestOfTheCompileEntry) {
  ASSERT_TRUE(LockModule(5, ownerF, true));
  EXPECT_TRUE(moduleLockTestPasses(5, ownerF));
  EXPECT_TRUE(moduleLockTestPasses(-5, ownerF));
  EXPECT_FALSE(moduleLockTestPasses(5, ownerG));
  // A null owner passes even for a locked module, and module 6 has no lock, so any owner passes
  // there.
  EXPECT_TRUE(moduleLockTestPasses(5, nullptr));
  EXPECT_TRUE(moduleLockTestPasses(6, ownerG));
}

TEST_F(Catalogue, AModuleInUseCannotBeLockedOrUnlocked) {
  ExprRecord* e = named("m6", 6, 0);
  // One live expression blocks both locking and unlocking. Deleting it drops the module record,
  // after which unlocking a module without a record succeeds.
  EXPECT_FALSE(LockModule(6, ownerF, true));
  EXPECT_FALSE(LockModule(6, ownerF, false));
  DeleteFor(LVX_REAL, e);
  EXPECT_EQ(findModule(6), nullptr);
  EXPECT_TRUE(LockModule(6, ownerF, false));
}

TEST_F(Catalogue, ModuleCountsAndTheirMessage) {
  named("a", 7, 0);
  ExprRecord* b = named("b", -7, 0);
  // Message 10 takes the module number in the pointer argument and returns the count as a pointer.
  // Public and private expressions count together, so 7 and -7 both give 2.
  EXPECT_EQ(reinterpret_cast<intptr_t>(ExMsgWithLumvex(10, reinterpret_cast<void*>(7), 0, 0)), 2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ExMsgWithLumvex(10, reinterpret_cast<void*>(-7), 0, 0)), 2);
  DeleteFor(LVX_REAL, b);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ExMsgWithLumvex(10, reinterpret_cast<void*>(7), 0, 0)), 1);
  EXPECT_EQ(ExMsgWithLumvex(10, reinterpret_cast<void*>(8), 0, 0), nullptr);
}

TEST_F(Catalogue, TheLastExpressionOfAModuleTakesItsVariablesAlong) {
  KeyTree& keys = engine().keys;
  double* cells[3];
  // A leading number ties a variable to a module. "12x" guards against a plain prefix match on 1,
  // and "x" has no module at all.
  const char* names[3] = {"1x", "12x", "x"};
  for (int i = 0; i < 3; ++i) {
    // The key tree gets a deleter with each cell, so removing the key frees the memory and the
    // test must not.
    cells[i] = new double(0);
    ASSERT_EQ(keys.insert(names[i], static_cast<int32_t>(std::strlen(names[i])), 11, cells[i],
                          [](void* p) { delete static_cast<double*>(p); }),
              KeyTree::Insert::Inserted);
  }
  // Locking creates the record of module 5, which the findModule calls below dereference.
  ASSERT_TRUE(LockModule(5, ownerF, true));
  ASSERT_EQ(keys.insert("Space", 5, kNamespaceKeyType, nullptr, nullptr),
            KeyTree::Insert::Inserted);
  // Six bytes hold the five letters and the terminating zero. The text comes from the engine's
  // allocator because the module record takes it over.
  findModule(5)->namespaceText = static_cast<char*>(engineAlloc(6));
  std::memcpy(findModule(5)->namespaceText, "Space", 6);

  ExprRecord* one = named("one", 1, 0);
  ExprRecord* five = named("five", 5, 0);
  named("twelve", 12, 0);
  // This was the only expression of module 1, so "1x" goes with it, while module 12 still has an
  // expression.
  DeleteFor(LVX_REAL, one);
  EXPECT_EQ(keys.find("1x", 2, 11), nullptr);
  EXPECT_NE(keys.find("12x", 3, 11), nullptr);
  EXPECT_NE(keys.find("x", 1, 11), nullptr);
  // A locked module's record, lock and namespace go with its last expression.
  DeleteFor(LVX_REAL, five);
  EXPECT_EQ(findModule(5), nullptr);
  EXPECT_EQ(keys.find("Space", 5, kNamespaceKeyType), nullptr);
}

TEST_F(Catalogue, ExMsgNamesAndModules) {
  ExprRecord* e = named("named", -3, 0);
  LvxCallContext ctx{LVX_REAL, e};
  int32_t kind = 0;
  void* handle = nullptr;
  EXPECT_STREQ(static_cast<char*>(ExMsgWithLumvex(1, &ctx, &kind, &handle)), "named");
  EXPECT_EQ(kind, LVX_REAL);
  EXPECT_EQ(handle, e);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ExMsgWithLumvex(3, &ctx, &kind, &handle)), -3);
  int32_t real = LVX_REAL, bad = 5;
  // Messages 2 and 4 take the handle itself and a pointer to its kind, where 1 and 3 take a call
  // context. An unsuitable kind gives nullptr.
  EXPECT_STREQ(static_cast<char*>(ExMsgWithLumvex(2, e, &real, nullptr)), "named");
  EXPECT_EQ(ExMsgWithLumvex(2, e, &bad, nullptr), nullptr);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ExMsgWithLumvex(4, e, &real, nullptr)), -3);
  EXPECT_EQ(ExMsgWithLumvex(4, e, &bad, nullptr), nullptr);
  // Messages 1 and 3 write their outputs before they look at the kind.
  LvxCallContext other{9, e};
  // Reset so that the 9 seen below must have been written by the failing call.
  kind = 0;
  EXPECT_EQ(ExMsgWithLumvex(1, &other, &kind, &handle), nullptr);
  EXPECT_EQ(kind, 9);
  EXPECT_EQ(ExMsgWithLumvex(3, &other, &kind, &handle), nullptr);
  EXPECT_EQ(ExMsgWithLumvex(11, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(ExMsgWithLumvex(0, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Catalogue, ExMsgConstantsByKind) {
  const double r = 1.5;
  // The constant is stored under kind 8, and the message number selects the kind: 8 finds it and 7
  // does not.
  ASSERT_EQ(SetConst(8, "c", &r), 0);
  EXPECT_EQ(ExMsgWithLumvex(7, const_cast<char*>("c"), 0, 0), nullptr);
  EXPECT_NE(ExMsgWithLumvex(8, const_cast<char*>("c"), 0, 0), nullptr);
  EXPECT_EQ(ExMsgWithLumvex(8, const_cast<char*>(""), 0, 0), nullptr);
  EXPECT_EQ(ExMsgWithLumvex(8, nullptr, 0, 0), nullptr);
}

}  // namespace
}  // namespace lvx
