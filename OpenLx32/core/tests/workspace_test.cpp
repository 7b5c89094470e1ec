// The workspace: applying its sections, the Settings commands and the registry store.
#include <optional>
#include <string>
#include <vector>

#include "lvx/openlx/texts.h"
#include "lvx/platform/regstore.h"
#include "workspace_fixture.h"

namespace lvx::openlx::test {
namespace {

using Strings = std::vector<std::string>;

// A workspace using every section, read in the directory " d " (spaces kept).
std::string fullWorkspace() {
  // LVX_PROBE_A has to be a string literal, as it is joined to its neighbours by the compiler.
  // #MODULE and #COMMAND appear twice to show that their sections add up, whereas the library
  // count stays 1 with the second #LOAD. "bad" has no star and so is no valid command entry.
  return "text the editor ignores\n"
         "#PATH{ d }\n"
         "#LOAD{ <the probe> \"" LVX_PROBE_A
         "\" }\n#LOAD{\"second.dll\"}\n"
         "#INT{\"ints.txt\"} #REAL{\"reals.txt\"} #COMPLEX{\"cx.txt\"}\n"
         "#MODULE{\"m1*mods/m1.lx\" \"m2.lx\"}\n#MODULE{\"m3*/abs/m3.lx\"}\n"
         "#COMMAND(Tools){\"hello*cmd/hello.lx\" \"bad\"}\n#COMMAND(More)\n{\"two*two.lx\"}\n";
}

// Provides the constant and command files the full workspace names, but not the module files:
// their records are made without the files being there.
class WorkspaceApply : public WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    fs::create_directories(path(" d /cmd"));
    writeFile(path(" d /ints.txt"), "I1 = -5\n");
    writeFile(path(" d /reals.txt"), "R1 = 1.5e3\n");
    writeFile(path(" d /cx.txt"), "Z1 = 0, 2\n");
    writeFile(path(" d /cmd/hello.lx"), "R1+1;");
    writeFile(path(" d /two.lx"), "R1-1;");
    // Only stores the path and the text. Nothing is read from the sections until a test calls
    // apply() or a command.
    openWorkspace("full.olx", fullWorkspace());
  }
};

TEST_F(WorkspaceApply, EverySectionIsReadInTheWorkspaceDirectory) {
  workspace_.apply();
  // The part before the star is the name and the rest the path; "m2.lx" without a star is its own
  // name. Kind -259 marks the modules and -260 the commands, and apply() lists the modules first.
  // /abs/m3.lx is absolute and stays as it is.
  EXPECT_EQ(records(),
            (Strings{"-259 m1 ~/ d /mods/m1.lx", "-259 m2.lx ~/ d /m2.lx", "-259 m3 /abs/m3.lx",
                     "-260 hello ~/ d /cmd/hello.lx", "-260 two ~/ d /two.lx"}));
  EXPECT_EQ(menu_.sections,
            (std::vector<CommandMenuSection>{{"Tools", {"hello"}}, {"More", {"two"}}}));
  // A module entry may lack the star, a command entry may not: "bad" is reported and left out of
  // both the menu and the records.
  EXPECT_EQ(boxes(), (std::vector<Box>{note("bad", text::kCommandEntryBad)}));
  EXPECT_EQ(session_.libraries()->count(), 1);
  EXPECT_DOUBLE_EQ(run("R1*2"), 3000.0);
  EXPECT_EQ(runInt("I1"), -5);
  EXPECT_EQ(fs::current_path(), temp_);  // the directory is restored
}

TEST_F(WorkspaceApply, CommandIdsCountFrom2000OverAllSections) {
  workspace_.apply();
  // The code window is empty, so the output comes from the command's own file: R1 is 1500 and
  // hello.lx adds 1.
  EXPECT_EQ(command(kFirstCommandEntry, ""),
            std::string(text::kRunCommand) + path(" d /cmd/hello.lx").string() + "\r\n\r\n1501");
  // The refused entry "bad" stands between hello and two but takes no number, so two directly
  // follows hello.
  EXPECT_EQ(command(kFirstCommandEntry + 1, ""),
            std::string(text::kRunCommand) + path(" d /two.lx").string() + "\r\n\r\n1499");
}

