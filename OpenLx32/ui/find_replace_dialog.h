// The find/replace dialog: modeless, one per window, working on the code window from
// its current selection on. What it held (the find and replace texts, whole word, match
// case and the mode) is kept from one opening to the next.
#pragma once

#include <QDialog>
#include <string>

#include "code_window.h"
#include "lvx/openlx/text_search.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lvx::openlx::ui {

// The control ids, as the controls' object names say them ("id520", ...).
enum FindReplaceControl : int {
  kFindWhatLabel = 520,
  kFindWhatEdit = 521,
  kReplaceWithLabel = 522,
  kReplaceWithEdit = 523,
  kWholeWordBox = 524,
  kMatchCaseBox = 525,
  kFindModeGroup = 526,
  kFindModeRadio = 527,
  kReplaceModeRadio = 528,
  kFindNextButton = 529,
  kReplaceButton = 530,
  kReplaceAllButton = 531,
  kFindCancelButton = 532,
};

// What the dialog keeps between openings.
struct FindReplaceState {
  std::string findText;
  std::string replaceText;
  bool wholeWord = false;
  bool matchCase = false;
  bool replaceMode = false;
};

class FindReplaceDialog : public QDialog {
 public:
  FindReplaceDialog(QWidget* owner, CodeEdit& code);

  // The command: opens the dialog of `owner` over `code`, made the first time; nothing
  // while it is open. Returns the dialog.
  static FindReplaceDialog* openFor(QWidget* owner, CodeEdit& code);

  // Shows the dialog: the find text is the code window's selection when there is one,
  // else the last find text; the rest as it was left.
  void open() override;
  bool isOpen() const { return isVisible(); }
  // The buttons 529, 530 and 531.
  void search(SearchMode mode);
  const FindReplaceState& state() const { return state_; }

 protected:
  void done(int result) override;

 private:
  void createTexts();
  void createOptions();
  void createButtons();
  void showMode();

  CodeEdit& code_;
  FindReplaceState state_;
  QLineEdit* findEdit_ = nullptr;
  QLineEdit* replaceEdit_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QRadioButton* findMode_ = nullptr;
  QRadioButton* replaceMode_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* replaceAll_ = nullptr;
};

}  // namespace lvx::openlx::ui
