// The module manager's operations over the module list, with the real engine and module
// compiler: listing by kind, running (compiling first), releasing one and all records.
#include "lvx/openlx/module_manager.h"

#include "lvx/openlx/texts.h"
#include "pipeline_fixture.h"

namespace lvx::openlx::test {
namespace {

class ModuleManagerTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    manager_ = std::make_unique<ModuleManager>(session_, modules_, *pipeline_, &open_);
  }
  void TearDown() override {
    manager_.reset();
    PipelineTest::TearDown();
  }

  // A record of `kind` for the file `file` in the temporary folder holding `source`,
  // compiled when `compiled`.
  ModuleRecord& add(const std::string& name, int32_t kind, const std::string& source,
                    bool compiled) {
    const fs::path path = temp_ / (name + ".lx");
    writeFile(path, source);
    ModuleRecord& r = modules_.pushFront({name, path.string(), kind});
    if (compiled) {
      pipeline_->compile(&source, r);
      EXPECT_NE(r.handle, nullptr) << source;
    }
    return r;
  }
  bool defined(const std::string& function) const {
    void* h = compile(function + "(1)");
    if (h) engine().DeleteFor(LVX_REAL, h);
    return h != nullptr;
  }
  Box box(const char* text, const char* caption = text::kCaption) {
    return {text, caption, platform::MB_OK, &owner_};
  }

  int owner_ = 0;  // the dialog, as owner of the boxes
  std::unique_ptr<ModuleManager> manager_;
};

TEST_F(ModuleManagerTest, ListsNamesOfAKindInListOrder) {
  EXPECT_TRUE(manager_->empty());
  EXPECT_EQ(manager_->firstKind(), 0);
  add("s1", kStandardModule, "1", false);
  add("c1", kCommandModule, "1", false);
  add("s2", kStandardModule, "1", false);
  add("Tmp", kTemporaryModule, "1", false);
  EXPECT_FALSE(manager_->empty());
  EXPECT_EQ(manager_->firstKind(), kTemporaryModule);
  EXPECT_EQ(manager_->namesOf(kStandardModule), (std::vector<std::string>{"s2", "s1"}));
  EXPECT_EQ(manager_->namesOf(kCommandModule), (std::vector<std::string>{"c1"}));
  EXPECT_TRUE(manager_->namesOf(kNormalModule).empty());
  // Names are looked up exactly, ASCII letters included.
  ASSERT_NE(manager_->find("Tmp"), nullptr);
  EXPECT_EQ(manager_->find("Tmp")->path, (temp_ / "Tmp.lx").string());
  EXPECT_EQ(manager_->find("tmp"), nullptr);
  EXPECT_EQ(kManagedKinds, (std::array<int32_t, 4>{kStandardModule, kCommandModule, kNormalModule,
                                                   kTemporaryModule}));
}

TEST_F(ModuleManagerTest, RunCompilesAModuleWithoutOneThenRunsIt) {
  fs::create_directories(temp_ / "dir");
  writeFile(temp_ / "dir" / "m.lx", "~twice(x)=x*2; twice(21)");
  ModuleRecord& r =
      modules_.pushFront({"m.lx", (temp_ / "dir" / "m.lx").string(), kStandardModule});
  manager_->run("m.lx", &owner_);
  EXPECT_EQ(output_.text, "\r\n>> 正在编译模块：m.lx\r\n\r\n>> 正在执行模块：m.lx\r\n\r\n42");
  EXPECT_NE(r.handle, nullptr);
  EXPECT_EQ(fs::current_path(), temp_ / "dir");
  // Compiled already: only run.
  output_.text.clear();
  fs::remove(temp_ / "dir" / "m.lx");
  manager_->run("m.lx", &owner_);
  EXPECT_EQ(output_.text, "\r\n>> 正在执行模块：m.lx\r\n\r\n42");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ModuleManagerTest, RunTakesTheOpenFilesText) {
  ModuleRecord& r = add("open", kCommandModule, "5", false);
  open_.files[r.path] = "6";
  manager_->run("open", &owner_);
  EXPECT_EQ(output_.text, "\r\n>> 正在编译模块：open\r\n\r\n>> 正在执行模块：open\r\n\r\n6");
}

