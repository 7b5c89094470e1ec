// The find/replace dialog over a real code window: its controls, the three searches as
// the buttons start them, the boxes that end them, and what it keeps between openings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "code_window.h"
#include "find_replace_dialog.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "test_app.h"

namespace lvx::openlx::ui::test {
namespace {

class FindReplaceDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensureApplication(); }

  void SetUp() override {
    owner_ = std::make_unique<QWidget>();
    code_ = new CodeEdit(owner_.get());
    code_->setText("y=正弦(x);\nz=正弦(y) + 正弦值;\nSIN 正弦");
  }

  FindReplaceDialog* open() { return FindReplaceDialog::openFor(owner_.get(), *code_); }

  template <typename W>
  W* control(FindReplaceDialog* dialog, int id) {
    W* w = dialog->findChild<W*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  void press(FindReplaceDialog* dialog, int id) { control<QPushButton>(dialog, id)->click(); }
  std::pair<int32_t, int32_t> selection() const {
    int32_t s = 0, e = 0;
    code_->byteSelection(&s, &e);
    return {s, e};
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> t;
    for (const platform::MessageBoxRequest& b : boxes_.boxes())
      t.push_back(b.text);
    return t;
  }

  platform::ScriptedPresenter boxes_;
  std::unique_ptr<QWidget> owner_;
  CodeEdit* code_ = nullptr;
};

TEST_F(FindReplaceDialogTest, ControlsCarryTheirIdsAndTexts) {
  FindReplaceDialog* dialog = open();
  EXPECT_EQ(dialog->windowTitle().toStdString(), text::kFindTitle);
  EXPECT_FALSE(dialog->isModal());
  const std::pair<int, const char*> labels[] = {{kFindWhatLabel, text::kFindWhat},
                                                {kReplaceWithLabel, text::kReplaceWith}};
  for (const auto& [id, label] : labels)
    EXPECT_EQ(control<QLabel>(dialog, id)->text().toStdString(), label);
  EXPECT_EQ(control<QCheckBox>(dialog, kWholeWordBox)->text().toStdString(), text::kWholeWord);
  EXPECT_EQ(control<QCheckBox>(dialog, kMatchCaseBox)->text().toStdString(), text::kMatchCase);
  EXPECT_NE(control<QGroupBox>(dialog, kFindModeGroup), nullptr);
  EXPECT_TRUE(control<QRadioButton>(dialog, kFindModeRadio)->isChecked());
  const std::tuple<int, const char*, bool> buttons[] = {
      {kFindNextButton, text::kFindNext, true},
      {kReplaceButton, text::kReplaceOne, false},  // only in replace mode
      {kReplaceAllButton, text::kReplaceAll, false},
      {kFindCancelButton, text::kFindClose, true}};
  for (const auto& [id, label, on] : buttons) {
    EXPECT_EQ(control<QPushButton>(dialog, id)->text().toStdString(), label);
    EXPECT_EQ(control<QPushButton>(dialog, id)->isEnabled(), on) << id;
  }
  control<QRadioButton>(dialog, kReplaceModeRadio)->click();
  EXPECT_TRUE(control<QPushButton>(dialog, kReplaceButton)->isEnabled());
  EXPECT_TRUE(control<QPushButton>(dialog, kReplaceAllButton)->isEnabled());
  control<QRadioButton>(dialog, kFindModeRadio)->click();
  EXPECT_FALSE(control<QPushButton>(dialog, kReplaceAllButton)->isEnabled());
}

TEST_F(FindReplaceDialogTest, FindNextWalksToTheEndOfTheText) {
  FindReplaceDialog* dialog = open();
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("正弦");
  // "y=正弦(x);\n" is 13 bytes, "z=" 2 more.
  const std::pair<int32_t, int32_t> expected[] = {{2, 8}, {15, 21}, {27, 33}, {42, 48}};
  for (const auto& range : expected) {
    press(dialog, kFindNextButton);
    EXPECT_EQ(selection(), range);
  }
  EXPECT_TRUE(boxTexts().empty());
  press(dialog, kFindNextButton);
  EXPECT_EQ(selection(), expected[3]);
  ASSERT_EQ(boxTexts(), (std::vector<std::string>{text::kEndOfText}));
  EXPECT_EQ(boxes_.boxes()[0].caption, text::kFindCaption);
  EXPECT_EQ(boxes_.boxes()[0].owner, dialog);
}

TEST_F(FindReplaceDialogTest, WholeWordAndMatchCaseFollowTheBoxes) {
  FindReplaceDialog* dialog = open();
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("正弦");
  control<QCheckBox>(dialog, kWholeWordBox)->click();
  press(dialog, kFindNextButton);
  EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{42, 48}));  // only the last stands alone
  control<QCheckBox>(dialog, kWholeWordBox)->click();
  control<QCheckBox>(dialog, kMatchCaseBox)->click();
  code_->selectBytes(0, 0);
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("sin");
  press(dialog, kFindNextButton);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{text::kEndOfText}));
  control<QCheckBox>(dialog, kMatchCaseBox)->click();
  press(dialog, kFindNextButton);
  EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{38, 41}));
}

