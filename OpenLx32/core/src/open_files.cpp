// The list of open files and the code window's state.
#include "lvx/openlx/open_files.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "lvx/openlx/text_limits.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace fs = std::filesystem;

namespace lvx::openlx {
namespace {

char folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `name` as a full path, or nothing when it is empty or too long.
std::optional<fs::path> fullPath(const fs::path& name) {
  if (name.empty()) return std::nullopt;
  std::error_code ec;
  fs::path full = fs::absolute(name, ec);
  if (ec) return std::nullopt;
  full = full.lexically_normal();
  if (full.native().size() > kMaxPathBytes) return std::nullopt;
  return full;
}

}  // namespace

bool samePath(const fs::path& a, const fs::path& b) {
  const std::string& x = a.native();
  const std::string& y = b.native();
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(),
                                            [](char p, char q) { return folded(p) == folded(q); });
}

OpenFiles::OpenFiles(EditorWindows windows, FileFrame& frame)
    : windows_(std::move(windows)), frame_(frame) {
  records_.push_back(std::make_unique<OpenFile>());
}

std::vector<OpenFile*> OpenFiles::records() const {
  std::vector<OpenFile*> all;
  for (const auto& r : records_)
    all.push_back(r.get());
  return all;
}

std::vector<OpenFile*> OpenFiles::openFiles() const {
  std::vector<OpenFile*> open;
  for (auto it = records_.begin() + 1; it != records_.end(); ++it) {
    if ((*it)->text) open.push_back(it->get());
  }
  return open;
}

OpenFile* OpenFiles::findOpen(const fs::path& path) const {
  for (const auto& r : records_) {
    if (r->text && samePath(r->path, path)) return r.get();
  }
  return nullptr;
}

const std::string* OpenFiles::findText(const fs::path& path) const {
  const OpenFile* r = findOpen(path);
  return r ? &*r->text : nullptr;
}

std::vector<std::unique_ptr<OpenFile>>::const_iterator OpenFiles::find(
    const OpenFile* record) const {
  return std::find_if(records_.begin(), records_.end(),
                      [record](const auto& r) { return r.get() == record; });
}

OpenFile* OpenFiles::insertFirst(OpenFile record) {
  auto fresh = std::make_unique<OpenFile>(std::move(record));
  OpenFile* inserted = fresh.get();
  records_.insert(records_.begin() + 1, std::move(fresh));
  return inserted;
}

void OpenFiles::remove(OpenFile* record) {
  const auto it = find(record);
  if (it == records_.end() || it == records_.begin()) return;
  if (current_ == record) current_ = nullptr;
  records_.erase(it);
}

void OpenFiles::removeAll() {
  records_.resize(1);
  current_ = nullptr;
}

std::string OpenFiles::title() const {
  return name_.empty() ? std::string(text::kCaption) : name_.string() + text::kTitleSuffix;
}

void OpenFiles::setCurrentName(const fs::path& name) {
  name_ = name;
  frame_.setTitle(title());
}

OpenFile* OpenFiles::store(bool modified) {
  OpenFile* record = current_;
  if (!record) {
    const std::optional<fs::path> full = fullPath(name_);
    if (!full) return nullptr;
    const auto same = std::find_if(records_.begin(), records_.end(),
                                   [&](const auto& r) { return samePath(r->path, *full); });
    if (same != records_.end()) {
      record = same->get();
    } else {
      auto fresh = std::make_unique<OpenFile>();
      fresh->path = *full;
      record = fresh.get();
      records_.insert(records_.begin() + 1, std::move(fresh));
    }
  }
  try {
    record->text = frame_.codeText();
  } catch (const std::bad_alloc&) {
    platform::messageBox(frame_.owner(), text::kCopyNoMemory, text::kCaption, platform::MB_OK);
    return nullptr;
  }
  record->modified = modified;
  record->encoding = encoding_;
  current_ = record;
  return record;
}

bool OpenFiles::makeRoom(std::size_t length) {
  TextWindow* code = windows_.code;
  if (!code) return true;
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  if (length > kMax - kLimitHeadroom) return false;
  const auto n = static_cast<int32_t>(length);
  if (code->limit() < n + kLimitHeadroom) code->setLimit(n + kLimitHeadroom);
  return code->limit() > n + kLimitSlack;
}

void OpenFiles::show() {
  while (current_) {
    OpenFile* record = current_;
    if (record->text && makeRoom(record->text->size())) {
      frame_.setCodeText(*record->text);
      setCurrentName(record->path);
      modified_ = record->modified;
      encoding_ = record->encoding;
      return;
    }
    if (record->text) {
      platform::messageBox(frame_.owner(), record->path.c_str(), text::kTooLargeTryNext,
                           platform::MB_OK);
    }
    // The next open file after it, if any.
    auto it = find(record);
    current_ = nullptr;
    if (it != records_.end()) {
      for (++it; it != records_.end(); ++it) {
        if ((*it)->text) {
          current_ = it->get();
          break;
        }
      }
    }
  }
  showEmpty();
}

void OpenFiles::showUnstored(const std::string& text, const fs::path& name, FileEncoding encoding) {
  frame_.setCodeText(text);
  setCurrentName(name);
  current_ = nullptr;
  modified_ = false;
  if (encoding.zeroAt >= 0) {
    // The text the window shows is not all of the file.
    const std::string note = text::kZeroByteOpened + name.string() + text::kZeroByteOffset +
                             std::to_string(encoding.zeroAt);
    platform::messageBox(windows_.owner(), note.c_str(), text::kZeroByteCaption,
                         platform::MB_OK | platform::MB_ICONWARNING);
  }
  encoding_ = std::move(encoding);
}

void OpenFiles::showEmpty() {
  showUnstored("", "", FileEncoding::Utf8);
}

std::optional<FileText> OpenFiles::read(const fs::path& path) const {
  return readFileText(path, windows_.owner());
}

bool OpenFiles::write(const OpenFile& record) const {
  return writeFileText(record.path, record.text.value_or(""), record.encoding, windows_.owner());
}

bool OpenFiles::writeWindow(const fs::path& path) {
  std::string text;
  try {
    text = frame_.codeText();
  } catch (const std::bad_alloc&) {
    platform::messageBox(frame_.owner(), text::kCopyNoMemory, text::kCaption, platform::MB_OK);
    return false;
  }
  return writeFileText(path, text, encoding_, windows_.owner());
}

std::vector<WindowEntry> OpenFiles::windowEntries() const {
  std::vector<WindowEntry> entries;
  for (const auto& r : records_) {
    if (!r->text) continue;
    if (entries.size() == static_cast<std::size_t>(kMaxWindowEntries)) break;
    entries.push_back({kFirstWindowEntry + static_cast<int>(entries.size()), r->path.string()});
  }
  return entries;
}

void OpenFiles::rebuildWindowMenu() {
  menu_ = windowEntries();
  frame_.rebuildWindowMenu(menu_);
}

std::optional<std::string> OpenFiles::entryText(int id) const {
  for (const WindowEntry& e : menu_) {
    if (e.id == id) return e.text;
  }
  return std::nullopt;
}

}  // namespace lvx::openlx
