// The editor's open files: the workspace record followed by the other open files,
// newest first, each with its in-memory text and modified flag, and the state of the
// code window (which record it shows, under which name, whether its text changed).
//
// Only records with a text count as open. The workspace record is always first and
// never goes away; its text is null while no workspace is open. Programs and the
// workspace readers prefer these in-memory texts to the files on disk (findText).
// Paths are compared with ASCII letters folded to one case; other bytes compare exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lvx/openlx/file_frame.h"
#include "lvx/openlx/file_text.h"
#include "lvx/openlx/open_texts.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx {

// Command id of the first file entry of the Window menu, and how many there can be.
inline constexpr int kFirstWindowEntry = 1000;
inline constexpr int kMaxWindowEntries = 1000;
// The longest full path a record holds (bytes).
inline constexpr std::size_t kMaxPathBytes = 4095;
// A window shows a text only when its limit exceeds the text length by more than this
// (after asking for kLimitHeadroom more).
inline constexpr int32_t kLimitSlack = 2;

struct OpenFile {
  std::filesystem::path path;                  // full path ("" in a closed workspace record)
  std::optional<std::string> text;             // the text as last stored or read; none: not open
  bool modified = false;                       // the text differs from the file on disk
  FileEncoding encoding = FileEncoding::Utf8;  // the encoding the file is written in
};

// Whether two paths name the same file: ASCII letters fold, everything else exact.
bool samePath(const std::filesystem::path& a, const std::filesystem::path& b);

// It gives the compile pipeline the in-memory texts of open module files.
class OpenFiles : public OpenTexts {
 public:
  // `windows.code` gets the limits, `windows.owner()` owns the boxes of reading and
  // writing files; `frame` is the main window.
  OpenFiles(EditorWindows windows, FileFrame& frame);
  OpenFiles(const OpenFiles&) = delete;
  OpenFiles& operator=(const OpenFiles&) = delete;

  // --- the list ---
  OpenFile& workspace() noexcept { return *records_.front(); }
  // Every record in list order, the workspace record first.
  std::vector<OpenFile*> records() const;
  // The open files (records with a text) after the workspace record, in list order.
  std::vector<OpenFile*> openFiles() const;
  // The in-memory text of `path`: the first record, from the workspace record on, with
  // that path and a text; null when there is none.
  const std::string* findText(const std::filesystem::path& path) const;
  const std::string* textOf(const std::string& path) const override { return findText(path); }
  void storeModifiedCode() override {
    if (modified_ && current_ != nullptr) store(true);
  }
  // The first record from the workspace record on with that path and a text.
  OpenFile* findOpen(const std::filesystem::path& path) const;
  // Unlinks and frees `record` (never the workspace record); the current file becomes
  // null when it was this one.
  void remove(OpenFile* record);
  // Puts `record` at the head of the open files, right after the workspace record.
  OpenFile* insertFirst(OpenFile record);
  // Frees every open-file record (the workspace record stays); no current file.
  void removeAll();

  // --- the code window ---
  OpenFile* current() const noexcept { return current_; }
  void setCurrent(OpenFile* record) noexcept { current_ = record; }
  const std::filesystem::path& currentName() const noexcept { return name_; }
  // Names the shown text (the title follows).
  void setCurrentName(const std::filesystem::path& name);
  // "NAME - OpenLX", or "OpenLX" while the current name is empty.
  std::string title() const;
  // The code window's modified flag; the window system sets it on every change.
  bool modified() const noexcept { return modified_; }
  void setModified(bool modified) noexcept { modified_ = modified; }
  // The encoding the shown text is written in.
  FileEncoding encoding() const noexcept { return encoding_; }

  // Copies the code window's text into the current file's record with `modified` as
  // its flag. Without a current file the current name is made a full path and the
  // record of that path is used, or a new one is put at the head of the open files; it
  // becomes the current file. Nothing is stored while the name cannot be made a full
  // path (empty, too long). The stored record, or null.
  OpenFile* store(bool modified);
  // Shows the current file in the code window. A text too large for the window is
  // announced and the next open file tried; without a current file the window is
  // emptied.
  void show();
  // Whether a text of `length` bytes fits the code window; asks the window for room
  // (the text + kLimitHeadroom) first.
  bool makeRoom(std::size_t length);
  // Puts `text` in the code window under `name` (title and name follow), with the
  // given encoding; the modified flag is cleared and there is no current file.
  void showUnstored(const std::string& text, const std::filesystem::path& name,
                    FileEncoding encoding);
  // Empties the code window: no current file, no name, title "OpenLX", not modified.
  void showEmpty();

  // --- files ---
  // Reads a file (boxes owned by the window with the focus).
  std::optional<FileText> read(const std::filesystem::path& path) const;
  // Writes a record's text to its path in its encoding.
  bool write(const OpenFile& record) const;
  // Writes the code window's text to `path` in the shown text's encoding.
  bool writeWindow(const std::filesystem::path& path);

  // --- the Window menu ---
  // One entry per record with a text, in list order, ids from kFirstWindowEntry.
  std::vector<WindowEntry> windowEntries() const;
  // Hands the entries to the main window and remembers them for entryText.
  void rebuildWindowMenu();
  // The text of the entry `id` as the menu was last built; none for other ids.
  std::optional<std::string> entryText(int id) const;

  FileFrame& frame() const noexcept { return frame_; }
  const EditorWindows& windows() const noexcept { return windows_; }

 private:
  std::vector<std::unique_ptr<OpenFile>>::const_iterator find(const OpenFile* record) const;

  EditorWindows windows_;
  FileFrame& frame_;
  std::vector<std::unique_ptr<OpenFile>> records_;  // [0]: the workspace record
  OpenFile* current_ = nullptr;
  std::filesystem::path name_;
  bool modified_ = false;
  FileEncoding encoding_ = FileEncoding::Utf8;
  std::vector<WindowEntry> menu_;
};

}  // namespace lvx::openlx
