// The find/replace dialog.
#include "find_replace_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <new>

#include "dialog_units.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::ui {
namespace {

QString qs(const char* text) {
  return QString::fromUtf8(text);
}

template <typename W>
W* place(W* widget, int id, int x, int y, int width, int height) {
  widget->setObjectName(QStringLiteral("id%1").arg(id));
  widget->setGeometry(dialogRect(x, y, width, height));
  return widget;
}

// The code window as a search sees it.
class CodeTarget : public SearchTarget {
 public:
  explicit CodeTarget(CodeEdit& code) : code_(code) {}

  std::string text() const override { return code_.text(); }
  void selection(int32_t* start, int32_t* end) const override { code_.byteSelection(start, end); }
  void select(int32_t start, int32_t end) override {
    code_.setFocus();
    code_.selectBytes(start, end);
  }
  void replaceSelection(const std::string& with) override {
    int32_t start = 0, end = 0;
    code_.byteSelection(&start, &end);
    // The window takes nothing that would outgrow its limit, as when the user types.
    const int64_t after =
        static_cast<int64_t>(code_.textBytes()) - (end - start) + static_cast<int64_t>(with.size());
    if (after > code_.byteLimit()) return;
    code_.replaceSelection(with);
  }

 private:
  CodeEdit& code_;
};

}  // namespace

FindReplaceDialog::FindReplaceDialog(QWidget* owner, CodeEdit& code) : QDialog(owner), code_(code) {
  setObjectName(QStringLiteral("DlgFindReplace"));
  setWindowTitle(qs(text::kFindTitle));
  setModal(false);
  setFont(dialogFont());
  setFixedSize(dialogX(220), dialogY(80));
  createTexts();
  createOptions();
  createButtons();
}

void FindReplaceDialog::createTexts() {
  place(new QLabel(qs(text::kFindWhat), this), kFindWhatLabel, 10, 10, 40, 8);
  findEdit_ = place(new QLineEdit(this), kFindWhatEdit, 50, 8, 100, 12);
  place(new QLabel(qs(text::kReplaceWith), this), kReplaceWithLabel, 10, 25, 40, 8);
  replaceEdit_ = place(new QLineEdit(this), kReplaceWithEdit, 50, 23, 100, 12);
}

void FindReplaceDialog::createOptions() {
  wholeWord_ = place(new QCheckBox(qs(text::kWholeWord), this), kWholeWordBox, 10, 45, 40, 12);
  matchCase_ = place(new QCheckBox(qs(text::kMatchCase), this), kMatchCaseBox, 10, 60, 50, 12);
  connect(wholeWord_, &QCheckBox::toggled, this, [this](bool on) { state_.wholeWord = on; });
  connect(matchCase_, &QCheckBox::toggled, this, [this](bool on) { state_.matchCase = on; });

  place(new QGroupBox(this), kFindModeGroup, 100, 40, 50, 33);
  findMode_ = place(new QRadioButton(qs(text::kModeFind), this), kFindModeRadio, 110, 48, 30, 12);
  replaceMode_ =
      place(new QRadioButton(qs(text::kModeReplace), this), kReplaceModeRadio, 110, 58, 30, 12);
  connect(findMode_, &QRadioButton::clicked, this, [this] {
    state_.replaceMode = false;
    showMode();
  });
  connect(replaceMode_, &QRadioButton::clicked, this, [this] {
    state_.replaceMode = true;
    showMode();
  });
}

void FindReplaceDialog::createButtons() {
  auto* next = place(new QPushButton(qs(text::kFindNext), this), kFindNextButton, 160, 8, 50, 14);
  replace_ = place(new QPushButton(qs(text::kReplaceOne), this), kReplaceButton, 160, 24, 50, 14);
  replaceAll_ =
      place(new QPushButton(qs(text::kReplaceAll), this), kReplaceAllButton, 160, 40, 50, 14);
  auto* cancel =
      place(new QPushButton(qs(text::kFindClose), this), kFindCancelButton, 160, 56, 50, 14);
  for (QPushButton* b : {next, replace_, replaceAll_, cancel})
    b->setAutoDefault(false);
  next->setDefault(true);
  connect(next, &QPushButton::clicked, this, [this] { search(SearchMode::Find); });
  connect(replace_, &QPushButton::clicked, this, [this] { search(SearchMode::Replace); });
  connect(replaceAll_, &QPushButton::clicked, this, [this] { search(SearchMode::ReplaceAll); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FindReplaceDialog::showMode() {
  findMode_->setChecked(!state_.replaceMode);
  replaceMode_->setChecked(state_.replaceMode);
  replace_->setEnabled(state_.replaceMode);
  replaceAll_->setEnabled(state_.replaceMode);
}

FindReplaceDialog* FindReplaceDialog::openFor(QWidget* owner, CodeEdit& code) {
  // The dialogs carry no meta-object of their own: the owner's children are told apart
  // by their C++ type.
  FindReplaceDialog* dialog = nullptr;
  for (QObject* child : owner->children()) {
    if ((dialog = dynamic_cast<FindReplaceDialog*>(child)) != nullptr) break;
  }
  if (dialog == nullptr) dialog = new FindReplaceDialog(owner, code);
  if (!dialog->isOpen()) dialog->open();
  return dialog;
}

void FindReplaceDialog::open() {
  const std::string selected = code_.selectedText();
  findEdit_->setText(QString::fromStdString(selected.empty() ? state_.findText : selected));
  replaceEdit_->setText(QString::fromStdString(state_.replaceText));
  wholeWord_->setChecked(state_.wholeWord);
  matchCase_->setChecked(state_.matchCase);
  showMode();
  show();
  raise();
  activateWindow();
  findEdit_->setFocus();
}

void FindReplaceDialog::search(SearchMode mode) {
  SearchEnd end = SearchEnd::NoMemory;
  try {
    const std::string what = findEdit_->text().toStdString();
    const std::string with =
        mode == SearchMode::Find ? std::string() : replaceEdit_->text().toStdString();
    CodeTarget target(code_);
    end = runSearch(target, mode, what, with, {state_.wholeWord, state_.matchCase});
  } catch (const std::bad_alloc&) {
    end = SearchEnd::NoMemory;
  }
  reportSearchEnd(end, static_cast<QWidget*>(this));
}

void FindReplaceDialog::done(int result) {
  state_.findText = findEdit_->text().toStdString();
  state_.replaceText = replaceEdit_->text().toStdString();
  QDialog::done(result);
}

}  // namespace lvx::openlx::ui
