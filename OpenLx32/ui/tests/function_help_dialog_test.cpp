// The function help dialog over a real session with help texts loaded by LoadHelp: the
// search and its count, a name's text, the layout after a resize and the splitter drag.
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_fixture.h"
#include "function_help_dialog.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::ui::test {
namespace {

class FunctionHelpDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    writeFile(temp_ / "help.txt",
              "#sin{sin(x)：正弦函数\r\nSIN OF X}#\n"
              "#cos{cos(x)：余弦函数}#\n"
              "#Ln{LN(X)：自然对数}#\n");
    compute("LoadHelp(\"help.txt\")");
    owner_ = std::make_unique<QWidget>();
    dialog_ = FunctionHelpDialog::openFor(owner_.get(), *session_, jobs_);
  }
  void TearDown() override {
    owner_.reset();
    DialogTest::TearDown();
  }

  template <typename W>
  W* control(int id) {
    W* w = dialog_->findChild<W*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  QStringList search(const QString& keywords) {
    control<QLineEdit>(kHelpKeywordEdit)->setText(keywords);
    control<QPushButton>(kHelpSearchButton)->click();
    settle();
    QStringList names;
    auto* list = control<QListWidget>(kHelpResultList);
    for (int i = 0; i < list->count(); ++i)
      names << list->item(i)->text();
    return names;
  }
  std::string shownText() {
    return control<QPlainTextEdit>(kHelpTextEdit)->toPlainText().toStdString();
  }

  std::unique_ptr<QWidget> owner_;
  FunctionHelpDialog* dialog_ = nullptr;
};

TEST_F(FunctionHelpDialogTest, SearchListsTheNamesAndCountsThem) {
  EXPECT_EQ(dialog_->windowTitle().toStdString(), text::kHelpTitle);
  EXPECT_EQ(control<QPushButton>(kHelpSearchButton)->text().toStdString(), text::kHelpSearch);
  const std::pair<QString, QStringList> cases[] = {
      {"", {"Ln", "cos", "sin"}}, {"函数", {"cos", "sin"}}, {"ln(x)", {"Ln"}},
      {"sin of", {"sin"}},        {"正弦 余弦", {}},
  };
  for (const auto& [keywords, names] : cases) {
    EXPECT_EQ(search(keywords), names) << keywords.toStdString();
    EXPECT_EQ(shownText(), helpCountText(static_cast<std::size_t>(names.size())));
  }
  EXPECT_EQ(shownText(), "搜索到 0 个结果。");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(FunctionHelpDialogTest, ChoosingANameShowsItsText) {
  search("sin");
  control<QListWidget>(kHelpResultList)->setCurrentRow(0);
  settle();
  EXPECT_EQ(shownText(), "sin(x)：正弦函数\nSIN OF X");
}

TEST_F(FunctionHelpDialogTest, OpensOnceAndKeepsTheKeywordsAsTyped) {
  search("Sin  ");
  EXPECT_EQ(dialog_->savedKeywords(), "Sin  ");
  new QDialog(owner_.get());  // another dialog of the same window is not this one
  EXPECT_EQ(FunctionHelpDialog::openFor(owner_.get(), *session_, jobs_), dialog_);
  dialog_->reject();
  EXPECT_FALSE(dialog_->isOpen());
  control<QLineEdit>(kHelpKeywordEdit)->setText("typed, not searched");
  EXPECT_EQ(FunctionHelpDialog::openFor(owner_.get(), *session_, jobs_), dialog_);
  EXPECT_TRUE(dialog_->isOpen());
  EXPECT_EQ(control<QLineEdit>(kHelpKeywordEdit)->text(), "Sin  ");
}

TEST_F(FunctionHelpDialogTest, ControlsFollowTheSizeAndTheSplitter) {
  dialog_->resize(400, 286);
  QApplication::processEvents();
  ASSERT_EQ(dialog_->width(), 400);
  ASSERT_EQ(dialog_->height(), 286);
  auto placed = [this] {
    const HelpLayout& l = dialog_->layout();
    auto rect = [](const HelpRect& r) { return QRect(r.x, r.y, r.width, r.height); };
    EXPECT_EQ(control<QLineEdit>(kHelpKeywordEdit)->geometry(), rect(l.keywordEdit()));
    EXPECT_EQ(control<QPushButton>(kHelpSearchButton)->geometry(), rect(l.searchButton()));
    EXPECT_EQ(control<QListWidget>(kHelpResultList)->geometry(), rect(l.resultList()));
    EXPECT_EQ(control<QPlainTextEdit>(kHelpTextEdit)->geometry(), rect(l.helpText()));
  };
  EXPECT_EQ(dialog_->layout().split(), 76);
  placed();
  EXPECT_EQ(control<QListWidget>(kHelpResultList)->geometry(), QRect(0, 30, 400, 76));

  // Between the list and the text lies the splitter: the pointer turns north-south.
  QTest::mouseMove(dialog_, QPoint(200, 76 + 31));
  EXPECT_EQ(dialog_->cursor().shape(), Qt::SizeVerCursor);
  QTest::mousePress(dialog_, Qt::LeftButton, {}, QPoint(200, 76 + 31));
  EXPECT_TRUE(dialog_->dragging());
  QTest::mouseMove(dialog_, QPoint(200, 180));
  EXPECT_EQ(dialog_->cursor().shape(), Qt::SizeVerCursor);
  EXPECT_EQ(dialog_->layout().split(), 150);
  QTest::mouseRelease(dialog_, Qt::LeftButton, {}, QPoint(200, 180));
  EXPECT_FALSE(dialog_->dragging());
  placed();
  EXPECT_EQ(control<QPlainTextEdit>(kHelpTextEdit)->geometry(), QRect(0, 183, 400, 103));

  // The ratio stays through a resize.
  dialog_->resize(300, 542);
  QApplication::processEvents();
  EXPECT_EQ(dialog_->layout().split(), 300);
  placed();
}

TEST_F(FunctionHelpDialogTest, EnterInTheKeywordsSearchesOnce) {
  owner_.reset();
  owner_ = std::make_unique<QWidget>();
  int searches = 0;
  DialogJobs counting{[this, &searches](DialogJobs::Job job) {
                        ++searches;
                        return jobs_.tryPost(std::move(job));
                      },
                      jobs_.busy};
  dialog_ = FunctionHelpDialog::openFor(owner_.get(), *session_, counting);
  dialog_->show();
  QApplication::setActiveWindow(dialog_);
  auto* keywords = control<QLineEdit>(kHelpKeywordEdit);
  keywords->setFocus();
  QTest::keyClicks(keywords, QStringLiteral("cos"));
  QTest::keyClick(keywords, Qt::Key_Return);
  settle();
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(shownText(), helpCountText(1));
}

TEST_F(FunctionHelpDialogTest, ABusyEngineShowsTheBusyBox) {
  owner_.reset();
  owner_ = std::make_unique<QWidget>();
  DialogJobs refusing{[](DialogJobs::Job) { return false; }, [] { return true; }};
  dialog_ = FunctionHelpDialog::openFor(owner_.get(), *session_, refusing);
  control<QPushButton>(kHelpSearchButton)->click();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, text::kEngineBusy);
  EXPECT_EQ(boxes()[0].owner, dialog_);
}

}  // namespace
}  // namespace lvx::openlx::ui::test
