// Reading constant files and registering their constants.
#include "lvx/openlx/constant_files.h"

#include <clocale>
#include <cstdlib>
#include <limits>

#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx {
namespace {

// The longest text the definition-error box shows with its line.
constexpr std::size_t kMaxErrorText = 520;

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isSpace(char c) {
  return c == ' ' || c == '\t';
}
bool isIntegerChar(char c) {
  return isDigit(c) || c == '-';
}
bool isRealChar(char c) {
  return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

std::size_t skipWhile(std::string_view text, std::size_t at, bool (*fits)(char)) {
  while (at < text.size() && fits(text[at]))
    ++at;
  return at;
}

// An optional minus and decimal digits, stopping at the 32-bit limits.
int32_t toInteger(std::string_view run) {
  std::size_t at = 0;
  const bool negative = !run.empty() && run[0] == '-';
  if (negative) ++at;
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; at < run.size() && isDigit(run[at]); ++at) {
    value = value * 10 + (run[at] - '0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value < kLimit ? value : kLimit - 1);
}

// The C-locale number at the start of `run` (0 when none fits). The run holds only
// digits, signs, points and exponent letters, so nothing but a decimal number can match.
double toReal(std::string_view run) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(run);
  return cLocale ? strtod_l(copy.c_str(), nullptr, cLocale) : std::strtod(copy.c_str(), nullptr);
}

// Reads one definition starting at `at` (a letter or `_`); `end` is the end of its line.
ConstantDefinition readDefinition(std::string_view text, std::size_t at, std::size_t end,
                                  ConstantKind kind) {
  ConstantDefinition d;
  const std::string_view line = text.substr(at, end - at);
  d.line =
      line.substr(0, line.find('\r') == std::string_view::npos ? line.size() : line.find('\r'));
  std::size_t p = 1;
  while (p < line.size() && (isLetter(line[p]) || isDigit(line[p])))
    ++p;
  const std::string_view name = line.substr(0, p);
  p = skipWhile(line, p, isSpace);
  if (p >= line.size() || line[p] != '=') return d;
  p = skipWhile(line, p + 1, isSpace);
  const bool integer = kind == ConstantKind::Integer;
  const std::size_t valueEnd = skipWhile(line, p, integer ? isIntegerChar : isRealChar);
  if (valueEnd == p) return d;
  const std::string_view value = line.substr(p, valueEnd - p);
  if (integer) {
    d.integer = toInteger(value);
  } else {
    d.value.re = toReal(value);
  }
  if (kind == ConstantKind::Complex) {
    p = skipWhile(line, valueEnd, isSpace);
    if (p >= line.size() || line[p] != ',') return d;
    p = skipWhile(line, p + 1, isSpace);
    const std::size_t imagEnd = skipWhile(line, p, isRealChar);
    if (imagEnd == p) return d;
    d.value.im = toReal(line.substr(p, imagEnd - p));
  }
  d.valid = true;
  d.name = name;
  return d;
}

const char* refusalText(ConstantKind kind) {
  switch (kind) {
    case ConstantKind::Integer:
      return text::kIntConstRefused;
    case ConstantKind::Real:
      return text::kRealConstRefused;
    case ConstantKind::Complex:
      return text::kComplexConstRefused;
  }
  return text::kRealConstRefused;
}

}  // namespace

void scanConstantFile(std::string_view text, ConstantKind kind,
                      const std::function<bool(const ConstantDefinition&)>& visit) {
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
      continue;
    }
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (isLetter(c) && !visit(readDefinition(text, at, end, kind))) return;
    at = end;
  }
}

std::string constantErrorText(const std::string& path, std::string_view line) {
  std::string shown = std::string(text::kConstDefinitionFile) + path + text::kConstDefinitionLine;
  if (shown.size() + line.size() >= kMaxErrorText) {
    shown += text::kConstDefinitionTooLong;
  } else {
    shown += line;
  }
  return shown;
}

bool registerConstantFile(const dll::Engine& engine, ConstantKind kind, const std::string& path,
                          std::string_view text, void* owner) {
  bool abandoned = false;
  scanConstantFile(text, kind, [&](const ConstantDefinition& d) {
    if (!d.valid) {
      platform::messageBox(owner, constantErrorText(path, d.line).c_str(),
                           text::kConstDefinitionCaption, platform::MB_OK);
      return true;
    }
    const std::string name(d.name);
    const void* value = &d.value;
    double real = d.value.re;
    if (kind == ConstantKind::Integer) value = &d.integer;
    if (kind == ConstantKind::Real) value = &real;
    if (engine.SetConst(static_cast<int32_t>(kind), name.c_str(), value) == 0) return true;
    if (platform::messageBox(owner, refusalText(kind), name.c_str(), platform::MB_YESNO) ==
        platform::IDYES) {
      return true;
    }
    abandoned = true;
    return false;
  });
  return !abandoned;
}

}  // namespace lvx::openlx
