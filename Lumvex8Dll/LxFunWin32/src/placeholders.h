// The placeholders of a button's source: "(*name*)" stands for the current text of the
// edit field `name`, the value of the checked radio button of group `name`, or the
// checked or unchecked text of the check box labelled `name`.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lvx::funwin {

// (name, text) in the order the replacements are made.
using Substitutions = std::vector<std::pair<std::string, std::string>>;

// `source` with every occurrence of "(*" + name + "*)" replaced by its text, one pair
// after the other; a placeholder no pair names stays as written.
std::string substitute(std::string source, const Substitutions& pairs);

}  // namespace lvx::funwin
