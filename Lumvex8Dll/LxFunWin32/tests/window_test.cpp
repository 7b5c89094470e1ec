// Windows made by programs: their controls, button runs and their output, placeholders,
// radio groups and check boxes, replacement by title, release when the library is
// freed, and the run errors of descriptions that do not hold.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <future>

#include "funwin_fixture.h"
#include "lvx/host/run_error_glosses.h"
#include "lvx/host/source_file.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/data_object.h"

namespace lvx::test {
namespace {

using WindowTest = FunWinFixture;

TEST_F(WindowTest, RegistersTheControlCodesAsRealConstants) {
  const struct {
    const char* name;
    double value;
  } rows[] = {{"AUTOCLOSEWINDOW", 1}, {"FFW_BUTTON", 2},   {"FFW_RADIOBUTTON", 3},
              {"FFW_CHECKBOX", 4},    {"FFW_GROUPBOX", 5}, {"FFW_EDIT", 6},
              {"FFW_STATIC", 7},      {"FFW_BITMAP", 8}};
  for (const auto& row : rows) {
    const double* cell = realConst(row.name);
    ASSERT_NE(cell, nullptr) << row.name;
    EXPECT_EQ(*cell, row.value) << row.name;
  }
}

TEST_F(WindowTest, OpensAWindowWithEveryControlKind) {
  const QString picture = QDir::temp().filePath("lxfunwin_test_picture.png");
  // The picture has to be on disk before the program runs, since the window loads it by path. A
  // failed ASSERT inside gui() leaves just the lambda, not the test.
  gui([&] {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
  });
  const std::string source = R"lx(LxFunWin("All", 20, 20, 400, 300, AUTOCLOSEWINDOW,
      FFW_BUTTON, "Go", 10, 10, 60, 24, "(*a*)+(*b*)", "out",
      FFW_RADIOBUTTON, "one", 10, 40, 60, 20, "g", "1",
      FFW_RADIOBUTTON, "two", 80, 40, 60, 20, "g", "2",
      FFW_CHECKBOX, "flag", 10, 70, 60, 20, "on", "off", 1,
      FFW_GROUPBOX, "", 5, 35, 150, 60,
      FFW_EDIT, "a", 0, 10, 100, 60, 20, "2",
      FFW_EDIT, "b", 0, 80, 100, 60, 20, "3",
      FFW_EDIT, "out", 1, 10, 130, 200, 60, "",
      FFW_STATIC, "Hello", 220, 10, 80, 20,
      FFW_BITMAP, ")lx" + picture.toStdString() +
                             R"lx(", 220, 40, 16, 8,
      FFW_BITMAP, "no such picture.png", 220, 60, 16, 8);)lx";
  program(source);
  ASSERT_NE(window("All"), nullptr);
  EXPECT_EQ(openWindows(), 1);
  EXPECT_TRUE(checked("All", "one"));
  EXPECT_FALSE(checked("All", "two"));
  EXPECT_TRUE(checked("All", "flag"));
  EXPECT_EQ(field("All", "a"), "2");
  QWidget* w = window("All");
  gui([&] {
    bool hello = false;
    for (QLabel* l : w->findChildren<QLabel*>())
      hello = hello || l->text() == "Hello";
    EXPECT_TRUE(hello);
    auto* shown = w->findChild<QLabel*>(picture);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->pixmap().isNull());
    auto* missing = w->findChild<QLabel*>("no such picture.png");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->pixmap().isNull());
  });
  click("All", "Go");
  // The placeholders turn the source into 2+3. A result is appended after a line break, so an
  // empty field shows "\n5".
  EXPECT_EQ(fieldBecomes("All", "out", "\n5"), "\n5");
  QFile::remove(picture);
}

