// The functions' argument counts; how the controls of a window are numbered and shown;
// radio groups per window; a faulty description that still gives up the old window of
// its title; the string checks of the script functions on every call; a run error that
// is already pending; a compile error shown in a single-line field.
#include <QLineEdit>
#include <QVariant>

#include "funwin_fixture.h"
#include "lvx/platform/msgbox.h"

namespace lvx::test {
namespace {

class ControlTest : public FunWinFixture {
 protected:
  // The control id a widget of window `title` carries (0: no such widget).
  static int controlId(const std::string& title, const std::string& name) {
    QWidget* w = child<QWidget>(title, name);
    int id = 0;
    if (w) gui([&] { id = w->property("controlId").toInt(); });
    return id;
  }
};

TEST_F(ControlTest, TheFunctionsTakeTheirNumbersOfArguments) {
  const struct {
    const char* source;
    bool compiles;
  } rows[] = {
      {R"lx(ClearLxFunWin())lx", true},
      {R"lx(ClearLxFunWin(1))lx", false},
      {R"lx(SetEditText("a", "b"))lx", true},
      {R"lx(SetEditText("a"))lx", false},
      {R"lx(SetEditText("a", "b", 1))lx", false},
      {R"lx(SetCodeToEdit("a"))lx", true},
      {R"lx(SetCodeToEdit())lx", false},
      {R"lx(SetCodeToEdit("a", "b"))lx", false},
      {R"lx(LxFunWin())lx", true},
      {R"lx(LxFunWin(1, 2, 3, 4, 5, 6, 7, 8, 9))lx", true},
  };
  ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
  for (const auto& row : rows) {
    const Compiled c = compile(row.source);
    EXPECT_EQ(c.code == LVX_COMPILE_OK, row.compiles) << row.source;
  }
  useLumvex(LVX_GATE_RELEASE);
}

TEST_F(ControlTest, ControlIdsAreTheSmallestFreeOnesInTheOrderOfTheDescription) {
  program(R"lx(LxFunWin("A", 0, 0, 300, 200, AUTOCLOSEWINDOW,
      FFW_EDIT, "e", 0, 10, 10, 60, 20, "",
      FFW_BUTTON, "b", 10, 40, 60, 20, "1", "e",
      FFW_BITMAP, "nothing.png", 100, 10, 10, 10,
      FFW_CHECKBOX, "c", 10, 70, 60, 20, "", "", 0))lx");
  program(R"lx(LxFunWin("B", 0, 0, 300, 200, AUTOCLOSEWINDOW,
      FFW_RADIOBUTTON, "r", 10, 10, 60, 20, "g", "",
      FFW_EDIT, "x", 0, 10, 40, 60, 20, ""))lx");
  const struct {
    const char* title;
    const char* name;
    int id;
  } first[] = {{"A", "e", 1}, {"A", "b", 2}, {"A", "nothing.png", 3},
               {"A", "c", 4}, {"B", "r", 5}, {"B", "x", 6}};
  for (const auto& row : first)
    EXPECT_EQ(controlId(row.title, row.name), row.id) << row.title << " " << row.name;
  // The replaced window's ids are free again; the other window keeps its own.
  program(R"lx(LxFunWin("A", 0, 0, 300, 200, AUTOCLOSEWINDOW,
      FFW_STATIC, "s", 10, 10, 60, 20, FFW_EDIT, "y", 0, 10, 40, 60, 20, "",
      FFW_GROUPBOX, "box", 0, 0, 200, 100, FFW_EDIT, "z", 0, 10, 70, 60, 20, "",
      FFW_EDIT, "w", 0, 10, 100, 60, 20, ""))lx");
  const struct {
    const char* title;
    const char* name;
    int id;
  } second[] = {{"A", "y", 2}, {"A", "box", 3}, {"A", "z", 4},
                {"A", "w", 7}, {"B", "r", 5},   {"B", "x", 6}};
  for (const auto& row : second)
    EXPECT_EQ(controlId(row.title, row.name), row.id) << row.title << " " << row.name;
}

TEST_F(ControlTest, FieldsShowTheirInitialTextAndChoicesFillThePlaceholders) {
  program(R"lx(LxFunWin("Show", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "multi", 1, 10, 10, 100, 50, "1\013\0102",
      FFW_EDIT, "single", 0, 120, 10, 100, 20, "1\013\0102",
      FFW_EDIT, "empty", 0, 230, 10, 100, 20, "",
      FFW_RADIOBUTTON, "none", 10, 70, 60, 20, "sign", "",
      FFW_RADIOBUTTON, "minus", 80, 70, 60, 20, "sign", "-",
      FFW_CHECKBOX, "half", 10, 100, 60, 20, "/2", "", 1,
      FFW_CHECKBOX, "twice", 80, 100, 60, 20, "*2", "", 0.9,
      FFW_BUTTON, "Go", 10, 130, 60, 24, "(*sign*)8(*half*)(*twice*)(*empty*)", "out",
      FFW_EDIT, "out", 1, 10, 160, 300, 100, ""))lx");
  EXPECT_EQ(field("Show", "multi"), "1\n2");
  EXPECT_EQ(field("Show", "single"), "1 2");
  EXPECT_TRUE(checked("Show", "none"));
  EXPECT_FALSE(checked("Show", "minus"));
  EXPECT_TRUE(checked("Show", "half"));
  EXPECT_FALSE(checked("Show", "twice"));  // 0.9 is cut to 0
  const struct {
    std::vector<std::string> clicks;
    const char* expected;
  } rows[] = {
      {{}, "\n4"},  // an empty radio value and an empty field replace their placeholders by nothing
      {{"minus"}, "\n-4"},
      {{"half", "twice"}, "\n-16"},
  };
  for (const auto& row : rows) {
    type("Show", "out", "");
    for (const std::string& c : row.clicks)
      click("Show", c);
    click("Show", "Go");
    EXPECT_EQ(fieldBecomes("Show", "out", row.expected), row.expected);
  }
}

