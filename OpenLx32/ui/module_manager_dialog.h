// The module manager: a modal dialog that lists the editor's module records by kind and
// runs or releases them. Running and releasing go to the engine thread; while such a
// job runs the dialog's controls are disabled and it stays open.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "dialog_jobs.h"
#include "lvx/openlx/module_manager.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace lvx::openlx::ui {

// The control ids, as the controls' object names say them ("id550", ...).
enum ModuleManagerControl : int {
  kModuleNameLabel = 550,
  kModuleNameEdit = 551,
  kModulePathLabel = 552,
  kModulePathEdit = 553,
  kModuleRunButton = 554,
  kModuleReleaseButton = 555,
  kModuleReleaseAllButton = 556,
  kModuleKindLabel = 557,
  kModuleKindList = 558,
  kModuleNameList = 559,
};

class ModuleManagerDialog : public QDialog {
 public:
  ModuleManagerDialog(QWidget* owner, std::shared_ptr<ModuleManager> manager, DialogJobs jobs);

  // The command: shows the dialog modally over `owner`; refused with the busy box
  // while an engine job runs (the module list may change under it).
  static void runFor(QWidget* owner, std::shared_ptr<ModuleManager> manager, DialogJobs jobs);

  // The controls as at opening.
  void fill();
  // Choosing a kind (index in the drop-down list) and a name.
  void chooseKind(int index);
  void chooseName(const QString& name);
  // The buttons 554, 555 and 556.
  void runModule();
  void releaseModule();
  void releaseAll();
  // Whether a job of the dialog is queued or running on the engine thread.
  bool jobPending() const { return jobPending_; }

 protected:
  void done(int result) override;

 private:
  void createFields();
  void createButtons();
  void createLists();
  void showNames(int32_t kind);
  int32_t selectedKind() const;
  // Queues `job`; `after` runs on the GUI thread once it is done.
  void post(std::function<void()> job, std::function<void()> after);

  std::shared_ptr<ModuleManager> manager_;
  DialogJobs jobs_;
  bool jobPending_ = false;
  QWidget* controls_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* release_ = nullptr;
  QPushButton* releaseAll_ = nullptr;
  QComboBox* kinds_ = nullptr;
  QListWidget* names_ = nullptr;
};

}  // namespace lvx::openlx::ui