// Each row opens the window "Run" anew (replacing the last one): edits x (4) and
// note, a radio group op (plus, minus, times), a check box neg, a button Go whose
// source is the row's, the multi-line output field out; clicks the row's controls,
// then Go, and reads out.
TEST_F(WindowTest, ButtonRunsWriteTheirResultsToTheOutputField) {
  // Placeholders are replaced as text before compiling: with x at 4, "(*x*)*(*x*)+1" becomes 4*4+1
  // = 17, and "6(*op*)2" becomes 6+2, 6*2 or 6-2 by the chosen button. An unchecked neg
  // contributes its empty second value, so "(*neg*)5" is plain 5.
  const struct {
    const char* what;
    const char* source;
    std::vector<std::string> clicks;
    const char* expected;
  } rows[] = {
      {"an edit's placeholder twice", "(*x*)*(*x*)+1", {}, "\n17"},
      {"the first radio button of a group", "6(*op*)2", {}, "\n8"},
      {"the clicked radio button", "6(*op*)2", {"times"}, "\n12"},
      {"a radio button clicked twice over", "6(*op*)2", {"times", "minus"}, "\n4"},
      {"an unchecked check box", "(*neg*)5", {}, "\n5"},
      {"a checked check box", "(*neg*)5", {"neg"}, "\n-5"},
      {"a check box toggled back", "(*neg*)5", {"neg", "neg"}, "\n5"},
      {"an integer result", "i: 7", {}, "\ni:7"},
      {"a complex result with imaginary part 0", "c: 3", {}, "\nc:3+0i"},
      {"a complex result with a negative real part", "c: 2-5", {}, "\nc:-3+0i"},
      {"a complex result with a negative imaginary part", "c: 1.5-2*i", {}, "\nc:1.5-2i"},
      {"a negative integer result", "i: 3-10", {}, "\ni:-7"},
      {"a real result with 16 digits", "1/3", {}, "\n0.3333333333333333"},
      {"several results", "1; 2", {}, "\n1\n2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    program(std::string(R"lx(LxFunWin("Run", 0, 0, 400, 300, AUTOCLOSEWINDOW,
        FFW_EDIT, "x", 0, 10, 10, 60, 20, "4",
        FFW_EDIT, "note", 0, 80, 10, 60, 20, "",
        FFW_RADIOBUTTON, "plus", 10, 40, 60, 20, "op", "+",
        FFW_RADIOBUTTON, "minus", 80, 40, 60, 20, "op", "-",
        FFW_RADIOBUTTON, "times", 150, 40, 60, 20, "op", "*",
        FFW_CHECKBOX, "neg", 10, 70, 60, 20, "-", "", 0,
        FFW_BUTTON, "Go", 10, 100, 60, 24, ")lx") +
            row.source + R"lx(", "out",
        FFW_EDIT, "out", 1, 10, 130, 300, 100, "");)lx");
    // The row's window has taken the place of the previous one, so no clicks or output carry over
    // and the expected text is the whole content of out.
    ASSERT_EQ(openWindows(), 1);
    for (const std::string& c : row.clicks)
      click("Run", c);
    click("Run", "Go");
    EXPECT_EQ(fieldBecomes("Run", "out", row.expected), row.expected);
  }
  // Clicking a radio button unchecks the others of its group.
  click("Run", "times");
  EXPECT_TRUE(checked("Run", "times"));
  EXPECT_FALSE(checked("Run", "plus"));
  EXPECT_FALSE(checked("Run", "minus"));
}

TEST_F(WindowTest, ScriptFunctionsActOnTheRunningWindow) {
  // Set also writes to "nope", which no field is called; that call must pass without effect. Code
  // puts real placeholders beside three near misses: an unknown name, the wrong case and a leading
  // space.
  program(R"lx(LxFunWin("Fn", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "x", 0, 10, 10, 60, 20, "4",
      FFW_EDIT, "note", 0, 80, 10, 60, 20, "",
      FFW_EDIT, "code", 1, 10, 40, 300, 40, "",
      FFW_EDIT, "out", 1, 10, 90, 300, 60, "old",
      FFW_BUTTON, "Set", 10, 160, 60, 24, "SetEditText(\"note\", \"hi\"), SetEditText(\"nope\", \"x\")", "out",
      FFW_BUTTON, "Code", 80, 160, 60, 24, "SetCodeToEdit(\"code\")+0*(*x*); \"(*zz*)(*X*)(* x*)(*x*)\"", "",
      FFW_BUTTON, "Clear", 150, 160, 60, 24, "ClearLxFunWin()", "out"))lx");
  click("Fn", "Set");
  EXPECT_EQ(fieldBecomes("Fn", "note", "hi"), "hi");
  // Replaced placeholders, and those that name nothing exactly as written.
  click("Fn", "Code");
  // 0*(*x*) becomes 0*4, and the last placeholder is replaced even though it stands inside a
  // string. The three near misses stay as written.
  const std::string code = "SetCodeToEdit(\"code\")+0*4; \"(*zz*)(*X*)(* x*)4\"";
  EXPECT_EQ(fieldBecomes("Fn", "code", code), code);
  click("Fn", "Clear");
  // The clearing happens during the run and the result is written after it, so "old" and the
  // output of Set are gone and just the 0 remains.
  EXPECT_EQ(fieldBecomes("Fn", "out", "\n0"), "\n0");
  settle();  // the run has written its result; now it has ended too
  // Outside a button run they do nothing.
  libtest::RunError err;
  EXPECT_EQ(real("SetEditText(\"note\", \"outside\")", &err), 0);
  EXPECT_EQ(err.kind, 0);
  EXPECT_EQ(field("Fn", "note"), "hi");
}

