// The editor's main window.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <utility>

#include "lvx/openlx/file_commands.h"
#include "lvx/openlx/pipeline.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::ui {
namespace {

QString qs(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

MainWindow::MainWindow(std::function<void()> stopRun) {
  setWindowTitle(qs(text::kCaption));
  createToolBar();
  createStatusBar();
  createEditors(std::move(stopRun));
  createMenus();
  resize(800, 600);
  code_->setFocus();
}

void MainWindow::createEditors(std::function<void()> stopRun) {
  code_ = new CodeEdit;
  output_ = new OutputEdit(std::move(stopRun));
  splitter_ = new QSplitter(Qt::Vertical);
  splitter_->setHandleWidth(5);
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(code_);
  splitter_->addWidget(output_);
  setCentralWidget(splitter_);
}

void MainWindow::createMenus() {
  QMenuBar* bar = menuBar();
  for (QMenu* menu : {createFileMenu(), createEditMenu(), createComputeMenu(), createSettingsMenu(),
                      createToolsMenu(), createWindowMenu(), createHelpMenu()}) {
    bar->addMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this] { updateEditItems(); });
  }
}

QAction* MainWindow::addItem(QMenu* menu, int id, const char* caption, const QKeySequence& keys,
                             bool enabled) {
  QAction* action = menu->addAction(qs(caption));
  action->setShortcut(keys);
  action->setEnabled(enabled);
  connect(action, &QAction::triggered, this, [this, id] {
    if (onCommand) onCommand(id);
  });
  actions_[id] = action;
  return action;
}

QMenu* MainWindow::createFileMenu() {
  auto* menu = new QMenu(qs(text::kMenuFile), this);
  addItem(menu, kCmdNew, text::kMenuNew, QKeySequence(Qt::CTRL | Qt::Key_N));
  addItem(menu, kCmdOpen, text::kMenuOpen, QKeySequence(Qt::CTRL | Qt::Key_O));
  addItem(menu, kCmdClose, text::kMenuClose);
  addItem(menu, kCmdCloseAll, text::kMenuCloseAll);
  menu->addSeparator();
  addItem(menu, kCmdSave, text::kMenuSave, QKeySequence(Qt::CTRL | Qt::Key_S));
  addItem(menu, kCmdSaveAll, text::kMenuSaveAll);
  addItem(menu, kCmdSaveAs, text::kMenuSaveAs);
  menu->addSeparator();
  addItem(menu, kCmdExit, text::kMenuExit);
  return menu;
}

QMenu* MainWindow::createEditMenu() {
  auto* menu = new QMenu(qs(text::kMenuEdit), this);
  addItem(menu, kCmdUndo, text::kMenuUndo, QKeySequence(Qt::CTRL | Qt::Key_Z));
  menu->addSeparator();
  addItem(menu, kCmdCut, text::kMenuCut, QKeySequence(Qt::CTRL | Qt::Key_X));
  addItem(menu, kCmdCopy, text::kMenuCopy, QKeySequence(Qt::CTRL | Qt::Key_C));
  addItem(menu, kCmdPaste, text::kMenuPaste, QKeySequence(Qt::CTRL | Qt::Key_V));
  addItem(menu, kCmdDelete, text::kMenuDelete, QKeySequence(Qt::CTRL | Qt::Key_D));
  addItem(menu, kCmdSelectAll, text::kMenuSelectAll, QKeySequence(Qt::CTRL | Qt::Key_A));
  menu->addSeparator();
  // Find/replace and the font dialog come with the dialogs of the editor.
  addItem(menu, kCmdFind, text::kMenuFind, QKeySequence(Qt::CTRL | Qt::Key_F), false);
  menu->addSeparator();
  addItem(menu, kCmdFont, text::kMenuFont, {}, false);
  return menu;
}