TEST_F(WorkspaceApply, ReloadAllRestartsTheEngineAndReadsCommandsBeforeModules) {
  workspace_.apply();
  // Forgets the box for "bad" from apply(), so the one expected below can only come from the
  // reload.
  presenter_.clear();
  workspace_.runCommand(kCmdReloadAll);
  EXPECT_EQ(records(),
            (Strings{"-260 hello ~/ d /cmd/hello.lx", "-260 two ~/ d /two.lx",
                     "-259 m1 ~/ d /mods/m1.lx", "-259 m2.lx ~/ d /m2.lx", "-259 m3 /abs/m3.lx"}));
  // The constants were registered again in the fresh engine without a question.
  EXPECT_EQ(boxes(), (std::vector<Box>{note("bad", text::kCommandEntryBad)}));
  EXPECT_DOUBLE_EQ(run("R1"), 1500.0);
  // One build by apply() and one by the reload.
  EXPECT_EQ(menu_.builds, 2);
}

TEST_F(WorkspaceApply, ReloadingConstantsAsksForTheFirstOneAndNoAbandonsTheFile) {
  workspace_.apply();
  // R1 is already registered by apply(), so its new definition raises the question, while R2 would
  // be new.
  writeFile(path(" d /reals.txt"), "R1 = 1\nR2 = 2\n");
  // The answer must be waiting before the command runs, because the question is asked inside it.
  presenter_.answer(platform::IDNO);
  workspace_.runCommand(kCmdReloadReal);
  // Takes the last box because the one for "bad" from apply() is still in the list.
  EXPECT_EQ(boxes().back(),
            (Box{text::kRealConstRefused, "R1", platform::MB_YESNO, editor_.owner()}));
  // R2 follows R1 in the file and clashes with nothing, so its absence shows that "no" gives up
  // the rest of the file.
  EXPECT_EQ(compile("R2"), nullptr);
}

TEST_F(WorkspaceApply, ReloadingLibrariesDropsEveryCompiledModule) {
  workspace_.apply();
  command(kFirstCommandEntry, "");  // compiles the command
  main_.path = path("normal.lx").string();
  // Adds a record to the five made by apply(); the reload has to take this one away again.
  command(kCmdComputeAsNormalModule, "7;");
  command(kCmdCompile, "8;");
  // Without a compiled main module beforehand, the null check after the reload would prove
  // nothing.
  ASSERT_NE(pipeline_.mainModule(), nullptr);
  workspace_.runCommand(kCmdReloadLibraries);
  EXPECT_EQ(pipeline_.mainModule(), nullptr);
  EXPECT_EQ(records().size(), 5u);  // the normal module went, the others stay
  for (const ModuleRecord& r : modules_)
    EXPECT_EQ(r.handle, nullptr) << r.name;
  // With the main module gone there is nothing to execute, so the output stays empty.
  EXPECT_EQ(command(kCmdExecute, ""), "");
  EXPECT_EQ(session_.libraries()->count(), 1);
}

TEST_F(WorkspaceApply, OnlyConstantReloadsKeepTheMainModule) {
  workspace_.apply();
  const std::pair<int32_t, bool> cases[] = {
      {kCmdReloadInt, true},        {kCmdReloadReal, true},      {kCmdReloadComplex, true},
      {kCmdReloadLibraries, false}, {kCmdReloadCommands, false}, {kCmdReloadModules, false},
  };
  for (const auto& [id, kept] : cases) {
    // Compiles anew in each round, since the reload of the round before may have dropped the main
    // module.
    command(kCmdCompile, "8;");
    ASSERT_NE(pipeline_.mainModule(), nullptr) << id;
    workspace_.runCommand(id);
    EXPECT_EQ(pipeline_.mainModule() != nullptr, kept) << id;
    // The reload reads in " d " and has to return to the former directory, or later relative paths
    // would resolve there.
    EXPECT_EQ(fs::current_path(), temp_) << id;
  }
}

