// What the open-file list and the file commands ask of the main window beyond the text
// limits of windows.h: the code window's text and focus, the title, the open and save
// dialogs and the Window menu. The window system implements it; tests fake it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lvx::openlx {

// One filter of a file dialog: the label the user sees and its pattern ("*.olx").
struct FileFilter {
  std::string label;
  std::string pattern;
};

// A file dialog as the commands want it shown; the first filter is selected.
struct FileDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  std::filesystem::path directory;  // where the dialog starts
  bool mustExist = false;           // the path and the file must exist (open)
  bool overwritePrompt = false;     // ask before replacing an existing file (save)
};

// One file entry of the Window menu: its command id (from kFirstWindowEntry) and text.
struct WindowEntry {
  int id = 0;
  std::string text;
  bool operator==(const WindowEntry&) const = default;
};

class FileFrame {
 public:
  virtual ~FileFrame() = default;
  // The main window, as the owner of the boxes the file commands show.
  virtual void* owner() const = 0;
  // The code window's text (UTF-8) and setting it. Setting it may report a change
  // (OpenFiles::setModified); whoever sets it sets the modified flag right afterwards.
  virtual std::string codeText() const = 0;
  virtual void setCodeText(const std::string& text) = 0;
  virtual void focusCode() = 0;
  virtual void setTitle(const std::string& title) = 0;
  // The chosen path, or nothing when the dialog was cancelled.
  virtual std::optional<std::filesystem::path> askOpenPath(const FileDialogRequest& request) = 0;
  virtual std::optional<std::filesystem::path> askSavePath(const FileDialogRequest& request) = 0;
  // Replaces the file entries of the Window menu (every item from kFirstWindowEntry on)
  // by `entries`.
  virtual void rebuildWindowMenu(const std::vector<WindowEntry>& entries) = 0;
};

}  // namespace lvx::openlx