QMenu* MainWindow::createComputeMenu() {
  auto* menu = new QMenu(qs(text::kMenuCompute), this);
  addItem(menu, kCmdCompute, text::kMenuComputeItem, QKeySequence(Qt::Key_F8));
  addItem(menu, kCmdCompile, text::kMenuCompile);
  addItem(menu, kCmdExecute, text::kMenuExecute, QKeySequence(Qt::Key_F7));
  menu->addSeparator();
  addItem(menu, kCmdComputeAsNormalModule, text::kMenuAsNormal);
  addItem(menu, kCmdComputeAsTemporaryModule, text::kMenuAsTemporary);
  menu->addSeparator();
  addItem(menu, kCmdComputeClipboard, text::kMenuClipboard, QKeySequence(Qt::Key_F6));
  addItem(menu, kCmdComputeSelection, text::kMenuSelection, QKeySequence(Qt::Key_F5));
  return menu;
}

QMenu* MainWindow::createSettingsMenu() {
  // The workspace and reload commands come with the workspace of the editor.
  auto* menu = new QMenu(qs(text::kMenuSettings), this);
  addItem(menu, 50, text::kMenuSetWorkspace, {}, false);
  addItem(menu, 51, text::kMenuCloseWorkspace, {}, false);
  addItem(menu, 52, text::kMenuSetDefaultWorkspace, {}, false);
  addItem(menu, 53, text::kMenuClearDefaultWorkspace, {}, false);
  menu->addSeparator();
  addItem(menu, 54, text::kMenuReloadAll, {}, false);
  menu->addSeparator();
  addItem(menu, 55, text::kMenuReloadLibraries, {}, false);
  addItem(menu, 56, text::kMenuReloadCommands, {}, false);
  addItem(menu, 57, text::kMenuReloadModules, {}, false);
  addItem(menu, 58, text::kMenuReloadInt, {}, false);
  addItem(menu, 59, text::kMenuReloadReal, {}, false);
  addItem(menu, 60, text::kMenuReloadComplex, {}, false);
  return menu;
}

QMenu* MainWindow::createToolsMenu() {
  // The association, the module manager and the function help come with the workspace
  // and the dialogs of the editor.
  auto* menu = new QMenu(qs(text::kMenuTools), this);
  addItem(menu, 65, text::kMenuUnassociate, {}, false);
  addItem(menu, kCmdToggleBars, text::kMenuHideBars);
  addItem(menu, kCmdModuleManager, text::kMenuModules, QKeySequence(Qt::Key_F2), false);
  addItem(menu, kCmdFunctionHelp, text::kMenuFunctionHelp, QKeySequence(Qt::Key_F3), false);
  return menu;
}

QMenu* MainWindow::createWindowMenu() {
  windowMenu_ = new QMenu(qs(text::kMenuWindow), this);
  addItem(windowMenu_, kCmdNextWindow, text::kMenuNextWindow, QKeySequence(Qt::Key_F9));
  windowMenu_->addSeparator();
  addItem(windowMenu_, kCmdRestoreWindows, text::kMenuRestoreWindows, QKeySequence(Qt::Key_F10));
  windowMenu_->addSeparator();
  addItem(windowMenu_, kCmdWorkspaceFile, text::kMenuWorkspaceFile);
  windowMenu_->addSeparator();
  return windowMenu_;
}

QMenu* MainWindow::createHelpMenu() {
  // The help file comes with the help of the editor.
  auto* menu = new QMenu(qs(text::kMenuHelp), this);
  addItem(menu, kCmdHelp, text::kMenuHelpItem, QKeySequence(Qt::Key_F1), false);
  return menu;
}

