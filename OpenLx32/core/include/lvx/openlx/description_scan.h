// The blocks of a run-error description file or a function help file.
//
// A block is `#NAME{TEXT}#`: it starts at a '#'; NAME is everything up to the first '{'
// after it; TEXT is everything after that '{' up to the first '}' that is directly
// followed by '#'. Without a '{' or a closing "}#" the rest of the text holds no block.
// After a block the scan goes on two characters after its closing '#': the character
// right after a block never starts the next one, so blocks written back to back
// ("}##NAME{") lose the second. Blocks with an empty NAME or TEXT are passed over.
#pragma once

#include <functional>
#include <string_view>

namespace lvx::openlx {

// Calls `visit` with the NAME and TEXT of every block in order, until it answers false.
void scanDescriptionBlocks(
    std::string_view text,
    const std::function<bool(std::string_view name, std::string_view body)>& visit);

}  // namespace lvx::openlx
