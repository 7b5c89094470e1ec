// Every text the module compiler shows or writes: each row of texts.def is a constant
// here, its English gloss is for docs/MESSAGES.md.
#pragma once

namespace lvx::mlx::text {

// The labels of the expression and of the function that raised a run error, by kind
// (1 integer, 2 real, 3 complex; 0 has none); texts.def glosses each one.
inline constexpr const char* kExprLabel[4] = {"", "\r\n整数表达式名称：", "\r\n实数表达式名称：",
                                              "\r\n复数表达式名称："};
inline constexpr const char* kFunctionLabel[4] = {"", "\r\n整数函数名：", "\r\n实数函数名：",
                                                  "\r\n复数函数名："};

#define LVX_TEXT(name, text, gloss) inline constexpr const char* name = text;
#define LVX_TEXT_ITEM(array, index, gloss)                \
  static_assert(index < sizeof(array) / sizeof(*(array)), \
                "texts.def glosses " #array "[" #index "], which is past the array's end");
#define LVX_TEXT_GROUP(title)
#include "texts.def"
#undef LVX_TEXT_GROUP
#undef LVX_TEXT_ITEM
#undef LVX_TEXT

}  // namespace lvx::mlx::text
