// Searching the function help texts, and the help dialog's layout.
#include "lvx/openlx/help_search.h"

#include <algorithm>
#include <new>

#include "lvx/openlx/editor_keys.h"
#include "lvx/openlx/session.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx {
namespace {

char upperAscii(char c) noexcept {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool isKeywordSeparator(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One help key as the enumeration hands it over.
struct HelpEntry {
  std::string name;
  std::string text;
};

// The enumeration's callback has no argument of its own: the entries of the walk in
// progress on this thread.
thread_local std::vector<HelpEntry>* tlEntries = nullptr;

bool LVX_CALL collectEntry(char* key, int32_t keyLength, void* value) {
  try {
    tlEntries->push_back(HelpEntry{std::string(key, static_cast<std::size_t>(keyLength)),
                                   value ? static_cast<const char*>(value) : ""});
    return true;
  } catch (const std::bad_alloc&) {
    return false;  // the walk ends with what was collected
  }
}

// Whether the gate was taken; says so when a program holds it.
bool tookWorkspace(const dll::GateHold& gate, void* owner) {
  if (gate.code() == 1) {
    platform::messageBox(owner, text::kEngineBusy, text::kCaption, platform::MB_OK);
  }
  return gate.held();
}

}  // namespace

std::vector<std::string> helpKeywords(std::string_view text) {
  std::vector<std::string> keywords;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isKeywordSeparator(text[i]))
      ++i;
    const std::size_t begin = i;
    while (i < text.size() && !isKeywordSeparator(text[i]))
      ++i;
    if (i > begin) {
      std::string keyword(text.substr(begin, i - begin));
      std::transform(keyword.begin(), keyword.end(), keyword.begin(), upperAscii);
      keywords.push_back(std::move(keyword));
    }
  }
  return keywords;
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view keyword) noexcept {
  if (keyword.size() > text.size()) return false;
  for (std::size_t at = 0; at + keyword.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < keyword.size() && upperAscii(text[at + k]) == upperAscii(keyword[k]))
      ++k;
    if (k == keyword.size()) return true;
  }
  return false;
}

std::vector<std::string> searchHelpTexts(const dll::Engine& engine, std::string_view keywords) {
  // At most kHelpKeywordBytes, cut before a character that would not fit whole.
  std::size_t cut = std::min<std::size_t>(keywords.size(), kHelpKeywordBytes);
  while (cut < keywords.size() && cut > 0 &&
         (static_cast<unsigned char>(keywords[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  const std::vector<std::string> wanted = helpKeywords(keywords.substr(0, cut));
  std::vector<HelpEntry> entries;
  char name[kHelpKeywordBytes];
  tlEntries = &entries;
  engine.EnumKeyTypeValue(kHelpTextKeyType, name, kHelpKeywordBytes, collectEntry);
  tlEntries = nullptr;

  std::vector<std::string> found;
  for (HelpEntry& e : entries) {
    const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const std::string& k) {
      return containsIgnoringAsciiCase(e.text, k);
    });
    if (all) found.push_back(std::move(e.name));
  }
  return found;
}

std::string helpCountText(std::size_t count) {
  return text::kHelpFoundPrefix + std::to_string(count) + text::kHelpFoundSuffix;
}

std::optional<std::vector<std::string>> searchHelp(EditorSession& session,
                                                   std::string_view keywords, void* owner) {
  const dll::GateHold gate(session.compiler().useLumvex);
  if (!tookWorkspace(gate, owner)) return std::nullopt;
  std::optional<std::vector<std::string>> found;
  try {
    found = searchHelpTexts(session.engine(), keywords);
  } catch (const std::bad_alloc&) {
    found.reset();
  }
  return found;
}

std::optional<std::string> helpTextOf(EditorSession& session, const std::string& name,
                                      void* owner) {
  const dll::GateHold gate(session.compiler().useLumvex);
  if (!tookWorkspace(gate, owner)) return std::nullopt;
  const char* text = static_cast<const char*>(
      session.engine().SearchKey(name.data(), static_cast<int32_t>(name.size()), kHelpTextKeyType));
  std::optional<std::string> result;
  try {
    result = text ? std::string(text) : std::string();
  } catch (const std::bad_alloc&) {
    result.reset();
  }
  return result;
}

void HelpLayout::placeSplit() noexcept {
  split_ = std::max(0, static_cast<int>((height_ - 30) * ratio_));
}

void HelpLayout::resize(int width, int height) noexcept {
  width_ = width;
  height_ = height;
  placeSplit();
}

bool HelpLayout::overSplitter(int y) const noexcept {
  return y >= split_ + 25 && y <= split_ + 33;
}

void HelpLayout::dragTo(int y) noexcept {
  if (height_ <= 30) return;  // no room to share between the list and the text
  y = std::max(y, 40);
  ratio_ = static_cast<double>(std::min(y, height_ - 10) - 30) / (height_ - 30);
  placeSplit();
}

}  // namespace lvx::openlx
