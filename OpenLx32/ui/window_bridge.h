// What the editor's core asks of the main window (the file commands' frame and the
// compile-and-run commands' windows), carried out on the GUI thread whichever thread
// asks.
#pragma once

#include "lvx/openlx/compute_windows.h"
#include "lvx/openlx/file_frame.h"
#include "lvx/openlx/open_files.h"
#include "main_window.h"

namespace lvx::openlx::ui {

class WindowBridge : public FileFrame, public ComputeWindows {
 public:
  explicit WindowBridge(MainWindow& window) : window_(window) {}
  // The open files whose modified flag and current file the code window has.
  void setFiles(OpenFiles* files) { files_ = files; }

  // FileFrame
  void* owner() const override { return &window_; }
  std::string codeText() const override;
  void setCodeText(const std::string& text) override;
  void focusCode() override;
  void setTitle(const std::string& title) override;
  std::optional<std::filesystem::path> askOpenPath(const FileDialogRequest& request) override;
  std::optional<std::filesystem::path> askSavePath(const FileDialogRequest& request) override;
  void rebuildWindowMenu(const std::vector<WindowEntry>& entries) override;

  // ComputeWindows
  void* mainWindow() const override { return &window_; }
  bool codeModified() const override;
  void setCodeModified(bool modified) override;
  void codeSelection(int32_t* start, int32_t* end) const override;
  void selectCode(int32_t start, int32_t end) override;
  void setStatus(const char* text) override;
  void setWaitCursor(bool wait) override;
  ClipboardText clipboardText() override;
  std::string currentPath() const override;

 private:
  std::optional<std::filesystem::path> askPath(const FileDialogRequest& request, bool save);

  MainWindow& window_;
  OpenFiles* files_ = nullptr;
  bool waitCursor_ = false;  // GUI thread
};

}  // namespace lvx::openlx::ui
