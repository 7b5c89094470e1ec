// The real compiler end to end: sources compiled with RealCom and run with RealCal.
#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "assembler.h"
#include "compile_fixture.h"
#include "exec.h"
#include "modules.h"
#include "registry.h"

namespace lvx {
namespace {

// Feeds source text to the compiler and checks both what it produces and how that runs. Value
// tests go through a table of rows that are compiled, run and deleted one after another.
// Structural tests read the compiled record directly: its header words, code bytes, instruction
// listing and links to other records. Compiled names, variable cells and constants live in engine
// state outside a single record, so the order of compiling, running and deleting within a test is
// often part of what it checks.
class RealCompile : public CompileFixture {
 protected:
  // args fill the parameters in declaration order, so {2, 3, 2} for (a,b,c) means a=2, b=3, c=2.
  // An expression without parameters takes an empty list.
  struct ValueRow {
    const char* source;
    std::vector<double> args;
    double value;
  };

  // Compiles, runs and deletes each row's expression; no run error may be left.
  template <std::size_t N>
  static void expectValues(const ValueRow (&rows)[N]) {
    for (const ValueRow& row : rows) {
      SCOPED_TRACE(std::string("source: ") + row.source);
      ExprRecord* e = ok(row.source);
      // A row that yields no record is skipped so that the remaining rows still run.
      if (!e) continue;
      const double got = run(e, row.args);
      EXPECT_TRUE(closeTo(got, row.value)) << "got " << got << ", want " << row.value;
      EXPECT_EQ(takeRunError().kind, 0);
      // Deleting here keeps a named row, such as one declaring f, from staying registered while
      // later rows compile.
      DeleteFor(LVX_REAL, e);
    }
  }

