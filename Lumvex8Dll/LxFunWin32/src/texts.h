// Every text the script-window library shows, and the fixed parts of its window titles
// and result lines: each row of texts.def is a constant here, its English gloss is for
// docs/MESSAGES.md.
#pragma once

namespace lvx::funwin::text {

#define LVX_TEXT(name, text, gloss) inline constexpr const char* name = text;
#define LVX_TEXT_GROUP(title)
#include "texts.def"
#undef LVX_TEXT_GROUP
#undef LVX_TEXT

}  // namespace lvx::funwin::text
