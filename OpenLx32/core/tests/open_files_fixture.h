// What the open-file tests share: a main window that remembers what was done to it and
// answers its dialogs from queues, a temporary folder, and the open files and file
// commands over them with scripted message boxes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "lvx/openlx/file_commands.h"
#include "lvx/openlx/open_files.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::test {

// The code window (limits) and the main window in one.
class FakeEditor : public CodeWindow, public FileFrame {
 public:
  std::string text;
  std::string titleText = "OpenLX";
  int32_t limitValue = 30000;
  int32_t cap = 0;  // when not 0: the window never settles above this limit
  int focuses = 0;
  int menuBuilds = 0;
  std::vector<WindowEntry> menu;
  std::deque<std::optional<fs::path>> openAnswers, saveAnswers;
  std::vector<FileDialogRequest> dialogs;

  int32_t textLength() const override { return static_cast<int32_t>(text.size()); }
  int32_t limit() const override { return limitValue; }
  void setLimit(int32_t v) override { limitValue = cap != 0 && v > cap ? cap : v; }

  void* owner() const override { return const_cast<FakeEditor*>(this); }
  std::string codeText() const override { return text; }
  void setCodeText(const std::string& t) override { text = t; }
  void focusCode() override { ++focuses; }
  void setTitle(const std::string& t) override { titleText = t; }
  std::optional<fs::path> askOpenPath(const FileDialogRequest& r) override {
    return next(openAnswers, r);
  }
  std::optional<fs::path> askSavePath(const FileDialogRequest& r) override {
    return next(saveAnswers, r);
  }
  void rebuildWindowMenu(const std::vector<WindowEntry>& entries) override {
    ++menuBuilds;
    menu = entries;
  }

 private:
  std::optional<fs::path> next(std::deque<std::optional<fs::path>>& answers,
                               const FileDialogRequest& r) {
    dialogs.push_back(r);
    if (answers.empty()) return std::nullopt;
    std::optional<fs::path> a = answers.front();
    answers.pop_front();
    return a;
  }
};

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the editor saved: the text and its terminating zero byte.
inline std::string saved(const std::string& text) {
  return text + std::string(1, '\0');
}

// The text of a file as the editor reads it back: a file the editor saved ends in one
// zero byte, a file a test wrote does not.
inline std::string diskText(const fs::path& path) {
  std::string bytes = readBytes(path);
  if (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

class OpenFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int tests = 0;
    temp_ = fs::temp_directory_path() /
            ("lvx_openfiles_test_" + std::to_string(getpid()) + "_" + std::to_string(++tests));
    fs::create_directories(temp_);
    startDir_ = fs::current_path();
    fs::current_path(temp_);
  }
  void TearDown() override {
    fs::current_path(startDir_);
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }

  fs::path path(const std::string& name) const { return temp_ / name; }

  // Writes `name` with `bytes` and opens it through the Open command.
  void open(const std::string& name, const std::string& bytes) {
    writeFile(path(name), bytes);
    editor_.openAnswers.push_back(path(name));
    commands_.open();
  }

  // The user types: the window's text changes and the window reports it.
  void type(const std::string& text) {
    editor_.text = text;
    files_.setModified(true);
  }

  std::vector<Box> boxes() const {
    std::vector<Box> shown;
    for (const platform::MessageBoxRequest& r : presenter_.boxes()) {
      shown.push_back({r.text, r.caption, r.type, r.owner});
    }
    return shown;
  }
  // The box a question of the file commands is.
  Box question(const std::string& text, const std::string& caption) const {
    return {text, caption, platform::MB_YESNOCANCEL | platform::MB_ICONWARNING, owner()};
  }
  Box note(const std::string& text, const std::string& caption) const {
    return {text, caption, platform::MB_OK, owner()};
  }
  void* owner() const { return editor_.owner(); }

  // The paths of the open files, in list order.
  std::vector<fs::path> openPaths() const {
    std::vector<fs::path> paths;
    for (const OpenFile* r : files_.openFiles())
      paths.push_back(r->path);
    return paths;
  }

  platform::ScriptedPresenter presenter_;
  FakeOutput output_;
  FakeEditor editor_;
  OpenFiles files_{EditorWindows{&output_, &editor_, nullptr, [this] { return owner(); }}, editor_};
  FileCommands commands_{files_};
  fs::path temp_;
  fs::path startDir_;
};

}  // namespace lvx::openlx::test
