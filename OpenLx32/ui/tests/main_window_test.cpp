// The main window without an engine: the menu bar and the toolbar as the user sees them,
// the split of the client area, the bars, the edit menu's enabling, the limits of the
// two text windows and the font command.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolBar>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"
#include "main_window.h"
#include "test_app.h"

namespace lvx::openlx::ui {
namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }

  void SetUp() override {
    boxes_ = std::make_unique<platform::ScriptedPresenter>();
    window_ = std::make_unique<MainWindow>([this] { ++stops_; });
    window_->onCommand = [this](int id) { commands_.push_back(id); };
  }

  void TearDown() override {
    window_.reset();
    boxes_.reset();
  }

  void showAndFocusCode() {
    window_->show();
    QApplication::setActiveWindow(window_.get());
    window_->code().setFocus();
    QApplication::processEvents();
  }

  QMenu* popup(int index) const { return window_->menuBar()->actions().at(index)->menu(); }

  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const platform::MessageBoxRequest& box : boxes_->boxes())
      texts.push_back(box.text);
    return texts;
  }

  std::unique_ptr<platform::ScriptedPresenter> boxes_;
  std::unique_ptr<MainWindow> window_;
  std::vector<int> commands_;
  int stops_ = 0;
};

// "caption" for a popup, "-" for a separator, else "id caption [shortcut]".
std::vector<std::string> describeMenuBar(const QMenuBar& bar) {
  std::vector<std::string> lines;
  for (QAction* popup : bar.actions()) {
    lines.push_back(popup->text().toStdString());
    for (QAction* item : popup->menu()->actions()) {
      if (item->isSeparator()) {
        lines.push_back("-");
        continue;
      }
      lines.push_back(std::to_string(item->data().toInt()) + " " + item->text().toStdString() +
                      " [" + item->shortcut().toString().toStdString() + "]");
    }
  }
  return lines;
}

TEST_F(MainWindowTest, MenuBarHoldsEveryCaptionIdSeparatorAndAccelerator) {
  const std::vector<std::string> expected = {
      "文件(&F)",
      "1 新建(&N)\tCtrl+N [Ctrl+N]",
      "2 打开(&O)...\tCtrl+O [Ctrl+O]",
      "3 关闭(&C) []",
      "4 全部关闭(&G) []",
      "-",
      "5 保存(&S)\tCtrl+S [Ctrl+S]",
      "6 全部保存(&B) []",
      "7 另存为(&A)... []",
      "-",
      "8 退出(&X) []",
      "编辑(&E)",
      "10 撤消(&U)\tCtrl+Z [Ctrl+Z]",
      "-",
      "11 剪切(&T)\tCtrl+X [Ctrl+X]",
      "12 复制(&C)\tCtrl+C [Ctrl+C]",
      "13 粘贴(&P)\tCtrl+V [Ctrl+V]",
      "14 删除(&D)\tCtrl+D [Ctrl+D]",
      "15 全部选定(&A)\tCtrl+A [Ctrl+A]",
      "-",
      "16 查找替换(&F)...\tCtrl+F [Ctrl+F]",
      "-",
      "17 设置字体(&S)... []",
      "计算(&J)",
      "32 计算(&J)\tF8 [F8]",
      "30 编译(&B) []",
      "31 执行(&Z)\tF7 [F7]",
      "-",
      "33 编译为普通模块并执行(&M) []",
      "34 编译为临时模块并执行(&T) []",
      "-",
      "35 计算剪贴板中文本(&C)\tF6 [F6]",
      "36 计算选中文本(&S)\tF5 [F5]",
      "命令(&C)",
      "设置(&S)",
      "50 设置当前文件为工作区(&S) []",
      "51 关闭工作区(&E) []",
      "52 设为当前文件为缺省工作区(&W) []",
      "53 设置缺省工作区为空(&N) []",
      "-",
      "54 重载所有项目(&A) []",
      "-",
      "55 重载动态库扩展(&L) []",
      "56 重载命令(&D) []",
      "57 重载模块文件(&M) []",
      "58 重载整型常量(&I) []",
      "59 重载实型常量(&R) []",
      "60 重载复型常量(&C) []",
      "工具(&T)",
      "65 取消文件关联... []",
      "66 取消工具栏和状态栏 []",
      "67 模块管理(&M)...\tF2 [F2]",
      "68 函数查询(&F)...\tF3 [F3]",
      "窗口(&W)",
      "70 下一个窗口(&N)\tF9 [F9]",
      "-",
      "71 恢复窗口(&W)\tF10 [F10]",
      "-",
      "72 工作区文件(&E) []",
      "-",
      "帮助(&H)",
      "80 帮助(&H)\tF1 [F1]",
  };
  EXPECT_EQ(describeMenuBar(*window_->menuBar()), expected);
}

