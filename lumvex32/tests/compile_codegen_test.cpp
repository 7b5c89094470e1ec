// Code generation of the real compiler: instruction listings, constant folding, the
// size of the evaluation stack, and the growth of the compile work areas.
#include <gtest/gtest.h>

#include <string>

#include "compile_fixture.h"

namespace lvx {
namespace {

class RealCodegen : public CompileFixture {};

TEST_F(RealCodegen, Listings) {
  struct Row {
    const char* source;
    const char* listing;
  };
  const Row rows[] = {
      // Folding: constant operands become one constant, in the first one's slot.
      {"(x)=2*3+x", "3: PUSHC 6\n4: PUSHV 0\n5: ADD\n6: END\n"},
      {"(x)=-2*x", "3: PUSHC -2\n4: PUSHV 0\n5: MUL\n6: END\n"},
      {"(x)=2*3+x*4", "3: PUSHC 6\n4: PUSHV 0\n5: PUSHC 4\n6: MUL\n7: ADD\n8: END\n"},
      {"(x)=x*(2*3)", "3: PUSHV 0\n4: PUSHC 6\n5: MUL\n6: END\n"},
      {"2^3^2", "3: PUSHC 64\n4: END\n"},
      {"(-2)^2", "3: PUSHC 4\n4: END\n"},
      {"-(2^2)", "3: PUSHC -4\n4: END\n"},
      {"sin(0)", "3: PUSHC 0\n4: END\n"},
      {"sqrt(16)+1", "3: PUSHC 5\n4: END\n"},
      {"!(0/0)", "3: PUSHC 0\n4: END\n"},  // NaN counts as true
      // What does not fold: variables, groups of several values, return, registered
      // functions.
      {"(x)=x*2*3", "3: PUSHV 0\n4: PUSHC 2\n5: MUL\n6: PUSHC 3\n7: MUL\n8: END\n"},
      {"-(1,2)", "3: PUSHC 1\n4: PUSHC 2\n5: KEEP 1\n6: NEG\n7: END\n"},
      {"return(2*3)", "3: PUSHC 6\n4: END\n5: END\n"},
      {"max(1,2)", "3: PUSHC 1\n4: PUSHC 2\n5: CALLF max 1\n7: END\n"},
      {"(x)=-x", "3: PUSHV 0\n4: NEG\n5: END\n"},
      {"(x)=!x", "3: PUSHV 0\n4: NOT\n5: END\n"},
      {"(x)=sqrt(x)", "3: PUSHV 0\n4: sqrt\n5: END\n"},
      // Increments replace the push of their variable.
      {"(x)=x++", "3: VINC 0\n4: END\n"},
      {"(x)=--x", "3: DECV 0\n4: END\n"},
      // Assignments take their push back and store when the element ends.
      {"f(:x,y)=x=2, y=x+1, x*y",
       "4: PUSHC 2\n5: STOREV 0\n6: PUSHV 0\n7: PUSHC 1\n8: ADD\n9: STOREV 1\n"
       "10: PUSHV 0\n11: PUSHV 1\n12: MUL\n13: KEEP 2\n14: END\n"},
      // Branches.
      {"(x)=if(x, 7)", "3: PUSHV 0\n4: IFZ ->7 c2 w20\n5: PUSHC 7\n6: ENDIF 1\n7: END\n"},
      {"(x)=which(x, 5)",
       "3: PUSHV 0\n4: WHICHZ ->7 c2 w23\n5: PUSHC 5\n6: WHICHOUT ->8 c2 n1 w24\n"
       "7: WHICHERR 1\n8: END\n"},
      {"(x)=which(x>0, 1, x<0, -1, 0)",
       "3: PUSHV 0\n4: PUSHC 0\n5: GT\n6: WHICHZ ->9 c3 w23\n7: PUSHC 1\n"
       "8: WHICHOUT ->17 c6 n1 w32\n9: PUSHV 0\n10: PUSHC 0\n11: LT\n12: WHICHZ ->15 c5 w31\n"
       "13: PUSHC -1\n14: WHICHOUT ->17 c6 n3 w32\n15: PUSHC 0\n16: WHICHDEF 4\n17: END\n"},
      // Loops: LOOP and CONTINUE go back to the state at the keyword.
      {"(i)=while(i<10, i++)",
       "3: PUSHV 0\n4: PUSHC 10\n5: LT\n6: WHILEZ ->9 c2 w24\n7: VINC 0\n"
       "8: LOOP ->3 c1 d-1 w15\n9: END\n"},
      {"(i)=while(i<5, i++, continue())",
       "3: PUSHV 0\n4: PUSHC 5\n5: LT\n6: WHILEZ ->10 c2 w28\n7: VINC 0\n"
       "8: CONTINUE ->3 c1 d-1 w15\n9: LOOP ->3 c1 d-1 w15\n10: END\n"},
      // The until sits on one value (the 7): the taken-back push of `i` and the push
      // that VINC replaces are not counted.
      {"(:i)=i=0, 7+until(i++, i>2)",
       "3: PUSHC 0\n4: STOREV 0\n5: PUSHC 7\n6: VINC 0\n7: PUSHV 0\n8: PUSHC 2\n9: GT\n"
       "10: UNTIL d1 ->6 c3 w16\n11: ADD\n12: KEEP 1\n13: END\n"},
      // break() leaves with the depth of the loop's own value: one above the loop.
      {"5+while(1,break())",
       "3: PUSHC 5\n4: PUSHC 1\n5: WHILEZ ->8 c2 w26\n6: BREAK ->8 c2 d1 w26\n"
       "7: LOOP ->4 c1 d0 w15\n8: ADD\n9: END\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("source: ") + row.source);
    ExprRecord* e = ok(row.source);
    if (!e) continue;
    EXPECT_EQ(listing(e), row.listing);
    DeleteFor(LVX_REAL, e);
  }
}

TEST_F(RealCodegen, FoldingMovesTheLaterConstantsDown) {
  ExprRecord* e = ok("(x)=2*3+x*4");
  ASSERT_NE(e, nullptr);
  const double* data = static_cast<const double*>(e->Data);
  EXPECT_EQ(word(e, kStackBase), 3);
  EXPECT_EQ(data[1], 6);
  EXPECT_EQ(data[2], 4);
  EXPECT_EQ(run(e, {1}), 10);
}

// The evaluation stack holds exactly as many values as the code pushes at most.
TEST_F(RealCodegen, StackSizeCountsWhatTheInstructionsPush) {
  struct Row {
    const char* source;
    intptr_t stackBase;
    intptr_t dataCount;
  };
  const Row rows[] = {
      {"(x)=2*3+x", 2, 4},
      {"(x,y)=x+y*2", 3, 6},
      {"(x)=x++", 1, 2},
      {"(x:y)=y=++x", 2, 3},
      {"f(:x,y)=x=2, y=x+1, x*y", 4, 8},
      {"(:i)=i=0, 7+until(i++, i>2)", 4, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("source: ") + row.source);
    ExprRecord* e = ok(row.source);
    if (!e) continue;
    EXPECT_EQ(word(e, kStackBase), row.stackBase);
    EXPECT_EQ(word(e, kDataCount), row.dataCount);
    DeleteFor(LVX_REAL, e);
  }
}

// x + the sum of max(x*i, i-1) for i = 1..10 + a + m, behind 35 nested assignments
// (paren and pending-assignment stacks), 16 nested loops (flow stack), 10 strings and
// some 80 constants: several rounds of growth from the initial work areas.
std::string longSource() {
  std::string s = "(x:a:m)=m=x, a=";
  for (int i = 0; i < 35; ++i)
    s += "(a=";
  s += "1" + std::string(35, ')') + ", x";
  for (int i = 1; i <= 10; ++i) {
    const std::string n = std::to_string(i);
    s += "+[max(x*" + n + ", " + n + "-1)*(2-1)+{(\"t\\x41\\\\\")*0}]";
  }
  s += "+";
  for (int i = 0; i < 16; ++i)
    s += "while(0, ";
  s += "1" + std::string(16, ')') + "+a+m";
  return s;
}

TEST_F(RealCodegen, LongExpressionCompilesTheSameFromInitialAndGrownWorkAreas) {
  const WorkAreas& w = engine().work;
  ASSERT_EQ(w.tokenCapacity, 30);
  const std::string source = longSource();
  ExprRecord* fresh = ok(source);
  ASSERT_NE(fresh, nullptr);
  EXPECT_GT(w.tokenCapacity, 30);
  EXPECT_GT(w.code.capacity, 30);
  EXPECT_GT(w.words.capacity, 60);
  EXPECT_GT(w.realConsts.capacity, 30);
  EXPECT_GT(w.paren.capacity, 30);
  EXPECT_GT(w.pending.capacity, 30);
  EXPECT_GT(w.flow.capacity, 30);

  ExprRecord* grown = ok(source);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(listing(grown), listing(fresh));
  for (int k : {kParaMax, kVarCount, kCodeLength, kWordCount, kDataCount, kCodeStart, kStackBase,
                kModule, kDepFirst, kDepLast, kStaticFirst, kFreeVar}) {
    EXPECT_EQ(word(grown, k), word(fresh, k)) << "header word " << k;
  }
  const auto codeLength = static_cast<std::size_t>(word(fresh, kCodeLength));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(grown->Code), codeLength),
            std::string(reinterpret_cast<const char*>(fresh->Code), codeLength));
  EXPECT_STREQ(reinterpret_cast<const char*>(fresh->Code + 3), "tA\\");
  for (ExprRecord* e : {fresh, grown}) {
    EXPECT_EQ(run(e, {1}), 58);
    EXPECT_EQ(run(e, {2}), 115);
  }
  EXPECT_EQ(takeRunError().kind, 0);
}

TEST_F(RealCodegen, TokenArraysGrowAtTheTwentyThirdToken) {
  const WorkAreas& w = engine().work;
  ASSERT_EQ(w.tokenCapacity, 30);
  ExprRecord* e22 = ok("-1+1+1+1+1+1+1+1+1+1+1");
  ASSERT_NE(e22, nullptr);
  EXPECT_EQ(w.tokenCapacity, 30);
  EXPECT_EQ(run(e22), 9);
  ExprRecord* e23 = ok("1+1+1+1+1+1+1+1+1+1+1+1");
  ASSERT_NE(e23, nullptr);
  EXPECT_EQ(w.tokenCapacity, 90);
  EXPECT_EQ(run(e23), 12);
}

TEST_F(RealCodegen, LongNameGrowsTheCodeBytes) {
  const std::string name(40, 'n');
  ExprRecord* e = ok(name + "(x)=x+1");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(exprName(e), name);
  EXPECT_EQ(word(e, kCodeStart), 2 + 40 + 1);
  EXPECT_EQ(run(e, {1}), 2);
}

}  // namespace
}  // namespace lvx
