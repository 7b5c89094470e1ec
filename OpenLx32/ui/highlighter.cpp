// The code window's colouring over the core's line scanner.
#include "highlighter.h"

#include <QColor>

namespace lvx::openlx::ui {
namespace {

struct Look {
  SyntaxKind kind;
  QRgb colour;
  bool bold;
};

// Calm colours on a white page, one per kind of text.
constexpr Look kLooks[kSyntaxKindCount] = {
    {SyntaxKind::Number, qRgb(0x00, 0x60, 0x80), false},     // teal blue
    {SyntaxKind::String, qRgb(0xA0, 0x30, 0x20), false},     // brown red
    {SyntaxKind::Comment, qRgb(0x2E, 0x7D, 0x32), false},    // green
    {SyntaxKind::Directive, qRgb(0x80, 0x20, 0x90), false},  // purple
    {SyntaxKind::Keyword, qRgb(0x10, 0x30, 0x90), true},     // dark blue, bold
    {SyntaxKind::Function, qRgb(0x00, 0x7A, 0x7A), false},   // dark cyan
};

}  // namespace

Highlighter::Highlighter() {
  for (const Look& look : kLooks)
    looks_[static_cast<std::size_t>(look.kind)] = ColourSpan{0, 0, QColor(look.colour), look.bold};
}

void Highlighter::colours(const TextBuffer& text, int32_t line, std::u16string_view units,
                          std::vector<ColourSpan>& out) {
  out.clear();
  scanSyntaxLine(units, lines_.startState(text, line), spans_);
  for (const SyntaxSpan& span : spans_) {
    ColourSpan c = look(span.kind);
    c.start = span.start;
    c.length = span.length;
    out.push_back(c);
  }
}

}  // namespace lvx::openlx::ui
