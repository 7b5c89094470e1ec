// The Qt face of a script window: the frame with its two scroll bars and the child
// controls of its description, placed in a virtual area that scrolls in character
// units of the system's fixed-pitch font. Everything here runs on the GUI thread.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "placeholders.h"

class QScrollBar;

namespace lvx::funwin {

struct WindowRecord;

class ScriptWindow : public QWidget {
 public:
  explicit ScriptWindow(WindowRecord& record);

  // The index of the edit field `name` (exact comparison), -1 when there is none.
  int32_t editIndex(const std::string& name) const;
  QWidget* edit(int32_t index) const;
  std::string editText(int32_t index) const;
  void setEditText(int32_t index, const std::string& text);
  // Appends `text` at the end of the field ("\r\n" line breaks); returns the field's
  // length (in its characters) afterwards.
  int32_t appendToEdit(int32_t index, const std::string& text);
  // Selects the characters from `begin` to `end` and gives the field the focus.
  void selectInEdit(int32_t index, int32_t begin, int32_t end);

  // What the placeholders of a button's source stand for now: every edit field's
  // text, each checked radio button's value under its group, each check box's
  // checked or unchecked text under its label.
  Substitutions substitutions() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void createControls();
  void radioClicked(int32_t button);
  // Client size, scroll ranges and the controls' places after a resize or a scroll.
  void layOut();

  WindowRecord& record_;
  QWidget* canvas_;
  QScrollBar* horizontal_;
  QScrollBar* vertical_;
  int charWidth_ = 8;
  int lineHeight_ = 16;
  std::vector<QWidget*> buttons_;  // by index of the description's buttons
  std::vector<QWidget*> edits_;
  std::vector<QWidget*> statics_;
  std::vector<QWidget*> bitmaps_;
};

}  // namespace lvx::funwin
