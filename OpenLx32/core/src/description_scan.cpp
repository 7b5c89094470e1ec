// Finding the `#NAME{TEXT}#` blocks of a description file.
#include "lvx/openlx/description_scan.h"

namespace lvx::openlx {

void scanDescriptionBlocks(std::string_view text,
                           const std::function<bool(std::string_view, std::string_view)>& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find('#', at);
    if (start == std::string_view::npos) return;
    const std::size_t brace = text.find('{', start + 1);
    if (brace == std::string_view::npos) return;
    const std::size_t close = text.find("}#", brace + 1);
    if (close == std::string_view::npos) return;
    const std::string_view name = text.substr(start + 1, brace - start - 1);
    const std::string_view body = text.substr(brace + 1, close - brace - 1);
    if (!name.empty() && !body.empty() && !visit(name, body)) return;
    at = close + 3;  // two characters after the closing '#'
  }
}

}  // namespace lvx::openlx
