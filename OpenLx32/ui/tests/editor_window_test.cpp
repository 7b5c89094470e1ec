// The editor over the real engine: the run monitor of a long run and its Esc, a window
// that keeps working while a program runs, the compile error's mark, the help file and
// the recent files.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "editor_fixture.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::ui {
namespace {

// Handles events until `done` holds or `seconds` have passed; whether it held.
bool waitUntil(const std::function<bool()>& done, int seconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

TEST_F(EditorWindowTest, TheMonitorWindowComesForALongRunAndEscStopsIt) {
  start("while(1, 0);\n");
  editor_->window().show();
  editor_->command(kCmdCompute);
  QWidget* monitor = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w != &editor_->window() && w->isVisible() && w->windowTitle() != QString())
            monitor = w;
        }
        return monitor != nullptr;
      },
      20));
  // The window keeps working meanwhile: typed text arrives in the code window.
  editor_->window().code().moveToEnd();
  QTest::keyClicks(&editor_->window().code(), QStringLiteral("//x"));
  EXPECT_EQ(editor_->window().code().text(), "while(1, 0);\n//x");
  EXPECT_TRUE(editor_->engineBusy());

  QTest::keyClick(monitor, Qt::Key_Escape);  // the question is answered Yes
  waitForEngine();
  ASSERT_FALSE(boxes_->boxes().empty());
  EXPECT_NE(output().find(text::kUserStop), std::string::npos) << output();
  EXPECT_FALSE(monitor->isVisible());
  EXPECT_EQ(editor_->window().statusText().toStdString(), text::kStatusReady);
}

TEST_F(EditorWindowTest, ACompileErrorStaysMarkedWhileTheTextAroundItChanges) {
  start("1+2;\n3*(4;\n");
  editor_->command(kCmdCompute);
  waitForEngine();
  CodeEdit& code = editor_->window().code();
  const auto [start, end] = code.errorMark();
  ASSERT_LT(start, end);
  EXPECT_GE(start, 5);  // on the second line
  EXPECT_EQ(code.selectionStart(), start);
  // Text typed in front of it moves the mark along.
  code.setCursorPosition(0);
  QTest::keyClicks(&code, QStringLiteral("  "));
  EXPECT_EQ(code.errorMark(), std::make_pair(start + 2, end + 2));
  // The next compile takes it away.
  code.setPlainText("1");
  editor_->command(kCmdCompile);
  waitForEngine();
  EXPECT_EQ(code.errorMark().first, code.errorMark().second);
}

TEST_F(EditorWindowTest, HelpOpensTheHelpFileBesideTheProgram) {
  start("1");
  std::vector<std::string> opened;
  int answer = 42;
  editor_->openDocument = [&](const std::string& path) {
    opened.push_back(path);
    return answer;
  };
  const std::string help = (fs::path(LVX_BIN_DIR) / "openlx.htm").string();
  ASSERT_TRUE(fs::is_regular_file(help));
  editor_->command(kCmdHelp);
  EXPECT_EQ(opened, std::vector<std::string>{help});
  EXPECT_TRUE(boxes_->boxes().empty());
  // The desktop has no program for it: the user is told which file it was.
  answer = 31;
  editor_->command(kCmdHelp);
  ASSERT_EQ(boxes_->boxes().size(), 1u);
  EXPECT_EQ(boxes_->boxes()[0].text, text::kHelpNotOpened + help);
}

TEST_F(EditorWindowTest, OpenedFilesAreOfferedAgainInTheNextSession) {
  start("1");
  const fs::path other = temp_ / "other.olx";
  std::ofstream(other) << "2+2";
  ASSERT_EQ(editor_->recentFiles().paths().front(), source_.string());
  editor_->shutdown();
  editor_.reset();

  editor_ = std::make_unique<Editor>();
  ASSERT_TRUE(editor_->start({}, fs::path(LVX_BIN_DIR) / "OpenLx32"));
  ASSERT_FALSE(editor_->recentFiles().paths().empty());
  EXPECT_EQ(editor_->recentFiles().paths().front(), source_.string());
  // Chosen from the Open button's list, a file opens as from the dialog.
  editor_->window().onRecentFile(other.string());
  EXPECT_EQ(editor_->window().code().text(), "2+2");
  EXPECT_EQ(editor_->recentFiles().paths().front(), other.string());
  // A file that has gone is taken off the list.
  fs::remove(source_);
  editor_->window().onRecentFile(source_.string());
  for (const std::string& path : editor_->recentFiles().paths())
    EXPECT_NE(path, source_.string());
}

// The list lives in the settings folder: another folder, another list.
TEST_F(EditorWindowTest, RecentFilesAreKeptInTheSettingsFolder) {
  start("1");
  ASSERT_EQ(editor_->recentFiles().paths().front(), source_.string());
  editor_->shutdown();
  editor_.reset();
  EXPECT_TRUE(fs::is_regular_file(temp_ / "config" / "OpenLx32.ini"));

  fs::create_directories(temp_ / "other");
  setenv("LUMVEX_CONFIG_HOME", (temp_ / "other").c_str(), 1);
  RecentFiles elsewhere;
  EXPECT_TRUE(elsewhere.paths().empty());
  elsewhere.add((temp_ / "x.olx").string());
  setenv("LUMVEX_CONFIG_HOME", (temp_ / "config").c_str(), 1);
  RecentFiles here;
  EXPECT_EQ(here.paths(), std::vector<std::string>{source_.string()});
}

}  // namespace
}  // namespace lvx::openlx::ui
