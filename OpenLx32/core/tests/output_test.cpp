// The editor's text output and result printers, and the run monitor's stop.
#include "core_fixture.h"
#include "lvx/openlx/texts.h"
#include "lvx/toolkit/keys.h"

namespace lvx::openlx::test {
namespace {

class Output : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    startReal();
    // What the module compiler learns about the host at every append.
    output_.onAppend = [this](const char*) {
      interruptible_.push_back(session_.compiler().useLumvex(LVX_GATE_INTERRUPTIBLE));
    };
  }
  std::vector<int32_t> interruptible_;
};

TEST_F(Output, DllMessageAppendsWhileTheHostCountsAsWriting) {
  session_.publishOutput();
  toolkit::output(engine(), "第一行");
  toolkit::output(engine(), "\r\nsecond");
  EXPECT_EQ(output_.text, "第一行\r\nsecond");
  EXPECT_EQ(interruptible_, (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(session_.compiler().useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
}

TEST_F(Output, PublishingAgainReplacesTheHook) {
  void* replace = reinterpret_cast<void*>(intptr_t{1});
  toolkit::insert(engine(), toolkit::kDllMessageKey, reinterpret_cast<void*>(intptr_t{42}), nullptr,
                  &replace);
  session_.publishOutput();
  toolkit::output(engine(), "x");
  EXPECT_EQ(output_.text, "x");
}

TEST_F(Output, PrintersAppendResultsWhileTheHostCountsAsWriting) {
  EditorSession::intPrinter()(-42);
  EditorSession::realPrinter()(0.1);
  EditorSession::complexPrinter()(Complex{1, -2});
  EditorSession::complexPrinter()(Complex{3, 0});
  EXPECT_EQ(output_.text, "\r\ni: -42\r\n0.1\r\nc: 1-2i\r\nc: 3");
  EXPECT_EQ(interruptible_, (std::vector<int32_t>{0, 0, 0, 0}));
}

// A program of the module compiler, run with the editor's printers and output.
TEST_F(Output, AProgramPrintsItsResultsAndItsRunErrorReport) {
  session_.publishOutput();
  const host::ModuleCompiler& c = session_.compiler();
  int32_t module = 0, begin = 0, end = 0;
  void* program = nullptr;
  ASSERT_EQ(c.comModule("2+3; LoadError(-1);", &module, &program, &begin, &end), 0);
  c.exeModule(program, EditorSession::intPrinter(), EditorSession::realPrinter(),
              EditorSession::complexPrinter());
  c.deleteModule(program);
  EXPECT_TRUE(output_.text.starts_with("\r\n5\r\n0")) << output_.text;
  EXPECT_NE(output_.text.find("LoadError"), std::string::npos) << output_.text;
}

TEST_F(Output, StopRunRecordsTheUsersStop) {
  session_.stopRun();
  const RunError e = takeRunError();
  EXPECT_EQ(e.kind, LVX_ERR_STOP);
  EXPECT_EQ(e.function, text::kUserStop);
  EXPECT_EQ(e.code, 0);
}

}  // namespace
}  // namespace lvx::openlx::test