TEST_F(MainWindowTest, MenuItemsAndAcceleratorsSendTheirIds) {
  showAndFocusCode();
  window_->action(kCmdCompile)->trigger();
  window_->action(kCmdHelp)->trigger();
  QTest::keyClick(window_.get(), Qt::Key_F8);
  QTest::keyClick(window_.get(), Qt::Key_F5);
  QTest::keyClick(window_.get(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(commands_,
            (std::vector<int>{kCmdCompile, kCmdHelp, kCmdCompute, kCmdComputeSelection, kCmdNew}));
}

TEST_F(MainWindowTest, ToolbarHoldsTheFifteenButtonsInOrderWithTheirTips) {
  std::vector<std::string> seen;
  for (QAction* a : window_->toolBar().actions()) {
    if (a->isSeparator()) {
      seen.push_back("-");
      continue;
    }
    EXPECT_FALSE(a->icon().isNull());
    EXPECT_TRUE(a->isEnabled());
    seen.push_back(std::to_string(a->data().toInt()) + " " + a->toolTip().toStdString());
  }
  const std::vector<std::string> expected = {"1 新建",
                                             "2 打开",
                                             "5 保存",
                                             "-",
                                             "11 剪切",
                                             "12 复制",
                                             "13 粘贴",
                                             "-",
                                             "32 计算",
                                             "30 编译",
                                             "31 执行",
                                             "-",
                                             "35 计算剪贴板中文本",
                                             "36 计算源代码窗口中的选中文本",
                                             "-",
                                             "67 模块管理",
                                             "-",
                                             "68 函数查询",
                                             "-",
                                             "70 下一个窗口",
                                             "-",
                                             "80 帮助"};
  EXPECT_EQ(seen, expected);
}

TEST_F(MainWindowTest, CommandsPopupNumbersItsEntriesOverAllSections) {
  window_->rebuildCommandMenu({{"画图", {"sin", "cos"}}, {"表", {"积分"}}});
  QMenu* commands = popup(3);
  ASSERT_EQ(commands->actions().size(), 2);
  EXPECT_EQ(commands->actions()[1]->text().toStdString(), "表");
  ASSERT_NE(window_->action(kFirstCommandEntry + 2), nullptr);
  EXPECT_EQ(window_->action(kFirstCommandEntry + 2)->text().toStdString(), "积分");
  window_->action(kFirstCommandEntry + 1)->trigger();
  EXPECT_EQ(commands_, std::vector<int>{kFirstCommandEntry + 1});
  // Rebuilt after a reload: the old entries are gone.
  window_->rebuildCommandMenu({{"新", {"x"}}});
  EXPECT_EQ(window_->action(kFirstCommandEntry + 1), nullptr);
  EXPECT_EQ(popup(3)->actions().size(), 1);
}

// The commands popup opened while it is empty, then filled by a workspace: a click on
// it shows its sections.
TEST_F(MainWindowTest, CommandsPopupOpenedEmptyDropsDownOnceFilled) {
  showAndFocusCode();
  QMenuBar* bar = window_->menuBar();
  const auto clickCommands = [bar] {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().at(3)).center());
    QApplication::processEvents();
  };
  clickCommands();
  QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : bar,
                  Qt::Key_Escape);
  QApplication::processEvents();
  window_->rebuildCommandMenu({{"Geometry", {"Circle areas", "Rotation"}}, {"Texts", {"x"}}});
  clickCommands();
  auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown, popup(3));
  EXPECT_EQ(shown->actions().size(), 2);
  // Shown on the screen, not only marked visible.
  ASSERT_NE(shown->windowHandle(), nullptr);
  EXPECT_TRUE(shown->windowHandle()->isVisible());
  EXPECT_GT(shown->height(), 0);
  // The first section opens within it, not on its own.
  QTest::keyClick(shown, Qt::Key_Down);
  QTest::keyClick(shown, Qt::Key_Return);
  QApplication::processEvents();
  auto* section = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->title().toStdString(), "Geometry");
  EXPECT_EQ(section->parent(), shown);
  while (QWidget* open = QApplication::activePopupWidget())
    open->close();
}

