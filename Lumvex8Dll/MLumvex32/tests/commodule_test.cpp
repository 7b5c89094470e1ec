// Program texts through ComModule: comments, statements, directives, modules, codes
// and positions.
#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"

namespace lvx::test {
namespace {

// The program handle is the address of its first node; nodes are in source order.
struct Node {
  int32_t kind;
  void* handle;
  uint8_t run;
  Node* prev;
  Node* next;
};

using ComModule = HostFixture;

std::vector<Node*> nodes(void* program) {
  std::vector<Node*> out;
  for (auto* n = static_cast<Node*>(program); n; n = n->next)
    out.push_back(n);
  return out;
}

const dll::Engine* g_stopper = nullptr;  // records a stop the way a host's monitor does

TEST_F(ComModule, ResultCodesAndPositions) {
  struct Row {
    const char* source;
    int32_t code, begin, end;
  };
  const Row rows[] = {
      {"", 3, 0, 0},
      {"  \t\r\n ", 3, 0, 5},  // blanks only: nothing compiled
      {"// note\n/* block */ ;; ", 3, 0, 22},
      {"1+2 */ 3", -4, 0, 5},  // closing without opening: end at its '/'
      {"1; /* open /* nested */", -4, 3, 22},
      {"#USE#", -5, 0, 4},
      {"1; #USE#   ;2", -5, 3, 10},
      {"1;2;(x,y)=x y", 23, 10, 12},  // positions within the whole source
      {"1; 2;   3 4", 23, 8, 10},
      {"(1;2)", 7, 2, 2},   // a semicolon inside brackets stays in the statement
      {"i: 2^3", 7, 4, 4},  // integer expressions have no ^
      {"c: 1%2", 7, 4, 4},
  };
  for (const Row& r : rows) {
    Compiled c = compile(r.source);
    EXPECT_EQ(c.code, r.code) << r.source;
    EXPECT_EQ(c.begin, r.begin) << r.source;
    EXPECT_EQ(c.end, r.end) << r.source;
    EXPECT_EQ(c.program, nullptr) << r.source;
  }
}

TEST_F(ComModule, NullSourceIsEmpty) {
  Compiled c = compile(nullptr);
  EXPECT_EQ(c.code, 3);
  EXPECT_EQ(c.begin, 0);
  EXPECT_EQ(c.end, 0);
}

TEST_F(ComModule, SuccessReportsTheWholeText) {
  Compiled c = compile("1; 2");
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(c.begin, 0);
  EXPECT_EQ(c.end, 3);
  EXPECT_NE(c.program, nullptr);
}

TEST_F(ComModule, CommentsAreBlankedInPlace) {
  EXPECT_EQ(run("1 /* a /* b */ c */ + 2"), "\r\n3");
  // A line comment inside a block comment hides a closing mark on its line.
  EXPECT_EQ(run("/* x // */\n */ 5"), "\r\n5");
  EXPECT_EQ(run("2 // ; 3\n*4"), "\r\n8");
  // Comment marks and semicolons inside strings are text (the value is the string's
  // index in the unnamed expression: run state, flags, empty name, then the text).
  EXPECT_EQ(run("f(a)=a; f(\"/*;\")"), "\r\n3");
}

TEST_F(ComModule, KindsByPrefixAndDirective) {
  EXPECT_EQ(run("2+3; i: 7/2; c: 1+2i"), "\r\n5\r\ni: 3\r\nc: 1+2i");
  EXPECT_EQ(run("integer: 7/2; 9/2; real: 7/2"), "\r\ni: 3\r\ni: 4\r\n3.5");
  EXPECT_EQ(run("complex: i*i; r: 1"), "\r\nc: -1\r\n1");
}

TEST_F(ComModule, TildeMakesAnExpressionPublicInTheMainModule) {
  Compiled c = compile("~f(x)=x; g(x)=x; ~ 5");
  ASSERT_EQ(c.code, 0);
  std::vector<Node*> n = nodes(c.program);
  ASSERT_EQ(n.size(), 3u);
  int32_t kind = LVX_REAL;
  auto moduleOf = [&](void* h) {
    return static_cast<int32_t>(
        reinterpret_cast<intptr_t>(e.ExMsgWithLumvex(LVX_MSG_EXPR_MODULE, h, &kind, nullptr)));
  };
  EXPECT_EQ(moduleOf(n[0]->handle), c.module);
  EXPECT_EQ(moduleOf(n[1]->handle), -c.module);
  EXPECT_EQ(moduleOf(n[2]->handle), c.module);
  EXPECT_GT(c.module, 0);
}

TEST_F(ComModule, ModifiersAndParametersDecideWhatRuns) {
  // ':' compiles only; '!' runs once at once; expressions with parameters never run.
  ASSERT_EQ(
      e.SetFunction(LVX_REAL_FUNC, "note", reinterpret_cast<void*>(+[](int32_t, double* x, void*) {
                      HostFixture::transcript += "[" + std::to_string(int(x[0])) + "]";
                      return x[0];
                    }),
                    0),
      0);
  transcript.clear();
  Compiled c = compile(":note(1); !note(2); note(3); f(x)=note(x)");
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(transcript, "[2]");
  std::vector<Node*> n = nodes(c.program);
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0]->run, 0);
  EXPECT_EQ(n[1]->run, 0);
  EXPECT_EQ(n[2]->run, 1);
  EXPECT_EQ(n[3]->run, 0);
  transcript.clear();
  execute(c.program);
  EXPECT_EQ(transcript, "[3]\r\n3");
}

