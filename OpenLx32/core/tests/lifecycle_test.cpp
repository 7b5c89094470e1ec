// Restart and shutdown: what the module compiler finds in the engine when it starts and
// when it is shut down, and the engine the editor has after a restart.
#include <chrono>
#include <thread>

#include "core_fixture.h"
#include "journal_protocol.h"
#include "lvx/openlx/editor_keys.h"
#include "lvx/platform/library.h"

namespace lvx::openlx::test {
namespace {

// The engine with the journal module compiler in a program folder of its own. The test
// holds the module compiler itself, so its journal outlives the session's shutdown.
class JournalTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    bin_ = temp_ / "bin";
    fs::create_directories(bin_);
    fs::copy_file(LVX_ENGINE_SO, bin_ / "lumvex32.so");
    fs::copy_file(LVX_COMPILER_JOURNAL, bin_ / "MLumvex32.so");
    compiler_ = platform::loadLibrary((bin_ / "MLumvex32.so").c_str());
    ASSERT_NE(compiler_, nullptr) << platform::lastLoadError();
    journal_ = reinterpret_cast<JournalFunction>(platform::findSymbol(compiler_, kJournalExport));
    ASSERT_NE(journal_, nullptr);
  }
  void TearDown() override {
    CoreTest::TearDown();
    platform::freeLibrary(compiler_);
  }

  std::string journal() const { return journal_(); }

  fs::path bin_;
  void* compiler_ = nullptr;
  JournalFunction journal_ = nullptr;
};

// Keys and locks before the module compiler starts, the editor's functions after it.
constexpr char kStarted[] = "init errstr=-257 runinfo=-258 locked=1 clear=0\n";

TEST_F(JournalTest, ShutdownFreesLibrariesAndFunctionsBeforeTheModuleCompilerThenTheEngine) {
  ASSERT_TRUE(session_.start({"x.olx"}, bin_ / "OpenLx32"));
  session_.libraries()->loadList("\"" + std::string(LVX_PROBE_A) + "\"");
  ASSERT_EQ(session_.libraries()->count(), 1);
  session_.shutdown();
  EXPECT_EQ(journal(), std::string(kStarted) + "free clear=0 probe=0 engine=1\n");
  EXPECT_FALSE(isLoaded(bin_ / "lumvex32.so"));
  EXPECT_FALSE(isLoaded(LVX_PROBE_A));
  EXPECT_FALSE(session_.running());
  EXPECT_EQ(fs::current_path(), startDir_);
}

TEST_F(JournalTest, RestartStartsTheModuleCompilerAgainOnAFreshEngine) {
  ASSERT_TRUE(session_.start({"x.olx"}, bin_ / "OpenLx32"));
  session_.libraries()->loadList("\"" + std::string(LVX_PROBE_A) + "\"");
  EXPECT_TRUE(session_.restart());
  // The libraries are gone before the module compiler stops; the editor's functions
  // are still there then, and come back after it started again.
  EXPECT_EQ(journal(),
            std::string(kStarted) + "free clear=1 probe=0 engine=1\n" + std::string(kStarted));
  EXPECT_EQ(session_.libraries()->count(), 0);
  EXPECT_FALSE(isLoaded(LVX_PROBE_A));
  EXPECT_TRUE(session_.compiler().complete());
  EXPECT_TRUE(boxes().empty());
}

using Restart = CoreTest;

TEST_F(Restart, LeavesAnEmptyEngineWithTheEditorsKeysAndFunctions) {
  startReal();
  fs::current_path(temp_);
  writeFile(temp_ / "err.txt", "#f{f 的说明}#\n");
  run("LoadError(\"err.txt\")");
  void* f = compile("f(x)=x+1");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(keyText("f", kErrorTextKeyType), "f 的说明");

  ASSERT_TRUE(session_.restart());
  EXPECT_EQ(keyText("f", kErrorTextKeyType), "(none)");
  EXPECT_EQ(compile("f(2)"), nullptr) << "the expression went with the old engine";
  EXPECT_EQ(engine().SearchKey("MLX_LockKeyErrStr", 17, -256), reinterpret_cast<void*>(-257));
  EXPECT_EQ(engine().SearchKey("MLX_LockKeyRunInfo", 18, -256), reinterpret_cast<void*>(-258));
  void* old = nullptr;
  EXPECT_EQ(engine().InsertKey("g", 1, kHelpTextKeyType, nullptr, nullptr, &old), 4);
  EXPECT_TRUE(session_.compiler().complete());
  // The functions work on the new engine.
  run("LoadHelp(\"err.txt\")");
  EXPECT_EQ(keyText("f", kHelpTextKeyType), "f 的说明");
  output_.limitValue = 100;
  EXPECT_EQ(run("SetOutWinMax(300)"), 300);
  EXPECT_TRUE(boxes().empty());
}

// The run monitor watches the engine again after a restart: its prober gets through the
// module compiler's gate.
TEST_F(Restart, StartsTheRunMonitorAgain) {
  startReal();
  ASSERT_TRUE(session_.restart());
  const uint32_t before = session_.monitor().proberCount();
  for (int i = 0; i < 600 && session_.monitor().proberCount() == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GT(session_.monitor().proberCount(), before);
}

}  // namespace
}  // namespace lvx::openlx::test
