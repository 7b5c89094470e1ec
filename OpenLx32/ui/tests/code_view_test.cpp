// The code window's text view as a user drives it: keys that move, select and edit
// (each case a text with its caret before and after), the clipboard, input methods,
// the mouse, and files far beyond what a screen shows.
#include "code_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "test_app.h"

namespace lvx::openlx::ui {
namespace {

// A text with its caret '|' and, where there is a selection, its anchor '['.
struct Marked {
  std::string text;
  int32_t anchor;
  int32_t cursor;
};

Marked parse(const std::string& marked) {
  Marked m{"", -1, -1};
  for (char c : marked) {
    if (c == '|')
      m.cursor = static_cast<int32_t>(m.text.size());
    else if (c == '[')
      m.anchor = static_cast<int32_t>(m.text.size());
    else
      m.text += c;
  }
  if (m.anchor < 0) m.anchor = m.cursor;
  return m;
}

std::string show(const CodeView& view) {
  std::string s = view.text();
  const auto cursor = static_cast<std::size_t>(view.cursorPosition());
  const auto anchor = static_cast<std::size_t>(view.anchorPosition());
  if (anchor != cursor) {
    s.insert(std::max(cursor, anchor), anchor > cursor ? "[" : "|");
    s.insert(std::min(cursor, anchor), anchor > cursor ? "|" : "[");
  } else {
    s.insert(cursor, "|");
  }
  return s;
}

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeyCase {
  const char* what;
  const char* before;
  std::vector<Key> keys;
  const char* typed;  // typed after the keys
  const char* after;
};

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

const KeyCase kKeyCases[] = {
    {"Right steps over a whole character", "a|中b", {{Qt::Key_Right}}, "", "a中|b"},
    {"Left leaves a selection at its start", "a[bc|d", {{Qt::Key_Left}}, "", "a|bcd"},
    {"Shift+Right selects",
     "a|bcd",
     {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
     "",
     "a[bc|d"},
    {"Down keeps the column over a shorter line",
     "abcd|ef\nx\nabcdefgh",
     {{Qt::Key_Down}, {Qt::Key_Down}},
     "",
     "abcdef\nx\nabcd|efgh"},
    {"Down on the last line goes to its end", "ab|c", {{Qt::Key_Down}}, "", "abc|"},
    {"Up on the first line goes to its start", "ab|c\nd", {{Qt::Key_Up}}, "", "|abc\nd"},
    {"Ctrl+Right passes a word", "|sin(x) + y", {{Qt::Key_Right, kCtrl}}, "", "sin|(x) + y"},
    {"Ctrl+Right passes marks and the blanks after them",
     "sin(x|) + y",
     {{Qt::Key_Right, kCtrl}},
     "",
     "sin(x) |+ y"},
    {"Ctrl+Left goes to the word's start",
     "sin(x) + yy|",
     {{Qt::Key_Left, kCtrl}},
     "",
     "sin(x) + |yy"},
    {"Home and End stay on the line", "ab\nc|de\nf", {{Qt::Key_Home}}, "", "ab\n|cde\nf"},
    {"End", "ab\nc|de\nf", {{Qt::Key_End}}, "", "ab\ncde|\nf"},
    {"Ctrl+End and Ctrl+Shift+Home",
     "a|b\ncd",
     {{Qt::Key_End, kCtrl}, {Qt::Key_Home, kCtrl | kShift}},
     "",
     "|ab\ncd["},
    {"Backspace erases a whole character", "a中|b", {{Qt::Key_Backspace}}, "", "a|b"},
    {"Backspace joins a line to the one before", "ab\n|cd", {{Qt::Key_Backspace}}, "", "ab|cd"},
    {"Delete at the end does nothing", "ab|", {{Qt::Key_Delete}}, "", "ab|"},
    {"Delete takes the selection", "a[bc|d", {{Qt::Key_Delete}}, "", "a|d"},
    {"Ctrl+Backspace erases the word before",
     "x = alpha|",
     {{Qt::Key_Backspace, kCtrl}},
     "",
     "x = |"},
    {"Typing replaces the selection", "a[bc|d", {}, "X", "aX|d"},
    {"Enter starts a new line", "ab|cd", {{Qt::Key_Return}}, "", "ab\n|cd"},
    {"Tab inserts a tab", "a|b", {{Qt::Key_Tab}}, "", "a\t|b"},
    {"Ctrl+A selects the whole text", "a|b\nc", {{Qt::Key_A, kCtrl}}, "", "[ab\nc|"},
    {"Ctrl+Z takes back typed characters at once", "x|", {}, "abc", "xabc|"},
};

class CodeViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::ensureApplication(); }
  void SetUp() override {
    view_.resize(400, 200);
    view_.show();
    view_.setFocus();
    QApplication::processEvents();
  }
  void set(const std::string& marked) {
    const Marked m = parse(marked);
    view_.setPlainText(m.text);
    view_.select(m.anchor, m.cursor);
  }
  CodeView view_;
};

TEST_F(CodeViewTest, KeysMoveSelectAndEdit) {
  for (const KeyCase& c : kKeyCases) {
    set(c.before);
    for (const Key& k : c.keys)
      QTest::keyClick(&view_, k.key, k.modifiers);
    QTest::keyClicks(&view_, QString::fromUtf8(c.typed));
    EXPECT_EQ(show(view_), c.after) << c.what;
  }
}

TEST_F(CodeViewTest, UndoTakesBackTypingAtOnceAndRedoBringsItBack) {
  set("x|");
  QTest::keyClicks(&view_, QStringLiteral("abc"));
  QTest::keyClick(&view_, Qt::Key_Return);
  QTest::keyClicks(&view_, QStringLiteral("d"));
  QTest::keyClick(&view_, Qt::Key_Z, kCtrl);
  EXPECT_EQ(show(view_), "xabc\n|");
  QTest::keyClick(&view_, Qt::Key_Z, kCtrl);
  QTest::keyClick(&view_, Qt::Key_Z, kCtrl);
  EXPECT_EQ(show(view_), "x|");
  EXPECT_FALSE(view_.canUndo());
  view_.redo();
  EXPECT_EQ(show(view_), "xabc|");
}

TEST_F(CodeViewTest, TheClipboardCarriesUtf8TextAndItsLineEndsBecomeLineFeeds) {
  set("[中文|;");
  QTest::keyClick(&view_, Qt::Key_C, kCtrl);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "中文");
  QApplication::clipboard()->setText(QStringLiteral("1\r\n2\r3"));
  view_.moveToEnd();
  QTest::keyClick(&view_, Qt::Key_V, kCtrl);
  EXPECT_EQ(show(view_), "中文;1\n2\n3|");
  view_.select(0, 6);
  view_.cut();
  EXPECT_EQ(show(view_), "|;1\n2\n3");
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "中文");
}

