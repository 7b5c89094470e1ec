// What the workspace tests share: a started session with open files, a module list, a
// pipeline and the workspace over them, a commands popup that remembers how it was
// built, and helpers that write workspace files in the temporary folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lvx/openlx/workspace.h"
#include "open_files_fixture.h"
#include "pipeline_fixture.h"

namespace lvx::openlx::test {

class FakeCommandMenu : public WorkspaceWindows {
 public:
  std::vector<CommandMenuSection> sections;
  int builds = 0;
  void rebuildCommandMenu(const std::vector<CommandMenuSection>& s) override {
    ++builds;
    sections = s;
  }
};

class WorkspaceTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    startReal();
    fs::current_path(temp_);
  }
  void TearDown() override {
    releaseAllModuleRecords(session_, modules_, pipeline_);
    CoreTest::TearDown();
  }

  fs::path path(const std::string& name) const { return temp_ / name; }

  // Writes `text` to `name` and makes it the open workspace.
  void openWorkspace(const std::string& name, const std::string& text) {
    writeFile(path(name), text);
    files_.workspace().path = path(name);
    files_.workspace().text = text;
  }

  // Opens `name` (written with `text`) as the current file, shown in the code window.
  void openCurrent(const std::string& name, const std::string& text) {
    writeFile(path(name), text);
    editor_.openAnswers.push_back(path(name));
    commands_.open();
  }

  // The records of the module list as "kind name path" (paths relative to the folder).
  std::vector<std::string> records() const {
    std::vector<std::string> shown;
    for (const ModuleRecord& r : modules_) {
      std::string p = r.path;
      const std::string prefix = temp_.string() + "/", bin = kBinDir.string() + "/";
      if (p.rfind(prefix, 0) == 0) p = "~/" + p.substr(prefix.size());
      if (p.rfind(bin, 0) == 0) p = "bin/" + p.substr(bin.size());
      shown.push_back(std::to_string(r.kind) + " " + r.name + " " + p);
    }
    return shown;
  }

  // Puts `text` into the code window and runs the pipeline's command `id`; the output.
  std::string command(int32_t id, const std::string& text) {
    main_.code = text;
    output_.text.clear();
    pipeline_.runCommand(id);
    return output_.text;
  }

  // Compiles and runs `source` as an integer expression (deleted afterwards).
  int32_t runInt(const std::string& source) const {
    void* handle = nullptr;
    int32_t paraMax = 0, begin = 0, end = 0;
    int32_t* para = nullptr;
    if (engine().IntCom(source.c_str(), 1, &handle, &paraMax, &para, &begin, &end) != 0) {
      ADD_FAILURE() << source;
      return 0;
    }
    const int32_t v = engine().IntCal(handle, nullptr);
    engine().DeleteFor(LVX_INT, handle);
    return v;
  }

  Box note(const std::string& text, const std::string& caption = "OpenLX") const {
    return {text, caption, platform::MB_OK, editor_.owner()};
  }

  FakeEditor editor_;
  OpenFiles files_{EditorWindows{&output_, &editor_, nullptr, [this] { return editor_.owner(); }},
                   editor_};
  FileCommands commands_{files_};
  FakeComputeWindows main_;
  ModuleList modules_;
  Pipeline pipeline_{session_, main_, modules_, &files_};
  FakeCommandMenu menu_;
  Workspace workspace_{session_, files_, modules_, pipeline_, menu_};
};

}  // namespace lvx::openlx::test
