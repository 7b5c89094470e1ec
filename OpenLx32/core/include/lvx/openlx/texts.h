// Every text the editor shows or writes, in one place: each row of texts.def is a
// constant here, its English gloss is for docs/MESSAGES.md.
#pragma once

namespace lvx::openlx::text {

#define LVX_TEXT(name, text, gloss) inline constexpr const char* name = text;
#define LVX_TEXT_GROUP(title)
#include "texts.def"
#undef LVX_TEXT_GROUP
#undef LVX_TEXT

}  // namespace lvx::openlx::text