TEST_F(WorkspaceApply, AnOpenConstantFileIsReadFromTheEditor) {
  // The path must be the one the #INT entry resolves to, or the open file would not be found and
  // the disk would be read.
  openCurrent(" d /ints.txt", "I1 = -5\n");
  editor_.text = "I7 = 70\n";  // typed, not saved
  files_.store(true);
  // apply() has not run, so no constant is registered yet and the reload asks no question. The
  // disk holds only I1; a value for I7 can come only from the editor's text.
  workspace_.runCommand(kCmdReloadInt);
  EXPECT_EQ(boxes(), (std::vector<Box>{}));
  EXPECT_EQ(runInt("I7"), 70);
}

TEST_F(WorkspaceApply, ReloadsAreRefusedWhileThisThreadHoldsTheWorkspace) {
  const host::ModuleCompiler& compiler = session_.compiler();
  // A result of 0 means this thread now holds the gate; otherwise the commands below would not be
  // refused.
  ASSERT_EQ(compiler.useLumvex(LVX_GATE_WAIT), 0);
  workspace_.runCommand(kCmdReloadAll);
  workspace_.runCommand(kCmdReloadModules);
  // No file is current here, which alone would bring the "save first" box. The expected box shows
  // that the held gate is checked before that.
  workspace_.runCommand(kCmdSetWorkspace);
  compiler.useLumvex(LVX_GATE_RELEASE);
  EXPECT_EQ(boxes(), (std::vector<Box>{note(text::kCloseRunningFirst), note(text::kEngineBusy),
                                       note(text::kCloseRunningFirst)}));
  EXPECT_TRUE(modules_.empty());
}

TEST_F(WorkspaceApply, EachCommandSaysWhyAHeldWorkspaceRefusesIt) {
  const std::pair<int32_t, const char*> cases[] = {
      {kCmdSetWorkspace, text::kCloseRunningFirst}, {kCmdCloseWorkspace, text::kCloseRunningFirst},
      {kCmdReloadAll, text::kCloseRunningFirst},    {kCmdReloadLibraries, text::kEngineBusy},
      {kCmdReloadCommands, text::kEngineBusy},      {kCmdReloadModules, text::kEngineBusy},
      {kCmdReloadInt, text::kEngineBusy},           {kCmdReloadReal, text::kEngineBusy},
      {kCmdReloadComplex, text::kEngineBusy},
  };
  // Gives the set command a file it could exchange with the workspace, so the paths compared at
  // the end show that neither moved.
  openCurrent("other.lx", "1");
  const host::ModuleCompiler& compiler = session_.compiler();
  ASSERT_EQ(compiler.useLumvex(LVX_GATE_WAIT), 0);
  for (const auto& [id, message] : cases) {
    // Each command is to raise exactly one box, so the list starts empty in every round.
    presenter_.clear();
    workspace_.runCommand(id);
    EXPECT_EQ(boxes(), (std::vector<Box>{note(message)})) << id;
  }
  // Released before the checks, because a failing ASSERT would otherwise leave the test with the
  // gate still held.
  compiler.useLumvex(LVX_GATE_RELEASE);
  // Nothing was read, made or closed.
  EXPECT_TRUE(modules_.empty());
  // apply() was not called, so zero builds, zero libraries and an unknown I1 show that the
  // refusals came before any reading.
  EXPECT_EQ(menu_.builds, 0);
  EXPECT_EQ(session_.libraries()->count(), 0);
  EXPECT_EQ(compile("I1"), nullptr);
  EXPECT_EQ(files_.workspace().path, path("full.olx"));
  ASSERT_NE(files_.current(), nullptr);
  EXPECT_EQ(files_.current()->path, path("other.lx"));
}