// The windows' geometry in the client area against the layout rule.
void expectLayoutRule(MainWindow& w) {
  const SplitLayout& l = w.client().layout();
  const int tb = l.toolbarHeight(), h = l.half(), d = l.offset();
  const int width = w.client().width();
  EXPECT_EQ(h, (w.client().height() - tb - l.statusBarHeight()) / 2);
  EXPECT_EQ(w.code().geometry(), QRect(0, tb, width, h + d));
  EXPECT_EQ(w.output().geometry(), QRect(0, tb + h + d + 5, width, h - d - 5));
}

TEST_F(MainWindowTest, SplitterDragResizeAndBarsFollowTheLayoutRule) {
  window_->resize(640, 480);
  showAndFocusCode();
  ClientArea& client = window_->client();
  const SplitLayout& layout = client.layout();
  ASSERT_GT(layout.toolbarHeight(), 0);
  ASSERT_GT(layout.statusBarHeight(), 0);
  expectLayoutRule(*window_);
  EXPECT_EQ(layout.offset(), 0);

  // Dragged 40 pixels down: the windows move on release.
  const int top = layout.toolbarHeight() + layout.half();
  QTest::mousePress(&client, Qt::LeftButton, {}, QPoint(100, top + 2));
  QTest::mouseMove(&client, QPoint(100, top + 40));
  QTest::mouseRelease(&client, Qt::LeftButton, {}, QPoint(100, top + 40));
  EXPECT_EQ(layout.offset(), 40);
  expectLayoutRule(*window_);

  // Twice the half height: the offset doubles.
  const int half = layout.half();
  window_->resize(640, window_->height() + 2 * half);
  QApplication::processEvents();
  EXPECT_EQ(layout.half(), 2 * half);
  EXPECT_EQ(layout.offset(), 80);
  expectLayoutRule(*window_);

  // Hiding the bars gives both windows half of their space; the offset stays.
  const int bars = layout.toolbarHeight() + layout.statusBarHeight();
  const int before = layout.half();
  window_->action(kCmdToggleBars)->trigger();
  EXPECT_EQ(commands_, std::vector<int>{kCmdToggleBars});
  window_->runWindowCommand(kCmdToggleBars);
  EXPECT_FALSE(window_->toolBar().isVisible());
  EXPECT_FALSE(window_->statusBar().isVisible());
  EXPECT_EQ(window_->action(kCmdToggleBars)->text().toStdString(), text::kMenuShowBars);
  EXPECT_EQ(layout.half(), (bars + 2 * before) / 2);
  EXPECT_EQ(layout.offset(), 80);
  EXPECT_EQ(window_->code().y(), 0);
  expectLayoutRule(*window_);
  // The status text does not change while the bar is hidden.
  window_->setStatus(QStringLiteral("x"));
  EXPECT_EQ(window_->statusText().toStdString(), text::kStatusReady);
  window_->runWindowCommand(kCmdToggleBars);
  EXPECT_TRUE(window_->toolBar().isVisible());
  EXPECT_EQ(window_->action(kCmdToggleBars)->text().toStdString(), text::kMenuHideBars);
  EXPECT_EQ(layout.half(), before);
  EXPECT_EQ(layout.offset(), 80);
  expectLayoutRule(*window_);

  // Past the top end the code window keeps 5 pixels; Restore puts the splitter back.
  const int now = layout.toolbarHeight() + layout.half() + layout.offset();
  QTest::mousePress(&client, Qt::LeftButton, {}, QPoint(100, now + 1));
  QTest::mouseMove(&client, QPoint(100, 0));
  QTest::mouseRelease(&client, Qt::LeftButton, {}, QPoint(100, 0));
  EXPECT_EQ(window_->code().height(), 5);
  window_->runWindowCommand(kCmdRestoreWindows);
  EXPECT_EQ(layout.offset(), 0);
  expectLayoutRule(*window_);
}

