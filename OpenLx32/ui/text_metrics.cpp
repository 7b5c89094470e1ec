// Where characters stand on a line of the code window.
#include "text_metrics.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lvx::openlx::ui {
namespace {

// A long line keeps a measured position this often (bytes).
constexpr int32_t kPiece = 4096;
// Bytes read from the text at a time while measuring.
constexpr int32_t kChunk = 1 << 16;
// Tab stops stand this many spaces apart.
constexpr int kTabSpaces = 8;

QFont drawingFont(QFont font) {
  font.setKerning(false);
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  return font;
}

}  // namespace

char32_t decodeUtf8(const unsigned char* p, const unsigned char* end, int* length) {
  const unsigned char c = *p;
  if (c < 0x80) {
    *length = 1;
    return c;
  }
  int n = c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  char32_t code = n == 4 ? (c & 0x07) : n == 3 ? (c & 0x0F) : (c & 0x1F);
  if (n == 0 || end - p < n) n = 0;
  for (int i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      n = 0;
      break;
    }
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (n == 0) {
    *length = 1;
    return 0xFFFD;
  }
  *length = n;
  return code;
}

TextMetrics::TextMetrics() : metrics_(QFont()) {
  setFont(QFont());
}

void TextMetrics::setFont(const QFont& font) {
  font_ = drawingFont(font);
  metrics_ = QFontMetricsF(font_);
  const QFontMetrics whole(font_);
  lineHeight_ = std::max(1, whole.height());
  ascent_ = whole.ascent();
  space_ = metrics_.horizontalAdvance(QLatin1Char(' '));
  tab_ = std::max<qreal>(1, space_ * kTabSpaces);
  for (int c = 0; c < 128; ++c)
    ascii_[c] = c < 0x20 || c == 0x7F ? space_ : metrics_.horizontalAdvance(QLatin1Char(char(c)));
  bmp_.assign(0x10000, -1.0f);
  beyond_.clear();
  reset();
}

qreal TextMetrics::advance(char32_t c) {
  if (c < 128) return ascii_[c];
  if (c < 0x10000) {
    float& a = bmp_[c];
    if (a < 0) a = static_cast<float>(metrics_.horizontalAdvance(QChar(static_cast<char16_t>(c))));
    return a;
  }
  auto it = beyond_.find(c);
  if (it == beyond_.end()) {
    const char32_t one[] = {c};
    it = beyond_.emplace(c, metrics_.horizontalAdvance(QString::fromUcs4(one, 1))).first;
  }
  return it->second;
}

qreal TextMetrics::nextTabStop(qreal x) const {
  return (std::floor(x / tab_ + 1e-9) + 1) * tab_;
}

int32_t TextMetrics::measure(const TextBuffer& text, int32_t from, qreal fromX, int32_t to,
                             qreal stopX, qreal* x) {
  thread_local std::string chunk;
  qreal cx = fromX;
  int32_t at = from;
  while (at < to) {
    int32_t end = std::min(to, at + kChunk);
    if (end < to) end = std::max(at + 1, text.boundaryAtOrBefore(end));
    text.copy(at, end, chunk);
    const auto* p = reinterpret_cast<const unsigned char*>(chunk.data());
    const unsigned char* stop = p + chunk.size();
    while (p < stop) {
      int length = 1;
      const char32_t c = *p < 0x80 ? *p : decodeUtf8(p, stop, &length);
      const qreal nx = c == U'\t' ? nextTabStop(cx) : cx + (c < 128 ? ascii_[c] : advance(c));
      if (stopX >= 0 && stopX < (cx + nx) / 2) {
        *x = cx;
        return at + static_cast<int32_t>(p - reinterpret_cast<const unsigned char*>(chunk.data()));
      }
      cx = nx;
      p += length;
    }
    at = end;
  }
  *x = cx;
  return to;
}

void TextMetrics::knownBefore(const TextBuffer& text, int32_t line, int32_t offset, int32_t* at,
                              qreal* x) {
  const int32_t start = text.lineStart(line);
  const int32_t length = text.lineLength(line);
  *at = start;
  *x = 0;
  if (length <= kPiece) return;
  Pieces& p = pieces_[line];
  if (p.marks.empty()) {
    p.marks.push_back(0);
    p.xs.push_back(0);
  }
  const int32_t want = offset - start;
  while (p.marks.back() + kPiece <= want && p.marks.back() + kPiece < length) {
    const int32_t from = start + p.marks.back();
    const int32_t to = std::max(from + 1, text.boundaryAtOrBefore(from + kPiece));
    qreal nx = 0;
    measure(text, from, p.xs.back(), to, -1, &nx);
    p.marks.push_back(to - start);
    p.xs.push_back(nx);
  }
  const auto k = std::upper_bound(p.marks.begin(), p.marks.end(), want) - p.marks.begin() - 1;
  *at = start + p.marks[static_cast<std::size_t>(k)];
  *x = p.xs[static_cast<std::size_t>(k)];
}

qreal TextMetrics::xOf(const TextBuffer& text, int32_t line, int32_t offset) {
  int32_t at = 0;
  qreal x = 0;
  knownBefore(text, line, offset, &at, &x);
  measure(text, at, x, offset, -1, &x);
  return x;
}

int32_t TextMetrics::offsetAt(const TextBuffer& text, int32_t line, qreal x) {
  const int32_t start = text.lineStart(line);
  const int32_t end = text.lineEnd(line);
  if (x <= 0) return start;
  int32_t at = start;
  qreal ax = 0;
  if (end - start > kPiece) {
    // Measure piece by piece until a piece ends beyond x.
    Pieces* p = nullptr;
    int32_t probe = start;
    for (;;) {
      knownBefore(text, line, probe, &at, &ax);
      p = &pieces_[line];
      if (p->xs.back() > x || p->marks.back() + kPiece >= end - start) break;
      probe = start + p->marks.back() + kPiece;
    }
    const auto k = std::upper_bound(p->xs.begin(), p->xs.end(), x) - p->xs.begin() - 1;
    at = start + p->marks[static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, k))];
    ax = p->xs[static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, k))];
  }
  qreal reached = 0;
  return measure(text, at, ax, end, x, &reached);
}

qreal TextMetrics::measureWhole(const TextBuffer& text) {
  qreal widest = 0;
  for (int32_t line = 0; line < text.lineCount(); ++line) {
    qreal x = 0;
    measure(text, text.lineStart(line), 0, text.lineEnd(line), -1, &x);
    widest = std::max(widest, x);
  }
  return widest;
}

qreal TextMetrics::widest(const TextBuffer& text) {
  if (widest_ < 0) widest_ = measureWhole(text);
  return widest_;
}

void TextMetrics::changed(const TextBuffer& text, const TextChange& change) {
  if (change.removedLines != 0 || change.insertedLines != 0) {
    pieces_.clear();
  } else if (auto it = pieces_.find(change.line); it != pieces_.end()) {
    // The pieces before the edit stand; the edit's own and those after it go.
    Pieces& p = it->second;
    const int32_t rel = change.at - text.lineStart(change.line);
    const auto keep = std::upper_bound(p.marks.begin(), p.marks.end(), rel) - p.marks.begin();
    p.marks.resize(static_cast<std::size_t>(std::max<std::ptrdiff_t>(1, keep)));
    p.xs.resize(p.marks.size());
  }
  if (widest_ >= 0) {
    for (int32_t line = change.line; line <= change.line + change.insertedLines; ++line)
      widest_ = std::max(widest_, lineWidth(text, line));
  }
}

void TextMetrics::reset() {
  pieces_.clear();
  widest_ = -1;
}

}  // namespace lvx::openlx::ui
