// The editor's main window: menu bar, and below it the client area with the toolbar,
// the code window over the output window and the status bar. Every menu item, toolbar
// button and accelerator arrives as a command id; the editor decides what it does.
// GUI thread only.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client_area.h"
#include "code_window.h"
#include "lvx/openlx/command_ids.h"
#include "lvx/openlx/file_frame.h"
#include "output_window.h"

class QAction;
class QMenu;
class QLabel;
class QStatusBar;
class QToolBar;

namespace lvx::openlx::ui {

class MainWindow : public QMainWindow {
 public:
  // `stopRun`: the output window's limit box stops the running program through it.
  explicit MainWindow(std::function<void()> stopRun);
  ~MainWindow() override;

  CodeEdit& code() { return *code_; }
  OutputEdit& output() { return *output_; }
  ClientArea& client() { return *client_; }
  QToolBar& toolBar() { return *toolBar_; }
  QStatusBar& statusBar() { return *statusBar_; }

  // Every command id chosen by the user.
  std::function<void(int)> onCommand;
  // Asked before the window closes; false keeps it open.
  std::function<bool()> onClose;
  // The font dialog, started from the current font; nothing when it was cancelled.
  std::function<std::optional<QFont>(const QFont&)> askFont;
  // A file chosen from the Open button's list of recent files.
  std::function<void(const std::string&)> onRecentFile;

  // The main window's own commands (8, 10-15, 17, 66, 71); false for other ids.
  bool runWindowCommand(int id);
  void setStatus(const QString& text);
  QString statusText() const;
  void rebuildWindowMenu(const std::vector<WindowEntry>& entries);
  // The commands popup: one submenu per section, its entries numbered from
  // kFirstCommandEntry over all sections in the order given.
  struct CommandSection {
    std::string title;
    std::vector<std::string> entries;
  };
  void rebuildCommandMenu(const std::vector<CommandSection>& sections);
  // The files the Open button offers, newest first.
  void setRecentFiles(const std::vector<std::string>& paths);
  // The menu action of a command id (null when there is none).
  QAction* action(int id) const;
  // Sets the font of both text windows.
  void setTextFont(const QFont& font);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createMenus();
  QMenu* createCommandMenu();
  void createToolBar();
  void createStatusBar();
  void createEditors(std::function<void()> stopRun);
  QAction* addItem(QMenu* menu, int id, const char* caption, const QKeySequence& keys = {},
                   bool enabled = true);
  // The edit items' states: all of them, those that follow the clipboard, those that
  // follow the focused text window (its selection, text and undo).
  void trackEditItems();
  void updateEditItems();
  void updateClipboardItems();
  void updateFocusItems();
  // The text window with the focus (code_, output_ or null).
  QWidget* focusedEdit() const;
  void toggleBars();
  void chooseFont();
  void send(int id);

  CodeEdit* code_ = nullptr;
  OutputEdit* output_ = nullptr;
  ClientArea* client_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* commandMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  std::vector<QAction*> windowEntries_;
  std::vector<QMetaObject::Connection> itemTracking_;
};

}  // namespace lvx::openlx::ui