TEST_F(WindowTest, BadStringsOfTheScriptFunctionsAreRunErrors) {
  program(R"lx(LxFunWin("Fn", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "out", 1, 10, 90, 300, 60, "",
      FFW_BUTTON, "Edit", 10, 160, 60, 24, "SetEditText(\"\", \"x\")", "out",
      FFW_BUTTON, "Code", 80, 160, 60, 24, "SetCodeToEdit(5)", "out"))lx");
  // The run-error report of the run names the function.
  const std::pair<const char*, const char*> runs[] = {{"Edit", "SetEditText"},
                                                      {"Code", "SetCodeToEdit"}};
  for (const auto& [button, function] : runs) {
    click("Fn", button);
    ASSERT_TRUE(eventually([&, function = function] {
      return field("Fn", "out").find(function) != std::string::npos;
    })) << field("Fn", "out");
    settle();
    type("Fn", "out", "");
  }
}

// The output field holds an earlier result; each row's program fails to compile. The
// message goes to a box and to the field on a line of its own, the program follows on
// the next line with the characters from the error's first to its last byte selected.
TEST_F(WindowTest, ACompileErrorIsShownOnItsOwnLineAndItsWholeRangeSelectedInTheCopy) {
  const struct {
    const char* source;
    const char* selected;
  } rows[] = {
      {"1+abcdef", "abcdef"},    // an unknown name, the last token of the text
      {"1+abcdef*2", "abcdef"},  // the same inside the text
      {"1+(2", "(2"},            // a bracket left open
      {"2+值*3", "值"},          // a name of several multi-byte characters
      {"1;\r\n  2+abc", "abc"},  // on the program's second line
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.source);
    const Compiled c = compileUnderWorkspace(row.source);
    ASSERT_NE(c.code, LVX_COMPILE_OK);
    const std::string message = std::string("编译错误：") + LvxCompileMessage(c.code);
    platform::ScriptedPresenter boxes;
    program(std::string(R"lx(LxFunWin("Err", 0, 0, 400, 300, AUTOCLOSEWINDOW,
        FFW_EDIT, "out", 1, 10, 90, 300, 60, "3",
        FFW_BUTTON, "Go", 10, 160, 60, 24, ")lx") +
            row.source + R"lx(", "out"))lx");
    click("Err", "Go");
    QString copy = QString::fromUtf8(row.source);
    copy.replace("\r\n", "\n");
    const std::string shown = "3\n" + message + "\n" + copy.toStdString();
    EXPECT_EQ(fieldBecomes("Err", "out", shown), shown);
    settle();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, message);
    EXPECT_EQ(boxes.boxes()[0].caption, "LxFunWin");
    EXPECT_EQ(boxes.boxes()[0].type & platform::MB_ICONMASK, platform::MB_ICONWARNING);
    auto* out = child<QPlainTextEdit>("Err", "out");
    ASSERT_NE(out, nullptr);
    gui([&] {
      const QTextCursor cursor = out->textCursor();
      EXPECT_EQ(cursor.selectedText().toStdString(), row.selected);
      // The selection lies in the copy, after the message's line.
      EXPECT_GE(cursor.selectionStart(), out->toPlainText().size() - copy.size());
    });
  }
}