TEST_F(WorkspaceTest, MissingConstantFilesAreReportedAndSkipped) {
  writeFile(path("ok.txt"), "B = 2\n");
  // A directory with a file's name fails at reading, not at opening, and so gets a different box
  // from the missing file.
  fs::create_directories(path("dir.txt"));
  openWorkspace("w.olx", "#PATH{" + temp_.string() + "}#REAL{\"gone.txt\" \"dir.txt\" \"ok.txt\"}");
  workspace_.apply();
  EXPECT_EQ(boxes(),
            (std::vector<Box>{note(path("gone.txt").string(), text::kOpenFileFailed),
                              note(path("dir.txt").string(), text::kReadFileFailedCaption)}));
  EXPECT_DOUBLE_EQ(run("B"), 2.0);
}

TEST_F(WorkspaceTest, EntryNamesMustStayBelow260Bytes) {
  // The two sides of the limit: 259 bytes are accepted, 260 refused.
  const std::string ok(259, 'n'), tooLong(260, 'n');
  // "*c.lx" shows that an empty module name is allowed; its record has two spaces in a row. For a
  // name that is too long, the module box shows the name alone and the command box the whole
  // entry.
  openWorkspace("w.olx", "#MODULE{\"" + ok + "*a.lx\" \"" + tooLong + "*b.lx\" \"*c.lx\"}" +
                             "#COMMAND(T){\"" + ok + "*a.lx\" \"" + tooLong + "*b.lx\"}");
  workspace_.apply();
  // Without #PATH the entries are read in the program's directory.
  EXPECT_EQ(records(),
            (Strings{"-259 " + ok + " bin/a.lx", "-259  bin/c.lx", "-260 " + ok + " bin/a.lx"}));
  EXPECT_EQ(boxes(), (std::vector<Box>{note(tooLong, text::kModuleNameTooLong),
                                       note(tooLong + "*b.lx", text::kCommandEntryBad)}));
}

TEST_F(WorkspaceTest, EntryPathsAreMadeFullUnlessAbsoluteOrTooLong) {
  struct Case {
    std::string entry;
    std::string resolved;  // "~/" is the current directory
    bool tooLong;
  };
  // Chosen so that folder, slash and name make exactly 258 bytes: with a folder of 20 bytes the
  // name gets 237. One more byte is too long, and the entry then comes back as written instead of
  // as a full path.
  const std::string room(258 - temp_.string().size() - 1, 'p');
  // "sub/../b.lx" is shortened although no directory sub was made, and "c:x.lx" is returned
  // unchanged like an absolute path.
  const Case cases[] = {
      {"a.lx", "~/a.lx", false},         {"sub/../b.lx", "~/b.lx", false},
      {"/abs/c.lx", "/abs/c.lx", false}, {"c:x.lx", "c:x.lx", false},
      {room, "~/" + room, false},        {room + "q", room + "q", true},
  };
  for (const Case& c : cases) {
    presenter_.clear();
    bool tooLong = false;
    std::string resolved = resolveEntryPath(c.entry, editor_.owner(), &tooLong);
    if (resolved.rfind(temp_.string() + "/", 0) == 0)
      resolved = "~/" + resolved.substr(temp_.string().size() + 1);
    EXPECT_EQ(resolved, c.resolved) << c.entry;
    EXPECT_EQ(tooLong, c.tooLong) << c.entry;
    EXPECT_EQ(boxes().size(), c.tooLong ? 1u : 0u) << c.entry;
  }
  // The list is cleared at the start of each round, so it still holds the box of the last case.
  EXPECT_EQ(boxes(), (std::vector<Box>{note(room + "q", text::kModulePathTooLong)}));
}

