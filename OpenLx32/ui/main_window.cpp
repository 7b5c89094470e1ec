// The editor's main window.
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "lvx/openlx/texts.h"
#include "toolbar_icons.h"

namespace lvx::openlx::ui {
namespace {

QString qs(const char* text) {
  return QString::fromUtf8(text);
}

// The menu bar, popup by popup: a popup's caption starts it, id 0 is a separator.
struct MenuEntry {
  int id;  // 0: separator; -1: a popup's caption
  const char* caption;
  QKeyCombination keys = {};
};

constexpr int kPopup = -1;

const MenuEntry kMenuBar[] = {
    {kPopup, text::kMenuFile},
    {kCmdNew, text::kMenuNew, Qt::CTRL | Qt::Key_N},
    {kCmdOpen, text::kMenuOpen, Qt::CTRL | Qt::Key_O},
    {kCmdClose, text::kMenuClose},
    {kCmdCloseAll, text::kMenuCloseAll},
    {0, nullptr},
    {kCmdSave, text::kMenuSave, Qt::CTRL | Qt::Key_S},
    {kCmdSaveAll, text::kMenuSaveAll},
    {kCmdSaveAs, text::kMenuSaveAs},
    {0, nullptr},
    {kCmdExit, text::kMenuExit},
    {kPopup, text::kMenuEdit},
    {kCmdUndo, text::kMenuUndo, Qt::CTRL | Qt::Key_Z},
    {0, nullptr},
    {kCmdCut, text::kMenuCut, Qt::CTRL | Qt::Key_X},
    {kCmdCopy, text::kMenuCopy, Qt::CTRL | Qt::Key_C},
    {kCmdPaste, text::kMenuPaste, Qt::CTRL | Qt::Key_V},
    {kCmdDelete, text::kMenuDelete, Qt::CTRL | Qt::Key_D},
    {kCmdSelectAll, text::kMenuSelectAll, Qt::CTRL | Qt::Key_A},
    {0, nullptr},
    {kCmdFind, text::kMenuFind, Qt::CTRL | Qt::Key_F},
    {0, nullptr},
    {kCmdFont, text::kMenuFont},
    {kPopup, text::kMenuCompute},
    {kCmdCompute, text::kMenuComputeItem, QKeyCombination(Qt::Key_F8)},
    {kCmdCompile, text::kMenuCompile},
    {kCmdExecute, text::kMenuExecute, QKeyCombination(Qt::Key_F7)},
    {0, nullptr},
    {kCmdComputeAsNormalModule, text::kMenuAsNormal},
    {kCmdComputeAsTemporaryModule, text::kMenuAsTemporary},
    {0, nullptr},
    {kCmdComputeClipboard, text::kMenuClipboard, QKeyCombination(Qt::Key_F6)},
    {kCmdComputeSelection, text::kMenuSelection, QKeyCombination(Qt::Key_F5)},
    {kPopup, text::kMenuSettings},
    {kCmdSetWorkspace, text::kMenuSetWorkspace},
    {kCmdCloseWorkspace, text::kMenuCloseWorkspace},
    {kCmdSetDefaultWorkspace, text::kMenuSetDefaultWorkspace},
    {kCmdClearDefaultWorkspace, text::kMenuClearDefaultWorkspace},
    {0, nullptr},
    {kCmdReloadAll, text::kMenuReloadAll},
    {0, nullptr},
    {kCmdReloadLibraries, text::kMenuReloadLibraries},
    {kCmdReloadCommands, text::kMenuReloadCommands},
    {kCmdReloadModules, text::kMenuReloadModules},
    {kCmdReloadInt, text::kMenuReloadInt},
    {kCmdReloadReal, text::kMenuReloadReal},
    {kCmdReloadComplex, text::kMenuReloadComplex},
    {kPopup, text::kMenuTools},
    {kCmdUnassociate, text::kMenuUnassociate},
    {kCmdToggleBars, text::kMenuHideBars},
    {kCmdModuleManager, text::kMenuModules, QKeyCombination(Qt::Key_F2)},
    {kCmdFunctionHelp, text::kMenuFunctionHelp, QKeyCombination(Qt::Key_F3)},
    {kPopup, text::kMenuWindow},
    {kCmdNextWindow, text::kMenuNextWindow, QKeyCombination(Qt::Key_F9)},
    {0, nullptr},
    {kCmdRestoreWindows, text::kMenuRestoreWindows, QKeyCombination(Qt::Key_F10)},
    {0, nullptr},
    {kCmdWorkspaceFile, text::kMenuWorkspaceFile},
    {0, nullptr},
    {kPopup, text::kMenuHelp},
    {kCmdHelp, text::kMenuHelpItem, QKeyCombination(Qt::Key_F1)},
};

// The commands that come with the dialogs of the editor: shown, greyed, and left alone
// by the edit-menu update.

// The toolbar: image index and command, in order; id 0 is a separator.
struct ToolButton {
  int id;
  const char* tip;
};

const ToolButton kToolBar[] = {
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

}  // namespace

MainWindow::MainWindow(std::function<void()> stopRun) {
  setWindowTitle(qs(text::kCaption));
  askFont = [this](const QFont& initial) -> std::optional<QFont> {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, this);
    if (!ok) return std::nullopt;
    return font;
  };
  createToolBar();
  createStatusBar();
  createEditors(std::move(stopRun));
  client_ = new ClientArea(toolBar_, code_, output_, statusBar_);
  setCentralWidget(client_);
  createMenus();
  trackEditItems();
  resize(800, 600);
  code_->setFocus();
}

void MainWindow::trackEditItems() {
  // A disabled action's accelerator is ignored, so the items follow every change of
  // what they depend on, not only the opening of a popup: an accelerator always sees
  // the state in force when its key is pressed.
  auto& c = itemTracking_;
  c.push_back(connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
                      [this] { updateClipboardItems(); }));
  c.push_back(connect(qApp, &QApplication::focusChanged, this, [this] { updateFocusItems(); }));
  c.push_back(
      connect(output_, &QPlainTextEdit::selectionChanged, this, [this] { updateFocusItems(); }));
  c.push_back(
      connect(output_, &QPlainTextEdit::undoAvailable, this, [this] { updateFocusItems(); }));
  c.push_back(connect(output_, &QPlainTextEdit::textChanged, this, [this] { updateFocusItems(); }));
  code_->onStateChanged = [this] { updateFocusItems(); };
  // The code window's context menu is the edit popup.
  code_->onContextMenu = [this](const QPoint& at) {
    if (editMenu_) editMenu_->exec(at);
  };
  updateEditItems();
}