  // Returns the storage of a variable from group 2 of a header, or null when no such cell exists.
  // A shared variable is keyed by its bare name. A module variable has the module number without
  // its sign in front: m of module 12 or -12 is "12m".
  static void* cellOf(const std::string& key) {
    KeyEntry* entry =
        engine().keys.find(key.data(), static_cast<int32_t>(key.size()), variableKeyType(LVX_REAL));
    return entry ? entry->value : nullptr;
  }
};

TEST_F(RealCompile, CompileHandsBackHandleParameterCountAndDataArray) {
  const Compiled r = compileReal("1+2");
  ASSERT_EQ(r.code, 0);
  ASSERT_NE(r.handle, nullptr);
  // Positions are written only on errors.
  EXPECT_EQ(r.begin, kUnset);
  EXPECT_EQ(r.end, kUnset);
  // paraMax is the index of the last parameter, not a count: -1 without parameters, 1 for f(x,y).
  EXPECT_EQ(r.paraMax, -1);
  ExprRecord* e = r.expr();
  EXPECT_EQ(r.para, e->Data);
  EXPECT_STREQ(exprName(e), "");
  EXPECT_TRUE(IsFor("", LVX_REAL, 0, e, r.para, -1));
  EXPECT_EQ(RealCal(e, r.para), 3);

  const Compiled f = compileReal("f(x,y)=x*y", 4);
  ASSERT_EQ(f.code, 0);
  EXPECT_EQ(f.paraMax, 1);
  int32_t module = 0, paraMax = 0;
  void *handle = nullptr, *para = nullptr;
  ASSERT_TRUE(GetFor("f", LVX_REAL, nullptr, &module, &handle, &para, &paraMax));
  EXPECT_EQ(handle, f.handle);
  EXPECT_EQ(para, f.para);
  EXPECT_EQ(module, 4);
  // Arguments are passed by storing them at the start of the data array before the call, here 6*7.
  f.para[0] = 6;
  f.para[1] = 7;
  EXPECT_EQ(RealCal(f.handle, f.para), 42);
}

// Both definitions stay alive because their modules differ. The latest one becomes the head, with
// a null Prev, and the oldest ends the chain with a null Next.
TEST_F(RealCompile, SameNameInTwoModulesMakesAChainNewestFirst) {
  ExprRecord* older = ok("f(x)=x", 1);
  ExprRecord* newer = ok("f(x)=x*2", -2);
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(newer->Next, older);
  EXPECT_EQ(older->Prev, newer);
  EXPECT_EQ(newer->Prev, nullptr);
  EXPECT_EQ(older->Next, nullptr);
}

// Operands are chosen so that a wrong grouping changes the result. For example, 1|0&0 is 1 because
// & binds tighter, while (1|0)&0 would give 0. Comparisons yield 1 or 0, so 2>1+1 compares 2 with
// 2 and gives 0.
TEST_F(RealCompile, OperatorsFollowPrecedenceAndAssociativity) {
  // & is logical: 2&3 gives 1, where a bitwise operator would give 2. A comma list has the value
  // of its last item, so 1+(2,3) is 4. int rounds down, not toward zero: -2.5 becomes -3 and -0.5
  // becomes -1. sign(5,-2) takes the size of the first argument and the sign of the second.
  const ValueRow rows[] = {
      {"1+2*3", {}, 7},
      {"(1+2)*3", {}, 9},
      {"2*3^2", {}, 18},
      {"2^3^2", {}, 64},  // left-associative: (2^3)^2
      {"(a,b,c)=a^b^c", {2, 3, 2}, 64},
      {"1-2+3", {}, 2},
      {"(a,b,c)=a-b-c", {10, 3, 2}, 5},
      {"(a,b,c)=a/b/c", {24, 4, 3}, 2},
      {"(a,b,c)=a<b<c", {3, 2, 1}, 1},  // (3<2)<1
      {"(a,b,c)=a==b==c", {2, 2, 1}, 1},
      {"2>1+1", {}, 0},
      {"(a,b)=a>b+b", {3, 2}, 0},
      {"1|0&0", {}, 1},
      {"(a,b,c)=a|b&c", {1, 1, 0}, 1},
      {"(a,b)=a&b", {2, 3}, 1},
      {"(a,b)=a&b", {1, 0}, 0},
      {"(x,y)=x>=y", {3, 3}, 1},
      {"(x,y)=x<=y", {4, 3}, 0},
      {"(x,y)=x!=y", {4, 3}, 1},
      // Unary operators bind tighter than every binary one.
      {"!0+1", {}, 2},
      {"(x)=!x+1", {0}, 2},
      {"(x)=-x*2", {3}, -6},
      {"(x,y)=-x+y", {2, 5}, 3},
      {"(x,y)=-x*y^2", {2, 3}, -18},
      {"(-2)^2", {}, 4},
      {"-(2^2)", {}, -4},
      {"(x)=(-x)^2", {3}, 9},
      {"+3", {}, 3},
      {"(x)=x^2", {3}, 9},
      // Numbers.
      {".5+2.", {}, 2.5},
      {"(a)=a+.5", {1}, 1.5},
      {"1.5E-3*1000", {}, 1.5},
      {"(E)=2E+1", {7}, 20},  // an exponent, not the parameter
      // Lists, brackets and `:` in the body.
      {"1,2,3", {}, 3},
      {"(a,b)=a:b", {1, 2}, 2},
      {"[1+2]*{3}", {}, 9},
      {"1+(2,3)", {}, 4},
      {"-(1,2)", {}, -2},
      // First-level and registered functions.
      {"sqrt(16)+lg(100)+exp(0)+ln(1)", {}, 7},
      {"int(-2.5)", {}, -3},
      {"(x)=int(x)", {-0.5}, -1},
      {"(x)=abs(x)", {-3}, 3},
      {"(x)=sin(x)+cos(x)", {std::numbers::pi / 2}, 1},
      {"(y,x)=atan2(y,x)", {1, 1}, std::numbers::pi / 4},
      {"fmod(7,3)", {}, 1},
      {"sign(5,-2)", {}, -5},
      {"(a,b)=dim(a,b)", {5, 2}, 3},
      {"min(3,1,2)+max(4,6,5)", {}, 7},
      {"modf(2.5)", {}, 0.5},
      {"1+answer()*2", {}, 85},
      {"nargs()", {}, 0},
      {"nargs(1,2,3)", {}, 3},
  };
  expectValues(rows);
}

// Names after the first colon are automatic variables and take no arguments, so f(:x,y) is called
// with none. An assignment yields the stored value. The prefix forms yield the updated value and
// the postfix forms the old one: with x=4, ++x gives 5 but x++ gives 4.
TEST_F(RealCompile, AssignmentsIncrementsAndAutomaticVariables) {
  const ValueRow rows[] = {
      {"(x:t)=t=x*2, t+1", {3}, 7}, {"f(:x,y)=x=2, y=x+1, x*y", {}, 6},
      {"(x:y)=y=++x", {4}, 5},      {"(x)=(x++)", {4}, 4},
      {"(x)=(++x)", {4}, 5},        {"(x)=x--, x", {4}, 3},
      {"(x)=--x", {4}, 3},          {"(x)=x=-x", {4}, -4},
  };
  expectValues(rows);
}

// which takes condition and value pairs, and a leftover last argument is the default:
// which(0,5,1,7) skips 5 and gives 7. while tests its first argument before each pass. until runs
// its arguments in order and stops when the last one is true, so its body runs at least once.
TEST_F(RealCompile, BranchesAndLoopsYieldTheirValues) {
  // The continue() rows differ by loop kind. The while row skips 2 and sums 1+3+4+5=13; the until
  // row stops at 4 and sums 1+3+4=8. In the nested row the inner loop adds 1 and then breaks, once
  // for each of three outer passes, giving 3. return() ends the whole expression, so the +1 after
  // return(5) is never applied.
  const ValueRow rows[] = {
      {"(x:y)=y=1, if(x>0, y=2), y", {1}, 2},
      {"(x:y)=y=1, if(x>0, y=2), y", {-1}, 1},
      {"2+if(1,5)", {}, 2},  // `if` yields 0 either way
      {"(x)=which(x>0, 1, x<0, -1, 0)", {3}, 1},
      {"(x)=which(x>0, 1, x<0, -1, 0)", {-2}, -1},
      {"(x)=which(x>0, 1, x<0, -1, 0)", {0}, 0},
      {"1+which(0,5,1,7)", {}, 8},
      {"(:i)=i=0, while(i<5, i++), i", {}, 5},
      {"(:i,s)=i=0, s=0, until(i++, s=s+i, i>=4), s", {}, 10},
      {"(:i)=i=0, while(1, i++, if(i>=3, break())), i", {}, 3},
      {"(:i)=i=0, until(i++, if(i>5, break()), 0), i", {}, 6},
      // continue() goes back to the condition of a while and to the start of an until.
      {"(:i,s)=i=0, s=0, while(i<5, i++, if(i==2, continue()), s=s+i), s", {}, 13},
      {"(:i,s)=i=0, s=0, until(i++, if(i==2, continue()), s=s+i, i>=4), s", {}, 8},
      // break() leaves the innermost loop only.
      {"(:i,j,s)=i=0, s=0, while(i<3, i++, j=0, while(1, j++, if(j>=2, break()), s=s+1)), s",
       {},
       3},
      {"return(5)+1", {}, 5},
      {"(x)=if(x>0, return(1)), 2", {1}, 1},
      {"(x)=if(x>0, return(1)), 2", {-1}, 2},
  };
  expectValues(rows);
}

// A loop's value takes exactly one slot of the evaluation stack, so loops work as
// operands and arguments: the compiler counts what the instructions push and pop, and
// break() leaves at the depth of the loop's own value.
TEST_F(RealCompile, LoopValuesKeepTheirOwnSlot) {
  // These loops yield 0, whether they end normally or by break(). That makes a misplaced slot
  // visible in the operand next to it: dim(10, loop) must be 10-0, and dim(loop, -3) must be
  // 0-(-3)=3. In 7+while(i<3, i++)+i the sum is 7+0+3=10.
  const ValueRow rows[] = {
      // Assignments and increments before the loop in the same group.
      {"(:i)=i=0, 7+until(i++, i>2)", {}, 7},
      {"(:i)=i=0, 7+while(i<3, i++)+i", {}, 10},
      {"(:i)=i=0, dim(10, until(i++, i>2))", {}, 10},
      {"(:i)=i=0, dim(until(i++, i>2), -3)", {}, 3},
      {"(i)=++i*10+until(i++, i>3)", {0}, 10},
      {"(i)=until(i++, i>2)+7", {0}, 7},
      // break().
      {"5+while(1,break())", {}, 5},
      {"dim(9, while(1,break()))", {}, 9},
      {"dim(while(1,break()), -3)", {}, 3},
      {"2*until(break(), 1)+5", {}, 5},
      // An if holding break() is one value of its loop's body like any other.
      {"(:i)=i=0, while(1, if(i>=2, break()), i++), 7+until(i++, 1)", {}, 7},
  };
  expectValues(rows);

  // A broken loop that opens the body must not write below the evaluation stack (onto
  // the last constant): the second run sees the same constants.
  ExprRecord* e = ok("while(1,break()), 5");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(run(e), 5);
  EXPECT_EQ(run(e), 5);
  EXPECT_EQ(takeRunError().kind, 0);
}

TEST_F(RealCompile, WhichWithoutTrueConditionAndDefaultRaisesARunError) {
  ExprRecord* e = ok("(x)=which(x, 5)");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(run(e, {1}), 5);
  EXPECT_EQ(takeRunError().kind, 0);
  // With x=0 no pair matches and there is no default. The returned value is not checked, only the
  // error left behind.
  run(e, {0});
  const RunErr err = takeRunError();
  EXPECT_EQ(err.kind, LVX_REAL);
  // The name identifies the function that failed, while exprKind and handle identify the
  // expression that was running.
  EXPECT_STREQ(err.name, "which");
  EXPECT_EQ(err.exprKind, LVX_REAL);
  EXPECT_EQ(err.handle, e);
}

TEST_F(RealCompile, HeaderWordsDescribeTheVariableGroups) {
  struct Row {
    const char* source;
    int32_t module;
    intptr_t paraMax;
    // Counts parameters, automatic and static variables together, including the names static and
    // free themselves. f(x:a,static,s,free) has 5.
    intptr_t varCount;
    intptr_t staticFirst;  // -1: no static variables (any value >= VarCount)
    // Index of the variable free when it follows static, otherwise 0. Zero can stand for none
    // because static must come earlier and so free has an index of at least 1.
    intptr_t freeVar;
    // The name starts at code position 2 and is followed by its terminator, so code starts at 3
    // for an empty name, 4 for f and 5 for fn. String literals would push it further.
    intptr_t codeStart;
  };
  const Row rows[] = {
      {"1+2", 0, -1, 0, -1, 0, 3},
      {"(x)=x*2", 3, 0, 1, -1, 0, 3},
      {"f(x,y)=x+y", -2, 1, 2, -1, 0, 4},
      {"fn(x:a,b)=x", 0, 0, 3, -1, 0, 5},
      {"f(x:a,static,s,free)=x", 7, 0, 5, 2, 4, 4},
      {"(x::m,common,c)=x", 0, 0, 1, -1, 0, 3},  // group 2 lives in cells
      {"(:static,free)=1", 0, -1, 2, 0, 1, 3},
      {"(:free,static)=1", 0, -1, 2, 1, 0, 3},  // `free` before `static` is a plain name
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("source: ") + row.source);
    const Compiled r = compileReal(row.source, row.module);
    ASSERT_EQ(r.code, 0);
    ExprRecord* e = r.expr();
    EXPECT_EQ(r.paraMax, row.paraMax);
    EXPECT_EQ(word(e, kParaMax), row.paraMax);
    EXPECT_EQ(word(e, kVarCount), row.varCount);
    // Without statics the exact word is unspecified. It just has to lie at or beyond the variable
    // count, so that no variable index falls in the static range.
    if (row.staticFirst < 0) {
      EXPECT_GE(word(e, kStaticFirst), row.varCount);
    } else {
      EXPECT_EQ(word(e, kStaticFirst), row.staticFirst);
      // Static variables must already be zero before the first run, since expressions such as
      // n=n+1 read them before writing.
      for (intptr_t k = row.staticFirst; k < row.varCount; ++k) {
        EXPECT_EQ(static_cast<double*>(e->Data)[k], 0) << "static " << k;
      }
    }
    EXPECT_EQ(word(e, kFreeVar), row.freeVar);
    EXPECT_EQ(word(e, kCodeStart), row.codeStart);
    // The module word keeps its sign, unlike the keys of module variables.
    EXPECT_EQ(word(e, kModule), row.module);
    EXPECT_EQ(word(e, kSelf), reinterpret_cast<intptr_t>(e));
    // The code length counts from the start of the code array, name included, so the last position
    // in it holds the end instruction.
    EXPECT_EQ(e->Code[word(e, kCodeLength) - 1], OP_END);
    // The data array must hold at least one evaluation slot beyond the variables and constants
    // below the stack base.
    EXPECT_GE(word(e, kDataCount), word(e, kStackBase) + 1);
    EXPECT_EQ(e->Code[kFlags], 0);
    DeleteFor(LVX_REAL, e);
  }
}

TEST_F(RealCompile, StaticVariablesKeepTheirValuesBetweenRuns) {
  // n starts at 0 and lives in the record's data array, so successive runs give 1, 2, 3. Each of
  // the two records has its own statics.
  ExprRecord* counter = ok("(:static,n)=n=n+1");
  ExprRecord* marker = ok("(:static)=static=static+2");  // the marker is a variable too
  ASSERT_NE(counter, nullptr);
  ASSERT_NE(marker, nullptr);
  for (double want : {1, 2, 3})
    EXPECT_EQ(run(counter), want);
  for (double want : {2, 4})
    EXPECT_EQ(run(marker), want);
}

TEST_F(RealCompile, ParametersAreVariablesOfTheCaller) {
  struct Row {
    const char* source;
    bool modifies;
  };
  // Passing &x counts as a write to the parameter even though no assignment appears in the source.
  // Writing to an automatic or module variable, directly or through &, does not set the flag.
  const Row rows[] = {
      {"(x)=x=x+1", true},    {"(x)=x+1", false},        {"(x:t)=t=x", false},
      {"(x)=fill(&x)", true}, {"(x:t)=fill(&t)", false}, {"(::m)=m=1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ExprRecord* e = ok(row.source);
    if (!e) continue;
    EXPECT_EQ(ParaModify(LVX_REAL, e), row.modifies);
    EXPECT_EQ((e->Code[kFlags] & kFlagWritesParams) != 0, row.modifies);
  }
  ExprRecord* inc = ok("(x)=x=x+1");
  ASSERT_NE(inc, nullptr);
  EXPECT_EQ(run(inc, {5}), 6);
  // The changed parameter stays in the data array after the run, where the caller can read it
  // back.
  EXPECT_EQ(static_cast<double*>(inc->Data)[0], 6);
}

TEST_F(RealCompile, AddressArgumentsAreWrittenBack) {
  ASSERT_NE(ok("swap(a,b:t)=t=a, a=b, b=t"), nullptr);
  ASSERT_NE(ok("dbl(v)=v=v*2"), nullptr);

  // The listing below reads as callee parameter 1 back to variable 1, then 0 to 0. The number
  // after the callee's name is the index of the last argument, not a count.
  ExprRecord* call = ok("(x,y)=swap(&x,&y)");
  ASSERT_NE(call, nullptr);
  // Write-back entries come last argument first.
  EXPECT_EQ(listing(call), "3: PUSHV 0\n4: PUSHV 1\n5: CALLR swap 1 &1->v1 &0->v0\n9: END\n");
  EXPECT_NE(call->Code[kFlags] & kFlagWritesParams, 0);

  ExprRecord* cell = ok("(::m)=m=1, dbl(&m), m");
  ASSERT_NE(cell, nullptr);
  // The call takes three code positions with one write-back entry, against four with two entries
  // above. Here the cell goes from 1 to 2 during the call, and the later PUSHA must reload it to
  // see 2. KEEP 2 closes the three-item list by dropping the two values under the last one.
  EXPECT_EQ(listing(cell),
            "3: PUSHC 1\n4: STOREA cell\n5: PUSHA cell\n6: CALLR dbl 0 &0->cell\n"
            "9: PUSHA cell\n10: KEEP 2\n11: END\n");
  EXPECT_EQ(run(cell), 2);

  // fill sets its first parameter to 10 and its second to 11, so the rows show which argument came
  // back. After swap with 1 and 2, x*10+y is 21.
  const ValueRow rows[] = {
      {"(x,y)=swap(&x,&y), x*10+y", {1, 2}, 21},
      {"(x,y)=fill(&x, y), x", {0, 0}, 10},
      {"(x,y)=fill(x, &y), y", {0, 0}, 11},
      {"(x,y)=fill(x, y), x+y", {1, 2}, 3},  // without `&` nothing comes back
      {"(x:t)=t=1, dbl(&t), dbl(&t), t", {0}, 4},
  };
  expectValues(rows);
}

TEST_F(RealCompile, ModuleVariablesBelongToTheirModuleSharedOnesToAll) {
  ExprRecord* set1 = ok("(x::m)=m=x", 1);
  ExprRecord* set12 = ok("(x::m)=m=x", 12);
  // Names from common onward are shared between modules, and common is itself a variable. Running
  // this with 5 leaves s=5 and common=10, which is why module 12 later reads 15.
  ExprRecord* setShared = ok("(x::common,s)=s=x, common=x*2", 1);
  ASSERT_NE(set1, nullptr);
  ASSERT_NE(set12, nullptr);
  ASSERT_NE(setShared, nullptr);
  run(set1, {1});
  run(set12, {12});
  run(setShared, {5});
  ASSERT_NE(cellOf("1m"), nullptr);
  ASSERT_NE(cellOf("12m"), nullptr);
  EXPECT_NE(cellOf("1m"), cellOf("12m"));
  EXPECT_NE(cellOf("s"), nullptr);
  EXPECT_NE(cellOf("common"), nullptr);

  struct Read {
    int32_t module;
    const char* source;
    double value;
  };
  const Read reads[] = {
      {1, "(::m)=m", 1},        {-1, "(::m)=m", 1},  // the sign does not matter
      {12, "(::m)=m", 12},      {-12, "(::m)=m", 12},
      {7, "(::common,s)=s", 5}, {12, "(::x,common,s)=s+common", 15},
  };
  // Collects the expressions of module 1, including those compiled as -1, because its variables go
  // away only once the last of them is deleted.
  std::vector<ExprRecord*> module1 = {set1, setShared};
  for (const Read& read : reads) {
    SCOPED_TRACE(testing::Message() << read.source << " in module " << read.module);
    ExprRecord* e = ok(read.source, read.module);
    if (!e) continue;
    EXPECT_EQ(run(e), read.value);
    if (read.module == 1 || read.module == -1) module1.push_back(e);
  }

  // Deleting the last expression of module 1 takes its variables along; those of
  // module 12 and the shared ones stay.
  for (ExprRecord* e : module1)
    DeleteFor(LVX_REAL, e);
  EXPECT_EQ(cellOf("1m"), nullptr);
  EXPECT_NE(cellOf("12m"), nullptr);
  EXPECT_NE(cellOf("s"), nullptr);
}

TEST_F(RealCompile, VariablesOfAFailedCompileStay) {
  // The header is processed before the unknown name nosuch stops the compile, so the cell for q
  // already exists by then.
  EXPECT_EQ(compileReal("(x::q)=q=x, nosuch(1)", 3).code, 25);
  EXPECT_NE(cellOf("3q"), nullptr);
}

TEST_F(RealCompile, ModuleVariableUpdatesUseTheCell) {
  ExprRecord* e = ok("(::m)=m=1, m++, ++m");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(listing(e),
            "3: PUSHC 1\n4: STOREA cell\n5: AINC cell\n6: INCA cell\n7: KEEP 2\n8: END\n");
  const auto cell = reinterpret_cast<intptr_t>(cellOf("0m"));
  ASSERT_NE(cell, 0);
  // The store and the two increments each have one operand word holding the cell's address, placed
  // right after the header words in instruction order.
  for (int w = kHeaderWords; w < kHeaderWords + 3; ++w)
    EXPECT_EQ(word(e, w), cell) << w;
  // m goes 1, 2, 3. ++m yields the updated value, and the cell still holds it after the run.
  EXPECT_EQ(run(e), 3);
  EXPECT_EQ(*reinterpret_cast<double*>(cell), 3);
}

TEST_F(RealCompile, MemberCallsBecomeOrdinaryCalls) {
  // Whatever stands before the dot becomes the leading arguments of the call. enc joins its
  // arguments as decimal digits, which exposes their order: enc(1,2,7) is 127. In the nested row,
  // a.enc(1) gives 31 and enc(31, 2) gives 312.
  const ValueRow rows[] = {
      {"(a)=a.dim(1)", {5}, 4},           // dim(a,1)
      {"(a)=a.dim(1).dim(2)", {10}, 7},   // dim(dim(a,1),2)
      {"(a,b)=a.b.dim()", {10, 3}, 7},    // dim(a,b)
      {"(a,b)=a.b.enc(7)", {1, 2}, 127},  // enc(a,b,7)
      {"(a,b,x)=(a+b).enc(x).enc()", {1, 2, 4}, 34},
      {"(x)=(x).dim(1)", {5}, 4},
      {"(a)=dim(a,1).dim(1)", {5}, 3},
      {"(a)=enc(a.enc(1), 2)", {3}, 312},  // member calls inside arguments
      {R"("txt".len())", {}, 3},
      {R"((a)=a."txt".enc())", {5}, 53},  // the string's index: 3
  };
  expectValues(rows);
}

TEST_F(RealCompile, StringLiteralsAreStoredDecodedAfterTheName) {
  ExprRecord* e = ok(R"("a\\b\"c\x41\066\300\999")");
  ASSERT_NE(e, nullptr);
  // Numeric escapes are decimal, and \x takes hex digits. Values above 255 keep their low byte:
  // 300-256=44 and 999-3*256=231.
  const unsigned char want[] = {'a', '\\', 'b', '"', 'c', 'A', 'B', 44, 231, 0};
  EXPECT_EQ(word(e, kCodeStart), 3 + static_cast<intptr_t>(sizeof want));
  EXPECT_EQ(std::memcmp(e->Code + 3, want, sizeof want), 0);
  // The value of a string is its position in the code array, 3 for the first literal after an
  // empty name.
  EXPECT_EQ(run(e), 3);

  ExprRecord* two = ok(R"(s(x)=x,"ab","c")");
  ASSERT_NE(two, nullptr);
  // From position 2 the bytes are s, its terminator, ab at 4 and c at 7, each string with its
  // terminator. That is 7 bytes, so code starts at 9 and the expression yields 7, the position of
  // its last string.
  EXPECT_EQ(std::memcmp(two->Code + 2, "s\0ab\0c", 7), 0);
  EXPECT_EQ(word(two, kCodeStart), 9);
  EXPECT_EQ(run(two, {0}), 7);

  // Bytes of multi-byte characters pass through; a trail byte equal to the backslash
  // starts an escape.
  ExprRecord* wide = ok("\"\xE4\xB8\xAD\xD5\x5C\x5C\"");
  ASSERT_NE(wide, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(wide->Code + 3), "\xE4\xB8\xAD\xD5\x5C");

  const ValueRow rows[] = {
      {R"(len("abc")+len(""))", {}, 3},
      {R"(len("x\"y"))", {}, 3},
  };
  expectValues(rows);
}

TEST_F(RealCompile, NamedConstantsAreBoundByValue) {
  const double k = 2.5;
  ASSERT_EQ(SetConst(LVX_REAL_CONST, "k", &k), 0);
  ExprRecord* e = ok("k*2");
  ASSERT_NE(e, nullptr);
  // The product 2.5*2 is already folded into one constant, so no reference to k remains. Deleting
  // or redefining k therefore changes only expressions compiled afterwards.
  EXPECT_EQ(listing(e), "3: PUSHC 5\n4: END\n");
  DeleteConstOrFunction(LVX_REAL_CONST, "k");
  EXPECT_EQ(run(e), 5);
  const double k2 = 10;
  ASSERT_EQ(SetConst(LVX_REAL_CONST, "k", &k2), 0);
  EXPECT_EQ(run(e), 5);
  ExprRecord* again = ok("k*2");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(run(again), 20);
  // A parameter of the same name comes first.
  ExprRecord* param = ok("(k)=k*2");
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(run(param, {3}), 6);
}

TEST_F(RealCompile, CalledNamesFindTheOwnModuleFirstThenThePublicOne) {
  ASSERT_NE(ok("g(x)=x*10", 2), nullptr);
  // A negative module makes the definition private to that module. This g is the newer one, yet
  // callers outside module 3 must pass over it.
  ASSERT_NE(ok("g(x)=x*2", -3), nullptr);
  struct Row {
    int32_t module;
    double value;
  };
  // Modules 3 and -3 are the same module for the lookup and get 3*2=6. The others fall through to
  // the public g of module 2 and get 3*10=30.
  for (const Row& row : {Row{3, 6}, Row{-3, 6}, Row{7, 30}, Row{0, 30}, Row{2, 30}}) {
    SCOPED_TRACE(row.module);
    ExprRecord* e = ok("(x)=g(x)", row.module);
    if (!e) continue;
    EXPECT_EQ(run(e, {3}), row.value);
  }
}

TEST_F(RealCompile, CallsOfExpressionsAndFunctions) {
  ASSERT_NE(ok("g2(x,y)=x-y"), nullptr);
  ASSERT_NE(ok("k()=5"), nullptr);
  // An integer expression is assembled by hand so that a real expression can call across kinds.
  // With 3.9 and 2.7 it computes 3*2=6; rounding would give 4*3=12.
  ExprRecord* ik =
      test::assemble(LVX_INT, ".name ik\n.module 1\n.params 2\nPUSHV 0\nPUSHV 1\nMUL\nEND");
  ASSERT_NE(ik, nullptr);
  const ValueRow rows[] = {
      {"(a,b)=g2(b,a)", {2, 7}, 5},
      {"k()+1", {}, 6},
      {"(x)=ik(x, 2.7)", {3.9}, 6},  // integer arguments are truncated
      {"(a,b)=a.g2(b)", {9, 4}, 5},
  };
  expectValues(rows);
}

TEST_F(RealCompile, CalleesAreListedOnceAndTheirDeletionInvalidatesTheCaller) {
  ExprRecord* g = ok("g(x)=x*2");
  ASSERT_NE(g, nullptr);
  ExprRecord* e = ok("(x)=g(x)+g(x)+enc(x)");
  ASSERT_NE(e, nullptr);
  auto* enc = static_cast<FuncRecord*>(engine().keys.find("enc", 3, LVX_REAL_FUNC)->value);
  // One slot per callee, the one met last first.
  ASSERT_EQ(word(e, kDepLast) - word(e, kDepFirst), 1);
  // Each slot points to the callee's own caller list, which ties the caller to the callee's
  // deletion.
  EXPECT_EQ(e->Words[word(e, kDepFirst)], reinterpret_cast<intptr_t>(&enc->callers));
  EXPECT_EQ(e->Words[word(e, kDepLast)], reinterpret_cast<intptr_t>(&g->Words[kCallers]));
  // The dependency slots are the last words of the record.
  EXPECT_EQ(word(e, kWordCount), word(e, kDepLast) + 1);
  EXPECT_EQ(run(e, {3}), 15);

  DeleteFor(LVX_REAL, g);
  // Deletion overwrites the caller's code start with a marker. The caller's record stays valid to
  // hold and run, but a run gives 0 and leaves an error: kind 4 for a deleted expression, kind 5
  // for a deleted function.
  EXPECT_EQ(word(e, kCodeStart), kInvalidCallee);
  EXPECT_EQ(run(e, {3}), 0);
  EXPECT_EQ(takeRunError().kind, 4);

  // A fresh caller is needed because e is already marked by the deletion of g.
  ExprRecord* f = ok("(x)=enc(x)");
  ASSERT_NE(f, nullptr);
  DeleteConstOrFunction(LVX_REAL_FUNC, "enc");
  EXPECT_EQ(word(f, kCodeStart), kInvalidFunction);
  run(f, {1});
  EXPECT_EQ(takeRunError().kind, 5);
}

TEST_F(RealCompile, SelfCallsAndRecursion) {
  ExprRecord* fact = ok("fact(n)=which(n<2, 1, n*fact(n-1))");
  ASSERT_NE(fact, nullptr);
  EXPECT_NE(listing(fact).find("CALLR fact 0"), std::string::npos);
  EXPECT_LT(word(fact, kDepLast), word(fact, kDepFirst));  // a self-call is no dependency
  // Without a recursion stack the inner activation is refused.
  EXPECT_EQ(run(fact, {5}), 0);
  const RunErr err = takeRunError();
  EXPECT_EQ(err.kind, LVX_REAL);
  EXPECT_STREQ(err.name, "StackOverFlow");

  // The recursion stack is sized by calling a function from an expression, and that call returns
  // the new size. fact itself needs no recompiling.
  ExprRecord* size = ok("SetRealStackMax(1000)");
  ASSERT_NE(size, nullptr);
  ASSERT_EQ(run(size), 1000);
  EXPECT_EQ(run(fact, {10}), 3628800);
  // Automatic variables belong to one activation.
  ExprRecord* sum = ok("sumto(n:t)=t=n, which(n>0, sumto(n-1)+t, 0)");
  // t must survive the inner call for 4+3+2+1=10. If activations shared it, the innermost one
  // would leave t=0 and the sum would be 0.
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(run(sum, {4}), 10);
  // The own name means this very expression even when an older one exists.
  ASSERT_NE(ok("g(x)=x+100", 1), nullptr);
  ExprRecord* g = ok("g(x)=which(x>0, g(x-1)+1, 0)", -2);
  ASSERT_NE(g, nullptr);
  // Calling the older g instead would give (2+100)+1=103.
  EXPECT_EQ(run(g, {3}), 3);
  EXPECT_EQ(takeRunError().kind, 0);
}

TEST_F(RealCompile, FirstLevelFunctionNameWinsOverAnExpression) {
  // Unlike g in the recursion test, the name inside this body is not a self-call: it means the
  // first-level sine, so the result at pi/2 is 1*2. The caller below also gets the first-level
  // function and yields 1, not 2.
  ExprRecord* own = ok("sin(x)=sin(x)*2");
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(closeTo(run(own, {std::numbers::pi / 2}), 2));
  ExprRecord* caller = ok("(x)=sin(x)");
  ASSERT_NE(caller, nullptr);
  EXPECT_TRUE(closeTo(run(caller, {std::numbers::pi / 2}), 1));
}

}  // namespace
}  // namespace lvx
