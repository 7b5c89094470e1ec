// The function help dialog: modeless, resizable, one per window. It searches the help
// texts that LoadHelp published for keywords and shows the text of a chosen name; the
// result list and the text share the height below the keywords, split where the user
// drags the bar between them. The searches take the workspace on the engine thread.
// Its keyword, split ratio and results are kept from one opening to the next.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "dialog_jobs.h"
#include "lvx/openlx/help_search.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace lvx::openlx {
class EditorSession;
}

namespace lvx::openlx::ui {

// The control ids, as the controls' object names say them ("id571", ...).
enum FunctionHelpControl : int {
  kHelpKeywordLabel = 571,
  kHelpKeywordEdit = 572,
  kHelpSearchButton = 573,
  kHelpResultList = 574,
  kHelpTextEdit = 575,
};

class FunctionHelpDialog : public QDialog {
 public:
  FunctionHelpDialog(QWidget* owner, EditorSession& session, DialogJobs jobs);

  // The command: opens the dialog of `owner`, made the first time; nothing while it is
  // open. Returns the dialog.
  static FunctionHelpDialog* openFor(QWidget* owner, EditorSession& session, DialogJobs jobs);

  // Shows the dialog with the last keyword text.
  void open() override;
  bool isOpen() const { return isVisible(); }
  // The button 573.
  void search();
  // Choosing a name in the result list.
  void chooseName(const QString& name);

  const HelpLayout& layout() const { return layout_; }
  bool dragging() const { return dragging_; }
  // The keyword text kept for the next opening.
  const std::string& savedKeywords() const { return savedKeywords_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void createControls();
  void placeControls();
  void showResults(const std::vector<std::string>& names);

  EditorSession& session_;
  DialogJobs jobs_;
  HelpLayout layout_;
  bool dragging_ = false;
  std::string savedKeywords_;
  QLineEdit* keywords_ = nullptr;
  QPushButton* search_ = nullptr;
  QListWidget* results_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace lvx::openlx::ui
