// The File and Window menu commands: situations, the questions asked, the files
// written, and what the code window shows afterwards.
#include <functional>
#include <map>

#include "lvx/openlx/texts.h"
#include "open_files_fixture.h"

namespace lvx::openlx::test {
namespace {

using platform::IDCANCEL;
using platform::IDNO;
using platform::IDYES;

// Every row of a table test runs inside one TEST_F body, and GoogleTest builds the fixture once
// per body, so the rows share the same file list, fake editor and presenter. The helpers here put
// that shared state back to blank and fill in the workspace.
class FileCommandsTest : public OpenFilesTest {
 protected:
  // Forgets every open file, box, dialog answer and file of the last situation.
  void reset() {
    files_.removeAll();
    // The workspace has a record of its own that openFiles() does not list, so it is blanked
    // separately from the open files.
    files_.workspace() = OpenFile{};
    files_.showEmpty();
    presenter_.clear();
    editor_.openAnswers.clear();
    editor_.saveAnswers.clear();
    // Only the entries go. The directory itself has to stay, because the next row writes its files
    // there and path() names files in it.
    for (const auto& e : fs::directory_iterator(temp_))
      fs::remove_all(e.path());
  }
  // Fills the workspace record directly instead of running a command, so no box appears and the
  // code window keeps what it showed. A situation that needs the workspace in the window calls
  // commands_.workspaceFile() afterwards. Disk and record hold the same text, so the workspace
  // starts out unchanged.
  void openWorkspace(const std::string& text) {
    writeFile(path("w.olx"), text);
    files_.workspace().path = path("w.olx");
    files_.workspace().text = text;
  }
  // The title expected for a current name: "" gives plain "OpenLX", while "a.olx" gives its full
  // path followed by " - OpenLX".
  std::string titleOf(const std::string& name) const {
    return name.empty() ? "OpenLX" : path(name).string() + " - OpenLX";
  }
};

// One row of the table: the state to build, the command to run with the user's replies, and the
// state expected afterwards. Rows are initialised by position, so a new member in the middle
// shifts every row; one added at the end with a default leaves them intact.
struct Situation {
  const char* name;
  // Runs after reset(). Boxes it raises are dropped before the command, so they don't belong in
  // `asked`.
  std::function<void()> setup;
  std::vector<int> answers;                       // to the boxes, in order
  // File names relative to the test directory; std::nullopt stands for a cancelled dialog.
  std::vector<std::optional<std::string>> saves;  // answers of the save dialog
  int command;
  // Builders of the expected boxes, called once the command has run. The complete sequence is
  // compared, so an empty list demands that no box appeared.
  std::vector<std::function<Box()>> asked;
  // Files left out of the map are not checked, so {} says nothing about the disk.
  std::map<std::string, std::optional<std::string>> disk;  // file -> bytes (none: absent)
  // Empty for unnamed text; it then stands for an empty path and the bare title.
  std::string current;                                     // current name afterwards
  bool modified;
  // Order matters, with the most recently opened file first. The workspace is not listed here,
  // even while it is shown.
  std::vector<std::string> open;                     // the open files afterwards, in list order
  // Rows that leave this out skip the check of the window's text, which differs from expecting "",
  // an empty window.
  std::optional<std::string> window = std::nullopt;  // the code window's text afterwards
};

// Each row is played from a blank state and then compared on all sides: boxes, disk, current name,
// title, modified flag, list order and, where given, window text. Disk and window are checked
// separately because a named file's unsaved text can live on in its record while the disk keeps
// the old bytes.
TEST_F(FileCommandsTest, CommandsAskWriteAndSwitchAsTheSituationWants) {
  auto newQuestion = [this] { return question(text::kNewFileChanged, text::kCaption); };
  auto changed = [this] { return question(text::kFileChanged, text::kCaption); };
  // Returns a builder for the question about one file. It keeps only the pointer to the name,
  // which is fine for the string literals passed here but not for a temporary string.
  auto askSave = [this](const char* name) {
    return [this, name] { return question(path(name), text::kAskSaveCaption); };
  };
  // Afterwards the list is b.olx, a.olx, since a newly opened file goes to the front. The disk
  // still has "a" and "b", while "a2" waits in the record of a.olx and "b2" is in the window, so
  // each row can tell written text from merely stored text.
  auto twoFiles = [this] {  // a.olx (changed, stored) and b.olx shown and changed
    open("a.olx", "a");
    type("a2");
    open("b.olx", "b");
    type("b2");
  };
  // Many setups capture the lambdas above by reference, so the table must not outlive this test
  // body.
  const Situation situations[] = {
      {"new: unnamed text saved",
       [&] { type("t"); },
       {IDYES},
       {"n.olx"},
       kCmdNew,
       {newQuestion},
       {{"n.olx", "t"}},
       "",
       false,
       {"n.olx"},
       ""},
      {"new: unnamed text, save dialog cancelled",
       [&] { type("t"); },
       {IDYES},
       {std::nullopt},
       kCmdNew,
       {newQuestion},
       {},
       "",
       true,
       {},
       "t"},
      {"new: unnamed text dropped",
       [&] { type("t"); },
       {IDNO},
       {},
       kCmdNew,
       {newQuestion},
       {},
       "",
       false,
       {},
       ""},
      {"new: cancelled",
       [&] { type("t"); },
       {IDCANCEL},
       {},
       kCmdNew,
       {newQuestion},
       {},
       "",
       true,
       {},
       "t"},
      {"new: named text stored, not written",
       [&] {
         // Leaving a changed named file asks nothing: "a2" moves into its record, and the disk
         // keeps "a".
         open("a.olx", "a");
         type("a2");
       },
       {},
       {},
       kCmdNew,
       {},
       {{"a.olx", "a"}},
       "",
       false,
       {"a.olx"},
       ""},
      {"open: already open file keeps its unsaved text",
       [&] {
         twoFiles();
         // The chosen path differs from the open one only in case, yet it must find the same
         // record. The box shows the path as chosen, "A.olx", the current name stays "a.olx", and
         // no second entry joins the list.
         editor_.openAnswers.push_back(path("A.olx"));
       },
       {},
       {},
       kCmdOpen,
       {[this] { return note(path("A.olx"), text::kAlreadyOpen); }},
       {{"a.olx", "a"}},
       "a.olx",
       true,
       {"b.olx", "a.olx"},
       "a2"},
      {"close: Yes writes, the next file is shown",
       twoFiles,
       {IDYES},
       {},
       kCmdClose,
       {changed},
       {{"b.olx", "b2"}},
       "a.olx",
       true,
       {"a.olx"},
       "a2"},
      {"close: No drops the text",
       twoFiles,
       {IDNO},
       {},
       kCmdClose,
       {changed},
       {{"b.olx", "b"}},
       "a.olx",
       true,
       {"a.olx"}},
      {"close: Cancel",
       twoFiles,
       {IDCANCEL},
       {},
       kCmdClose,
       {changed},
       {{"b.olx", "b"}},
       "b.olx",
       true,
       {"b.olx", "a.olx"},
       "b2"},
      {"close: the last file hands over to the first",
       [&] {
         open("a.olx", "a");
         open("b.olx", "b");
         // After the two opens b.olx is shown at the front of the list. This step moves to a.olx,
         // the last entry, so that closing it has no following file and must go back to b.olx.
         commands_.nextWindow();
       },
       {},
       {},
       kCmdClose,
       {},
       {},
       "b.olx",
       false,
       {"b.olx"},
       "b"},
      {"close: the only file leaves an empty window",
       [&] { open("a.olx", "a"); },
       {},
       {},
       kCmdClose,
       {},
       {},
       "",
       false,
       {},
       ""},
      {"close: the workspace stays",
       [&] {
         openWorkspace("w");
         // Needed so that Close acts on the workspace: openWorkspace() alone leaves the window
         // empty.
         commands_.workspaceFile();
       },
       {},
       {},
       kCmdClose,
       {[this] { return note(path("w.olx"), text::kCannotCloseWorkspace); }},
       {},
       "w.olx",
       false,
       {},
       "w"},
      {"close all: window written, other file declined",
       twoFiles,
       {IDYES, IDNO},
       {},
       kCmdCloseAll,
       {changed, askSave("a.olx")},
       {{"a.olx", "a"}, {"b.olx", "b2"}},
       "",
       false,
       {},
       ""},
      {"close all: other file saved",
       twoFiles,
       {IDNO, IDYES},
       {},
       kCmdCloseAll,
       {changed, askSave("a.olx")},
       {{"a.olx", "a2"}, {"b.olx", "b"}},
       "",
       false,
       {},
       ""},
      {"close all: cancelled at another file",
       twoFiles,
       {IDNO, IDCANCEL},
       {},
       kCmdCloseAll,
       {changed, askSave("a.olx")},
       {{"a.olx", "a"}, {"b.olx", "b"}},
       "a.olx",
       true,
       {"b.olx", "a.olx"},
       "a2"},
      {"close all: the workspace is stored, not asked about",
       [&] {
         openWorkspace("w");
         commands_.workspaceFile();
         // The change is made in the window, so the one question is about the shown text. After
         // No, "w2" never reaches the disk and no second question names w.olx.
         type("w2");
       },
       {IDNO},
       {},
       kCmdCloseAll,
       {changed},
       {{"w.olx", "w"}},
       "",
       false,
       {},
       ""},
      {"save: unnamed text goes through Save as",
       [&] { type("t"); },
       {},
       {"s.olx"},
       kCmdSave,
       {},
       {{"s.olx", "t"}},
       "s.olx",
       false,
       {"s.olx"},
       "t"},
      {"save: unnamed text, dialog cancelled",
       [&] { type("t"); },
       {},
       {std::nullopt},
       kCmdSave,
       {},
       {},
       "",
       true,
       {},
       "t"},
      {"save: named text",
       twoFiles,
       {},
       {},
       kCmdSave,
       {},
       {{"a.olx", "a"}, {"b.olx", "b2"}},
       "b.olx",
       false,
       {"b.olx", "a.olx"}},
      {"save as: a new record beside the old one",
       twoFiles,
       {},
       {"x.olx"},
       kCmdSaveAs,
       {},
       {{"x.olx", "b2"}, {"b.olx", "b"}},
       "x.olx",
       false,
       {"x.olx", "b.olx", "a.olx"},
       "b2"},
      {"save as: over another open file reuses its record",
       twoFiles,
       {},
       {"a.olx"},
       kCmdSaveAs,
       {},
       {{"a.olx", "b2"}, {"b.olx", "b"}},
       "a.olx",
       false,
       {"b.olx", "a.olx"},
       "b2"},
      {"save all: every changed file",
       twoFiles,
       {},
       {},
       kCmdSaveAll,
       {},
       {{"a.olx", "a2"}, {"b.olx", "b2"}},
       "b.olx",
       false,
       {"b.olx", "a.olx"}},
      {"save all: declined unnamed text stays unsaved",
       [&] {
         twoFiles();
         // Stores "b2" in its record and leaves an unnamed window, so three texts are unsaved. The
         // two named ones are written without a question, and the single No applies to "t", which
         // stays in the window and modified.
         commands_.newFile();
         type("t");
       },
       {IDNO},
       {},
       kCmdSaveAll,
       {newQuestion},
       {{"a.olx", "a2"}, {"b.olx", "b2"}},
       "",
       true,
       {"b.olx", "a.olx"},
       "t"},
      {"next window: the only file again",
       [&] { open("a.olx", "a"); },
       {},
       {},
       kCmdNextWindow,
       {},
       {},
       "a.olx",
       false,
       {"a.olx"},
       "a"},
      {"next window: wraps to the first file",
       [&] {
         twoFiles();
         // Moves from b.olx at the front to a.olx at the end, so the command under test is the
         // step that wraps.
         commands_.nextWindow();
       },
       {},
       {},
       kCmdNextWindow,
       {},
       {},
       "b.olx",
       true,
       {"b.olx", "a.olx"},
       "b2"},
      {"next window: from the workspace to the first file",
       [&] {
         open("a.olx", "a");
         openWorkspace("w");
         // With the workspace shown, the current file has no place in the list, and the next
         // window is then the first entry.
         commands_.workspaceFile();
       },
       {},
       {},
       kCmdNextWindow,
       {},
       {},
       "a.olx",
       false,
       {"a.olx"},
       "a"},
      {"next window: cancelled for unnamed text",
       [&] {
         open("a.olx", "a");
         // Leaves a.olx in the list, so there is a file to switch to; Cancel must still keep the
         // unnamed text in the window.
         commands_.newFile();
         type("t");
       },
       {IDCANCEL},
       {},
       kCmdNextWindow,
       {newQuestion},
       {},
       "",
       true,
       {"a.olx"},
       "t"},
      {"workspace file: not open",
       [&] { open("a.olx", "a"); },
       {},
       {},
       kCmdWorkspaceFile,
       {[this] { return note(text::kWorkspaceNotOpen, text::kCaption); }},
       {},
       "a.olx",
       false,
       {"a.olx"},
       "a"},
      {"workspace file: shown",
       [&] { openWorkspace("w"); },
       {},
       {},
       kCmdWorkspaceFile,
       {},
       {},
       "w.olx",
       false,
       {},
       "w"},
      {"window entry: switches to its file",
       twoFiles,
       {},
       {},
       kFirstWindowEntry + 1,
       {},
       {},
       "a.olx",
       true,
       {"b.olx", "a.olx"},
       "a2"},
      {"window entry: unknown id does nothing",
       twoFiles,
       {},
       {},
       kFirstWindowEntry + 5,
       {},
       {},
       "b.olx",
       true,
       {"b.olx", "a.olx"},
       "b2"},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.name);
    reset();
    s.setup();
    // Comes after setup and before the answers are queued, so the comparison below sees only the
    // boxes of the command itself.
    presenter_.clear();
    for (int a : s.answers)
      presenter_.answer(a);
    // Only save answers have a column; a situation that needs an open answer queues it in its
    // setup.
    for (const auto& p : s.saves) {
      editor_.saveAnswers.push_back(p ? std::optional<fs::path>(path(*p)) : std::nullopt);
    }
    // True means the id was recognised, not that something happened: cancelled commands return it
    // too, and so does kFirstWindowEntry + 5, which no open file matches.
    EXPECT_TRUE(commands_.run(s.command));

    std::vector<Box> expected;
    for (const auto& box : s.asked)
      expected.push_back(box());
    EXPECT_EQ(boxes(), expected);
    for (const auto& [name, bytes] : s.disk) {
      // Existence is compared first, so a missing file is reported as such and std::nullopt can
      // demand absence.
      EXPECT_EQ(fs::exists(path(name)), bytes.has_value()) << name;
      if (bytes) {
        EXPECT_EQ(diskText(path(name)), *bytes) << name;
      }
    }
    EXPECT_EQ(files_.currentName(), s.current.empty() ? fs::path() : path(s.current));
    EXPECT_EQ(editor_.titleText, titleOf(s.current));
    EXPECT_EQ(files_.modified(), s.modified);
    std::vector<fs::path> open;
    for (const std::string& name : s.open)
      open.push_back(path(name));
    EXPECT_EQ(openPaths(), open);
    if (s.window) {
      EXPECT_EQ(editor_.text, *s.window);
    }
    // The commands that rebuild the Window menu leave it listing what is open.
    if (s.command == kCmdOpen || s.command == kCmdClose || s.command == kCmdCloseAll ||
        s.command == kCmdSaveAll || s.command == kCmdSaveAs) {
      EXPECT_EQ(editor_.menu, files_.windowEntries());
    }
  }
}

// Looks into the records, where the table sees only the list: the new x.olx at index 0 is
// unmodified, while a.olx at index 1 keeps "a2" as unsaved text.
TEST_F(FileCommandsTest, SaveAsKeepsTheOldRecordWithItsText) {
  open("a.olx", "a");
  type("a2");
  editor_.saveAnswers.push_back(path("x.olx"));
  commands_.saveAs();
  const std::vector<OpenFile*> open = files_.openFiles();
  // Fatal on a mismatch, because the lines below index both records.
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[1]->path, path("a.olx"));
  EXPECT_EQ(*open[1]->text, "a2");
  EXPECT_TRUE(open[1]->modified);
  EXPECT_FALSE(open[0]->modified);
}