TEST_F(CodeViewTest, AnInputMethodCommitsItsTextAndComposesOutsideTheText) {
  set("x=|;");
  QInputMethodEvent composing(QStringLiteral("zhong"), {});
  QApplication::sendEvent(&view_, &composing);
  EXPECT_EQ(show(view_), "x=|;");
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("中"));
  QApplication::sendEvent(&view_, &commit);
  EXPECT_EQ(show(view_), "x=中|;");
  EXPECT_EQ(view_.inputMethodQuery(Qt::ImSurroundingText).toString().toStdString(), "x=中;");
  EXPECT_EQ(view_.inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
}

TEST_F(CodeViewTest, AClickPutsTheCaretAtTheNearestCharacterBoundary) {
  set("|abcdef\nx = alpha + 1");
  const int y = view_.lineHeight() / 2;
  const int third = view_.viewportX(3);
  const int width = view_.viewportX(4) - third;
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(third + width / 4, y));
  EXPECT_EQ(view_.cursorPosition(), 3);
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(third + 3 * width / 4, y));
  EXPECT_EQ(view_.cursorPosition(), 4);
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(390, y));
  EXPECT_EQ(show(view_), "abcd[ef|\nx = alpha + 1");
  // Below the last line: on the last line.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, QPoint(0, 190));
  EXPECT_EQ(view_.cursorPosition(), 7);
  // A double click takes the word.
  QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {},
                     QPoint(view_.viewportX(13), view_.lineHeight() * 3 / 2));
  EXPECT_EQ(view_.selectedText(), "alpha");
}