TEST_F(ControlTest, RadioGroupsBelongToTheirOwnWindow) {
  for (const char* title : {"Left", "Right"}) {
    program(std::string(R"lx(LxFunWin(")lx") + title + R"lx(", 0, 0, 300, 200, AUTOCLOSEWINDOW,
        FFW_RADIOBUTTON, "r1", 10, 10, 60, 20, "g", "1",
        FFW_RADIOBUTTON, "r2", 80, 10, 60, 20, "g", "2",
        FFW_RADIOBUTTON, "r3", 150, 10, 60, 20, "g", "3",
        FFW_RADIOBUTTON, "other", 10, 40, 60, 20, "h", "4"))lx");
  }
  click("Left", "r3");
  EXPECT_FALSE(checked("Left", "r1"));
  EXPECT_TRUE(checked("Left", "r3"));
  EXPECT_TRUE(checked("Left", "other"));
  EXPECT_TRUE(checked("Right", "r1"));
  EXPECT_FALSE(checked("Right", "r3"));
}

TEST_F(ControlTest, AFaultyDescriptionStillGivesUpTheOpenWindowOfItsTitle) {
  program(R"lx(LxFunWin("Old", 0, 0, 200, 100, AUTOCLOSEWINDOW))lx");
  program(R"lx(LxFunWin("Kept", 0, 0, 200, 100, AUTOCLOSEWINDOW))lx");
  ASSERT_EQ(openWindows(), 2);
  const struct {
    const char* call;
    int32_t code;
    int windowsLeft;
  } rows[] = {
      // The count or the title fails before any window is looked at.
      {R"lx(LxFunWin("Old", 0, 0, 200))lx", 1, 2},
      {R"lx(LxFunWin("", 0, 0, 200, 100))lx", 2, 2},
      // A faulty control comes after the old window of the title is closed.
      {R"lx(LxFunWin("Old", 0, 0, 200, 100, FFW_EDIT, "e", 0, -1, 0, 10, 10, ""))lx", 3, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    libtest::RunError err;
    ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
    real(row.call, &err);
    useLumvex(LVX_GATE_RELEASE);
    EXPECT_EQ(err.code, row.code);
    EXPECT_EQ(openWindows(), row.windowsLeft);
  }
  EXPECT_EQ(window("Old"), nullptr);
  EXPECT_NE(window("Kept"), nullptr);
}

TEST_F(ControlTest, TheScriptFunctionsCheckTheirStringsOutsideARunToo) {
  const struct {
    const char* call;
    const char* function;  // null: no run error
  } rows[] = {
      {R"lx(SetEditText("", "x"))lx", "SetEditText"},
      {R"lx(SetEditText("a", ""))lx", "SetEditText"},
      {R"lx(SetEditText(99999, "x"))lx", "SetEditText"},
      {R"lx(SetEditText("a", "x"))lx", nullptr},
      {R"lx(SetCodeToEdit(""))lx", "SetCodeToEdit"},
      {R"lx(SetCodeToEdit(99999))lx", "SetCodeToEdit"},
      {R"lx(SetCodeToEdit("a"))lx", nullptr},
      {R"lx(ClearLxFunWin())lx", nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    libtest::RunError err;
    EXPECT_EQ(real(row.call, &err), 0);
    if (row.function) {
      EXPECT_EQ(err.kind, LVX_ERR_REAL);
      EXPECT_EQ(err.name, row.function);
      EXPECT_EQ(err.code, 1);
    } else {
      EXPECT_EQ(err.kind, 0);
    }
  }
}

TEST_F(ControlTest, ACompileErrorInASingleLineFieldSelectsItsWholeRange) {
  const std::string bad = "  1+abcdef";
  const Compiled c = compileUnderWorkspace(bad);
  ASSERT_NE(c.code, LVX_COMPILE_OK);
  const std::string message = std::string("编译错误：") + LvxCompileMessage(c.code);
  platform::ScriptedPresenter boxes;
  program(R"lx(LxFunWin("Line", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "out", 0, 10, 90, 300, 24, "",
      FFW_BUTTON, "Go", 10, 160, 60, 24, ")lx" +
          bad + R"lx(", "out"))lx");
  click("Line", "Go");
  // The line breaks around the message show as spaces, the first one not at all.
  const std::string shown = message + " " + bad;
  EXPECT_EQ(fieldBecomes("Line", "out", shown), shown);
  settle();
  auto* out = child<QLineEdit>("Line", "out");
  ASSERT_NE(out, nullptr);
  gui([&] {
    EXPECT_EQ(out->selectedText().toStdString(), "abcdef");
    EXPECT_EQ(out->selectionStart(), QString::fromStdString(message).size() + 1 + 4);
  });
}

TEST_F(ControlTest, AnEarlierRunErrorIsKept) {
  // The calls after the first fault still run (the last one opens its window), but
  // only the first fault is recorded.
  libtest::RunError err;
  ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
  real(R"lx(LxFunWin(7, 1) + LxFunWin("P", 0, 0, 200) + SetEditText("", "") +
      LxFunWin("After", 0, 0, 200, 100, AUTOCLOSEWINDOW))lx",
       &err);
  useLumvex(LVX_GATE_RELEASE);
  EXPECT_EQ(err.name, "LxFunWin");
  EXPECT_EQ(err.code, 6);
  EXPECT_NE(window("After"), nullptr);
}

}  // namespace
}  // namespace lvx::test
