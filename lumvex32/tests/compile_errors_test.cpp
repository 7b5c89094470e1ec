// Compile result codes of the real compiler and the two error positions it reports:
// 0-based byte offsets of the first and the last byte of the text in question.
#include <gtest/gtest.h>

#include <string>

#include "assembler.h"
#include "compile_fixture.h"

namespace lvx {
namespace {

class CompileErrors : public CompileFixture {
 protected:
  struct Row {
    const char* source;
    int32_t code;
    int32_t begin;
    int32_t end;
  };

  template <std::size_t N>
  static void expectRows(const Row (&rows)[N], int32_t module = 0) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string("source: ") + row.source);
      const Compiled r = compileReal(row.source, module);
      EXPECT_EQ(r.code, row.code);
      EXPECT_EQ(r.begin, row.begin);
      EXPECT_EQ(r.end, row.end);
      if (r.code == 0) {
        DeleteFor(LVX_REAL, r.handle);
        continue;
      }
      // A failed compile writes neither the handle nor the parameter outputs.
      EXPECT_EQ(r.handle, nullptr);
      EXPECT_EQ(r.paraMax, kUnset);
      EXPECT_EQ(r.para, nullptr);
    }
  }
};

TEST_F(CompileErrors, Scanning) {
  const Row rows[] = {
      {"", 3, 0, 0},
      {"  \t\r\n", 3, 0, 5},  // end: the terminating zero
      {"1#2", 7, 1, 1},
      {"(x)=x%2", 7, 5, 5},         // `%` belongs to integer expressions
      {"1+\xE4\xB8\xAD", 7, 2, 2},  // a multi-byte character outside a string
      // Escapes: from the backslash to the last byte taken for the escape.
      {R"("a\qb")", 5, 2, 3},
      {R"("\x4f")", 5, 1, 3},  // lower-case hex digit: ends after the `4`
      {R"("\12a")", 5, 1, 3},  // two decimal digits only
      {R"("\x")", 5, 1, 2},
      // Unclosed strings: from the opening quote to the last byte of the text.
      {R"("abc)", 6, 0, 3},
      {R"(1+"ab)", 6, 2, 4},
      {R"("a\")", 6, 0, 3},  // the escaped quote does not close it
      // Numbers.
      {"1.2.3", 17, 0, 4},
      {"1..2", 17, 0, 3},
      {"1e", 17, 0, 1},  // end: the byte before the one that is not a digit
      {"1e+", 17, 0, 2},
      {"2*1e+x", 17, 2, 4},
      {"1e2.5", 17, 0, 3},  // end: the point inside the exponent
      {"2e", 17, 0, 1},
  };
  expectRows(rows);
}

TEST_F(CompileErrors, HeaderAndParameterList) {
  const Row rows[] = {
      {"f(x)=", 3, 4, 4},  // nothing after `=`: the `=` itself
      {"()=", 3, 2, 2},
      {"1(x)=x", 8, 0, 0},
      {"1+(2)=3", 8, 0, 0},  // the header ends at the first `)` followed by `=`
      {"f+(x)=1", 8, 0, 1},  // from the name to the token after it
      {"f x)=1", 8, 0, 2},
      // 9 and 10 run from the header's first token to the offending one.
      {"f(x,1)=1", 9, 0, 4},
      {"(x+y)=1", 9, 0, 2},
      {"f(x:::y)=1", 10, 0, 5},  // `::` counts two colons
      {"(a:b:c:d)=1", 10, 0, 6},
      // 11: the comma with the token on the side where the name is missing.
      {"f(x,,y)=1", 11, 3, 4},
      {"f(,x)=1", 11, 1, 2},
      {"f(x,)=1", 11, 3, 4},
      {"(x:,y)=1", 11, 2, 3},
      {"f(static)=1", 28, 2, 7},
      {"f(x:common)=1", 28, 4, 9},
      {"(::static)=1", 28, 3, 8},
      // 35: from the earlier name to the later one.
      {"f(x,x)=1", 35, 2, 4},
      {"(ab:c,ab)=1", 35, 1, 7},
      {"(x::x)=1", 35, 1, 4},
  };
  expectRows(rows);
}

TEST_F(CompileErrors, BracketsAndMemberCalls) {
  const Row rows[] = {
      // From the open bracket to the closing one that does not match it.
      {"(1+2]", 2, 0, 4},
      {"[1+2)", 2, 0, 4},
      {"2*(1]", 2, 2, 4},
      // A closing bracket with nothing open reports the body's first token.
      {"1+2)", 2, 0, 3},
      {"f(x)=x)", 2, 5, 6},
      // Brackets left open: up to the body's last token.
      {"((1)", 2, 0, 3},
      // Member calls: from the primary to the element or member operator at fault.
      {"(a,b)=a.b", 31, 6, 8},
      {"(a)=a.", 31, 4, 5},
      {"(a)=a.2", 31, 4, 5},
      {"(a,b,c)=a.b+c.dim()", 31, 8, 10},
  };
  expectRows(rows);
}

