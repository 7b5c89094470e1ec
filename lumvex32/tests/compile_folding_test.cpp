// Constant folding along long chains of operands: the instructions, the constants in
// their slots and the values are those of the chain computed term by term, however
// long the chain is and wherever in it the folds happen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_fixture.h"

namespace lvx {
namespace {

class RealFolding : public CompileFixture {};

// The Data array handed out with a compiled expression, element by element.
std::vector<double> dataOf(const ExprRecord* e) {
  const auto* d = static_cast<const double*>(e->Data);
  return std::vector<double>(d, d + e->Words[kDataCount]);
}

TEST_F(RealFolding, ShortChainListingAndConstantSlots) {
  ExprRecord* e = ok("(x)=1+2*3+x+4+5*6+x*7+8");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(listing(e),
            "3: PUSHC 7\n4: PUSHV 0\n5: ADD\n6: PUSHC 4\n7: ADD\n8: PUSHC 30\n9: ADD\n"
            "10: PUSHV 0\n11: PUSHC 7\n12: MUL\n13: ADD\n14: PUSHC 8\n15: ADD\n16: END\n");
  EXPECT_EQ(word(e, kVarCount), 1);
  EXPECT_EQ(word(e, kStackBase), 6);
  EXPECT_EQ(word(e, kDataCount), 9);
  // The constants 7, 4, 30, 7, 8 in listing order; the three slots the folds freed
  // (1+2*3 and 5*6 were folded before the 8 was reached) hold copies of the 8.
  EXPECT_EQ(dataOf(e), (std::vector<double>{0, 7, 4, 30, 7, 8, 8, 8, 8}));
  EXPECT_EQ(run(e, {2}), 7 + 2 + 4 + 30 + 14 + 8);
}

TEST_F(RealFolding, FreedSlotsAfterTheLastConstantKeepTheSecondOperand) {
  // 2*3 folds after the last constant: its slot keeps the 3.
  ExprRecord* late = ok("(x)=x*4+2*3");
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(listing(late), "3: PUSHV 0\n4: PUSHC 4\n5: MUL\n6: PUSHC 6\n7: ADD\n8: END\n");
  const std::vector<double> lateData = dataOf(late);
  ASSERT_EQ(lateData.size(), 6u);
  // Slots 4 and 5 lie past the constants: the evaluation stack.
  EXPECT_EQ(std::vector<double>(lateData.begin(), lateData.begin() + 4),
            (std::vector<double>{0, 4, 6, 3}));
  // 1+2 folds before the 4 is reached, 3+4 and 3*7 after it.
  ExprRecord* both = ok("(x)=(1+2)*(3+4)+x");
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(listing(both), "3: PUSHC 21\n4: PUSHV 0\n5: ADD\n6: END\n");
  EXPECT_EQ(dataOf(both), (std::vector<double>{0, 21, 7, 4, 4}));
  EXPECT_EQ(run(late, {5}), 26);
  EXPECT_EQ(run(both, {5}), 26);
}

TEST_F(RealFolding, IntegerAndComplexChainsFillTheSameSlots) {
  const char* source = "(x)=1+2*3+x+4+5*6+x*7+8";
  void* h = nullptr;
  int32_t pm = 0, b = 0, e = 0;
  int32_t* ip = nullptr;
  ASSERT_EQ(IntCom(source, 0, &h, &pm, &ip, &b, &e), 0);
  const auto* ie = static_cast<ExprRecord*>(h);
  ASSERT_EQ(ie->Words[kDataCount], 9);
  EXPECT_EQ(std::vector<int32_t>(ip, ip + 9), (std::vector<int32_t>{0, 7, 4, 30, 7, 8, 8, 8, 8}));
  ip[0] = 3;
  EXPECT_EQ(IntCal(h, ip), 7 + 3 + 4 + 30 + 21 + 8);
  DeleteFor(LVX_INT, h);

  h = nullptr;
  Complex* cp = nullptr;
  ASSERT_EQ(ComplexCom(source, 0, &h, &pm, &cp, &b, &e), 0);
  const auto* ce = static_cast<ExprRecord*>(h);
  ASSERT_EQ(ce->Words[kDataCount], 9);
  const double want[] = {0, 7, 4, 30, 7, 8, 8, 8, 8};
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(cp[k].re, want[k]) << "slot " << k;
    EXPECT_EQ(cp[k].im, 0) << "slot " << k;
  }
  DeleteFor(LVX_COMPLEX, h);
}

// 2000 terms, in turn a constant, a product of two constants, the variable and the
// variable times a constant: the listing is that of the chain term by term, with the
// first two terms folded into one constant and every product of constants folded.
TEST_F(RealFolding, LongMixedChainCompilesTermByTerm) {
  constexpr int kTerms = 2000;
  const double x = 0.5;
  std::string source = "(x)=";
  std::string want;
  std::vector<double> constants;
  int pos = 3;
  auto line = [&](const std::string& text) { want += std::to_string(pos++) + ": " + text + "\n"; };
  auto pushc = [&](int v) {
    line("PUSHC " + std::to_string(v));
    constants.push_back(v);
  };
  double value = 0;
  int last = 0;  // the last number of the source
  for (int k = 0; k < kTerms; ++k) {
    if (k > 0) source += "+";
    const int a = k % 10, b = k % 7 + 1;
    switch (k % 4) {
      case 0:
        source += std::to_string(a);
        value += a;
        last = a;
        if (k > 0) {
          pushc(a);
          line("ADD");
        }
        break;
      case 1:
        source += std::to_string(a) + "*" + std::to_string(b);
        value += a * b;
        last = b;
        if (k == 1) {
          pushc(0 + a * b);  // the first term folded in
        } else {
          pushc(a * b);
          line("ADD");
        }
        break;
      case 2:
        source += "x";
        value += x;
        line("PUSHV 0");
        line("ADD");
        break;
      default:
        source += "x*" + std::to_string(b);
        value += x * b;
        last = b;
        line("PUSHV 0");
        pushc(b);
        line("MUL");
        line("ADD");
        break;
    }
  }
  line("END");

  ExprRecord* e = ok(source);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(listing(e), want);
  const intptr_t stackBase = word(e, kStackBase);
  ASSERT_EQ(stackBase, 1 + static_cast<intptr_t>(constants.size()));
  const std::vector<double> data = dataOf(e);
  EXPECT_EQ(std::vector<double>(data.begin() + 1, data.begin() + stackBase), constants);
  // Every fold came before the last number, so every freed slot holds a copy of it.
  for (std::size_t k = static_cast<std::size_t>(stackBase); k < data.size(); ++k)
    EXPECT_EQ(data[k], last) << "slot " << k;
  EXPECT_EQ(run(e, {x}), value);
}

// A chain of 100 000 ones folds into one constant.
TEST_F(RealFolding, LongChainOfOnesFoldsIntoOneConstant) {
  constexpr int kTerms = 100000;
  std::string source = "1";
  for (int k = 1; k < kTerms; ++k)
    source += "+1";
  ExprRecord* e = ok(source);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(listing(e), "3: PUSHC 100000\n4: END\n");
  EXPECT_EQ(word(e, kVarCount), 0);
  EXPECT_EQ(word(e, kStackBase), 1);
  EXPECT_EQ(static_cast<const double*>(e->Data)[0], kTerms);
  EXPECT_EQ(run(e), kTerms);
}

}  // namespace
}  // namespace lvx