TEST_F(ModuleManagerTest, RunFailures) {
  modules_.pushFront({"gone", (temp_ / "gone.lx").string(), kStandardModule});
  manager_->run("gone", &owner_);
  manager_->run("nobody", &owner_);
  EXPECT_EQ(output_.text, "");
  ModuleRecord& bad = add("bad", kNormalModule, "1+)", false);
  manager_->run("bad", &owner_);
  EXPECT_EQ(bad.handle, nullptr);
  EXPECT_EQ(output_.text.rfind("\r\n>> 正在编译模块：bad\r\n", 0), 0u) << output_.text;
  EXPECT_TRUE(output_.text.ends_with("\r\n>> 正在执行模块：bad\r\n")) << output_.text;
  EXPECT_EQ(boxes(), (std::vector<Box>{box(text::kModuleUnreadable), box(text::kModuleMissing),
                                       box(bad.path.c_str(), text::kModuleFailedCaption)}));
}

TEST_F(ModuleManagerTest, ReleaseRemovesNormalAndTemporaryRecordsOnly) {
  struct Case {
    int32_t kind;
    bool leaves;
  };
  const Case cases[] = {{kStandardModule, false},
                        {kCommandModule, false},
                        {kNormalModule, true},
                        {kTemporaryModule, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    command(kCmdCompute, "~inmain(x)=x; 1");
    ASSERT_NE(pipeline_->mainModule(), nullptr);
    add("rel", c.kind, "~fromrel(x)=x", true);
    ASSERT_TRUE(defined("fromrel"));
    EXPECT_EQ(manager_->release("rel", &owner_), c.leaves);
    EXPECT_FALSE(defined("fromrel"));
    EXPECT_FALSE(defined("inmain"));
    EXPECT_EQ(pipeline_->mainModule(), nullptr);
    const ModuleRecord* r = manager_->find("rel");
    EXPECT_EQ(r == nullptr, c.leaves);
    if (r) {
      EXPECT_EQ(r->handle, nullptr);
      modules_.remove(r);
    }
  }
  EXPECT_FALSE(manager_->release("rel", &owner_));
  EXPECT_EQ(boxes(), (std::vector<Box>{box(text::kModuleMissing)}));
  // The workspace was given back.
  EXPECT_EQ(session_.compiler().useLumvex(LVX_GATE_TRY), 0);
  session_.compiler().useLumvex(LVX_GATE_RELEASE);
}

TEST_F(ModuleManagerTest, ReleaseAllKeepsStandardAndCommandRecordsWithoutModules) {
  add("s", kStandardModule, "~fs(x)=x", true);
  add("c", kCommandModule, "~fc(x)=x", true);
  add("n", kNormalModule, "~fn(x)=x", true);
  add("t", kTemporaryModule, "~ft(x)=x", true);
  command(kCmdCompute, "~fm(x)=x; 1");
  EXPECT_TRUE(manager_->releaseAll(&owner_));
  EXPECT_EQ(names(), (std::vector<std::string>{"c", "s"}));
  for (const ModuleRecord& r : modules_)
    EXPECT_EQ(r.handle, nullptr);
  for (const char* f : {"fs", "fc", "fn", "ft", "fm"})
    EXPECT_FALSE(defined(f)) << f;
  EXPECT_EQ(pipeline_->mainModule(), nullptr);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(ModuleManagerTest, AHeldWorkspaceReleasesNothing) {
  ModuleRecord& n = add("n", kNormalModule, "~kept(x)=x", true);
  ASSERT_EQ(session_.compiler().useLumvex(LVX_GATE_WAIT), 0);
  EXPECT_FALSE(manager_->release("n", &owner_));
  EXPECT_FALSE(manager_->releaseAll(&owner_));
  session_.compiler().useLumvex(LVX_GATE_RELEASE);
  EXPECT_EQ(names(), (std::vector<std::string>{"n"}));
  EXPECT_NE(n.handle, nullptr);
  EXPECT_TRUE(defined("kept"));
  EXPECT_EQ(boxes(), (std::vector<Box>{box(text::kEngineBusy), box(text::kEngineBusy)}));
}

}  // namespace
}  // namespace lvx::openlx::test