TEST_F(CompileErrors, Names) {
  const Row rows[] = {
      {"x*2", 24, 0, 0},  // no header: the body has no variables
      {"2*abc", 24, 2, 4},
      {"(x)==1", 24, 1, 1},  // `==` does not end a header
      {"foo(1)", 25, 0, 2},
      {"(x)=foo(x)", 25, 4, 6},
      // A name chain is one token; without namespaces it names nothing.
      {"a::b::f(1)", 25, 0, 6},
      {"a :: f(1)", 25, 0, 5},
      // The address operator needs a variable standing alone: `&` to the variable.
      {"(x)=(&x+1)", 18, 5, 6},
      {"(x)=max(&x+1)", 18, 8, 9},
  };
  expectRows(rows);
}

TEST_F(CompileErrors, SyntaxRules) {
  const Row rows[] = {
      {"(x)=x++ + 1", 19, 4, 8},  // not at the end of its element: x to the `+`
      {"(x)=++1", 19, 4, 6},
      {"(x)=1++", 19, 4, 6},
      {"(x)=++x++", 19, 4, 8},
      {"1+()", 20, 2, 3},
      {"(a,b)=a==!b", 21, 7, 10},  // from the token before `!` to the one after
      {"(x)=(x-)", 21, 6, 7},
      {"(x)=(!)", 21, 4, 6},
      {"(a,b)=a+b=2", 22, 7, 9},  // from the token before the target to `=`
      {"(x,y)=(x=y=2)", 22, 8, 10},
      {"(x)=(x=)", 22, 5, 6},
      {"(x)=1=x", 22, 4, 5},
      {"(x,y)=x> =y", 22, 7, 9},
      // 23: from the first of two tokens that may not follow each other to the second.
      {"(a,b)=a b", 23, 6, 8},
      {"(x)=2x", 23, 4, 5},
      {"(a)=(a)(1)", 23, 6, 7},
      {"(a,b)=a*-b", 23, 7, 8},
      {"(a,b)=a- -b", 23, 7, 9},
      {"(a,b)=max(a,,b)", 23, 11, 12},
      {"(a)=max(a,)", 23, 9, 10},
      {"2.dim(1)", 23, 0, 5},  // `2.` is a number, not a member call
      {"2^-1", 23, 1, 2},
      {"(a,b)=a::b", 7, 7, 8},  // a scope operator not followed by a bracket
      // 30: from the unary minus to the token after `^`.
      {"-2^2", 30, 0, 3},
      {"(x)=-x^2", 30, 4, 7},
      {"(x)=-(x)^2", 30, 4, 9},
      {"-sin(1)^2", 30, 0, 8},
      {"1+(-2^2)", 30, 3, 6},
  };
  expectRows(rows);
}

TEST_F(CompileErrors, CodeGeneration) {
  const Row rows[] = {
      {"while(0,continue(1))", 12, 8, 15},
      {"continue()", 13, 0, 7},
      {"if(1,continue())", 13, 5, 12},
      {"while(0,break(1))", 14, 8, 12},
      {"break(1)", 14, 0, 4},  // the brackets are checked before the loop
      {"break()", 15, 0, 4},
      {"if(1,break())", 15, 5, 9},
      // Argument counts: from the call's name to its closing bracket.
      {"(x)=if(x)", 16, 4, 8},
      {"which(1)", 16, 0, 7},
      {"while(1)", 16, 0, 7},
      {"until(1)", 16, 0, 7},
      {"if()", 16, 0, 3},
      {"sin()", 26, 0, 4},
      {"sin(1,2)", 26, 0, 7},
      {"return()", 26, 0, 7},
      {"atan2(1)", 27, 0, 7},
      {"modf()", 27, 0, 5},
      {"answer(1)", 27, 0, 8},
      // A rewritten member call starts at its first argument, which comes first in
      // the text.
      {"(a)=a.atan2()", 27, 4, 12},
      {"(a,b)=a.b.atan2(1)", 27, 6, 17},
      {"f(x)=f(x,1)", 33, 5, 10},  // a call of the expression itself
  };
  expectRows(rows);
}