TEST_F(MainWindowTest, EditMenuFollowsTheFocusedWindowWhenAPopupOpens) {
  showAndFocusCode();
  CodeEdit& code = window_->code();
  code.setPlainText("1+2");
  QMenu* edit = popup(1);
  const auto enabled = [this](int id) { return window_->action(id)->isEnabled(); };

  QApplication::clipboard()->setText(QStringLiteral("5"));
  emit edit->aboutToShow();
  EXPECT_FALSE(enabled(kCmdCut));
  EXPECT_FALSE(enabled(kCmdCopy));
  EXPECT_FALSE(enabled(kCmdDelete));
  EXPECT_TRUE(enabled(kCmdSelectAll));
  EXPECT_TRUE(enabled(kCmdPaste));
  EXPECT_TRUE(enabled(kCmdComputeClipboard));
  EXPECT_TRUE(enabled(kCmdComputeSelection));
  EXPECT_TRUE(enabled(kCmdFind));

  code.selectAll();
  QApplication::clipboard()->clear();
  emit popup(2)->aboutToShow();  // any popup of the menu bar
  EXPECT_TRUE(enabled(kCmdCut));
  EXPECT_TRUE(enabled(kCmdCopy));
  EXPECT_TRUE(enabled(kCmdDelete));
  EXPECT_FALSE(enabled(kCmdPaste));
  EXPECT_FALSE(enabled(kCmdComputeClipboard));

  // The output window, empty: nothing to select, compute-selected-text greyed.
  window_->output().setFocus();
  QApplication::processEvents();
  emit edit->aboutToShow();
  EXPECT_FALSE(enabled(kCmdCut));
  EXPECT_FALSE(enabled(kCmdSelectAll));
  EXPECT_FALSE(enabled(kCmdUndo));
  EXPECT_FALSE(enabled(kCmdComputeSelection));
  EXPECT_FALSE(enabled(kCmdFind));
}