TEST_F(ComModule, ModuleBlocksSeparateNames) {
  // Two f of different modules; h in a third module sees the public one only.
  EXPECT_EQ(run("#MODULE# ~f(x)=x*2; #END# f(x)=x*3; f(1); #MODULE# ~h()=f(5)*10; #END# h()"),
            "\r\n3\r\n100\r\n100");
  Compiled c = compile("#MODULE# g()=1; #END# g()=2; #MODULE# k()=g()");
  EXPECT_EQ(c.code, 25);  // g is private to the first block and to the main module
}

TEST_F(ComModule, UseAsksTheHostLoader) {
  Compiled c = compile("#USE# lib one  ; #USE#two; 1");
  ASSERT_EQ(c.code, 0);
  EXPECT_EQ(loaded, (std::vector<std::string>{"lib one", "two"}));
  // A text of only #USE# statements compiles nothing itself.
  loaded.clear();
  c = compile("#USE# a;#USE# b");
  EXPECT_EQ(c.code, 3);
  EXPECT_EQ(c.end, 14);
  EXPECT_EQ(loaded.size(), 2u);
  // The loader's own code comes back with the statement's positions.
  loadResults["bad"] = -6;
  c = compile("1;  #USE# bad ; 2");
  EXPECT_EQ(c.code, -6);
  EXPECT_EQ(c.begin, 4);
  EXPECT_EQ(c.end, 13);
}

TEST_F(ComModule, UseWithoutAHostLoaderIsRefused) {
  removeHook(toolkit::kLoadModuleKey);
  Compiled c = compile("1; #USE# m");
  EXPECT_EQ(c.code, -3);
  EXPECT_EQ(c.begin, 3);
  EXPECT_EQ(c.end, 9);
}

TEST_F(ComModule, AFailedProgramLeavesNothingBehind) {
  Compiled c = compile("a()=1; b()=2; (x,y)=x y");
  EXPECT_EQ(c.code, 23);
  EXPECT_EQ(c.begin, 20);
  EXPECT_EQ(c.end, 22);
  int32_t module, paraMax;
  void *h, *p;
  for (const char* name : {"a", "b"}) {
    EXPECT_FALSE(e.GetFor(name, LVX_REAL, nullptr, &module, &h, &p, &paraMax)) << name;
  }
  // The module numbers of the failed call are free again.
  Compiled again = compile("a()=1");
  EXPECT_EQ(again.code, 0);
}

TEST_F(ComModule, ModuleNumbersFollowOneAnother) {
  Compiled a = compile("1");
  Compiled b = compile("2");
  ASSERT_EQ(a.code, 0);
  ASSERT_EQ(b.code, 0);
  EXPECT_EQ(a.module, 1);
  EXPECT_EQ(b.module, 2);
  EXPECT_EQ(moduleCount(1), 1);
  // A positive number restarts the numbering there.
  Compiled c = compile("3", 40);
  EXPECT_EQ(c.module, 40);
  // A number in use is skipped; the variable is then capped at the last number
  // handed out (the search does not advance it).
  Compiled d = compile("4", 40);
  EXPECT_EQ(d.code, 0);
  EXPECT_EQ(d.module, 40);
  EXPECT_EQ(moduleCount(41), 1);
  deleteModule(a.program);
  EXPECT_EQ(moduleCount(1), 0);
}

void LVX_CALL otherOwner() {}