TEST_F(FindReplaceDialogTest, ReplaceSelectsFirstThenReplacesAndSelectsTheNext) {
  FindReplaceDialog* dialog = open();
  control<QRadioButton>(dialog, kReplaceModeRadio)->click();
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("正弦");
  control<QLineEdit>(dialog, kReplaceWithEdit)->setText("sin");
  press(dialog, kReplaceButton);
  EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{2, 8}));
  EXPECT_EQ(code_->text(), "y=正弦(x);\nz=正弦(y) + 正弦值;\nSIN 正弦");
  press(dialog, kReplaceButton);
  EXPECT_EQ(code_->text(), "y=sin(x);\nz=正弦(y) + 正弦值;\nSIN 正弦");
  EXPECT_EQ(selection(), (std::pair<int32_t, int32_t>{12, 18}));
}

TEST_F(FindReplaceDialogTest, ReplaceAllFromTheMiddleLeavesEarlierMatches) {
  FindReplaceDialog* dialog = open();
  control<QRadioButton>(dialog, kReplaceModeRadio)->click();
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("正弦");
  control<QLineEdit>(dialog, kReplaceWithEdit)->setText("正弦正弦");
  code_->selectBytes(14, 14);
  press(dialog, kReplaceAllButton);
  EXPECT_EQ(code_->text(), "y=正弦(x);\nz=正弦正弦(y) + 正弦正弦值;\nSIN 正弦正弦");
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{text::kEndOfText}));
}

TEST_F(FindReplaceDialogTest, ReplaceAllStopsWhereTheWindowsLimitRefusesText) {
  code_->setByteLimit(code_->textBytes() + 2);
  FindReplaceDialog* dialog = open();
  control<QRadioButton>(dialog, kReplaceModeRadio)->click();
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("(");
  control<QLineEdit>(dialog, kReplaceWithEdit)->setText("(((");
  press(dialog, kReplaceAllButton);
  EXPECT_EQ(code_->text(), "y=正弦(((x);\nz=正弦(y) + 正弦值;\nSIN 正弦");
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{text::kReplaceAllIncomplete}));
}

TEST_F(FindReplaceDialogTest, KeepsItsStateBetweenOpeningsAndOpensOnce) {
  FindReplaceDialog* dialog = open();
  EXPECT_TRUE(dialog->isOpen());
  control<QLineEdit>(dialog, kFindWhatEdit)->setText("值");
  control<QLineEdit>(dialog, kReplaceWithEdit)->setText("数");
  control<QCheckBox>(dialog, kMatchCaseBox)->click();
  control<QRadioButton>(dialog, kReplaceModeRadio)->click();
  // Opening again while open changes nothing.
  code_->selectBytes(38, 41);
  EXPECT_EQ(open(), dialog);
  EXPECT_EQ(control<QLineEdit>(dialog, kFindWhatEdit)->text(), "值");

  press(dialog, kFindCancelButton);
  EXPECT_FALSE(dialog->isOpen());
  EXPECT_EQ(dialog->state().findText, "值");
  EXPECT_EQ(dialog->state().replaceText, "数");

  // The selection becomes the find text; the rest is as it was left.
  EXPECT_EQ(open(), dialog);
  EXPECT_EQ(control<QLineEdit>(dialog, kFindWhatEdit)->text(), "SIN");
  EXPECT_EQ(control<QLineEdit>(dialog, kReplaceWithEdit)->text(), "数");
  EXPECT_TRUE(control<QCheckBox>(dialog, kMatchCaseBox)->isChecked());
  EXPECT_FALSE(control<QCheckBox>(dialog, kWholeWordBox)->isChecked());
  EXPECT_TRUE(control<QRadioButton>(dialog, kReplaceModeRadio)->isChecked());
  EXPECT_TRUE(control<QPushButton>(dialog, kReplaceAllButton)->isEnabled());
  dialog->reject();
  // Without a selection the last find text comes back.
  code_->selectBytes(0, 0);
  open();
  EXPECT_EQ(control<QLineEdit>(dialog, kFindWhatEdit)->text(), "SIN");
}

}  // namespace
}  // namespace lvx::openlx::ui::test