MainWindow::~MainWindow() {
  // The windows' focus and texts change while the children go; the items are gone by
  // then.
  for (const QMetaObject::Connection& c : itemTracking_)
    disconnect(c);
  code_->onStateChanged = nullptr;
  code_->onContextMenu = nullptr;
}

void MainWindow::createEditors(std::function<void()> stopRun) {
  code_ = new CodeEdit;
  output_ = new OutputEdit(std::move(stopRun));
}

void MainWindow::send(int id) {
  if (onCommand) onCommand(id);
}

void MainWindow::createMenus() {
  QMenuBar* bar = menuBar();
  QMenu* menu = nullptr;
  for (const MenuEntry& e : kMenuBar) {
    if (e.id == kPopup) {
      menu = new QMenu(qs(e.caption), this);
      bar->addMenu(menu);
      connect(menu, &QMenu::aboutToShow, this, [this] { updateEditItems(); });
      if (e.caption == text::kMenuWindow) windowMenu_ = menu;
      if (e.caption == text::kMenuEdit) editMenu_ = menu;
      // The commands popup is the fourth.
      if (e.caption == text::kMenuSettings) {
        commandMenu_ = createCommandMenu();
        bar->insertMenu(menu->menuAction(), commandMenu_);
      }
    } else if (e.id == 0) {
      menu->addSeparator();
    } else {
      addItem(menu, e.id, e.caption, QKeySequence(e.keys));
    }
  }
}

QAction* MainWindow::addItem(QMenu* menu, int id, const char* caption, const QKeySequence& keys,
                             bool enabled) {
  QAction* action = menu->addAction(qs(caption));
  action->setShortcut(keys);
  action->setEnabled(enabled);
  action->setData(id);
  connect(action, &QAction::triggered, this, [this, id] { send(id); });
  actions_[id] = action;
  return action;
}

void MainWindow::createToolBar() {
  toolBar_ = new QToolBar;
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(QSize(17, 15));
  int image = 0;
  for (const ToolButton& b : kToolBar) {
    if (b.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = toolBar_->addAction(toolbarIcon(image++), qs(b.tip));
    action->setToolTip(qs(b.tip));
    action->setData(b.id);
    const int id = b.id;
    connect(action, &QAction::triggered, this, [this, id] { send(id); });
    if (id == kCmdOpen) {
      // The Open button also lists the files opened last.
      recentMenu_ = new QMenu(qs(text::kRecentFiles), this);
      action->setMenu(recentMenu_);
      if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(action)))
        button->setPopupMode(QToolButton::MenuButtonPopup);
      setRecentFiles({});
    }
  }
}

void MainWindow::createStatusBar() {
  statusBar_ = new QStatusBar;
  // A label of its own: the menus' passing tips do not wipe it.
  status_ = new QLabel(qs(text::kStatusReady));
  statusBar_->addWidget(status_, 1);
  statusBar_->setSizeGripEnabled(true);
}

