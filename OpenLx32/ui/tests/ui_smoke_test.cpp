// The editor's window over the real engine, without a display: compute jobs run on the
// engine thread, their results arrive in the output window, and a command that needs
// the engine while a program runs is refused while the window goes on working.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "editor.h"
#include "lvx/host/qt/application.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

// Under the address sanitizer: the font library keeps its caches for the life of the
// process, which the leak checker would report at exit.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace lvx::openlx::ui {
namespace {

namespace fs = std::filesystem;

class EditorWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "openlx_ui_tests";
    static char* argv[] = {name, nullptr};
    static host::qt::Application app(argc, argv);
  }

  void SetUp() override {
    static int tests = 0;
    temp_ = fs::temp_directory_path() /
            ("lvx_openlx_ui_" + std::to_string(getpid()) + "_" + std::to_string(++tests));
    fs::create_directories(temp_ / "config");
    setenv("LUMVEX_CONFIG_HOME", (temp_ / "config").c_str(), 1);
    startDir_ = fs::current_path();
    boxes_ = std::make_unique<platform::ScriptedPresenter>();  // no box waits for a user
  }

  void TearDown() override {
    if (editor_) editor_->shutdown();
    editor_.reset();
    boxes_.reset();
    fs::current_path(startDir_);
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }

  // Starts the editor on a file holding `source`.
  void start(const std::string& source) {
    source_ = temp_ / "small.olx";
    std::ofstream(source_) << source;
    editor_ = std::make_unique<Editor>();
    ASSERT_TRUE(editor_->start({source_.string()}, fs::path(LVX_BIN_DIR) / "OpenLx32"));
  }

  // Handles the window's events until the engine thread is idle; `whileBusy` runs at
  // every round.
  void waitForEngine(const std::function<void()>& whileBusy = {}) {
    while (editor_->engineBusy()) {
      if (whileBusy) whileBusy();
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
  }

  std::string output() const { return editor_->window().output().toPlainText().toStdString(); }

  fs::path temp_, startDir_, source_;
  std::unique_ptr<platform::ScriptedPresenter> boxes_;
  std::unique_ptr<Editor> editor_;
};

TEST_F(EditorWindowTest, ComputeShowsTheResultsOfTheFileArgument) {
  start("1+2;\n2*5;\n");
  EXPECT_EQ(editor_->window().code().text(), "1+2;\n2*5;\n");
  EXPECT_EQ(editor_->window().windowTitle().toStdString(), source_.string() + " - OpenLX");
  editor_->command(kCmdCompute);
  waitForEngine();
  EXPECT_EQ(output(), "\n3\n10");  // every result on a line of its own, in order
  EXPECT_TRUE(boxes_->boxes().empty());
}

TEST_F(EditorWindowTest, CommandsNeedingTheEngineAreRefusedWhileAProgramRuns) {
  start("while(1,0);\n");
  editor_->command(kCmdCompute);
  editor_->command(kCmdCompute);  // the first one still runs (it never ends by itself)
  editor_->command(kCmdNew);
  EXPECT_EQ(editor_->window().code().text(), "while(1,0);\n");  // New did not happen
  ASSERT_EQ(boxes_->boxes().size(), 2u);
  for (const platform::MessageBoxRequest& box : boxes_->boxes()) {
    EXPECT_EQ(box.text, text::kEngineBusy);
    EXPECT_EQ(box.caption, text::kCaption);
  }
  // Stopped while it executes, as the monitor's Esc does.
  waitForEngine([this] {
    if (editor_->window().statusText() == QString::fromUtf8(text::kStatusExecuting)) {
      editor_->session().stopRun();
    }
  });
  EXPECT_NE(output().find(text::kUserStop), std::string::npos) << output();
}

}  // namespace
}  // namespace lvx::openlx::ui
