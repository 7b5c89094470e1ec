// Replacing placeholders.
#include "placeholders.h"

namespace lvx::funwin {

std::string substitute(std::string source, const Substitutions& pairs) {
  for (const auto& [name, text] : pairs) {
    const std::string placeholder = "(*" + name + "*)";
    std::size_t at = 0;
    while ((at = source.find(placeholder, at)) != std::string::npos) {
      source.replace(at, placeholder.size(), text);
      at += text.size();
    }
  }
  return source;
}

}  // namespace lvx::funwin