// Numbers end below 2147483600. Wherever a compile would need the limit or a number
// beyond it (the main module, the search for an empty one, a #MODULE# block) it fails
// with -2 (no module number can be locked), and the limit is never remembered as
// handed out, so that the numbering never wraps round to negative (private) main
// modules. The steps run in order: each starts from the last number the ones before
// handed out.
TEST_F(ComModule, ModuleNumbersEndBelowTheLimitWithoutWrapping) {
  constexpr int32_t kLast = 2147483599;
  constexpr int32_t kLimit = 2147483600;
  const struct {
    const char* source;
    int32_t module;       // in
    int32_t heldByOther;  // a number another owner holds locked during the step, or 0
    int32_t code;
    int32_t moduleOut;
  } steps[] = {
      // The block's number would be the limit; the main module is free again.
      {"1; #MODULE# 2", kLast, 0, LVX_COMPILE_LOCK_REFUSED, kLast},
      {"1", 0, 0, LVX_COMPILE_LOCK_REFUSED, kLimit},  // the number after the last one
      {"1", kLimit, 0, LVX_COMPILE_LOCK_REFUSED, kLimit},
      {"1", INT32_MAX, 0, LVX_COMPILE_LOCK_REFUSED, INT32_MAX},
      {"1", 0, 0, LVX_COMPILE_LOCK_REFUSED, kLimit},  // INT32_MAX was not remembered
      // The first block takes the last number, the second would take the limit.
      {"1; #MODULE# 2; #MODULE# 3", kLast - 1, 0, LVX_COMPILE_LOCK_REFUSED, kLast},
      // The block's search meets a number locked elsewhere and reaches the limit.
      {"1; #MODULE# 2", kLast - 1, kLast, LVX_COMPILE_LOCK_REFUSED, kLast},
      // The main module's search meets it and reaches the limit.
      {"1", kLast, kLast, LVX_COMPILE_LOCK_REFUSED, kLast},
      {"1", kLast, 0, LVX_COMPILE_OK, kLast},  // the last number, kept
      {"1", 0, 0, LVX_COMPILE_LOCK_REFUSED, kLimit},
      // The main module's search passes the kept program's module and reaches the limit.
      {"1", kLast - 1, kLast - 1, LVX_COMPILE_LOCK_REFUSED, kLast - 1},
      {"1", 0, 0, LVX_COMPILE_LOCK_REFUSED, kLast},
      {"8", 10, 0, LVX_COMPILE_OK, 10},  // a restart below the limit numbers on from there
      {"9", 0, 0, LVX_COMPILE_OK, 11},
  };
  for (const auto& step : steps) {
    const std::string what = std::string(step.source) + " from " + std::to_string(step.module);
    if (step.heldByOther) {
      ASSERT_TRUE(e.LockModule(step.heldByOther, otherOwner, true)) << what;
    }
    Compiled c = compile(step.source, step.module);
    if (step.heldByOther) {
      ASSERT_TRUE(e.LockModule(step.heldByOther, otherOwner, false)) << what;
    }
    EXPECT_EQ(c.code, step.code) << what;
    EXPECT_EQ(c.module, step.moduleOut) << what;
    EXPECT_EQ(c.program != nullptr, step.code == LVX_COMPILE_OK) << what;
  }
}

// A host's stop ends a compile: pending at its start, or recorded while a `!`
// statement runs (the next statement then finds it). The failed compile takes the
// stop, so the next one starts afresh.
TEST_F(ComModule, AHostsStopEndsTheCompile) {
  ASSERT_EQ(
      e.SetFunction(LVX_REAL_FUNC, "halt", reinterpret_cast<void*>(+[](int32_t, double*, void*) {
                      g_stopper->SetRunErr(LVX_ERR_STOP, "user stop", 0, 0, nullptr);
                      return 0.0;
                    }),
                    -1),
      0);
  g_stopper = &e;
  e.SetRunErr(LVX_ERR_STOP, "user stop", 0, 0, nullptr);
  Compiled pending = compile("1; 2");
  EXPECT_EQ(pending.code, LVX_COMPILE_RUN_ERROR_PENDING);
  EXPECT_EQ(pending.program, nullptr);
  EXPECT_EQ(e.TestRunErr(), LVX_ERR_NONE);

  // The compile ends at the statement that was stopped, also when it is the last.
  for (const char* source : {"!halt(); f()=1; 2", "3; !halt()"}) {
    Compiled during = compile(source);
    EXPECT_EQ(during.code, LVX_COMPILE_RUN_ERROR_PENDING) << source;
    EXPECT_EQ(std::string(source).substr(static_cast<std::size_t>(during.begin),
                                         static_cast<std::size_t>(during.end - during.begin + 1)),
              "!halt()")
        << source;
    EXPECT_EQ(during.program, nullptr) << source;
    EXPECT_EQ(e.TestRunErr(), LVX_ERR_NONE) << source;
  }
  int32_t module, paraMax;
  void *h, *p;
  EXPECT_FALSE(e.GetFor("f", LVX_REAL, nullptr, &module, &h, &p, &paraMax));

  Compiled after = compile("1; 2");
  EXPECT_EQ(after.code, LVX_COMPILE_OK);
  // Any other pending error is cleared at the start, as before.
  e.SetRunErr(LVX_ERR_REAL, "max", 1, 0, nullptr);
  EXPECT_EQ(compile("3").code, LVX_COMPILE_OK);
}