TEST_F(CompileErrors, CallsOfOtherExpressionsCheckTheArgumentCount) {
  ASSERT_NE(ok("g2(x,y)=x-y"), nullptr);
  ASSERT_NE(ok("k()=5"), nullptr);
  ASSERT_NE(test::assemble(LVX_INT, ".name ik\n.module 1\n.params 2\nPUSHV 0\nPUSHV 1\nMUL\nEND"),
            nullptr);
  const Row rows[] = {
      {"(a)=g2(a)", 33, 4, 8},
      {"(a)=a.g2()", 33, 4, 9},
      {"g2()", 33, 0, 3},
      {"k(1)", 33, 0, 3},
      {"(x)=ik(x)", 32, 4, 8},
      {"(x)=ik()", 32, 4, 7},
      {"(a,b)=g2(a,b)+k()+ik(a,b)", 0, kUnset, kUnset},
  };
  expectRows(rows);
}

void LVX_CALL ownerA() {}
void LVX_CALL ownerB() {}

TEST_F(CompileErrors, ModuleLockedByAnotherLockFunctionRefusesTheCompile) {
  ASSERT_TRUE(LockModule(5, ownerA, true));
  for (int32_t module : {5, -5}) {
    SCOPED_TRACE(module);
    const Compiled r = compileReal("f(x)=x", module, ownerB);
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.begin, 0);
    EXPECT_EQ(r.end, 0);
    EXPECT_EQ(r.handle, reinterpret_cast<void*>(&ownerB));
    EXPECT_EQ(r.paraMax, kUnset);
  }
  // The owner, and a caller without a lock function, compile into it.
  EXPECT_EQ(compileReal("f(x)=x", 5, ownerA).code, 0);
  EXPECT_EQ(compileReal("1+2", -5, nullptr).code, 0);
  EXPECT_EQ(ExMsgWithLumvex(10, reinterpret_cast<void*>(5), nullptr, nullptr),
            reinterpret_cast<void*>(2));
}

TEST_F(CompileErrors, PendingRunErrorStopsEveryCompile) {
  static const char kHost[] = "host";
  SetRunErr(9, kHost, 3, 0, nullptr);
  for (const char* source : {"1+2", "(x)=x*2", "f(x)=sin(x)+max(x,1)"}) {
    SCOPED_TRACE(source);
    const Compiled r = compileReal(source);
    EXPECT_EQ(r.code, 36);
    EXPECT_EQ(r.begin, 0);
    EXPECT_EQ(r.end, 0);
    EXPECT_EQ(r.handle, nullptr);
  }
  // The record is left as it was, and nothing of `f` remains.
  const RunErr err = takeRunError();
  EXPECT_EQ(err.kind, 9);
  EXPECT_EQ(err.name, kHost);
  EXPECT_EQ(err.code, 3);
  EXPECT_NE(ok("f(x)=sin(x)+max(x,1)"), nullptr);
}

TEST_F(CompileErrors, NameIsUniqueAmongPublicExpressionsAndWithinItsModule) {
  struct NameRow {
    int32_t first;
    int32_t second;
    int32_t code;
  };
  const NameRow rows[] = {
      // Taken: the same module, whatever the signs, or two public expressions.
      {0, 0, 29},
      {7, 7, 29},
      {-7, -7, 29},
      {3, -3, 29},
      {-3, 3, 29},
      {1, 2, 29},
      // Free: different modules with at most one of them public.
      {1, -2, 0},
      {3, -4, 0},
      {-3, 4, 0},
      {0, 5, 0},
      {5, 0, 0},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "modules " << row.first << ", " << row.second);
    ExprRecord* first = ok("abc(x)=x", row.first);
    ASSERT_NE(first, nullptr);
    const Compiled second = compileReal("abc(y)=y*2", row.second);
    EXPECT_EQ(second.code, row.code);
    if (second.code == 0) {
      DeleteFor(LVX_REAL, second.handle);
    } else {
      EXPECT_EQ(second.begin, 0);  // the name
      EXPECT_EQ(second.end, 2);
    }
    DeleteFor(LVX_REAL, first);
  }
}

TEST_F(CompileErrors, NameCheckLooksAtExpressionsOfEveryKind) {
  ASSERT_NE(test::assemble(LVX_INT, ".name ik\n.module 1\n.params 1\nPUSHV 0\nEND"), nullptr);
  const Row taken[] = {{"ik(x)=x", 29, 0, 1}};
  expectRows(taken, 2);
  expectRows(taken, -1);
  const Row free[] = {{"ik(x)=x", 0, kUnset, kUnset}};
  expectRows(free, -2);
}

TEST_F(CompileErrors, PrivateExpressionIsUnknownInOtherModules) {
  ASSERT_NE(ok("h(x)=x+1", -3), nullptr);
  const Row elsewhere[] = {{"(x)=h(x)", 25, 4, 4}};
  expectRows(elsewhere, 4);
  expectRows(elsewhere, -4);
  const Row own[] = {{"(x)=h(x)", 0, kUnset, kUnset}};
  expectRows(own, 3);
}

}  // namespace
}  // namespace lvx