TEST_F(FileCommandsTest, CloseAllWithNothingLeftResetsTheWindows) {
  open("a.olx", "a");
  // Both limits start away from 30000 and differ from each other, so the checks show that each
  // window was reset.
  editor_.limitValue = 90000;
  output_.limitValue = 80000;
  output_.text = "results";
  commands_.closeAll();
  EXPECT_EQ(editor_.limitValue, 30000);
  EXPECT_EQ(output_.limitValue, 30000);
  EXPECT_EQ(output_.text, "");
}

// Closing asks about the open file first and the workspace second, each under its own path. No
// lets the closing go on without writing; Cancel stops it at once, so a Cancel on a.olx means
// w.olx is never asked about.
TEST_F(FileCommandsTest, ClosingTheMainWindow) {
  struct Case {
    const char* name;
    std::vector<int> answers;
    // The expected result of confirmClose(), true when the window may close.
    bool closes;
    std::vector<std::string> asked;  // the paths asked about
    std::string aOnDisk, workspaceOnDisk;
  };
  const Case cases[] = {
      {"everything saved", {IDYES, IDYES}, true, {"a.olx", "w.olx"}, "a2", "w2"},
      {"nothing saved", {IDNO, IDNO}, true, {"a.olx", "w.olx"}, "a", "w"},
      {"cancelled at the workspace", {IDNO, IDCANCEL}, false, {"a.olx", "w.olx"}, "a", "w"},
      {"cancelled at the first file", {IDCANCEL}, false, {"a.olx"}, "a", "w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    writeFile(path("w.olx"), "w");
    files_.workspace().path = path("w.olx");
    files_.workspace().text = "w2";
    // Set by hand because the workspace is not shown here: the record holds "w2" while the disk
    // has "w", which makes it a second thing to ask about.
    files_.workspace().modified = true;
    open("a.olx", "a");
    type("a2");
    presenter_.clear();
    for (int a : c.answers)
      presenter_.answer(a);
    EXPECT_EQ(commands_.confirmClose(), c.closes);
    std::vector<Box> expected;
    for (const std::string& name : c.asked) {
      expected.push_back(question(path(name), text::kAskSaveCaption));
    }
    EXPECT_EQ(boxes(), expected);
    EXPECT_EQ(diskText(path("a.olx")), c.aOnDisk);
    EXPECT_EQ(diskText(path("w.olx")), c.workspaceOnDisk);
    if (c.closes) {
      // A confirmed close also empties the file list and the workspace record, even where the
      // answers were No.
      EXPECT_TRUE(files_.openFiles().empty());
      EXPECT_FALSE(files_.workspace().text.has_value());
      EXPECT_TRUE(files_.workspace().path.empty());
    } else {
      // The window stays, marked modified, and nothing was freed.
      EXPECT_TRUE(files_.modified());
      EXPECT_EQ(openPaths(), std::vector<fs::path>{path("a.olx")});
      EXPECT_TRUE(files_.workspace().text.has_value());
      // Asked again, the declined file is still asked about.
      presenter_.clear();
      // Cancel ends the second round at its first box, so front() is the question about a.olx,
      // including in the row where it had been answered No before.
      presenter_.answer(IDCANCEL);
      EXPECT_FALSE(commands_.confirmClose());
      EXPECT_EQ(boxes().front(), question(path("a.olx"), text::kAskSaveCaption));
    }
  }
}

TEST_F(FileCommandsTest, DialogsStartInTheCurrentDirectoryWithTheirFilters) {
  // A cancelled dialog is enough, since the fake editor records the request either way.
  editor_.openAnswers.push_back(std::nullopt);
  commands_.open();
  type("t");
  commands_.saveAs();
  // Requests are kept in call order: index 0 is Open, index 1 is Save as.
  ASSERT_EQ(editor_.dialogs.size(), 2u);
  const FileDialogRequest& o = editor_.dialogs[0];
  EXPECT_EQ(o.title, "打开");
  EXPECT_EQ(o.directory, temp_);
  EXPECT_TRUE(o.mustExist);
  // Only the labels are compared, and their order counts.
  std::vector<std::string> labels;
  for (const FileFilter& f : o.filters)
    labels.push_back(f.label);
  EXPECT_EQ(labels,
            (std::vector<std::string>{"所有文件(*.*)", "OpenLX文件(*.olx)", "AutoOlx文件(*.alx)",
                                      "Lumvex文件(*.lx)", "文本文件(*.txt)"}));
  const FileDialogRequest& s = editor_.dialogs[1];
  EXPECT_EQ(s.title, "另存为");
  EXPECT_TRUE(s.overwritePrompt);
  ASSERT_EQ(s.filters.size(), 1u);
  EXPECT_EQ(s.filters[0].label, "所有文件(*.*)");
}

// The folder of the file chosen in a dialog becomes the current directory: a program
// opened from elsewhere finds its #USE# files and a workspace its entries.
TEST_F(FileCommandsTest, DialogsMakeTheChosenFilesFolderCurrent) {
  fs::create_directories(path("progs/lib"));
  // Save as writes into this folder, so it has to exist beforehand.
  fs::create_directories(path("saved"));
  writeFile(path("progs/circles.alx"), "1;");
  editor_.openAnswers.push_back(fs::path("progs/circles.alx"));  // relative to where we are
  commands_.open();
  EXPECT_EQ(fs::current_path(), path("progs"));
  // The name must be the full path: once "progs" is current, the relative "progs/circles.alx"
  // would no longer lead to the file.
  EXPECT_EQ(files_.currentName(), path("progs/circles.alx"));

  editor_.saveAnswers.push_back(path("saved/copy.alx"));
  commands_.saveAs();
  EXPECT_EQ(fs::current_path(), path("saved"));
  EXPECT_EQ(diskText(path("saved/copy.alx")), "1;");

  // Cancelled, or a file that does not open: the directory follows only a choice.
  editor_.openAnswers.push_back(std::nullopt);
  commands_.open();
  EXPECT_EQ(fs::current_path(), path("saved"));
  editor_.saveAnswers.push_back(std::nullopt);
  commands_.saveAs();
  EXPECT_EQ(fs::current_path(), path("saved"));
}

TEST_F(FileCommandsTest, SwitchingCommandsFocusTheCodeWindow) {
  open("a.olx", "a");
  // The order walks through different states: New stores a.olx, Next window brings it back, Close
  // leaves nothing open, and Close all and Open then run on an empty list. Each must still focus
  // the window exactly once.
  for (int id : {kCmdNew, kCmdNextWindow, kCmdClose, kCmdCloseAll, kCmdOpen}) {
    // Compared as a difference, since the steps before may have moved the focus count already.
    const int before = editor_.focuses;
    commands_.run(id);
    EXPECT_EQ(editor_.focuses, before + 1) << id;
  }
  // Ids that run() does not handle are reported with false, unlike an unused window entry id.
  EXPECT_FALSE(commands_.run(8));
  EXPECT_FALSE(commands_.run(2000));
}

}  // namespace
}  // namespace lvx::openlx::test