void MainWindow::setStatus(const QString& text) {
  if (client_->barsShown()) status_->setText(text);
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
  for (const WindowEntry& e : entries)
    windowEntries_.push_back(addItem(windowMenu_, e.id, e.text.c_str()));
}

QMenu* MainWindow::createCommandMenu() {
  auto* menu = new QMenu(qs(text::kMenuCommands), this);
  connect(menu, &QMenu::aboutToShow, this, [this] { updateEditItems(); });
  return menu;
}

void MainWindow::rebuildCommandMenu(const std::vector<CommandSection>& sections) {
  for (auto it = actions_.begin(); it != actions_.end();)
    it = it->first >= kFirstCommandEntry ? actions_.erase(it) : std::next(it);
  // A new popup in the old one's place: a popup once opened while empty is never shown
  // again by the window system, so the old one is not refilled.
  QMenu* old = commandMenu_;
  commandMenu_ = createCommandMenu();
  int id = kFirstCommandEntry;
  for (const CommandSection& section : sections) {
    auto* sub = new QMenu(QString::fromStdString(section.title), commandMenu_);
    for (const std::string& entry : section.entries)
      addItem(sub, id++, entry.c_str());
    commandMenu_->addMenu(sub);
  }
  menuBar()->insertMenu(old->menuAction(), commandMenu_);
  menuBar()->removeAction(old->menuAction());
  old->hide();
  old->deleteLater();
}

void MainWindow::setRecentFiles(const std::vector<std::string>& paths) {
  recentMenu_->clear();
  for (const std::string& path : paths) {
    QAction* entry = recentMenu_->addAction(QString::fromStdString(path));
    connect(entry, &QAction::triggered, this, [this, path] {
      if (onRecentFile) onRecentFile(path);
    });
  }
  if (paths.empty()) recentMenu_->addAction(qs(text::kRecentFilesEmpty))->setEnabled(false);
}

QWidget* MainWindow::focusedEdit() const {
  QWidget* focus = QApplication::focusWidget();
  if (focus == code_ || focus == output_) return focus;
  return nullptr;
}

void MainWindow::updateEditItems() {
  updateClipboardItems();
  updateFocusItems();
}

void MainWindow::updateClipboardItems() {
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool clipText = clip && clip->hasText();
  action(kCmdPaste)->setEnabled(clipText);
  action(kCmdComputeClipboard)->setEnabled(clipText);
}

void MainWindow::updateFocusItems() {
  QWidget* edit = focusedEdit();
  if (!edit) return;  // the items keep their last state
  const bool code = edit == code_;
  const bool selected = code ? code_->hasSelection() : output_->textCursor().hasSelection();
  action(kCmdUndo)->setEnabled(code ? code_->canUndo() : output_->document()->isUndoAvailable());
  action(kCmdCut)->setEnabled(selected);
  action(kCmdCopy)->setEnabled(selected);
  action(kCmdDelete)->setEnabled(selected);
  action(kCmdSelectAll)->setEnabled(code ? !code_->isEmpty() : !output_->document()->isEmpty());
  action(kCmdFind)->setEnabled(code);
  action(kCmdComputeSelection)->setEnabled(code);
}

bool MainWindow::runWindowCommand(int id) {
  QWidget* edit = focusedEdit();
  CodeEdit* code = edit == code_ ? code_ : nullptr;
  OutputEdit* out = edit == output_ ? output_ : nullptr;
  switch (id) {
    case kCmdExit:
      close();
      return true;
    case kCmdUndo:
      if (code) code->undo();
      if (out) out->undo();
      return true;
    case kCmdCut:
      if (code) code->cut();
      if (out) out->cut();
      return true;
    case kCmdCopy:
      if (code) code->copy();
      if (out) out->copy();
      return true;
    case kCmdPaste:
      if (code) code->paste();
      if (out) out->paste();
      return true;
    case kCmdDelete:
      if (code) code->deleteSelection();
      if (out) out->textCursor().removeSelectedText();
      return true;
    case kCmdSelectAll:
      if (code) code->selectAll();
      if (out) out->selectAll();
      return true;
    case kCmdFont:
      chooseFont();
      return true;
    case kCmdToggleBars:
      toggleBars();
      return true;
    case kCmdRestoreWindows:
      client_->restoreSplitter();
      return true;
    default:
      return false;
  }
}

void MainWindow::setTextFont(const QFont& font) {
  code_->setFont(font);
  output_->setFont(font);
}

void MainWindow::chooseFont() {
  if (!askFont) return;
  if (const std::optional<QFont> font = askFont(code_->font())) {
    setTextFont(*font);
    code_->setFocus();
  }
}

void MainWindow::toggleBars() {
  const bool show = !client_->barsShown();
  client_->setBarsShown(show);
  action(kCmdToggleBars)->setText(qs(show ? text::kMenuHideBars : text::kMenuShowBars));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (onClose && !onClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace lvx::openlx::ui