void MainWindow::createToolBar() {
  toolBar_ = addToolBar(QString());
  toolBar_->setMovable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  struct Button {
    int id;  // 0: separator
    const char* tip;
  };
  const Button buttons[] = {
      {kCmdNew, text::kTipNew},
      {kCmdOpen, text::kTipOpen},
      {kCmdSave, text::kTipSave},
      {0, nullptr},
      {kCmdCut, text::kTipCut},
      {kCmdCopy, text::kTipCopy},
      {kCmdPaste, text::kTipPaste},
      {0, nullptr},
      {kCmdCompute, text::kTipCompute},
      {kCmdCompile, text::kTipCompile},
      {kCmdExecute, text::kTipExecute},
      {0, nullptr},
      {kCmdComputeClipboard, text::kTipClipboard},
      {kCmdComputeSelection, text::kTipSelection},
      {0, nullptr},
      {kCmdModuleManager, text::kTipModules},
      {0, nullptr},
      {kCmdFunctionHelp, text::kTipFunctionHelp},
      {0, nullptr},
      {kCmdNextWindow, text::kTipNextWindow},
      {0, nullptr},
      {kCmdHelp, text::kTipHelp},
  };
  for (const Button& b : buttons) {
    if (b.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = toolBar_->addAction(qs(b.tip));
    action->setToolTip(qs(b.tip));
    // The module manager, the function help and the help come with later pieces.
    action->setEnabled(b.id != kCmdModuleManager && b.id != kCmdFunctionHelp && b.id != kCmdHelp);
    const int id = b.id;
    connect(action, &QAction::triggered, this, [this, id] {
      if (onCommand) onCommand(id);
    });
  }
}

void MainWindow::createStatusBar() {
  // A label of its own: the menus' passing tips do not wipe it.
  status_ = new QLabel(qs(text::kStatusReady));
  statusBar()->addWidget(status_, 1);
  statusBar()->setSizeGripEnabled(true);
}

void MainWindow::setStatus(const QString& text) {
  if (barsShown_) status_->setText(text);
}

QString MainWindow::statusText() const {
  return status_->text();
}

QAction* MainWindow::action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void MainWindow::rebuildWindowMenu(const std::vector<WindowEntry>& entries) {
  for (QAction* entry : windowEntries_) {
    actions_.erase(entry->data().toInt());
    windowMenu_->removeAction(entry);
    delete entry;
  }
  windowEntries_.clear();
  for (const WindowEntry& e : entries) {
    QAction* entry = addItem(windowMenu_, e.id, e.text.c_str());
    entry->setData(e.id);
    windowEntries_.push_back(entry);
  }
}

QPlainTextEdit* MainWindow::focusedEdit() const {
  QWidget* focus = QApplication::focusWidget();
  if (focus == code_) return code_;
  if (focus == output_) return output_;
  return nullptr;
}

void MainWindow::updateEditItems() {
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool clipText = clip && clip->hasText();
  action(kCmdPaste)->setEnabled(clipText);
  action(kCmdComputeClipboard)->setEnabled(clipText);
  QPlainTextEdit* edit = focusedEdit();
  if (!edit) return;  // the items keep their last state
  const bool selected = edit->textCursor().hasSelection();
  action(kCmdUndo)->setEnabled(edit->document()->isUndoAvailable());
  action(kCmdCut)->setEnabled(selected);
  action(kCmdCopy)->setEnabled(selected);
  action(kCmdDelete)->setEnabled(selected);
  action(kCmdSelectAll)->setEnabled(!edit->document()->isEmpty());
  action(kCmdComputeSelection)->setEnabled(edit == code_);
}

bool MainWindow::runWindowCommand(int id) {
  QPlainTextEdit* edit = focusedEdit();
  switch (id) {
    case kCmdExit:
      close();
      return true;
    case kCmdUndo:
      if (edit) edit->undo();
      return true;
    case kCmdCut:
      if (edit) edit->cut();
      return true;
    case kCmdCopy:
      if (edit) edit->copy();
      return true;
    case kCmdPaste:
      if (edit) edit->paste();
      return true;
    case kCmdDelete:
      if (edit) edit->textCursor().removeSelectedText();
      return true;
    case kCmdSelectAll:
      if (edit) edit->selectAll();
      return true;
    case kCmdToggleBars:
      toggleBars();
      return true;
    case kCmdRestoreWindows: {
      const int total = splitter_->sizes().value(0) + splitter_->sizes().value(1);
      splitter_->setSizes({total / 2, total - total / 2});
      return true;
    }
    default:
      return false;
  }
}

void MainWindow::toggleBars() {
  barsShown_ = !barsShown_;
  toolBar_->setVisible(barsShown_);
  statusBar()->setVisible(barsShown_);
  action(kCmdToggleBars)->setText(qs(barsShown_ ? text::kMenuHideBars : text::kMenuShowBars));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (onClose && !onClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace lvx::openlx::ui
