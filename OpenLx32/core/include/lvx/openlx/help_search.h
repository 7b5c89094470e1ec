// The function help dialog without its window: searching the help texts that LoadHelp
// published (keys of the help text type) for keywords, the help text of one name, and
// the dialog's layout with the draggable splitter between the result list and the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumvex_dll.h"

namespace lvx::openlx {

class EditorSession;

// The most bytes of keywords a search reads, and of a key name it reports.
inline constexpr int32_t kHelpKeywordBytes = 260;

// The keywords of `text`: the pieces between spaces, tabs, carriage returns and line
// feeds, with ASCII lower-case letters turned into upper case (other bytes untouched).
std::vector<std::string> helpKeywords(std::string_view text);

// Whether `keyword` occurs in `text`, ASCII letters compared without case.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view keyword) noexcept;

// The names whose help text holds every keyword of `keywords` (all names when there is
// none), in key order. The caller holds the workspace.
std::vector<std::string> searchHelpTexts(const dll::Engine& engine, std::string_view keywords);

// "搜索到 n 个结果。"
std::string helpCountText(std::size_t count);

// Holding the workspace: the search above; nothing when the workspace is busy (the busy
// box shown, owned by `owner`) or the module compiler is quitting. Engine thread.
std::optional<std::vector<std::string>> searchHelp(EditorSession& session,
                                                   std::string_view keywords, void* owner);
// Holding the workspace: the help text of `name` ("" when it has none); nothing when the
// workspace could not be taken (busy: the box, owned by `owner`). Engine thread.
std::optional<std::string> helpTextOf(EditorSession& session, const std::string& name, void* owner);

// A rectangle in the dialog's client area, in pixels.
struct HelpRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const HelpRect&) const = default;
};

// The help dialog's layout: the keyword edit and the search button on top, the result
// list from y = 30 down to the split position, the text below the splitter.
class HelpLayout {
 public:
  static constexpr double kInitialRatio = 0.3;

  // A new client size; the split position follows the ratio.
  void resize(int width, int height) noexcept;
  // Whether a pointer at `y` is over the splitter.
  bool overSplitter(int y) const noexcept;
  // While dragging: the pointer is at `y`; the ratio and the split position follow.
  void dragTo(int y) noexcept;

  double ratio() const noexcept { return ratio_; }
  int split() const noexcept { return split_; }
  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }

  HelpRect keywordEdit() const noexcept { return {60, 5, width_ - 120, 20}; }
  HelpRect searchButton() const noexcept { return {width_ - 50, 5, 45, 20}; }
  HelpRect resultList() const noexcept { return {0, 30, width_, split_}; }
  HelpRect helpText() const noexcept { return {0, split_ + 33, width_, height_ - split_ - 33}; }

 private:
  void placeSplit() noexcept;

  double ratio_ = kInitialRatio;
  int width_ = 0;
  int height_ = 0;
  int split_ = 0;
};

}  // namespace lvx::openlx