// An accelerator acts on the state at its key press, not on the one the last popup saw:
// the clipboard gaining text, the focus or the selection moving, an edit to undo.
TEST_F(MainWindowTest, AcceleratorsSeeTheStateInForceAtTheKeyPress) {
  showAndFocusCode();
  CodeEdit& code = window_->code();
  QApplication::clipboard()->clear();
  emit popup(4)->aboutToShow();  // 设置, opened with nothing to paste
  QTest::keyClick(window_.get(), Qt::Key_F6);
  EXPECT_TRUE(commands_.empty());
  QApplication::clipboard()->setText(QStringLiteral("1+2"));  // copied elsewhere
  QTest::keyClick(window_.get(), Qt::Key_F6);
  QTest::keyClick(window_.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(commands_, (std::vector<int>{kCmdComputeClipboard, kCmdPaste}));

  // A popup opened while the output window had the focus greys F5; back in the code
  // window it computes the selection again.
  commands_.clear();
  window_->output().setFocus();
  QApplication::processEvents();
  emit popup(1)->aboutToShow();
  code.setFocus();
  QApplication::processEvents();
  QTest::keyClick(window_.get(), Qt::Key_F5);
  EXPECT_EQ(commands_, std::vector<int>{kCmdComputeSelection});

  // Nothing selected and nothing to undo when the popup opened.
  commands_.clear();
  code.setPlainText("abc");
  emit popup(1)->aboutToShow();
  code.selectAll();
  QTest::keyClick(window_.get(), Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(window_.get(), Qt::Key_D, Qt::ControlModifier);
  code.moveToEnd();
  QTest::keyClicks(&code, QStringLiteral("d"));
  QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(commands_, (std::vector<int>{kCmdCut, kCmdDelete, kCmdUndo}));
}

TEST_F(MainWindowTest, CodeWindowColoursWhatItShows) {
  CodeEdit& code = window_->code();
  code.setText("sin(1); // x\n");
  QApplication::processEvents();
  const std::vector<ColourSpan> spans = code.coloursOf(0);
  ASSERT_EQ(spans.size(), 3u);  // the function, the number, the comment
  EXPECT_EQ(spans[0].start, 0);
  EXPECT_EQ(spans[0].length, 3);
  EXPECT_EQ(spans[2].start, 8);
  EXPECT_NE(spans[0].colour, spans[2].colour);
}

// The output window is an editable text: the user types into it, and undo, cut, delete
// and select all act on it as on the code window.
TEST_F(MainWindowTest, OutputWindowIsEditedByTheEditCommands) {
  showAndFocusCode();
  OutputEdit& out = window_->output();
  out.append("\r\n3");
  out.flush();
  out.setFocus();
  QApplication::processEvents();
  out.moveCursor(QTextCursor::End);
  QTest::keyClicks(&out, QStringLiteral(" ok"));
  EXPECT_EQ(out.toPlainText().toStdString(), "\n3 ok");
  emit popup(1)->aboutToShow();
  for (int id : {kCmdUndo, kCmdSelectAll})
    EXPECT_TRUE(window_->action(id)->isEnabled()) << id;
  EXPECT_TRUE(window_->runWindowCommand(kCmdUndo));
  EXPECT_EQ(out.toPlainText().toStdString(), "\n3");
  EXPECT_TRUE(window_->runWindowCommand(kCmdSelectAll));
  EXPECT_TRUE(window_->action(kCmdCut)->isEnabled());
  EXPECT_TRUE(window_->runWindowCommand(kCmdCut));
  EXPECT_EQ(out.toPlainText().toStdString(), "");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "\n3");
  EXPECT_TRUE(window_->runWindowCommand(kCmdPaste));
  out.selectAll();
  EXPECT_TRUE(window_->runWindowCommand(kCmdDelete));
  EXPECT_EQ(out.toPlainText().toStdString(), "");
}

// A line that starts with digits stays apart from its line number: on the screen, the
// blank between the number's last stroke and the text's first is two digits wide.
TEST_F(MainWindowTest, LineNumbersStandApartFromTheText) {
  showAndFocusCode();
  CodeEdit& code = window_->code();
  code.setPlainText("1234567890;");
  code.moveToEnd();  // the caret stays out of the way
  QApplication::processEvents();
  const QImage shot = code.grab().toImage();
  code.setCursorPosition(0);
  const QRect line = code.cursorRect().translated(code.viewport()->mapTo(&code, QPoint(0, 0)));
  code.moveToEnd();
  // The columns with ink (darker than the gutter's and the separator's greys).
  std::vector<bool> ink(static_cast<std::size_t>(shot.width()), false);
  for (int x = 0; x < shot.width(); ++x) {
    for (int y = std::max(0, line.top()); y <= std::min(shot.height() - 1, line.bottom()); ++y)
      if (qGray(shot.pixel(x, y)) < 180) ink[static_cast<std::size_t>(x)] = true;
  }
  // The number's strokes are the first run of such columns; the text starts after it.
  int numberEnd = -1, textStart = -1;
  for (int x = 0; x < shot.width() && textStart < 0; ++x) {
    if (!ink[static_cast<std::size_t>(x)]) continue;
    if (numberEnd < 0 || x == numberEnd + 1) {
      numberEnd = x;
    } else {
      textStart = x;
    }
  }
  ASSERT_GE(textStart, 0);
  const int digit = code.fontMetrics().horizontalAdvance(QLatin1Char('9'));
  EXPECT_GE(textStart - numberEnd, 2 * digit) << numberEnd << " " << textStart;
}

TEST_F(MainWindowTest, TypingAndPastingStopAtTheCodeWindowsLimit) {
  showAndFocusCode();
  CodeEdit& code = window_->code();
  code.setPlainText("x=中文;");  // 9 bytes
  code.moveToEnd();
  code.setLimit(12);
  QTest::keyClicks(&code, QStringLiteral("12"));
  QTest::keyClick(&code, Qt::Key_Return);  // 12 bytes: still fits
  EXPECT_EQ(boxTexts(), std::vector<std::string>{});
  QTest::keyClicks(&code, QStringLiteral("3"));
  EXPECT_EQ(code.text(), "x=中文;12\n");
  EXPECT_EQ(boxTexts(), std::vector<std::string>{text::kCodeLimitReached});
  EXPECT_EQ(boxes_->boxes()[0].caption, text::kCaption);
  EXPECT_EQ(code.limit(), 1012);
  QTest::keyClicks(&code, QStringLiteral("3"));  // the user tries again
  EXPECT_EQ(code.textLength(), 13);

  // A paste that does not fit is refused as a whole; typing over a selection counts
  // what it replaces.
  QApplication::clipboard()->setText(QString(1000, QLatin1Char('7')));
  code.paste();
  EXPECT_EQ(code.textLength(), 13);
  EXPECT_EQ(code.limit(), 2012);
  code.selectAll();
  code.paste();
  EXPECT_EQ(code.textLength(), 1000);
  code.setLimit(1000);
  code.selectAll();
  QTest::keyClicks(&code, QStringLiteral("9"));
  EXPECT_EQ(code.text(), "9");
  EXPECT_EQ(boxes_->boxes().size(), 2u);
}

TEST_F(MainWindowTest, OutputBeyondTheLimitAsksWhetherToStopAndLosesNothing) {
  OutputEdit& output = window_->output();
  output.setLimit(10);
  output.append("12345678");
  boxes_->answer(platform::IDCANCEL);
  output.append("abc\r\n");
  EXPECT_EQ(output.toPlainText().toStdString(), "12345678abc\n");
  EXPECT_EQ(boxTexts(), std::vector<std::string>{text::kOutputLimitReached});
  EXPECT_EQ(boxes_->boxes()[0].type, static_cast<unsigned>(platform::MB_OKCANCEL));
  EXPECT_EQ(stops_, 0);  // Cancel: the program goes on
  EXPECT_EQ(output.limit(), 1010);
  output.setLimit(12);
  output.append("!");  // OK (the default answer) stops the program
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(output.textLength(), 13);
  output.clear();
  EXPECT_EQ(output.textLength(), 0);
}

TEST_F(MainWindowTest, OutputFromAnotherThreadArrivesWholeAndInOrder) {
  OutputEdit& output = window_->output();
  output.setLimit(1 << 24);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 5000; ++i)
      output.append(("\r\n" + std::to_string(i)).c_str());
    done = true;
  });
  while (!done)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  writer.join();
  QApplication::processEvents();
  std::string expected;
  for (int i = 0; i < 5000; ++i)
    expected += "\n" + std::to_string(i);
  EXPECT_EQ(output.toPlainText().toStdString(), expected);
  EXPECT_EQ(output.textLength(), static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(boxes_->boxes().empty());
}