TEST_F(WindowTest, ARunIsRefusedWhileTheModuleCompilerQuits) {
  program(R"lx(LxFunWin("Busy", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "out", 1, 10, 90, 300, 60, "before",
      FFW_BUTTON, "Go", 10, 160, 60, 24, "1", "out"))lx");
  platform::ScriptedPresenter boxes;
  // Raised after the window is open, so it meets the button run and not the program that builds
  // the window.
  quitting = 1;
  click("Busy", "Go");
  ASSERT_TRUE(eventually([&] { return boxes.boxes().size() == 1; }));
  EXPECT_EQ(boxes.boxes()[0].text, "Lumvex工作区被占用或程序即将关闭，无法执行这项操作！");
  EXPECT_EQ(boxes.boxes()[0].caption, "LxFunWin");
  EXPECT_EQ(boxes.boxes()[0].type & platform::MB_ICONMASK, platform::MB_ICONWARNING);
  EXPECT_EQ(field("Busy", "out"), "before");
  quitting = 0;
}

TEST_F(WindowTest, AHostsStopEndsAButtonRunThatNeverEnds) {
  program(R"lx(LxFunWin("Loop", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "out", 1, 10, 90, 300, 60, "",
      FFW_BUTTON, "Go", 10, 160, 60, 24, "while(1, 1)", "out"))lx");
  click("Loop", "Go");
  // The run holds the workspace.
  ASSERT_TRUE(eventually([&] {
    // Until the run has the workspace, this try succeeds and must hand it back at once, or the run
    // could never start. A failed try means the run now holds it.
    if (useLumvex(LVX_GATE_TRY) == 0) {
      useLumvex(LVX_GATE_RELEASE);
      return false;
    }
    return true;
  }));
  // The stop is set from the test's thread while the worker is inside while(1, 1), a loop with no
  // end of its own. The settle() below can return only once the run has ended and freed the
  // workspace.
  e.SetRunErr(LVX_ERR_STOP, "stop", 0, 0, nullptr);
  settle();
  EXPECT_NE(field("Loop", "out"), "");
}

TEST_F(WindowTest, AStopThatCameWhileNothingRanIsNotKeptForTheNextButtonRun) {
  program(R"lx(LxFunWin("Idle", 0, 0, 400, 300, AUTOCLOSEWINDOW,
      FFW_EDIT, "out", 1, 10, 90, 300, 60, "",
      FFW_BUTTON, "Go", 10, 160, 60, 24, "2+2", "out"))lx");
  platform::ScriptedPresenter boxes;
  // The host's stop (Ctrl+C, say) while the window waits for the user.
  e.SetRunErr(LVX_ERR_STOP, "stop", 0, 0, nullptr);
  click("Idle", "Go");
  EXPECT_EQ(fieldBecomes("Idle", "out", "\n4"), "\n4");
  settle();
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(e.TestRunErr(), 0);
}

TEST_F(WindowTest, ASecondWindowOfTheSameTitleReplacesTheFirst) {
  const char* open = R"lx(LxFunWin("%s", 0, 0, 200, 100, AUTOCLOSEWINDOW,
      FFW_EDIT, "a", 0, 10, 10, 60, 20, "%s"))lx";
  const auto openWindow = [&](const char* title, const char* text) {
    char source[512];
    std::snprintf(source, sizeof source, open, title, text);
    program(source);
  };
  openWindow("Same", "1");
  openWindow("Same", "2");
  EXPECT_EQ(openWindows(), 1);
  EXPECT_EQ(field("Same", "a"), "2");
  openWindow("Other", "3");
  EXPECT_EQ(openWindows(), 2);
}

TEST_F(WindowTest, FreeingTheLibraryClosesAutoCloseWindows) {
  program(R"lx(LxFunWin("Auto", 0, 0, 200, 100, AUTOCLOSEWINDOW))lx");
  ASSERT_NE(window("Auto"), nullptr);
  EXPECT_EQ(freeLibrary(), 1);
  EXPECT_EQ(openWindows(), 0);
}

