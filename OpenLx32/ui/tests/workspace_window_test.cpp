// The workspace in the editor's window: the default workspace's commands fill the
// commands popup at start-up, run on the engine thread, and the Settings commands work.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "editor_fixture.h"
#include "lvx/openlx/texts.h"
#include "lvx/openlx/workspace.h"
#include "lvx/platform/regstore.h"

namespace lvx::openlx::ui {
namespace {

class WorkspaceWindowTest : public EditorWindowTest {
 protected:
  // The titles of the commands popup's submenus and their items (with their ids).
  std::vector<std::string> commandsPopup() {
    std::vector<std::string> shown;
    for (QAction* top : editor_->window().menuBar()->actions()) {
      if (top->text() != QString::fromUtf8(text::kMenuCommands)) continue;
      for (QAction* sub : top->menu()->actions()) {
        shown.push_back(sub->text().toStdString());
        for (QAction* item : sub->menu()->actions())
          shown.push_back(" " + item->text().toStdString() + "=" +
                          std::to_string(item->data().toInt()));
      }
    }
    return shown;
  }
};

TEST_F(WorkspaceWindowTest, TheDefaultWorkspaceFillsTheCommandsPopupAndItsCommandsRun) {
  std::ofstream(temp_ / "answer.lx") << "6*7;";
  std::ofstream(temp_ / "w.olx") << "#PATH{" << temp_.string() << "}\n"
                                 << "#COMMAND(Tools){\"answer*answer.lx\" \"half*half.lx\"}\n"
                                 << "#COMMAND(Empty){}";
  std::ofstream(temp_ / "half.lx") << "1/2;";
  ASSERT_TRUE(
      platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, (temp_ / "w.olx").string()));
  start("1");
  EXPECT_EQ(commandsPopup(),
            (std::vector<std::string>{"Tools", " answer=2000", " half=2001", "Empty"}));
  ASSERT_NE(editor_->window().action(kFirstCommandEntry), nullptr);
  editor_->window().action(kFirstCommandEntry)->trigger();
  waitForEngine();
  EXPECT_NE(output().find("42"), std::string::npos) << output();
  EXPECT_TRUE(boxes_->boxes().empty());

  // Closing the workspace empties the popup.
  ASSERT_TRUE(editor_->window().action(kCmdCloseWorkspace)->isEnabled());
  editor_->window().action(kCmdCloseWorkspace)->trigger();
  waitForEngine();
  EXPECT_EQ(commandsPopup(), std::vector<std::string>{});
  ASSERT_EQ(boxes_->boxes().size(), 1u);
  EXPECT_EQ(boxes_->boxes()[0].text, text::kWorkspaceClosed);
  EXPECT_EQ(boxes_->boxes()[0].owner, &editor_->window());
}

TEST_F(WorkspaceWindowTest, TheCurrentFileBecomesTheWorkspaceFromTheSettingsMenu) {
  start("#COMMAND(Mine){\"c*c.lx\"}");
  EXPECT_EQ(commandsPopup(), std::vector<std::string>{});
  editor_->command(kCmdSetWorkspace);
  waitForEngine();
  EXPECT_EQ(commandsPopup(), (std::vector<std::string>{"Mine", " c=2000"}));
  editor_->command(kCmdSetDefaultWorkspace);
  EXPECT_EQ(platform::RegistryStore().readDefault(kDefaultWorkspaceKey), source_.string());
}

TEST_F(WorkspaceWindowTest, WhileAProgramRunsTheSettingsCommandsAreRefused) {
  start("while(1, 0);\n");
  editor_->window().show();
  editor_->command(kCmdCompute);
  ASSERT_TRUE(editor_->engineBusy());
  struct Case {
    int id;
    const char* message;
  };
  const Case cases[] = {{kCmdReloadAll, text::kCloseRunningFirst},
                        {kCmdSetWorkspace, text::kCloseRunningFirst},
                        {kCmdCloseWorkspace, text::kCloseRunningFirst},
                        {kCmdReloadLibraries, text::kEngineBusy},
                        {kCmdReloadCommands, text::kEngineBusy},
                        {kCmdReloadModules, text::kEngineBusy},
                        {kCmdReloadInt, text::kEngineBusy}};
  for (const Case& c : cases)
    editor_->command(c.id);
  const std::vector<platform::MessageBoxRequest> shown = boxes_->boxes();
  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].text, cases[i].message) << cases[i].id;
    EXPECT_EQ(shown[i].caption, text::kCaption) << cases[i].id;
    EXPECT_EQ(shown[i].owner, &editor_->window()) << cases[i].id;
  }
  // The run goes on until the monitor's Esc stops it.
  QElapsedTimer timer;
  timer.start();
  QWidget* monitor = nullptr;
  while (monitor == nullptr && timer.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != &editor_->window() && w->isVisible() && w->windowTitle() != QString()) monitor = w;
    }
  }
  ASSERT_NE(monitor, nullptr);
  EXPECT_TRUE(editor_->engineBusy());
  QTest::keyClick(monitor, Qt::Key_Escape);
  waitForEngine();
}

}  // namespace
}  // namespace lvx::openlx::ui