TEST_F(WorkspaceTest, WithoutAWorkspaceNothingIsLoadedAndThePopupIsEmpty) {
  workspace_.apply();
  workspace_.runCommand(kCmdReloadInt);
  EXPECT_TRUE(modules_.empty());
  // Only apply() builds the popup, even with nothing to show; reloading the constants leaves it
  // alone.
  EXPECT_EQ(menu_.builds, 1);
  EXPECT_TRUE(menu_.sections.empty());
  EXPECT_EQ(session_.libraries()->count(), 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkspaceTest, TheCurrentFileBecomesTheWorkspace) {
  // No file is current yet, so there is nothing to make the workspace and the user is told to save
  // first.
  workspace_.runCommand(kCmdSetWorkspace);
  EXPECT_EQ(boxes(), (std::vector<Box>{note(text::kSaveBeforeWorkspace)}));
  presenter_.clear();

  openCurrent("a.olx", "#COMMAND(A){\"x*x.lx\"}");
  workspace_.runCommand(kCmdSetWorkspace);
  EXPECT_EQ(files_.workspace().path, path("a.olx"));
  // Compares addresses: the current file is now the workspace entry itself, and the empty list
  // below shows that the file was moved, not copied.
  EXPECT_EQ(files_.current(), &files_.workspace());
  EXPECT_TRUE(files_.openFiles().empty());
  EXPECT_EQ(menu_.sections, (std::vector<CommandMenuSection>{{"A", {"x"}}}));

  // A second file exchanges places with the open workspace.
  openCurrent("b.olx", "#COMMAND(B){\"y*y.lx\"}");
  workspace_.runCommand(kCmdSetWorkspace);
  EXPECT_EQ(files_.workspace().path, path("b.olx"));
  ASSERT_EQ(files_.openFiles().size(), 1u);
  EXPECT_EQ(files_.openFiles()[0]->path, path("a.olx"));
  // The text has to travel with the file when it leaves the workspace's place.
  EXPECT_EQ(*files_.openFiles()[0]->text, "#COMMAND(A){\"x*x.lx\"}");
  EXPECT_EQ(menu_.sections, (std::vector<CommandMenuSection>{{"B", {"y"}}}));
  // Only y remains: the exchange released the record of the former workspace's command x.
  EXPECT_EQ(records(), (Strings{"-260 y bin/y.lx"}));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkspaceTest, ClosingTheWorkspaceMakesItAnOrdinaryFile) {
  workspace_.runCommand(kCmdCloseWorkspace);
  EXPECT_EQ(boxes(), (std::vector<Box>{note(text::kWorkspaceAlreadyEmpty)}));
  presenter_.clear();

  openCurrent("w.olx", "#LOAD{\"" LVX_PROBE_A "\"} #MODULE{\"m\"}");
  workspace_.runCommand(kCmdSetWorkspace);
  // One library is loaded at this point, so the count of 0 after closing shows that it was
  // unloaded.
  ASSERT_EQ(session_.libraries()->count(), 1);
  workspace_.runCommand(kCmdCloseWorkspace);
  EXPECT_FALSE(files_.workspace().text);
  ASSERT_EQ(files_.openFiles().size(), 1u);
  // The workspace was the file being shown, so it stays current in its new place among the open
  // files.
  EXPECT_EQ(files_.current(), files_.openFiles()[0]);
  EXPECT_EQ(files_.current()->path, path("w.olx"));
  EXPECT_TRUE(modules_.empty());
  EXPECT_TRUE(menu_.sections.empty());
  EXPECT_EQ(session_.libraries()->count(), 0);
  EXPECT_EQ(boxes(), (std::vector<Box>{note(text::kWorkspaceClosed)}));
}

TEST_F(WorkspaceTest, TheDefaultWorkspaceLivesInTheRegistryStore) {
  platform::RegistryStore store;
  // Refused for want of a current file; its box is the first of the three compared at the end.
  workspace_.runCommand(kCmdSetDefaultWorkspace);
  openCurrent("w.olx", "");
  workspace_.runCommand(kCmdSetDefaultWorkspace);
  EXPECT_EQ(store.readDefault(kDefaultWorkspaceKey), path("w.olx").string());
  workspace_.runCommand(kCmdClearDefaultWorkspace);
  // After clearing, the value reads as an empty string.
  EXPECT_EQ(store.readDefault(kDefaultWorkspaceKey), "");
  EXPECT_EQ(boxes(), (std::vector<Box>{note(text::kSaveBeforeDefaultWorkspace),
                                       note(text::kDefaultWorkspaceSet),
                                       note(text::kDefaultWorkspaceCleared)}));
}

TEST_F(WorkspaceTest, CancellingTheAssociationDeletesItsKeysAfterYes) {
  platform::RegistryStore store;
  ASSERT_TRUE(store.writeDefault(".olx", "olxfile"));
  // A backslash separates a key from its subkey, so these values also create the keys in between,
  // such as olxfile\Shell, which are checked for deletion below.
  ASSERT_TRUE(store.writeDefault(".olx\\ini", "/w.olx"));
  ASSERT_TRUE(store.writeDefault("olxfile\\Shell\\Open\\Command", "p %1"));
  ASSERT_TRUE(store.writeDefault("olxfile\\DefaultIcon", "p,1"));
  ASSERT_TRUE(store.writeDefault("other", "kept"));
  // "No" must leave the keys as they are; the second round, with "yes", then deletes them with
  // their subkeys. The key "other" guards against deleting too much.
  presenter_.answer(platform::IDNO);
  workspace_.runCommand(kCmdUnassociate);
  EXPECT_TRUE(store.keyExists(".olx\\ini"));
  presenter_.answer(platform::IDYES);
  workspace_.runCommand(kCmdUnassociate);
  for (const char* key : {".olx", ".olx\\ini", "olxfile", "olxfile\\Shell", "olxfile\\DefaultIcon"})
    EXPECT_FALSE(store.keyExists(key)) << key;
  EXPECT_EQ(store.readDefault("other"), "kept");
  // The question is expected twice, once for each answer, and only the second is followed by the
  // report.
  const Box ask{text::kUnassociateQuestion, text::kCaption, platform::MB_YESNO, editor_.owner()};
  EXPECT_EQ(boxes(), (std::vector<Box>{ask, ask, note(text::kUnassociated)}));
}

TEST_F(WorkspaceTest, ReloadsReadTheWorkspaceAsTheCodeWindowHoldsIt) {
  struct Case {
    int32_t id;
    std::vector<CommandMenuSection> menu;  // after the reload
    Strings records;
  };
  // Reloading one kind keeps the records of the other and appends the new ones: after the commands
  // reload, "old" stays first and "n" follows. The full reload reads commands before modules, so
  // the order turns round.
  const Case cases[] = {
      {kCmdReloadCommands, {{"New", {"n"}}}, {"-259 old bin/old", "-260 n bin/n.lx"}},
      {kCmdReloadModules, {{"Old", {"o"}}}, {"-260 o bin/o.lx", "-259 new bin/new"}},
      {kCmdReloadAll, {{"New", {"n"}}}, {"-260 n bin/n.lx", "-259 new bin/new"}},
  };
  const std::string before = "#COMMAND(Old){\"o*o.lx\"} #MODULE{\"old\"}";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts without a workspace, modules or a shown file.
    releaseAllModuleRecords(session_, modules_, pipeline_);
    // Assigning an empty OpenFile closes the workspace without a command, so no box is raised and
    // the final check for no boxes holds.
    files_.workspace() = OpenFile{};
    files_.setCurrent(nullptr);
    files_.showEmpty();
    const std::string name = "w" + std::to_string(c.id) + ".olx";
    openCurrent(name, before);
    workspace_.runCommand(kCmdSetWorkspace);
    ASSERT_EQ(files_.current(), &files_.workspace());
    const int builds = menu_.builds;
    // Making the current file the workspace again changes nothing.
    workspace_.runCommand(kCmdSetWorkspace);
    EXPECT_EQ(menu_.builds, builds);
    // Typed, not saved: the reload reads it.
    editor_.text = "#COMMAND(New){\"n*n.lx\"} #MODULE{\"new\"}";
    // Marks the typed text as unsaved. The reload takes it into the workspace but does not save
    // it, so the mark is still set afterwards.
    files_.setModified(true);
    workspace_.runCommand(c.id);
    EXPECT_EQ(menu_.sections, c.menu);
    EXPECT_EQ(records(), c.records);
    EXPECT_EQ(files_.workspace().text, editor_.text);
    EXPECT_TRUE(files_.workspace().modified);
  }
  EXPECT_TRUE(boxes().empty());
}

