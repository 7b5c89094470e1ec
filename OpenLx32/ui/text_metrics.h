// Where characters stand on a line of the code window: the advance of every character
// in the window's font, tab stops, and the x position of any byte of a line.
//
// A line is measured from its start; a long line keeps the positions of its pieces
// (one each 4 KiB) once measured, so that finding a place far into a line of megabytes
// measures at most one piece, and an edit forgets only the pieces after it. The font
// is used without kerning and shaping, so that a run drawn at the sum of its
// characters' advances stands where this measure puts each of them.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "lvx/openlx/text_buffer.h"

namespace lvx::openlx::ui {

class TextMetrics {
 public:
  TextMetrics();

  // The font as the window draws it (kerning and shaping off).
  void setFont(const QFont& font);
  const QFont& font() const { return font_; }
  int lineHeight() const { return lineHeight_; }
  int ascent() const { return ascent_; }
  qreal spaceWidth() const { return space_; }

  // The advance of one character (a tab: see xAfter).
  qreal advance(char32_t c);
  // The x after a character that starts at `x` (a tab goes to the next tab stop).
  qreal xAfter(char32_t c, qreal x) { return c == U'\t' ? nextTabStop(x) : x + advance(c); }
  qreal nextTabStop(qreal x) const;

  // The x of byte `offset` (a character boundary) of `line`, from the line's start.
  qreal xOf(const TextBuffer& text, int32_t line, int32_t offset);
  // The character boundary of `line` nearest to `x`.
  int32_t offsetAt(const TextBuffer& text, int32_t line, qreal x);
  // The width of the whole line.
  qreal lineWidth(const TextBuffer& text, int32_t line) {
    return xOf(text, line, text.lineEnd(line));
  }
  // The widest line of the text, measured whole when first asked after a new text or
  // font; after edits it grows with the lines edited (it does not shrink until then).
  qreal widest(const TextBuffer& text);

  // Follows an edit, and a new text.
  void changed(const TextBuffer& text, const TextChange& change);
  void reset();

 private:
  // Measured positions of a long line: pieces_[k] is the x at byte marks_[k].
  struct Pieces {
    std::vector<int32_t> marks;  // offsets from the line's start
    std::vector<qreal> xs;
  };
  // Measures `line` from `from` (x at `fromX`) to `to`, or up to `stopX` when it is not
  // negative; the offset reached and its x.
  int32_t measure(const TextBuffer& text, int32_t from, qreal fromX, int32_t to, qreal stopX,
                  qreal* x);
  // The last known position at or before `offset` in `line`.
  void knownBefore(const TextBuffer& text, int32_t line, int32_t offset, int32_t* at, qreal* x);
  qreal measureWhole(const TextBuffer& text);

  QFont font_;
  QFontMetricsF metrics_;
  int lineHeight_ = 0;
  int ascent_ = 0;
  qreal space_ = 0;
  qreal tab_ = 0;
  qreal ascii_[128] = {};
  std::vector<float> bmp_;  // advances below U+10000, negative until asked
  std::unordered_map<char32_t, qreal> beyond_;
  std::unordered_map<int32_t, Pieces> pieces_;
  qreal widest_ = -1;
};

// Decodes the UTF-8 character at `p` (before `end`); its code point, and the bytes it
// takes through `length` (a malformed byte is one U+FFFD).
char32_t decodeUtf8(const unsigned char* p, const unsigned char* end, int* length);

}  // namespace lvx::openlx::ui
