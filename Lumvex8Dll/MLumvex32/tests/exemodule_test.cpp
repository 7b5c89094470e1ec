// Running programs, the run-error report, the script functions, the engine gate and
// the module compiler's life.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "host_fixture.h"
#include "lvx/platform/msgbox.h"

namespace lvx::test {
namespace {

using ExeModule = HostFixture;

const std::string kStart = "\r\n\r\nLumvex表达式运行错误！";

TEST_F(ExeModule, ResultsGoToThePrintersOfTheirKind) {
  EXPECT_EQ(run("1+1; i: 3; c: 2i; f(x)=x"), "\r\n2\r\ni: 3\r\nc: 0+2i");
}

TEST_F(ExeModule, StopEndsTheRunAfterTheCurrentExpression) {
  EXPECT_EQ(run("1; stop()+2; 3"), "\r\n1\r\n2");
  EXPECT_EQ(run("4; 5"), "\r\n4\r\n5");  // the stop flag was cleared
}

TEST_F(ExeModule, SetTalkZeroSilencesResultsAndTheReport) {
  EXPECT_EQ(run("1; SetTalk(0); 2; max()"), "\r\n1");
  EXPECT_EQ(e.TestRunErr(), 0);  // the error was taken silently
  EXPECT_EQ(run("3"), "\r\n3");  // the next run talks again
  EXPECT_EQ(run("SetTalk(0); SetTalk(1); 4"), "\r\n0\r\n4");
}

TEST_F(ExeModule, ReportOfABuiltInsError) {
  Compiled c = compile("5; max()");
  ASSERT_EQ(c.code, 0);
  transcript.clear();
  messages.clear();
  execute(c.program);
  const std::string module = "-" + std::to_string(c.module);
  EXPECT_EQ(transcript, "\r\n5\r\n0" + kStart + "\r\n实数表达式名称：" + "  所在模块：" + module +
                            "\r\n实数函数名：max  错误代码：1\r\n");
  // One output call per piece; the unnamed expression's name is the empty text.
  EXPECT_EQ(messages,
            (std::vector<std::string>{kStart, "\r\n实数表达式名称：", "", "  所在模块：", module,
                                      "\r\n实数函数名：", "max", "  错误代码：", "1", "\r\n"}));
}

TEST_F(ExeModule, ReportOfAnErrorAHostRaised) {
  ASSERT_EQ(
      e.SetFunction(LVX_INT_FUNC, "fail", reinterpret_cast<void*>(+[](int32_t, int32_t*, void* h) {
                      HostFixture::raise(7, "Custom", -3, h);
                      return 0;
                    }),
                    -1),
      0);
  EXPECT_EQ(run("integer: named()=fail(); named()"),
            "\r\ni: 0\r\ni: 0" + kStart + "\r\n整数表达式名称：named  所在模块：-1" +
                "\r\n其他运行错误！\r\n错误描述：Custom  错误代码：-3\r\n");
}

TEST_F(ExeModule, ReportOfADeletedCalleeHasNoCodeLine) {
  Compiled lib = compile("~f()=1");
  Compiled user = compile("g()=f()*2");
  ASSERT_EQ(lib.code, 0);
  ASSERT_EQ(user.code, 0);
  deleteModule(lib.program);
  transcript.clear();
  execute(user.program);
  EXPECT_EQ(transcript, "\r\n0" + kStart + "\r\n实数表达式名称：g  所在模块：-" +
                            std::to_string(user.module) +
                            "\r\n出错原因：父表达式被删除！重新编译该表达式可以检查（或修复）"
                            "这个错误。\r\n\r\n");
}

TEST_F(ExeModule, ErrWritesTheReportAndReturnsTheKind) {
  // No pending error: nothing written, 0.
  EXPECT_EQ(run("err()"), "\r\n0");
  // With one: the report comes from err() itself, then err's value; nothing after.
  EXPECT_EQ(run("min(); err()"), "\r\n0" + kStart + "\r\n实数表达式名称：  所在模块：-" +
                                     std::to_string(2) + "\r\n实数函数名：min  错误代码：1\r\n" +
                                     "\r\n2");
}

TEST_F(ExeModule, TheResultIsTheKindOfTheReportedRunError) {
  ASSERT_EQ(
      e.SetFunction(LVX_REAL_FUNC, "halt", reinterpret_cast<void*>(+[](int32_t, double*, void* h) {
                      HostFixture::raise(LVX_ERR_STOP, "halt", 0, h);
                      return 0.0;
                    }),
                    -1),
      0);
  struct Row {
    const char* source;
    bool hostOutput;  // false: DllMessage is withdrawn for the run
    int32_t result;
  };
  const Row rows[] = {
      {"1+1", true, LVX_ERR_NONE},
      {"1; max()", true, LVX_ERR_REAL},
      {"SetTalk(0); max()", true, LVX_ERR_NONE},
      {"max()", false, LVX_ERR_NONE},
      {"halt(); 2", true, LVX_ERR_STOP},
      {"max(); err(); 2", true, LVX_ERR_REAL},  // reported by err() during the run
  };
  for (const Row& r : rows) {
    Compiled c = compile(r.source);
    ASSERT_EQ(c.code, LVX_COMPILE_OK) << r.source;
    if (!r.hostOutput) removeHook(toolkit::kDllMessageKey);
    transcript.clear();
    EXPECT_EQ(execute(c.program), r.result) << r.source;
    EXPECT_EQ(transcript.find(kStart) != std::string::npos, r.result != LVX_ERR_NONE) << r.source;
    EXPECT_EQ(e.TestRunErr(), 0) << r.source;  // the run error was taken either way
    if (!r.hostOutput) insertHook(toolkit::kDllMessageKey, reinterpret_cast<void*>(&output));
    deleteModule(c.program);
  }
}

TEST_F(ExeModule, LastRunErrorNamesTheFirstReportAndItsStatement) {
  auto last = reinterpret_cast<LvxLastRunError>(toolkit::search(e, toolkit::kLastRunErrorKey));
  ASSERT_NE(last, nullptr);
  //                          0123456 78901234567890123 456789012
  const std::string source = "1+1;\n  i: g(x)=x/0 ;\ni: g(5); max()";
  Compiled c = compile(source.c_str());
  ASSERT_EQ(c.code, LVX_COMPILE_OK);
  execute(c.program);
  LvxRunErrorPlace place;
  last(&place);
  // The report names g, where the division failed, not the statement that called it.
  EXPECT_EQ(place.kind, LVX_ERR_INT);
  EXPECT_STREQ(place.function, "/");
  EXPECT_EQ(place.code, 1);
  EXPECT_EQ(place.program, c.program);
  EXPECT_EQ(source.substr(static_cast<std::size_t>(place.begin),
                          static_cast<std::size_t>(place.end - place.begin + 1)),
            "i: g(x)=x/0 ");
  // A run without a report; then the program is gone: no place for its expressions.
  Compiled ok = compile("2");
  execute(ok.program);
  last(&place);
  EXPECT_EQ(place.kind, 0);
  EXPECT_EQ(place.begin, -1);
  deleteModule(c.program);
  deleteModule(ok.program);
  Compiled other = compile("min()");
  execute(other.program);
  last(&place);
  EXPECT_EQ(place.kind, LVX_ERR_REAL);
  EXPECT_EQ(place.program, other.program);
  EXPECT_EQ(place.begin, 0);
  deleteModule(other.program);
}

// Records a run error the way a host's monitor does.
const dll::Engine* g_monitorEngine = nullptr;
void SetRunErrFromHost(int32_t kind) {
  g_monitorEngine->SetRunErr(kind, "user stop", 0, 0, nullptr);
}

// A real host function that records the host's stop, as a user's Ctrl+C does.
double hostStop(int32_t, double*, void*) {
  SetRunErrFromHost(LVX_ERR_STOP);
  return 0.0;
}

// A host's stop ends the program: the expressions after it do not run, and one that
// is pending when the run starts keeps the whole program from running. Either way the
// stop is reported.
TEST_F(ExeModule, AHostsStopEndsTheProgram) {
  g_monitorEngine = &e;
  ASSERT_EQ(e.SetFunction(LVX_REAL_FUNC, "halt", reinterpret_cast<void*>(&hostStop), -1), 0);
  const std::string report = kStart + "\r\n其他运行错误！\r\n错误描述：user stop  错误代码：0\r\n";
  Compiled c = compile("1; halt(); 3; 4");
  ASSERT_EQ(c.code, LVX_COMPILE_OK);
  transcript.clear();
  EXPECT_EQ(execute(c.program), LVX_ERR_STOP);
  EXPECT_EQ(transcript, "\r\n1\r\n0" + report);

  Compiled d = compile("5; 6");
  ASSERT_EQ(d.code, LVX_COMPILE_OK);
  SetRunErrFromHost(LVX_ERR_STOP);
  transcript.clear();
  EXPECT_EQ(execute(d.program), LVX_ERR_STOP);
  EXPECT_EQ(transcript, report);
  EXPECT_EQ(e.TestRunErr(), 0);
  // An empty program reports a pending stop too: hosts end a stopped compile that way.
  SetRunErrFromHost(LVX_ERR_STOP);
  transcript.clear();
  EXPECT_EQ(execute(nullptr), LVX_ERR_STOP);
  EXPECT_EQ(transcript, report);
  // Any other pending error is taken silently at the start, as before.
  SetRunErrFromHost(LVX_ERR_REAL);
  transcript.clear();
  EXPECT_EQ(execute(d.program), LVX_ERR_NONE);
  EXPECT_EQ(transcript, "\r\n5\r\n6");
  deleteModule(c.program);
  deleteModule(d.program);
}

TEST_F(ExeModule, MLumvexVerWritesBothVersions) {
  messages.clear();
  run("MLumvexVer()");
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "\r\n");
  EXPECT_EQ(messages[1], e.LumvexVer());
  EXPECT_FALSE(messages[2].empty());
}

TEST_F(ExeModule, ExeLumvexDllCallsTheFunction) {
  auto fn = +[](intptr_t x, intptr_t y) -> int32_t { return static_cast<int32_t>(x * 10 + y); };
  EXPECT_EQ(exeLumvexDll(fn, 4, 2), 42);
}

// ---- descriptions of error codes ----

class Described : public HostFixture {
 protected:
  void prepareEngine() override {
    HostFixture::prepareEngine();
    toolkit::insert(e, toolkit::kLockKeyErrStrKey, reinterpret_cast<void*>(-257), nullptr);
  }
};

TEST_F(Described, TheDescriptionOfTheCodeFollowsTheCodeLine) {
  static const char kText[] = "#12:twelve;#1:one;#-2:minus two";
  void* old = nullptr;
  ASSERT_EQ(e.InsertKey("max", 3, -257, const_cast<char*>(kText), nullptr, &old), 0);
  ASSERT_EQ(e.InsertKey("min", 3, -257, const_cast<char*>("#5:five"), nullptr, &old), 0);
  std::string out = run("max()");
  EXPECT_NE(out.find("错误代码：1\r\n出错原因：one\r\n"), std::string::npos) << out;
  out = run("min()");
  EXPECT_NE(out.find("错误代码：1\r\n出错原因：未找到！\r\n"), std::string::npos) << out;
}

// ---- the gate ----

TEST_F(ExeModule, GateCodesOnOneThread) {
  EXPECT_EQ(useLumvex(LVX_GATE_INTERRUPTIBLE), 1);  // interruptible before any output begins
  EXPECT_EQ(useLumvex(LVX_GATE_OUTPUT_BEGINS), 0);
  EXPECT_EQ(useLumvex(LVX_GATE_INTERRUPTIBLE), 0);
  EXPECT_EQ(useLumvex(LVX_GATE_OUTPUT_ENDS), 0);
  EXPECT_EQ(useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
  EXPECT_EQ(useLumvex(9), 0);
  ASSERT_EQ(useLumvex(LVX_GATE_TRY), 0);
  EXPECT_EQ(useLumvex(LVX_GATE_WAIT), 1);  // the holder asking again gets 1, not a deadlock
  EXPECT_EQ(useLumvex(LVX_GATE_TRY), 1);
  EXPECT_EQ(useLumvex(LVX_GATE_RELEASE), 0);
  ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
  EXPECT_EQ(useLumvex(LVX_GATE_RELEASE), 0);
}

TEST_F(ExeModule, TheGateSerialisesThreads) {
  ASSERT_EQ(useLumvex(LVX_GATE_TRY), 0);
  std::atomic<int> tryResult{-99}, waitResult{-99};
  std::atomic<bool> waiting{false}, taken{false};
  std::thread other([&] {
    tryResult = useLumvex(LVX_GATE_TRY);  // busy at once
    waiting = true;
    waitResult = useLumvex(LVX_GATE_WAIT);  // blocks until the main thread gives the engine back
    taken = true;
    useLumvex(LVX_GATE_RELEASE);
  });
  while (!waiting)
    std::this_thread::yield();
  // The other thread is blocked in code 2 (or about to be): it cannot have the engine.
  for (int i = 0; i < 1000; ++i)
    std::this_thread::yield();
  EXPECT_FALSE(taken.load());
  EXPECT_EQ(tryResult.load(), 1);
  EXPECT_EQ(useLumvex(LVX_GATE_RELEASE), 0);
  other.join();
  EXPECT_EQ(waitResult.load(), 0);
  EXPECT_TRUE(taken.load());
  EXPECT_EQ(useLumvex(LVX_GATE_TRY), 0);  // free again
  EXPECT_EQ(useLumvex(LVX_GATE_RELEASE), 0);
}

class Quitting : public HostFixture {
 protected:
  static inline uint8_t quitFlag = 0;
  void prepareEngine() override {
    HostFixture::prepareEngine();
    quitFlag = 0;
    toolkit::insert(e, toolkit::kQuitKey, &quitFlag, nullptr);
  }
};

TEST_F(Quitting, NoNewWorkStartsWhileTheHostQuits) {
  quitFlag = 1;
  EXPECT_EQ(useLumvex(LVX_GATE_TRY), -1);
  EXPECT_EQ(useLumvex(LVX_GATE_WAIT), -1);
  quitFlag = 0;
  EXPECT_EQ(useLumvex(LVX_GATE_TRY), 0);
  EXPECT_EQ(useLumvex(LVX_GATE_RELEASE), 0);
}

// ---- life of the module compiler ----

TEST_F(ExeModule, ASecondInitialisationFailsAndLeavesTheFirstIntact) {
  EXPECT_EQ(mlxEntry(engineLib_, 1), 0);
  EXPECT_NE(toolkit::search(e, toolkit::kComModuleKey), nullptr);
  EXPECT_EQ(run("2"), "\r\n2");
}

TEST_F(ExeModule, FreeingRemovesEverythingItPublished) {
  Compiled c = compile("f()=1");
  ASSERT_EQ(c.code, 0);
  ASSERT_EQ(mlxEntry(engineLib_, 0), 1);
  for (toolkit::KeyName key :
       {toolkit::kUseLumvexKey, toolkit::kComModuleKey, toolkit::kExeModuleKey,
        toolkit::kDeleteModuleKey, toolkit::kExeLumvexDllKey, toolkit::kLastRunErrorKey}) {
    EXPECT_EQ(toolkit::search(e, key), nullptr) << key.text;
  }
  int32_t module, paraMax;
  void *h, *p;
  EXPECT_FALSE(e.GetFor("f", LVX_REAL, nullptr, &module, &h, &p, &paraMax));  // programs gone
  // SetTalk is no longer registered: the name is free.
  EXPECT_EQ(e.SetFunction(LVX_REAL_FUNC, "SetTalk", reinterpret_cast<void*>(&output), 0), 0);
  // Starting again works.
  e.DeleteConstOrFunction(LVX_REAL_FUNC, "SetTalk");
  EXPECT_EQ(mlxEntry(engineLib_, 1), 1);
}

// Free sections in the module compiler's teardown, which deletes every program.
int64_t g_counted = 0;
double LVX_CALL countCall(int32_t, double*, void*) {
  ++g_counted;
  return 0;
}

// After a run that a host's stop ended (its report took the stop), the teardown does
// not run the program's free sections: the stop applies to them too.
TEST_F(ExeModule, TeardownAfterAStoppedRunEndsTheFreeSections) {
  g_monitorEngine = &e;
  g_counted = 0;
  ASSERT_EQ(e.SetFunction(LVX_REAL_FUNC, "count", reinterpret_cast<void*>(&countCall), -1), 0);
  ASSERT_EQ(e.SetFunction(LVX_REAL_FUNC, "halt", reinterpret_cast<void*>(&hostStop), -1), 0);
  Compiled c =
      compile("(:n,static,free)= if(free, n=0, while(n<100000, n=n+1, count())), 1; halt()");
  ASSERT_EQ(c.code, LVX_COMPILE_OK);
  EXPECT_EQ(execute(c.program), LVX_ERR_STOP);
  ASSERT_EQ(mlxEntry(engineLib_, 0), 1);
  EXPECT_EQ(g_counted, 0);
  EXPECT_EQ(e.TestRunErr(), 0);
  EXPECT_EQ(mlxEntry(engineLib_, 1), 1);
}

// A stop that a host records while the teardown runs a free section (an editor that
// quits while a free section loops) ends that free section, even one that takes the
// record itself with err().
std::mutex g_teardownLock;
std::condition_variable g_teardownWake;
bool g_inFreeSection = false;
bool g_stopRecorded = false;

TEST_F(ExeModule, AStopDuringTheTeardownEndsTheFreeSectionRunning) {
  g_counted = 0;
  g_inFreeSection = g_stopRecorded = false;
  // wait(): counts; on its first call it lets the host's thread record a stop and
  // waits until it has.
  ASSERT_EQ(
      e.SetFunction(LVX_REAL_FUNC, "wait", reinterpret_cast<void*>(+[](int32_t, double*, void*) {
                      std::unique_lock lock(g_teardownLock);
                      if (++g_counted == 1) {
                        g_inFreeSection = true;
                        g_teardownWake.notify_all();
                        g_teardownWake.wait(lock, [] { return g_stopRecorded; });
                      }
                      return 0.0;
                    }),
                    -1),
      0);
  Compiled c = compile("(:n,static,free)= if(free, n=0, while(n<100000, n=n+1, wait(), err())), 1");
  ASSERT_EQ(c.code, LVX_COMPILE_OK);
  EXPECT_EQ(execute(c.program), LVX_ERR_NONE);
  std::thread host([this] {
    std::unique_lock lock(g_teardownLock);
    g_teardownWake.wait(lock, [] { return g_inFreeSection; });
    e.SetRunErr(LVX_ERR_STOP, "quit", 0, 0, nullptr);
    g_stopRecorded = true;
    g_teardownWake.notify_all();
  });
  ASSERT_EQ(mlxEntry(engineLib_, 0), 1);
  host.join();
  EXPECT_EQ(g_counted, 1);
  EXPECT_EQ(e.TestRunErr(), LVX_ERR_STOP);
  EXPECT_EQ(mlxEntry(engineLib_, 1), 1);
}

class Preregistered : public HostFixture {
 protected:
  platform::ScriptedPresenter presenter;
  void prepareEngine() override {
    HostFixture::prepareEngine();
    e.SetFunction(LVX_REAL_FUNC, "stop", reinterpret_cast<void*>(&output), -1);
  }
};

TEST_F(Preregistered, ARefusedScriptFunctionIsReportedAndKept) {
  const auto boxes = presenter.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "stop");
  EXPECT_EQ(boxes[0].caption, "MLumvex32注册函数失败！");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].type & 0xF0u, platform::MB_ICONQUESTION);
  // Freeing the module compiler leaves the host's "stop" in place.
  ASSERT_EQ(mlxEntry(engineLib_, 0), 1);
  EXPECT_EQ(e.SetFunction(LVX_REAL_FUNC, "stop", reinterpret_cast<void*>(&output), -1), 1);
  EXPECT_EQ(mlxEntry(engineLib_, 1), 1);
}

}  // namespace
}  // namespace lvx::test
