// The function help dialog.
#include "function_help_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>
#include <optional>
#include <utility>

#include "dialog_units.h"
#include "limited_edit.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::ui {
namespace {

QString qs(const char* text) {
  return QString::fromUtf8(text);
}

QRect rectOf(const HelpRect& r) {
  return QRect(r.x, r.y, std::max(0, r.width), std::max(0, r.height));
}

}  // namespace

FunctionHelpDialog::FunctionHelpDialog(QWidget* owner, EditorSession& session, DialogJobs jobs)
    : QDialog(owner), session_(session), jobs_(std::move(jobs)) {
  setObjectName(QStringLiteral("DlgFunHelp"));
  setWindowTitle(qs(text::kHelpTitle));
  setModal(false);
  setSizeGripEnabled(false);
  setFont(dialogFont());
  setMouseTracking(true);
  createControls();
  resize(dialogX(295), dialogY(150));
}

void FunctionHelpDialog::createControls() {
  auto* label = new QLabel(qs(text::kHelpKeyword), this);
  label->setObjectName(QStringLiteral("id%1").arg(kHelpKeywordLabel));
  label->setGeometry(dialogRect(5, 5, 40, 8).adjusted(0, 0, 10, 4));
  keywords_ = new QLineEdit(this);
  keywords_->setObjectName(QStringLiteral("id%1").arg(kHelpKeywordEdit));
  search_ = new QPushButton(qs(text::kHelpSearch), this);
  search_->setObjectName(QStringLiteral("id%1").arg(kHelpSearchButton));
  search_->setAutoDefault(false);
  search_->setDefault(true);
  results_ = new QListWidget(this);
  results_->setObjectName(QStringLiteral("id%1").arg(kHelpResultList));
  results_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("id%1").arg(kHelpTextEdit));
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Enter in the keywords presses the default button: that is the one search.
  connect(search_, &QPushButton::clicked, this, [this] { search(); });
  connect(results_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item, QListWidgetItem*) {
            if (item) chooseName(item->text());
          });
}

void FunctionHelpDialog::placeControls() {
  keywords_->setGeometry(rectOf(layout_.keywordEdit()));
  search_->setGeometry(rectOf(layout_.searchButton()));
  results_->setGeometry(rectOf(layout_.resultList()));
  text_->setGeometry(rectOf(layout_.helpText()));
}

FunctionHelpDialog* FunctionHelpDialog::openFor(QWidget* owner, EditorSession& session,
                                                DialogJobs jobs) {
  // The dialogs carry no meta-object of their own: the owner's children are told apart
  // by their C++ type.
  FunctionHelpDialog* dialog = nullptr;
  for (QObject* child : owner->children()) {
    if ((dialog = dynamic_cast<FunctionHelpDialog*>(child)) != nullptr) break;
  }
  if (dialog == nullptr) dialog = new FunctionHelpDialog(owner, session, std::move(jobs));
  if (!dialog->isOpen()) dialog->open();
  return dialog;
}

void FunctionHelpDialog::open() {
  keywords_->setText(QString::fromStdString(savedKeywords_));
  show();
  raise();
  activateWindow();
  keywords_->setFocus();
}

void FunctionHelpDialog::search() {
  // The keywords as typed, at most kHelpKeywordBytes of them; the search folds the case.
  const std::string keywords = keywords_->text().toStdString();
  {
    const QSignalBlocker quiet(results_);
    results_->clear();
  }
  auto found = std::make_shared<std::optional<std::vector<std::string>>>();
  EditorSession& session = session_;
  postDialogJob(
      jobs_, this,
      [&session, found, keywords, owner = static_cast<void*>(static_cast<QWidget*>(this))] {
        *found = searchHelp(session, keywords, owner);
      },
      [this, found] { showResults(found->value_or(std::vector<std::string>{})); });
  savedKeywords_ = keywords_->text().toStdString();
}

void FunctionHelpDialog::showResults(const std::vector<std::string>& names) {
  const QSignalBlocker quiet(results_);
  results_->clear();
  for (const std::string& name : names)
    results_->addItem(QString::fromStdString(name));
  text_->setPlainText(QString::fromStdString(helpCountText(names.size())));
}

void FunctionHelpDialog::chooseName(const QString& name) {
  auto help = std::make_shared<std::optional<std::string>>();
  EditorSession& session = session_;
  postDialogJob(
      jobs_, this,
      [&session, help, name = name.toStdString(),
       owner = static_cast<void*>(static_cast<QWidget*>(this))] {
        *help = helpTextOf(session, name, owner);
      },
      [this, help] {
        if (*help) text_->setPlainText(toWindowText((*help)->c_str()));
      });
}

void FunctionHelpDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layout_.resize(width(), height());
  placeControls();
}

void FunctionHelpDialog::mouseMoveEvent(QMouseEvent* event) {
  const int y = static_cast<int>(event->position().y());
  if (dragging_) {
    layout_.dragTo(y);
    return;
  }
  if (layout_.overSplitter(y)) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
}

void FunctionHelpDialog::mousePressEvent(QMouseEvent* event) {
  const int y = static_cast<int>(event->position().y());
  if (event->button() == Qt::LeftButton && layout_.overSplitter(y)) {
    dragging_ = true;
    setCursor(Qt::SizeVerCursor);
    grabMouse();
    return;
  }
  QDialog::mousePressEvent(event);
}

void FunctionHelpDialog::mouseReleaseEvent(QMouseEvent* event) {
  if (dragging_ && event->button() == Qt::LeftButton) {
    dragging_ = false;
    releaseMouse();
    placeControls();
    return;
  }
  QDialog::mouseReleaseEvent(event);
}

}  // namespace lvx::openlx::ui