TEST_F(WindowTest, FreeingTheLibraryWaitsUntilTheUserClosesAWindow) {
  program(R"lx(LxFunWin("Stay", 0, 0, 200, 100, FFW_EDIT, "out", 1, 0, 0, 100, 50, "",
      FFW_BUTTON, "Go", 10, 60, 60, 24, "2+2", "out"))lx");
  QWidget* w = window("Stay");
  ASSERT_NE(w, nullptr);
  // Without AUTOCLOSEWINDOW, freeing blocks until the window is closed, so it runs on a thread of
  // its own and leaves this one to click and close.
  auto freed = std::async(std::launch::async, [this] { return freeLibrary(); });
  EXPECT_EQ(freed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  // The window still works while it is waited for.
  click("Stay", "Go");
  EXPECT_EQ(fieldBecomes("Stay", "out", "\n4"), "\n4");
  // Closing lets the worker end and the free go on, which deletes the widget, so w must not be
  // used after this.
  gui([w] { w->close(); });
  ASSERT_EQ(freed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(freed.get(), 1);
}

TEST_F(WindowTest, ADescriptionThatDoesNotHoldIsARunErrorAndLeavesNoWindow) {
  const char* head = R"lx(LxFunWin("Bad", 0, 0, 200, 100, AUTOCLOSEWINDOW, )lx";
  const struct {
    std::string call;
    int32_t code;
  } rows[] = {
      {R"lx(LxFunWin("Bad", 0, 0, 200))lx", 1},
      {R"lx(LxFunWin(12345, 0, 0, 200, 100))lx", 2},
      {std::string(head) + R"lx(FFW_BUTTON, "Go", 1, 1, 10))lx", 1},
      {std::string(head) + R"lx(FFW_BUTTON, "", 1, 1, 10, 10, "1", ""))lx", 2},
      {std::string(head) + R"lx(FFW_BUTTON, "Go", 1, 1, 10, 10, "", "out"))lx", 2},
      {std::string(head) + R"lx(FFW_RADIOBUTTON, "r", 1, 1, 10, 10, "", "v"))lx", 2},
      {std::string(head) + R"lx(FFW_CHECKBOX, "c", 1, 1, 10, 10, "", "", 1, 99))lx", 5},
      {std::string(head) + R"lx(FFW_EDIT, "a", 0, -1, 1, 10, 10, ""))lx", 3},
      {std::string(head) + R"lx(FFW_EDIT, "a", 0, 1, 1, 10, 10, 99999))lx", 2},
      {std::string(head) + R"lx(FFW_GROUPBOX, "", 1, 1, 10, -10))lx", 3},
      {std::string(head) + R"lx(FFW_STATIC, "s", 1, -1, 10, 10))lx", 1},
      {std::string(head) + R"lx(FFW_BITMAP, "f.png", 1, 1, -10, 10))lx", 1},
      {std::string(head) + R"lx(9))lx", 5},
      {std::string(head) + R"lx(FFW_EDIT, "a", 0, 1, 1, 10, 10, "", 0))lx", 5},
      {R"lx(LxFunWin(NewRealArray(3, 3), 1))lx", 6},
      {R"lx(LxFunWin(7, 1))lx", 6},
      {R"lx(LxFunWin(NewRealArray(4), 4))lx", 7},
      {R"lx(LxFunWin(NewRealArray(4), 1))lx", 1},
      {R"lx(LxFunWin(NewRealArray(6), 3))lx", 1},
      // Several faults: a control's slot count first, then its slots in order.
      {std::string(head) + R"lx(FFW_BUTTON, "", -1, 1, 10))lx", 1},
      {std::string(head) + R"lx(FFW_EDIT, "", 0, -1, 1, 10, 10, ""))lx", 2},
      {std::string(head) + R"lx(FFW_BUTTON, "Go", -1, 1, 10, 10, "", ""))lx", 3},
      {std::string(head) + R"lx(FFW_STATIC, "", -1, 1, 10, 10))lx", 2},
      {std::string(head) + R"lx(FFW_BITMAP, 99999, 1, 1, 10, 10))lx", 2},
      {std::string(head) + R"lx(FFW_EDIT, "a", 0, 1, 1, 10, 10, "", FFW_BUTTON, "Go"))lx", 1},
      {std::string(head) + R"lx(FFW_STATIC, "s", 1, 1, 10, 10, 0))lx", 5},
      {std::string(head) + R"lx(FFW_CHECKBOX, "c", 1, 1, 10, 10, 99999, "", 1))lx", 2},
      {R"lx(LxFunWin("Bad"))lx", 1},
      {R"lx(LxFunWin())lx", 1},
      // The window's own place and size: never negative, never beyond 16384 pixels,
      // checked before its controls, in order.
      {R"lx(LxFunWin("Bad", -1, 0, 200, 100))lx", 3},
      {R"lx(LxFunWin("Bad", 0, 0, -200, 100, AUTOCLOSEWINDOW))lx", 3},
      {R"lx(LxFunWin("Bad", 0, 0, 200, -0.5e10))lx", 3},
      {R"lx(LxFunWin("Bad", 0, 0, 1e300, 1e300, AUTOCLOSEWINDOW))lx", 8},
      {R"lx(LxFunWin("Bad", 16385, 0, 200, 100))lx", 8},
      {R"lx(LxFunWin("Bad", 0, 0, 200, 16385, 9))lx", 8},
      {R"lx(LxFunWin("Bad", 0, -1, 1e300, 100))lx", 3},
      {R"lx(LxFunWin("Bad", 0, 0, 1e300, -1))lx", 8},
      // Every control's place and size are bounded as well.
      {std::string(head) + R"lx(FFW_BUTTON, "Go", 16385, 1, 10, 10, "1", ""))lx", 8},
      {std::string(head) + R"lx(FFW_EDIT, "a", 0, 1, 1, 1e300, 10, ""))lx", 8},
      {std::string(head) + R"lx(FFW_GROUPBOX, "", 1, 1e10, 10, -10))lx", 8},
      {std::string(head) + R"lx(FFW_STATIC, "s", 1, 1, 10, 20000))lx", 8},
      {std::string(head) + R"lx(FFW_BITMAP, "f.png", 1, 1, 1e300, -1))lx", 8},
      {std::string(head) + R"lx(FFW_BITMAP, "f.png", 1, 1, -1, 1e300))lx", 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    libtest::RunError err;
    ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
    EXPECT_EQ(real(row.call, &err), 0);
    useLumvex(LVX_GATE_RELEASE);
    EXPECT_EQ(err.kind, LVX_ERR_REAL);
    EXPECT_EQ(err.name, "LxFunWin");
    EXPECT_EQ(err.code, row.code);
    EXPECT_NE(host::runErrorGloss(err.kind, err.name, err.code), nullptr);
    EXPECT_EQ(openWindows(), 0);
  }
}

TEST_F(WindowTest, PlacesAndSizesUpToTheBoundAreTaken) {
  libtest::RunError err;
  ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
  EXPECT_EQ(real(R"lx(LxFunWin("Edge", 16384, 16384, 16384, 1, AUTOCLOSEWINDOW,
      FFW_STATIC, "s", 16384, 16384, 16384, 16384))lx",
                 &err),
            0);
  useLumvex(LVX_GATE_RELEASE);
  EXPECT_EQ(err.kind, 0);
  QWidget* w = window("Edge");
  ASSERT_NE(w, nullptr);
  gui([w] { EXPECT_EQ(w->size(), QSize(16384, 1)); });
}

