// The editor's main window: menu bar, toolbar, the code window over the output window,
// status bar. Every menu item, toolbar button and accelerator arrives as a command id;
// the editor decides what it does. GUI thread only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <vector>

#include "lvx/openlx/command_ids.h"
#include "lvx/openlx/file_frame.h"
#include "text_windows.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace lvx::openlx::ui {

class MainWindow : public QMainWindow {
 public:
  // `stopRun`: the output window's limit box stops the running program through it.
  explicit MainWindow(std::function<void()> stopRun);

  CodeEdit& code() { return *code_; }
  OutputEdit& output() { return *output_; }

  // Every command id chosen by the user.
  std::function<void(int)> onCommand;
  // Asked before the window closes; false keeps it open.
  std::function<bool()> onClose;

  // The main window's own commands (8, 10-15, 66, 71); false for other ids.
  bool runWindowCommand(int id);
  void setStatus(const QString& text);
  QString statusText() const;
  void rebuildWindowMenu(const std::vector<WindowEntry>& entries);
  // The action of a command id (null when there is none).
  QAction* action(int id) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createMenus();
  QMenu* createFileMenu();
  QMenu* createEditMenu();
  QMenu* createComputeMenu();
  QMenu* createSettingsMenu();
  QMenu* createToolsMenu();
  QMenu* createWindowMenu();
  QMenu* createHelpMenu();
  void createToolBar();
  void createStatusBar();
  void createEditors(std::function<void()> stopRun);
  // A menu item that sends `id`, with its shortcut; `enabled` false for commands that
  // come with later pieces of the editor.
  QAction* addItem(QMenu* menu, int id, const char* caption, const QKeySequence& keys = {},
                   bool enabled = true);
  void updateEditItems();
  QPlainTextEdit* focusedEdit() const;
  void toggleBars();

  CodeEdit* code_ = nullptr;
  OutputEdit* output_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  std::vector<QAction*> windowEntries_;
  bool barsShown_ = true;
};

}  // namespace lvx::openlx::ui
