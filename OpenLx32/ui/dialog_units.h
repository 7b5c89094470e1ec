// The dialogs' geometry as their templates give it in dialog units, turned into pixels
// for the dialogs' font, and that font: the system's font for Chinese text.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QRect>
#include <QStringList>

namespace lvx::openlx::ui {

// Pixels per dialog unit, across and down, for the dialogs' font.
inline constexpr double kDialogUnitX = 1.75;
inline constexpr double kDialogUnitY = 1.75;

inline int dialogX(int units) {
  return static_cast<int>(units * kDialogUnitX + 0.5);
}
inline int dialogY(int units) {
  return static_cast<int>(units * kDialogUnitY + 0.5);
}
inline QRect dialogRect(int x, int y, int width, int height) {
  return QRect(dialogX(x), dialogY(y), dialogX(width), dialogY(height));
}

// The dialogs' font: the first installed family that writes Chinese, else the
// application's font, at `points` (9 points fill the dialog units the way the
// templates' 10-point font did on the original screens).
inline QFont dialogFont(int points = 9) {
  QFont font;
  const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  if (!chinese.isEmpty()) font.setFamily(chinese.front());
  font.setPointSize(points);
  return font;
}

}  // namespace lvx::openlx::ui
