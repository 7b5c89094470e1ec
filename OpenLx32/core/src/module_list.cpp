// The editor's list of compiled modules.
#include "lvx/openlx/module_list.h"

#include <utility>

#include "lvx/openlx/texts.h"

namespace lvx::openlx {

const char* moduleKindText(int32_t kind) noexcept {
  switch (kind) {
    case kStandardModule:
      return text::kKindStandard;
    case kCommandModule:
      return text::kKindCommand;
    case kNormalModule:
      return text::kKindNormal;
    case kTemporaryModule:
      return text::kKindTemporary;
    default:
      return "";
  }
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

ModuleRecord& ModuleList::pushFront(ModuleRecord record) {
  records_.push_front(std::move(record));
  return records_.front();
}

ModuleRecord& ModuleList::pushBack(ModuleRecord record) {
  records_.push_back(std::move(record));
  return records_.back();
}

void ModuleList::remove(const ModuleRecord* record) noexcept {
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (&*it == record) {
      records_.erase(it);
      return;
    }
  }
}

ModuleRecord* ModuleList::findName(std::string_view name) noexcept {
  for (ModuleRecord& r : records_) {
    if (sameIgnoringAsciiCase(r.name, name)) return &r;
  }
  return nullptr;
}

ModuleRecord* ModuleList::findPath(std::string_view path) noexcept {
  for (ModuleRecord& r : records_) {
    if (sameIgnoringAsciiCase(r.path, path)) return &r;
  }
  return nullptr;
}

ModuleRecord* ModuleList::command(int32_t n) noexcept {
  for (ModuleRecord& r : records_) {
    if (r.kind != kCommandModule) continue;
    if (n-- == 0) return &r;
  }
  return nullptr;
}

std::string ModuleList::nextTemporaryName() {
  return std::to_string(temporaryCounter_++);
}

}  // namespace lvx::openlx
