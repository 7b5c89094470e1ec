// Constant files: texts of `NAME = VALUE` lines that a workspace names in its `#INT`,
// `#REAL` and `#COMPLEX` sections, registered into the engine as constants.
//
// Leading spaces, tabs and line breaks are skipped; a line whose first other character
// is not a letter or `_` is a comment. A definition is NAME (a letter or `_`, then
// letters, digits and `_`), optional spaces or tabs, `=`, optional spaces or tabs and a
// VALUE; the rest of the line is ignored. VALUE is the longest run of the kind's
// characters: integers digits and `-`, reals digits, `+`, `-`, `.`, `E` and `e`; a complex
// value is a real part, optional spaces or tabs, `,`, optional spaces or tabs and an
// imaginary part. Each number is converted from the start of its run up to the first
// character that does not fit a number (nothing that fits gives 0; an integer beyond
// 32 bits stops at the nearest limit). A definition without `=`, without a value, or
// (complex) without the comma or the imaginary part is a definition error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lumvex_dll.h"

namespace lvx::openlx {

// The three kinds of constant files, numbered as SetConst numbers them.
enum class ConstantKind : int32_t { Integer = 7, Real = 8, Complex = 9 };

struct ConstantDefinition {
  bool valid = false;
  std::string_view name;  // valid definitions
  int32_t integer = 0;    // ConstantKind::Integer
  Complex value{0, 0};    // ConstantKind::Real (real part) and ::Complex
  // The text from the start of the definition to the end of its line (without the line
  // break), for a definition error.
  std::string_view line;
};

// Calls `visit` for every definition line of `text` in order (a NUL byte ends the
// text); `visit` returning false stops the walk.
void scanConstantFile(std::string_view text, ConstantKind kind,
                      const std::function<bool(const ConstantDefinition&)>& visit);

// The text of the definition-error box: "文件：" + path + "\r\n\r\n常量：" + line, with
// the line replaced by the too-long notice when the whole would reach 520 bytes.
std::string constantErrorText(const std::string& path, std::string_view line);

// Registers the definitions of one constant file (its full path and text) with SetConst.
// A definition error is shown (caption "OpenLX：常量定义错误！") and skipped; a refused
// constant asks whether to go on (Yes/No, caption: the name); No abandons the file.
// Boxes are owned by `owner`. False when the file was abandoned.
bool registerConstantFile(const dll::Engine& engine, ConstantKind kind, const std::string& path,
                          std::string_view text, void* owner);

}  // namespace lvx::openlx
