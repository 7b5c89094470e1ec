// A plain-text edit with a limit on the length of its text in bytes of UTF-8, the
// editor's measure for its text windows (the output window is one; the code window is
// a CodeView, which keeps the same limit in the same way). What the user types, pastes, drops or
// composes is refused as a whole when the text would outgrow the limit; the window then
// tells its owner (limitReached), which grows the limit. Text lines end in "\n" inside.
#pragma once

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <cstdint>

namespace lvx::openlx::ui {

// The limit both windows start with (bytes).
inline constexpr int32_t kInitialTextLimit = 30000;
// How much a limit grows each time it is reached.
inline constexpr int32_t kLimitStep = 1000;

// The text a key press inserts (Return and Enter: a line end; Tab: a tab), or a null
// string for keys that insert nothing.
QString insertedByKey(const QKeyEvent& event);

// Text as the windows hold it: line ends become "\n".
QString toWindowText(const char* text);
int32_t utf8Length(const QString& text);

class LimitedEdit : public QPlainTextEdit {
 public:
  explicit LimitedEdit(QWidget* parent = nullptr);

  int32_t byteLimit() const { return limit_; }
  void setByteLimit(int32_t limit) { limit_ = limit; }
  // The text's length in bytes (counted again only after edits it could not follow).
  int32_t textBytes() const;

 protected:
  // An edit of the user was refused because of the limit; the default grows the limit
  // by kLimitStep.
  virtual void limitReached();
  // Whether `added` may replace the selection; calls limitReached when it may not.
  bool admits(const QString& added);
  // After an edit whose result length is known.
  void setKnownBytes(int32_t bytes) { bytes_ = bytes; }

  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  int32_t limit_ = kInitialTextLimit;
  mutable int32_t bytes_ = 0;  // -1: count again
  int32_t pendingBytes_ = -1;  // the length an admitted edit will leave
};

}  // namespace lvx::openlx::ui
