// What the dialog tests share: the Qt application, scripted message boxes, a temporary
// folder, and a session over the real engine with a module list, a compile pipeline and
// an engine thread, without the editor's main window.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dialog_jobs.h"
#include "engine_thread.h"
#include "lvx/openlx/pipeline.h"
#include "lvx/openlx/session.h"
#include "lvx/platform/msgbox.h"
#include "test_app.h"

namespace lvx::openlx::ui::test {

namespace fs = std::filesystem;

// The output window: what is appended, kept as it comes.
class TextOutput : public OutputSink {
 public:
  std::string text;
  int32_t textLength() const override { return static_cast<int32_t>(text.size()); }
  int32_t limit() const override { return 1 << 30; }
  void setLimit(int32_t) override {}
  void append(const char* t) override { text += t; }
  void clear() override { text.clear(); }
};

// The main window as the compile pipeline sees it: only the code window's text.
class CodeOnlyWindows : public ComputeWindows {
 public:
  std::string code;
  void* mainWindow() const override { return nullptr; }
  std::string codeText() const override { return code; }
  bool codeModified() const override { return false; }
  void setCodeModified(bool) override {}
  void focusCode() override {}
  void codeSelection(int32_t* start, int32_t* end) const override { *start = *end = 0; }
  void selectCode(int32_t, int32_t) override {}
  void setStatus(const char*) override {}
  void setWaitCursor(bool) override {}
  ClipboardText clipboardText() override { return {}; }
  std::string currentPath() const override { return {}; }
};

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  void SetUp() override {
    static int tests = 0;
    temp_ = fs::temp_directory_path() /
            ("lvx_openlx_dialogs_" + std::to_string(getpid()) + "_" + std::to_string(++tests));
    fs::create_directories(temp_ / "config");
    setenv("LUMVEX_CONFIG_HOME", (temp_ / "config").c_str(), 1);
    startDir_ = fs::current_path();
    boxes_ = std::make_unique<platform::ScriptedPresenter>();
    session_ = std::make_unique<EditorSession>(EditorWindows{&output_, nullptr, nullptr, {}});
    ASSERT_TRUE(session_->start({"x.olx"}, fs::path(LVX_BIN_DIR) / "OpenLx32"));
    fs::current_path(temp_);
    pipeline_ = std::make_unique<Pipeline>(*session_, windows_, modules_, nullptr);
    jobs_ = DialogJobs{[this](DialogJobs::Job job) { return engine_->tryPost(std::move(job)); },
                       [this] { return engine_->busy(); }};
  }

  void TearDown() override {
    engine_->runAndWait([this] {
      for (ModuleRecord& r : modules_) {
        if (r.handle) session_->compiler().deleteModule(r.handle);
      }
      modules_.clear();
      pipeline_->deleteMainModule();
    });
    engine_.reset();
    pipeline_.reset();
    session_->shutdown();
    session_.reset();
    boxes_.reset();
    fs::current_path(startDir_);
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }

  // Handles events until the engine thread is idle and what it queued for the GUI ran.
  void settle() {
    do {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (engine_->busy());
    QApplication::processEvents();
  }

  // Computes `source` as the code window's text (the main module) on the engine thread.
  void compute(const std::string& source) {
    windows_.code = source;
    engine_->runAndWait([this] { pipeline_->runCommand(kCmdCompute); });
    settle();  // the engine thread takes new jobs again
  }

  void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::vector<platform::MessageBoxRequest> boxes() const { return boxes_->boxes(); }

  fs::path temp_, startDir_;
  std::unique_ptr<platform::ScriptedPresenter> boxes_;
  TextOutput output_;
  CodeOnlyWindows windows_;
  std::unique_ptr<EditorSession> session_;
  ModuleList modules_;
  std::unique_ptr<Pipeline> pipeline_;
  std::unique_ptr<EngineThread> engine_ = std::make_unique<EngineThread>();
  DialogJobs jobs_;
};

}  // namespace lvx::openlx::ui::test