// A program that writes one endless line: the window breaks it into lines it can lay
// out, and keeps every character, in order.
TEST_F(MainWindowTest, OutputOfOneEndlessLineIsShownInLinesOfBoundedLength) {
  OutputEdit& output = window_->output();
  output.setLimit(1 << 26);
  output.append("ab");
  output.flush();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 3000; ++i)
      output.append(i % 1000 == 999 ? "0123456789中\r\n" : "0123456789中");
    done = true;
  });
  while (!done)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  writer.join();
  QApplication::processEvents();
  QString joined;
  for (QTextBlock b = output.document()->begin(); b.isValid(); b = b.next()) {
    EXPECT_LE(b.length() - 1, OutputEdit::kMaxLineChars) << b.blockNumber();
    joined += b.text();
  }
  QString expected = QStringLiteral("ab");
  for (int i = 0; i < 3000; ++i)
    expected += QStringLiteral("0123456789中");
  EXPECT_EQ(joined, expected);  // nothing lost, nothing added but line breaks
  // The window counts what it holds, its breaks too.
  EXPECT_EQ(output.textLength(), utf8Length(output.toPlainText()));
  EXPECT_TRUE(boxes_->boxes().empty());
}

// A writer never runs more than a bounded amount ahead of the window: it waits until
// the window has taken what waits.
TEST_F(MainWindowTest, AWriterWaitsForTheWindowBeyondTheBoundOfPendingText) {
  OutputEdit& output = window_->output();
  output.setLimit(1 << 26);
  const std::string chunk(64 * 1024, 'x');
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; i < 64; ++i) {
      output.append(chunk.c_str());
      ++written;
    }
  });
  // The window takes nothing for a while: the writer cannot get far.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(written.load(), OutputEdit::kMaxPendingBytes / static_cast<int>(chunk.size()) + 1);
  while (written.load() < 64)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  writer.join();
  QApplication::processEvents();
  EXPECT_EQ(output.textLength(), 64 * static_cast<int32_t>(chunk.size()) + 1023);
}

TEST_F(MainWindowTest, FontCommandSetsTheChosenFontInBothWindows) {
  showAndFocusCode();
  window_->output().setFocus();
  QFont offered;
  QFont chosen(QStringLiteral("WenQuanYi Micro Hei Mono"), 15);
  window_->askFont = [&](const QFont& initial) -> std::optional<QFont> {
    offered = initial;
    return chosen;
  };
  const QFont before = window_->code().font();
  window_->runWindowCommand(kCmdFont);
  EXPECT_EQ(offered, before);
  EXPECT_EQ(window_->code().font().pointSize(), 15);
  EXPECT_EQ(window_->output().font().pointSize(), 15);
  EXPECT_EQ(QApplication::focusWidget(), &window_->code());
  // Cancelled: nothing changes.
  window_->askFont = [](const QFont&) -> std::optional<QFont> { return std::nullopt; };
  window_->runWindowCommand(kCmdFont);
  EXPECT_EQ(window_->code().font().pointSize(), 15);
}

}  // namespace
}  // namespace lvx::openlx::ui