TEST_F(CodeViewTest, DroppedTextLandsWhereItIsDroppedWithinTheLimit) {
  set("ab\n|cd");
  const auto drop = [this](const QString& text, QPoint at) {
    QMimeData data;
    data.setText(text);
    // A drop goes to the widget that accepted the drag's entry.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &enter);
    QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view_.viewport(), &event);
    return event.isAccepted();
  };
  const QPoint secondLine(view_.viewportX(4), view_.lineHeight() * 3 / 2);
  EXPECT_TRUE(drop(QStringLiteral("1\r\n2"), secondLine));
  EXPECT_EQ(show(view_), "ab\nc1\n2|d");
  view_.setByteLimit(view_.textBytes() + 1);
  EXPECT_FALSE(drop(QStringLiteral("34"), QPoint(0, 0)));
  EXPECT_EQ(view_.text(), "ab\nc1\n2d");
}

TEST_F(CodeViewTest, PagesAndTheScrollBarsCoverEveryLine) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += "line " + std::to_string(i) + "\n";
  view_.setPlainText(text);
  const int rows = view_.viewport()->height() / view_.lineHeight();
  EXPECT_EQ(view_.verticalScrollBar()->maximum(), 1001 - rows);
  QTest::keyClick(&view_, Qt::Key_PageDown);
  EXPECT_EQ(view_.buffer().lineOf(view_.cursorPosition()), rows);
  QTest::keyClick(&view_, Qt::Key_End, kCtrl);
  EXPECT_EQ(view_.firstVisibleLine(), 1001 - rows);
  EXPECT_TRUE(view_.viewport()->rect().contains(view_.cursorRect().center()));
}

// A file of 10 MB in one line, as the user meets it: it opens, the end of it shows with
// what is typed there, and saving writes every byte.
TEST_F(EditorWindowTest, AFileOfMegabytesInOneLineOpensTakesTypingAndSaves) {
  std::string line;
  while (line.size() < (10u << 20))
    line += "x=sin(1.5)+2*3; ";
  start(line);
  editor_->window().resize(800, 600);
  editor_->window().show();
  QApplication::processEvents();
  CodeEdit& code = editor_->window().code();
  code.setFocus();
  QTest::keyClick(&code, Qt::Key_End, kCtrl);
  QTest::keyClicks(&code, QStringLiteral("zz"));
  QApplication::processEvents();
  const QRect caret = code.cursorRect();
  ASSERT_TRUE(code.viewport()->rect().contains(caret.center()));
  // The typed characters are drawn just before the caret.
  const QImage shot = code.viewport()->grab().toImage();
  int ink = 0;
  for (int x = std::max(0, caret.left() - 3 * code.fontMetrics().horizontalAdvance('z'));
       x < caret.left(); ++x)
    for (int y = caret.top(); y <= caret.bottom(); ++y)
      if (qGray(shot.pixel(x, y)) < 128) ++ink;
  EXPECT_GT(ink, 0);
  editor_->command(kCmdSave);
  std::ifstream in(source_, std::ios::binary);
  std::stringstream saved;
  saved << in.rdbuf();
  // The text and the one zero byte that ends the file.
  const std::string expected = line + "zz" + std::string(1, '\0');
  ASSERT_EQ(saved.str().size(), expected.size());
  EXPECT_TRUE(saved.str() == expected) << saved.str().substr(saved.str().size() - 20);
}

}  // namespace
}  // namespace lvx::openlx::ui