// A `!` statement's run error is reported at once, as the run error it is (the report of
// a run), and the compile goes on: the statements after it compile and the program
// runs. The report counts as the first of the program's run: ExeModule's result and
// LastRunError name it.
const dll::Engine* g_compiler = nullptr;
int32_t LVX_CALL compileModuleFile(const char*) {
  // The module file: a public expression and a `!` statement that fails.
  int32_t module = 0, b = 0, e = 0;
  void* program = nullptr;
  auto comModule =
      reinterpret_cast<LvxComModule>(toolkit::search(*g_compiler, toolkit::kComModuleKey));
  return comModule("~g()=3; !max()", &module, &program, &b, &e);
}

TEST_F(ComModule, ABangStatementsRunErrorIsReportedAsARunError) {
  g_compiler = &e;
  removeHook(toolkit::kLoadModuleKey);
  insertHook(toolkit::kLoadModuleKey, reinterpret_cast<void*>(&compileModuleFile));
  const std::string start = "\r\n\r\nLumvex表达式运行错误！\r\n实数表达式名称：  所在模块：";
  const std::string failure = "\r\n实数函数名：max  错误代码：1\r\n";
  struct Row {
    const char* source;
    const char* statement;  // the `!` statement the first report names
    int reports;            // each `!` statement that fails is reported
    std::string results;    // what the program's run shows
    bool inModuleFile;      // the `!` statement is the module file's
  };
  const Row rows[] = {
      {"!max()", "!max()", 1, "", false},
      {"1; !max()", "!max()", 1, "\r\n1", false},
      {"!max(); f(x)=x+1; f(1)", "!max()", 1, "\r\n2", false},
      {"4;\n !max() ;\n!max(); 5", "!max() ", 2, "\r\n4\r\n5", false},
      {"#USE# m; g()", nullptr, 1, "\r\n3", true},
  };
  auto last = reinterpret_cast<LvxLastRunError>(toolkit::search(e, toolkit::kLastRunErrorKey));
  ASSERT_NE(last, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.source);
    transcript.clear();
    Compiled c = compile(r.source);
    ASSERT_EQ(c.code, LVX_COMPILE_OK);
    std::string reported;
    for (int i = 0; i < r.reports; ++i)
      reported += start + "-" + std::to_string(r.inModuleFile ? c.module + 1 : c.module) + failure;
    EXPECT_EQ(transcript, reported);
    EXPECT_EQ(e.TestRunErr(), LVX_ERR_NONE);
    transcript.clear();
    EXPECT_EQ(execute(c.program), LVX_ERR_REAL);
    EXPECT_EQ(transcript, r.results);  // no second report
    LvxRunErrorPlace place;
    last(&place);
    EXPECT_EQ(place.kind, LVX_ERR_REAL);
    EXPECT_STREQ(place.function, "max");
    if (r.statement) {
      EXPECT_EQ(place.program, c.program);
      EXPECT_EQ(std::string(r.source).substr(static_cast<std::size_t>(place.begin),
                                             static_cast<std::size_t>(place.end - place.begin + 1)),
                r.statement);
    }
    // Counted once: the next run of the program starts without it.
    EXPECT_EQ(execute(c.program), LVX_ERR_NONE);
    deleteModule(c.program);
  }
}

TEST_F(ComModule, DeleteModuleTwiceIsHarmless) {
  Compiled c = compile("f()=1; f()");
  ASSERT_EQ(c.code, 0);
  deleteModule(c.program);
  deleteModule(c.program);
  int32_t module, paraMax;
  void *h, *p;
  EXPECT_FALSE(e.GetFor("f", LVX_REAL, nullptr, &module, &h, &p, &paraMax));
}

}  // namespace
}  // namespace lvx::test