class WorkspaceStart : public WorkspaceTest {
 protected:
  // Starts again with `arguments` and opens the start files.
  bool restartWith(const std::vector<std::string>& arguments) {
    // The session has to be shut down before it can start with other arguments. The open files are
    // not part of it and stay from one start to the next.
    session_.shutdown();
    // Cleared before the start, so the list afterwards holds the boxes of start() and
    // openAtStart() alone.
    presenter_.clear();
    EXPECT_TRUE(session_.start(arguments, kProgram));
    return workspace_.openAtStart();
  }
};

TEST_F(WorkspaceStart, TheDefaultWorkspaceAndTheFileArgumentAreOpened) {
  writeFile(path("w.olx"), "#COMMAND(T){\"c*c.lx\"}");
  writeFile(path("f.lx"), "1+1");
  platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, path("w.olx").string());
  ASSERT_TRUE(restartWith({path("f.lx").string()}));
  // The text is held after the start, but the menu is not filled until apply() below.
  EXPECT_EQ(files_.workspace().text, "#COMMAND(T){\"c*c.lx\"}");
  ASSERT_NE(files_.current(), nullptr);
  EXPECT_EQ(files_.current()->path, path("f.lx"));
  EXPECT_EQ(editor_.text, "1+1");
  workspace_.apply();
  EXPECT_EQ(menu_.sections, (std::vector<CommandMenuSection>{{"T", {"c"}}}));
  EXPECT_TRUE(boxes().empty());

  // The workspace itself as the file argument is not opened twice.
  files_.workspace() = OpenFile{};
  ASSERT_TRUE(restartWith({path("w.olx").string()}));
  // The workspace comes from the registry value again; the argument with the same path adds no
  // second entry and leaves no current file.
  EXPECT_TRUE(files_.workspace().text);
  EXPECT_EQ(files_.current(), nullptr);
  EXPECT_TRUE(files_.openFiles().size() == 1u);  // f.lx from before
}

