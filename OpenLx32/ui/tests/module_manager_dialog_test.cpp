// The module manager dialog over a real session: what it lists, choosing a name, and
// its three buttons carried out on the engine thread.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "dialog_fixture.h"
#include "lvx/openlx/module_manager.h"
#include "lvx/openlx/texts.h"
#include "module_manager_dialog.h"

namespace lvx::openlx::ui::test {
namespace {

class ModuleManagerDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    manager_ = std::make_shared<ModuleManager>(*session_, modules_, *pipeline_, nullptr);
  }

  // A record for a file holding `source`, compiled when `compiled`.
  void add(const std::string& name, int32_t kind, const std::string& source, bool compiled) {
    const fs::path path = temp_ / name;
    writeFile(path, source);
    ModuleRecord& r = modules_.pushFront({name, path.string(), kind});
    if (compiled) engine_->runAndWait([&] { pipeline_->compile(&source, r); });
    settle();
  }

  std::unique_ptr<ModuleManagerDialog> open() {
    auto dialog = std::make_unique<ModuleManagerDialog>(nullptr, manager_, jobs_);
    return dialog;
  }

  template <typename W>
  static W* control(QWidget* dialog, int id) {
    W* w = dialog->findChild<W*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  static QStringList names(QWidget* dialog) {
    QStringList n;
    auto* list = control<QListWidget>(dialog, kModuleNameList);
    for (int i = 0; i < list->count(); ++i)
      n << list->item(i)->text();
    return n;
  }
  static bool enabled(QWidget* dialog, int id) {
    return control<QPushButton>(dialog, id)->isEnabled();
  }
  void click(QWidget* dialog, int id) {
    control<QPushButton>(dialog, id)->click();
    settle();
  }
  void choose(QWidget* dialog, const QString& name) {
    auto* list = control<QListWidget>(dialog, kModuleNameList);
    const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    list->setCurrentItem(items.front());
  }

  std::shared_ptr<ModuleManager> manager_;
};

TEST_F(ModuleManagerDialogTest, ControlsCarryTheirIdsTextsAndPlaces) {
  auto dialog = open();
  EXPECT_EQ(dialog->windowTitle().toStdString(), text::kModulesTitle);
  const std::pair<int, const char*> texts[] = {{kModuleNameLabel, text::kModuleName},
                                               {kModulePathLabel, text::kModulePath},
                                               {kModuleKindLabel, text::kModuleKind}};
  for (const auto& [id, label] : texts)
    EXPECT_EQ(control<QLabel>(dialog.get(), id)->text().toStdString(), label);
  const std::pair<int, const char*> buttons[] = {
      {kModuleRunButton, text::kModuleRun},
      {kModuleReleaseButton, text::kModuleRelease},
      {kModuleReleaseAllButton, text::kModuleReleaseAll}};
  for (const auto& [id, label] : buttons) {
    EXPECT_EQ(control<QPushButton>(dialog.get(), id)->text().toStdString(), label);
    EXPECT_FALSE(enabled(dialog.get(), id)) << "the list is empty";
  }
  // The buttons stand right of the edits, the list below everything.
  const QRect edit = control<QLineEdit>(dialog.get(), kModuleNameEdit)->geometry();
  const QRect run = control<QPushButton>(dialog.get(), kModuleRunButton)->geometry();
  const QRect list = control<QListWidget>(dialog.get(), kModuleNameList)->geometry();
  EXPECT_LT(edit.right(), run.left());
  EXPECT_GT(list.top(), control<QComboBox>(dialog.get(), kModuleKindList)->geometry().bottom());
  EXPECT_LE(list.bottom(), dialog->height());
}

TEST_F(ModuleManagerDialogTest, OpensOnTheFirstRecordsKindAndShowsAChosenName) {
  add("s.lx", kStandardModule, "1", false);
  add("t.lx", kTemporaryModule, "1", false);
  add("s2.lx", kStandardModule, "1", false);
  auto dialog = open();
  auto* kinds = control<QComboBox>(dialog.get(), kModuleKindList);
  ASSERT_EQ(kinds->count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(kinds->itemText(i).toStdString(), moduleKindText(kManagedKinds[i]));
  EXPECT_EQ(kinds->currentIndex(), 0);
  EXPECT_EQ(names(dialog.get()), (QStringList{"s2.lx", "s.lx"}));
  EXPECT_FALSE(enabled(dialog.get(), kModuleRunButton));
  EXPECT_FALSE(enabled(dialog.get(), kModuleReleaseButton));
  EXPECT_TRUE(enabled(dialog.get(), kModuleReleaseAllButton));

  dialog->chooseKind(3);
  EXPECT_EQ(names(dialog.get()), (QStringList{"t.lx"}));
  choose(dialog.get(), "t.lx");
  EXPECT_EQ(control<QLineEdit>(dialog.get(), kModuleNameEdit)->text(), "t.lx");
  EXPECT_EQ(control<QLineEdit>(dialog.get(), kModulePathEdit)->text().toStdString(),
            (temp_ / "t.lx").string());
  EXPECT_TRUE(enabled(dialog.get(), kModuleRunButton));
  EXPECT_TRUE(enabled(dialog.get(), kModuleReleaseButton));

  // A name that is gone since the list was filled.
  modules_.remove(manager_->find("t.lx"));
  dialog->chooseName("t.lx");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, text::kModuleMissing);
  EXPECT_EQ(boxes()[0].owner, dialog.get());
}

TEST_F(ModuleManagerDialogTest, RunCompilesAndRunsOnTheEngineThread) {
  add("m.lx", kNormalModule, "~twice(x)=x*2; twice(4)", false);
  auto dialog = open();
  dialog->chooseKind(2);
  choose(dialog.get(), "m.lx");
  click(dialog.get(), kModuleRunButton);
  EXPECT_FALSE(dialog->jobPending());
  EXPECT_EQ(output_.text, "\r\n>> 正在编译模块：m.lx\r\n\r\n>> 正在执行模块：m.lx\r\n\r\n8");
  EXPECT_NE(manager_->find("m.lx")->handle, nullptr);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ModuleManagerDialogTest, ReleaseKeepsStandardAndRemovesTemporaryRecords) {
  add("s.lx", kStandardModule, "~fs(x)=x", true);
  add("t.lx", kTemporaryModule, "~ft(x)=x", true);
  compute("~fm(x)=x; 1");
  ASSERT_NE(pipeline_->mainModule(), nullptr);
  auto dialog = open();
  EXPECT_EQ(names(dialog.get()), (QStringList{"t.lx"}));
  choose(dialog.get(), "t.lx");
  click(dialog.get(), kModuleReleaseButton);
  EXPECT_TRUE(names(dialog.get()).isEmpty());
  EXPECT_EQ(manager_->find("t.lx"), nullptr);
  EXPECT_EQ(pipeline_->mainModule(), nullptr);

  dialog->chooseKind(0);
  choose(dialog.get(), "s.lx");
  click(dialog.get(), kModuleReleaseButton);
  EXPECT_EQ(names(dialog.get()), (QStringList{"s.lx"}));
  ASSERT_NE(manager_->find("s.lx"), nullptr);
  EXPECT_EQ(manager_->find("s.lx")->handle, nullptr);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ModuleManagerDialogTest, ReleaseAllFillsTheDialogAgain) {
  add("c.lx", kCommandModule, "~fc(x)=x", true);
  add("n.lx", kNormalModule, "~fn(x)=x", true);
  auto dialog = open();
  choose(dialog.get(), "n.lx");
  click(dialog.get(), kModuleReleaseAllButton);
  EXPECT_TRUE(control<QLineEdit>(dialog.get(), kModuleNameEdit)->text().isEmpty());
  EXPECT_EQ(control<QComboBox>(dialog.get(), kModuleKindList)->currentIndex(), 1);
  EXPECT_EQ(names(dialog.get()), (QStringList{"c.lx"}));
  EXPECT_FALSE(enabled(dialog.get(), kModuleReleaseButton));

  // With nothing left in the list, every button is off.
  modules_.clear();
  click(dialog.get(), kModuleReleaseAllButton);
  EXPECT_EQ(control<QComboBox>(dialog.get(), kModuleKindList)->count(), 0);
  EXPECT_FALSE(enabled(dialog.get(), kModuleReleaseAllButton));
}

TEST_F(ModuleManagerDialogTest, ABusyEngineRefusesTheDialogAndItsJobs) {
  add("s.lx", kStandardModule, "1", false);
  DialogJobs refusing{[](DialogJobs::Job) { return false; }, [] { return true; }};
  ModuleManagerDialog::runFor(nullptr, manager_, refusing);  // returns at once
  ModuleManagerDialog dialog(nullptr, manager_, refusing);
  choose(&dialog, "s.lx");
  dialog.runModule();
  EXPECT_FALSE(dialog.jobPending());
  const std::vector<platform::MessageBoxRequest> shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  for (const platform::MessageBoxRequest& b : shown)
    EXPECT_EQ(b.text, text::kEngineBusy);
  EXPECT_EQ(shown[1].owner, &dialog);
}

}  // namespace
}  // namespace lvx::openlx::ui::test