// A picture comes only from a regular file of a size a host reads; anything else shows
// nothing, and a file that would block (a FIFO nobody writes to) is never opened.
TEST_F(WindowTest, PicturesAreReadOnlyFromRegularFilesOfBoundedSize) {
  const QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
  gui([&] {
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path("good.png")));
  });
  ASSERT_EQ(::mkfifo(path("fifo.png").toLocal8Bit().constData(), 0600), 0);
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
  QFile empty(path("empty.png"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // A good picture followed by zeros up to one byte beyond the limit, as a sparse file.
  ASSERT_TRUE(QFile::copy(path("good.png"), path("huge.png")));
  QFile huge(path("huge.png"));
  ASSERT_TRUE(huge.resize(static_cast<qint64>(host::kMaxSourceFileBytes) + 1));
  const struct {
    QString file;
    bool shown;
  } rows[] = {
      {path("good.png"), true},
      {path("fifo.png"), false},
      {path("folder.png"), false},
      {path("empty.png"), false},
      {path("huge.png"), false},
      {path("missing.png"), false},
      {QStringLiteral("/dev/zero"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file.toStdString());
    const std::string source = "LxFunWin(\"Pic\", 0, 0, 200, 100, AUTOCLOSEWINDOW, FFW_BITMAP, \"" +
                               row.file.toStdString() + "\", 0, 0, 50, 50)";
    auto opened = std::async(std::launch::async, [&] { return program(source); });
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // A reader waits for a writer: open the FIFO's other end once, so that it reads
      // the end of the file and the test can go on.
      const int fd = ::open(path("fifo.png").toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << "opening the window blocked";
    }
    opened.get();
    auto* label = child<QLabel>("Pic", row.file.toStdString());
    ASSERT_NE(label, nullptr);
    bool shown = false;
    gui([&] { shown = !label->pixmap().isNull(); });
    EXPECT_EQ(shown, row.shown);
  }
}

TEST_F(WindowTest, TheArrayFormTakesItsArgumentsFromARealArray) {
  // The workspace stays held from making the array to the call that reads it, so no button run
  // gets in between.
  ASSERT_EQ(useLumvex(LVX_GATE_WAIT), 0);
  const double array = real("NewRealArray(20)");
  const toolkit::Object o = toolkit::Object::at(toolkit::handleOf(array));
  // The string area of the calling expression f: two bytes of state, its name, then
  // "ArrT" at 4 and "v" at 9.
  const double args[] = {4, 10, 10, 300, 200, 1, 6, 9, 0, 0, 0, 50, 20, 9};
  // Read in order: title at string offset 4, place and size 10, 10, 300, 200, AUTOCLOSEWINDOW (1),
  // FFW_EDIT (6), name at 9, 0 for a single line, place and size 0, 0, 50, 20, and initial text at
  // 9. Text arguments are offsets into the caller's string area, so the field named "v" also shows
  // "v".
  std::copy(std::begin(args), std::end(args), o.reals());
  libtest::RunError err;
  // 13 is the index of the last value used, not a count: 14 of the 20 cells are filled. The
  // strings stand first in f so that they get the offsets 4 and 9.
  call(R"lx(f(a)= "ArrT", "v", LxFunWin(a, 13))lx", {array}, &err);
  useLumvex(LVX_GATE_RELEASE);
  EXPECT_EQ(err.kind, 0);
  ASSERT_NE(window("ArrT"), nullptr);
  EXPECT_EQ(field("ArrT", "v"), "v");
}

TEST_F(WindowTest, TheContentScrollsInCharacterSteps) {
  // The field ends at 700 by 520, far beyond a window of 160 by 120, so both directions need
  // scrolling.
  program(R"lx(LxFunWin("Scroll", 0, 0, 160, 120, AUTOCLOSEWINDOW,
      FFW_EDIT, "far", 0, 600, 500, 100, 20, ""))lx");
  QWidget* w = window("Scroll");
  ASSERT_NE(w, nullptr);
  auto* far = child<QLineEdit>("Scroll", "far");
  gui([&] {
    // The search stops at direct children, so scroll bars belonging to controls deeper in the
    // window aren't counted.
    const auto bars = w->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bars.size(), 2);
    const QRect before = far->geometry();
    EXPECT_EQ(before.topLeft(), QPoint(600, 500));
    // Half way, the content is moved by about half of what does not fit.
    const QWidget* canvas = far->parentWidget();
    for (QScrollBar* bar : bars) {
      EXPECT_GT(bar->maximum(), 0);
      bar->setValue(bar->maximum() / 2);
    }
    // The content moves by the share of the overflow that the bar has covered. With extent 700,
    // client 150 and maximum 80 the bar stands at 40, so 600 becomes 600 - 550 * 40 / 80 = 325.
    // The half is an integer division here because the bar was set with the same one: a maximum of
    // 81 also puts it at 40.
    const auto halfWay = [](int place, int extent, int client, const QScrollBar* bar) {
      return place - (extent - client) * (bar->maximum() / 2) / static_cast<double>(bar->maximum());
    };
    const QScrollBar* horizontal = bars[0]->orientation() == Qt::Horizontal ? bars[0] : bars[1];
    const QScrollBar* vertical = bars[0]->orientation() == Qt::Vertical ? bars[0] : bars[1];
    EXPECT_NEAR(far->geometry().x(), halfWay(600, 700, canvas->width(), horizontal), 1.0);
    EXPECT_NEAR(far->geometry().y(), halfWay(500, 520, canvas->height(), vertical), 1.0);
    for (QScrollBar* bar : bars)
      bar->setValue(bar->maximum());
    // Scrolled to the end, the far edges of the content meet the client area's.
    EXPECT_EQ(far->geometry().right() + 1, canvas->width());
    EXPECT_EQ(far->geometry().bottom() + 1, canvas->height());
  });
}

}  // namespace
}  // namespace lvx::test
