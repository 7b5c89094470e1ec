// The module manager dialog.
#include "module_manager_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <utility>

#include "dialog_units.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::ui {
namespace {

QString qs(const char* text) {
  return QString::fromUtf8(text);
}

template <typename W>
W* place(W* widget, int id, int x, int y, int width, int height) {
  widget->setObjectName(QStringLiteral("id%1").arg(id));
  widget->setGeometry(dialogRect(x, y, width, height));
  return widget;
}

}  // namespace

ModuleManagerDialog::ModuleManagerDialog(QWidget* owner, std::shared_ptr<ModuleManager> manager,
                                         DialogJobs jobs)
    : QDialog(owner), manager_(std::move(manager)), jobs_(std::move(jobs)) {
  setObjectName(QStringLiteral("DlgModuleManage"));
  setWindowTitle(qs(text::kModulesTitle));
  setModal(true);
  setFont(dialogFont());
  setFixedSize(dialogX(300), dialogY(200));
  controls_ = new QWidget(this);
  controls_->setGeometry(0, 0, width(), height());
  createFields();
  createButtons();
  createLists();
  fill();
}

void ModuleManagerDialog::createFields() {
  place(new QLabel(qs(text::kModuleName), controls_), kModuleNameLabel, 10, 10, 40, 8);
  name_ = place(new QLineEdit(controls_), kModuleNameEdit, 50, 8, 180, 12);
  place(new QLabel(qs(text::kModulePath), controls_), kModulePathLabel, 10, 25, 40, 8);
  path_ = place(new QLineEdit(controls_), kModulePathEdit, 50, 23, 180, 12);
}

void ModuleManagerDialog::createButtons() {
  run_ = place(new QPushButton(qs(text::kModuleRun), controls_), kModuleRunButton, 240, 6, 50, 14);
  release_ = place(new QPushButton(qs(text::kModuleRelease), controls_), kModuleReleaseButton, 240,
                   22, 50, 14);
  releaseAll_ = place(new QPushButton(qs(text::kModuleReleaseAll), controls_),
                      kModuleReleaseAllButton, 240, 38, 50, 14);
  for (QPushButton* b : {run_, release_, releaseAll_})
    b->setAutoDefault(false);
  connect(run_, &QPushButton::clicked, this, [this] { runModule(); });
  connect(release_, &QPushButton::clicked, this, [this] { releaseModule(); });
  connect(releaseAll_, &QPushButton::clicked, this, [this] { releaseAll(); });
}

void ModuleManagerDialog::createLists() {
  place(new QLabel(qs(text::kModuleKind), controls_), kModuleKindLabel, 10, 40, 40, 8);
  // The template's 80 units are the height with the list dropped down.
  kinds_ = place(new QComboBox(controls_), kModuleKindList, 50, 38, 180, 12);
  names_ = place(new QListWidget(controls_), kModuleNameList, 10, 58, 280, 138);
  names_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  connect(kinds_, &QComboBox::activated, this, [this](int index) { chooseKind(index); });
  connect(names_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item, QListWidgetItem*) {
            if (item) chooseName(item->text());
          });
}

void ModuleManagerDialog::fill() {
  name_->clear();
  path_->clear();
  kinds_->clear();
  names_->clear();
  run_->setEnabled(false);
  release_->setEnabled(false);
  if (manager_->empty()) {
    releaseAll_->setEnabled(false);
    return;
  }
  releaseAll_->setEnabled(true);
  const int32_t first = manager_->firstKind();
  for (const int32_t kind : kManagedKinds) {
    kinds_->addItem(qs(moduleKindText(kind)), kind);
    if (kind == first) kinds_->setCurrentIndex(kinds_->count() - 1);
  }
  showNames(first);
}

int32_t ModuleManagerDialog::selectedKind() const {
  return kinds_->currentIndex() < 0 ? 0 : kinds_->currentData().toInt();
}

void ModuleManagerDialog::showNames(int32_t kind) {
  const QSignalBlocker quiet(names_);
  names_->clear();
  for (const std::string& name : manager_->namesOf(kind))
    names_->addItem(QString::fromStdString(name));
}

void ModuleManagerDialog::chooseKind(int index) {
  if (index < 0 || index >= kinds_->count()) return;
  showNames(kinds_->itemData(index).toInt());
}

void ModuleManagerDialog::chooseName(const QString& name) {
  const ModuleRecord* record = manager_->find(name.toStdString());
  if (record == nullptr) {
    platform::messageBox(this, text::kModuleMissing, text::kCaption, platform::MB_OK);
    return;
  }
  name_->setText(QString::fromStdString(record->name));
  path_->setText(QString::fromStdString(record->path));
  run_->setEnabled(true);
  release_->setEnabled(true);
}

void ModuleManagerDialog::post(std::function<void()> job, std::function<void()> after) {
  controls_->setEnabled(false);
  jobPending_ = true;
  auto finish = [this, after = std::move(after)] {
    jobPending_ = false;
    controls_->setEnabled(true);
    if (after) after();
  };
  if (!postDialogJob(jobs_, this, std::move(job), std::move(finish))) {
    jobPending_ = false;
    controls_->setEnabled(true);
  }
}

void ModuleManagerDialog::runModule() {
  auto manager = manager_;
  post([manager, name = name_->text().toStdString(),
        owner = static_cast<void*>(static_cast<QWidget*>(this))] { manager->run(name, owner); },
       {});
}

void ModuleManagerDialog::releaseModule() {
  auto manager = manager_;
  auto removed = std::make_shared<bool>(false);
  post([manager, removed, name = name_->text().toStdString(),
        owner = static_cast<void*>(
            static_cast<QWidget*>(this))] { *removed = manager->release(name, owner); },
       [this, removed] {
         if (*removed) showNames(selectedKind());
       });
}

void ModuleManagerDialog::releaseAll() {
  auto manager = manager_;
  auto released = std::make_shared<bool>(false);
  post(
      [manager, released, owner = static_cast<void*>(static_cast<QWidget*>(this))] {
        *released = manager->releaseAll(owner);
      },
      [this, released] {
        if (*released) fill();
      });
}

void ModuleManagerDialog::done(int result) {
  // The dialog stays while its job runs: the job reports to it.
  if (jobPending_) return;
  QDialog::done(result);
}

void ModuleManagerDialog::runFor(QWidget* owner, std::shared_ptr<ModuleManager> manager,
                                 DialogJobs jobs) {
  if (jobs.isBusy()) {
    platform::messageBox(owner, text::kEngineBusy, text::kCaption, platform::MB_OK);
    return;
  }
  ModuleManagerDialog dialog(owner, std::move(manager), std::move(jobs));
  dialog.exec();
}

}  // namespace lvx::openlx::ui