TEST_F(WorkspaceStart, ABrokenDefaultWorkspaceIsReportedAndTheEditorGoesOn) {
  platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, path("gone.olx").string());
  writeFile(path("f.lx"), "2");
  // A missing workspace file does not end the start: it brings two boxes, the second without an
  // owner window, and the argument is still opened.
  ASSERT_TRUE(restartWith({path("f.lx").string()}));
  EXPECT_FALSE(files_.workspace().text);
  EXPECT_EQ(files_.current()->path, path("f.lx"));
  const std::string gone = path("gone.olx").string();
  EXPECT_EQ(boxes(), (std::vector<Box>{
                         note(gone, text::kOpenFileFailed),
                         {gone, text::kWorkspaceOpenFailedCaption, platform::MB_OK, nullptr}}));
}

TEST_F(WorkspaceStart, WithoutTheRegistryValueThereIsNoWorkspace) {
  writeFile(path("f.lx"), "2");
  ASSERT_TRUE(restartWith({path("f.lx").string()}));
  // A start without a stored value is silent. This differs from a missing key, which ends the
  // start in the next test.
  EXPECT_FALSE(files_.workspace().text);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(WorkspaceStart, AfterTheAssociationIsCancelledAStartWithAFileEnds) {
  writeFile(path("f.lx"), "2");
  presenter_.answer(platform::IDYES);
  workspace_.runCommand(kCmdUnassociate);
  // The key went with the association, so this start fails with a box. The boxes of the cancelling
  // itself are cleared in restartWith().
  EXPECT_FALSE(restartWith({path("f.lx").string()}));
  EXPECT_EQ(boxes(),
            (std::vector<Box>{{text::kRegistryFailed, text::kCaption, platform::MB_OK, nullptr}}));
  // A start without a file makes the association again, and then a file opens.
  session_.shutdown();
  ASSERT_TRUE(session_.start({}, kProgram));
  EXPECT_TRUE(platform::RegistryStore().keyExists(kDefaultWorkspaceKey));
  EXPECT_TRUE(restartWith({path("f.lx").string()}));
}

TEST_F(WorkspaceStart, ATooLongDefaultWorkspacePathEndsTheStart) {
  // No file argument is given, so the refusal is due to the stored path alone, and the box shows
  // it as it was stored.
  const std::string name(300, 'w');
  platform::RegistryStore().writeDefault(kDefaultWorkspaceKey, name);
  EXPECT_FALSE(restartWith({}));
  EXPECT_EQ(boxes(),
            (std::vector<Box>{{name, text::kModulePathTooLong, platform::MB_OK, nullptr}}));
}

// The sample workspace beside the sample programs: its sections, constant files,
// modules and commands work together (the libraries it loads are checked elsewhere).
TEST_F(WorkspaceTest, TheSampleWorkspaceRunsItsCommands) {
  // Goes from the directory of this source up three levels to the one above OpenLx32, so the
  // sample is read from the source tree.
  const fs::path folder = fs::path(__FILE__).parent_path() / "../../../examples/workspace";
  const std::optional<FileText> demo = readFileText(folder / "demo.olx", nullptr);
  ASSERT_TRUE(demo);
  fs::current_path(folder);
  // Taken from the current directory, which gives a full path without the ".." steps of `folder`.
  files_.workspace().path = fs::current_path() / "demo.olx";
  files_.workspace().text = demo->text;
  workspace_.apply();
  EXPECT_EQ(menu_.sections,
            (std::vector<CommandMenuSection>{
                {"Geometry", {"Circle areas", "Rotation"}},
                {"Texts", {"Load help and error texts", "A run error explained"}}}));
  // Four of these are the commands in the menu, which leaves two for the modules.
  EXPECT_EQ(records().size(), 6u);
  for (const Box& b : boxes()) {
    // Only the libraries may be missing, when they were not built.
    EXPECT_EQ(b.caption.rfind("OpenLX：", 0), 0u) << b;
    // The first ".dll" must also be the end of the text, so a box that says more than a library's
    // name fails.
    EXPECT_EQ(b.text.find(".dll"), b.text.size() - 4) << b;
  }
  // `n` counts from 0 through both menu sections: 2 is "Load help and error texts" and 3 is "A run
  // error explained".
  const auto runs = [&](int32_t n) { return command(kFirstCommandEntry + n, ""); };
  EXPECT_NE(runs(0).find("\r\n40030.17359204114"), std::string::npos);
  EXPECT_NE(runs(1).find("\r\nc: -1\r\nc: 1-1.732050807568i\r\ni: -30\r\n3"), std::string::npos);
  // The order matters: before command 2 has loaded the texts, command 3 gives no explanation;
  // afterwards it does. What one command loads therefore stays for the next.
  EXPECT_EQ(runs(3).find("出错原因"), std::string::npos);
  runs(2);
  EXPECT_NE(runs(3).find("出错原因：没有一个条件成立"), std::string::npos);
}

}  // namespace
}  // namespace lvx::openlx::test
