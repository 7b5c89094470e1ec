// The open-file list, the code window's state, and reading and writing files.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "lvx/openlx/texts.h"
#include "open_files_fixture.h"

namespace lvx::openlx::test {
namespace {

TEST(SamePath, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/tmp/A.olx", "/tmp/a.OLX", true},
      {"/tmp/程序.olx", "/tmp/程序.OLX", true},
      {"/tmp/É.olx", "/tmp/é.olx", false},  // not ASCII: compared exactly
      {"/tmp/a.olx", "/tmp/a.olx ", false},
      {"/tmp/a[.olx", "/tmp/a{.olx", false},  // no folding beyond the letters
  };
  for (const Case& c : cases)
    EXPECT_EQ(samePath(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST_F(OpenFilesTest, StoreCreatesRecordsNewestFirstAndReusesTheSamePath) {
  // Nothing is stored for an unnamed text.
  editor_.text = "x";
  EXPECT_EQ(files_.store(true), nullptr);
  EXPECT_TRUE(files_.openFiles().empty());

  files_.showUnstored("a", "a.olx", FileEncoding::Utf8);  // relative: made full
  files_.store(false);
  files_.showUnstored("b", path("b.olx"), FileEncoding::Utf8);
  files_.store(true);
  EXPECT_EQ(openPaths(), (std::vector<fs::path>{path("b.olx"), path("a.olx")}));
  EXPECT_EQ(files_.current()->path, path("b.olx"));

  // The same path in other letters case is the same record; its text is replaced.
  files_.showUnstored("A2", path("A.OLX"), FileEncoding::Utf8);
  OpenFile* stored = files_.store(true);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->path, path("a.olx"));
  EXPECT_EQ(*files_.findText(path("a.olx")), "A2");
  EXPECT_TRUE(stored->modified);
  EXPECT_EQ(openPaths().size(), 2u);

  // A name too long for a full path is not stored.
  files_.showUnstored("long", std::string(kMaxPathBytes + 1, 'x'), FileEncoding::Utf8);
  EXPECT_EQ(files_.store(false), nullptr);
}

TEST_F(OpenFilesTest, FindTextLooksAtTheWorkspaceFirstAndOnlyAtOpenRecords) {
  files_.showUnstored("file", path("w.olx"), FileEncoding::Utf8);
  files_.store(false);
  EXPECT_EQ(*files_.findText(path("W.olx")), "file");
  EXPECT_EQ(files_.findText(path("other.olx")), nullptr);

  files_.workspace().path = path("w.olx");
  files_.workspace().text = "workspace";
  EXPECT_EQ(*files_.findText(path("w.olx")), "workspace");
  files_.workspace().text.reset();  // a closed workspace does not count
  EXPECT_EQ(*files_.findText(path("w.olx")), "file");
}

TEST_F(OpenFilesTest, ShowSetsWindowNameTitleAndFlagOrEmptiesTheWindow) {
  files_.showUnstored("text", path("s.olx"), FileEncoding::Utf8);
  files_.store(true);
  files_.setModified(false);
  editor_.text = "other";
  files_.show();
  EXPECT_EQ(editor_.text, "text");
  EXPECT_EQ(files_.currentName(), path("s.olx"));
  EXPECT_EQ(editor_.titleText, path("s.olx").string() + " - OpenLX");
  EXPECT_TRUE(files_.modified());

  files_.setCurrent(nullptr);
  files_.show();
  EXPECT_EQ(editor_.text, "");
  EXPECT_EQ(editor_.titleText, "OpenLX");
  EXPECT_TRUE(files_.currentName().empty());
  EXPECT_FALSE(files_.modified());
}

TEST_F(OpenFilesTest, ShowSkipsTextsTooLargeForTheWindow) {
  struct Case {
    const char* name;
    int32_t cap;      // the most the window settles on
    bool smallShown;  // the next file fits
  };
  // "small" (5 bytes) is stored first, so it is the next record after "big" (40 bytes).
  const Case cases[] = {
      {"both fit", 0, false}, {"big too large", 20, true}, {"both too large", 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter_.clear();
    files_.removeAll();
    editor_.cap = 0;
    files_.showUnstored("small", path("small.olx"), FileEncoding::Utf8);
    files_.store(false);
    files_.showUnstored(std::string(40, 'b'), path("big.olx"), FileEncoding::Utf8);
    files_.store(false);
    editor_.limitValue = 10;
    editor_.cap = c.cap;
    files_.show();
    if (c.cap == 0) {
      EXPECT_EQ(files_.currentName(), path("big.olx"));
      EXPECT_GE(editor_.limitValue, 50);  // the window was given room for the text
      EXPECT_TRUE(boxes().empty());
      continue;
    }
    std::vector<Box> expected{note(path("big.olx"), text::kTooLargeTryNext)};
    if (!c.smallShown) expected.push_back(note(path("small.olx"), text::kTooLargeTryNext));
    EXPECT_EQ(boxes(), expected);
    EXPECT_EQ(files_.currentName(), c.smallShown ? path("small.olx") : fs::path());
    EXPECT_EQ(editor_.text, c.smallShown ? "small" : "");
    EXPECT_EQ(editor_.titleText,
              c.smallShown ? path("small.olx").string() + " - OpenLX" : std::string("OpenLX"));
  }
}

TEST_F(OpenFilesTest, WindowEntriesListEveryOpenRecordInListOrder) {
  for (const char* name : {"1.olx", "2.olx"}) {
    files_.showUnstored(name, path(name), FileEncoding::Utf8);
    files_.store(false);
  }
  files_.workspace().path = path("w.olx");
  files_.workspace().text = "w";
  files_.rebuildWindowMenu();
  const std::vector<WindowEntry> expected{
      {1000, path("w.olx")}, {1001, path("2.olx")}, {1002, path("1.olx")}};
  EXPECT_EQ(editor_.menu, expected);
  EXPECT_EQ(files_.entryText(1001), path("2.olx").string());
  EXPECT_EQ(files_.entryText(1003), std::nullopt);
}

// --- files on disk ---

TEST_F(OpenFilesTest, ReadsTheEncodingsAndWritesEachBackUnchanged) {
  struct Case {
    const char* name;
    std::string bytes;  // on disk
    std::string text;   // as shown
    Charset charset;
    LineEnds lineEnds;
  };
  using enum Charset;
  using enum LineEnds;
  const Case cases[] = {
      {"utf8", "f(x)=x+1; // 中文\n", "f(x)=x+1; // 中文\n", Utf8, Lf},
      {"utf8 crlf", "f(x)=x+1; // 中文\r\n", "f(x)=x+1; // 中文\r\n", Utf8, CrLf},
      {"gbk", "f(x)=x+1; // \xD6\xD0\xCE\xC4\r\n", "f(x)=x+1; // 中文\r\n", Gbk, CrLf},
      {"lf first", "1;\n2;\r\n", "1;\n2;\r\n", Utf8, Lf},
      {"one line", "1+2", "1+2", Utf8, Lf},
      {"bom",
       "\xEF\xBB\xBF"
       "1+2",
       "1+2", Utf8Bom, Lf},
      {"empty", "", "", Utf8, Lf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = path(std::string(c.name) + ".olx");
    writeFile(file, c.bytes);
    const std::optional<FileText> read = files_.read(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->text, c.text);
    EXPECT_EQ(read->encoding.charset, c.charset);
    EXPECT_EQ(read->encoding.lineEnds, c.lineEnds);
    fs::remove(file);
    ASSERT_TRUE(writeFileText(file, read->text, read->encoding, nullptr));
    EXPECT_EQ(readBytes(file), saved(c.bytes));
  }
  EXPECT_TRUE(boxes().empty());
}

// The text windows hold "\n" line ends: a CR LF file edited there is saved with CR LF
// line ends on every line, an LF file with LF.
TEST_F(OpenFilesTest, AFileKeepsItsLineEndsThroughTheCommands) {
  open("w.olx", "a=1;\r\nb=2;\r\n");
  type("a=1;\nb=2;\nc=3;");  // what the window gives back, a line added
  commands_.save();
  EXPECT_EQ(readBytes(path("w.olx")), saved("a=1;\r\nb=2;\r\nc=3;"));
  open("g.olx", "a=\xD6\xD0;\r\n");
  type("a=\xE4\xB8\xAD;\n\n");
  commands_.save();
  EXPECT_EQ(readBytes(path("g.olx")), saved("a=\xD6\xD0;\r\n\r\n"));
  open("u.olx", "a=1;\n");
  type("a=1;\nb=2;\n");
  commands_.save();
  EXPECT_EQ(readBytes(path("u.olx")), saved("a=1;\nb=2;\n"));
  // Saved under another name, the text keeps the line ends it was read with.
  open("s.olx", "x;\r\n");
  type("x;\ny;");
  editor_.saveAnswers.push_back(path("t.olx"));
  commands_.saveAs();
  EXPECT_EQ(readBytes(path("t.olx")), saved("x;\r\ny;"));
  EXPECT_TRUE(boxes().empty());
}

// The windows' form of a text: every line end "\n", as the code window gives it back.
std::string windowForm(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

// Nothing of a file is lost unawares: bytes that decode in neither encoding, lone CRs
// and line ends of both kinds come back as they were read when the text is unchanged,
// and the undecodable bytes stay where they were when it is edited.
TEST_F(OpenFilesTest, AnUntouchedFileIsSavedBackByteForByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string edited;  // the bytes after "x" was typed at the end
  };
  const Case cases[] = {
      {"undecodable", "a=\xD6\xD0;\x80 b\xFF;\xD6", "a=\xD6\xD0;\x80 b\xFF;\xD6x"},
      {"lone cr", "a;\rb;\r\nc;", "a;\r\nb;\r\nc;x"},
      {"both ends", "a;\nb;\r\nc;\r\n", "a;\nb;\nc;\nx"},
      {"utf8 crs", "中;\r\r\n", "中;\r\n\r\nx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool window : {false, true}) {
      open("k.olx", c.bytes);
      if (window) type(windowForm(editor_.text));  // as the code window holds it
      commands_.save();
      EXPECT_EQ(readBytes(path("k.olx")), saved(c.bytes)) << window;
      commands_.closeAll();
    }
    open("k.olx", c.bytes);
    type(windowForm(editor_.text) + "x");
    commands_.save();
    EXPECT_EQ(readBytes(path("k.olx")), saved(c.edited));
    commands_.closeAll();
  }
  EXPECT_TRUE(boxes().empty());
}

// A zero byte before the file's end: the text ends there. Opening says so, and saving
// over the file asks first (No, the default, keeps the file); another file is written
// without a question.
TEST_F(OpenFilesTest, AFileThatGoesOnAfterAZeroByteIsNamedAndAskedAbout) {
  const std::string bytes = std::string("1+2;\r\n", 6) + '\0' + std::string(17, 'z');
  ASSERT_EQ(bytes.size(), 24u);
  open("z.olx", bytes);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].caption, text::kZeroByteCaption);
  EXPECT_EQ(boxes()[0].text,
            text::kZeroByteOpened + path("z.olx").string() + text::kZeroByteOffset + "6");
  EXPECT_EQ(editor_.text, "1+2;\r\n");

  presenter_.clear();
  type("1+2;\n3;");
  commands_.save();
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, text::kZeroByteSave + path("z.olx").string());
  EXPECT_EQ(boxes()[0].type,
            platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2);
  EXPECT_EQ(readBytes(path("z.olx")), bytes);  // No: nothing written
  EXPECT_TRUE(files_.modified());

  editor_.saveAnswers.push_back(path("other.olx"));
  presenter_.clear();
  commands_.saveAs();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(readBytes(path("other.olx")), saved("1+2;\r\n3;"));

  open("z.olx", bytes);
  presenter_.clear();
  presenter_.answer(platform::IDYES);
  type("1;");
  commands_.save();
  EXPECT_EQ(boxes().size(), 1u);
  EXPECT_EQ(readBytes(path("z.olx")), saved("1;"));
}

// A write killed midway leaves its temporary file; the next write of that file takes
// it away, but not one that another write may still be making.
TEST_F(OpenFilesTest, TemporaryFilesOfKilledWritesGoAtTheNextWrite) {
  open("t.olx", "1;");
  const fs::path stale = path("t.olx.lvxsave-AbC123");
  const fs::path fresh = path("t.olx.lvxsave-XyZ789");
  const fs::path otherFile = path("u.olx.lvxsave-AbC123");
  for (const fs::path& p : {stale, fresh, otherFile})
    writeFile(p, std::string(1000, 'q'));
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(stale, old);
  fs::last_write_time(otherFile, old);
  type("2;");
  commands_.save();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(otherFile));
  EXPECT_EQ(readBytes(path("t.olx")), saved("2;"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(temp_))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"t.olx", "t.olx.lvxsave-XyZ789", "u.olx.lvxsave-AbC123"}));
}

TEST_F(OpenFilesTest, AGbkFileIsSavedBackInGbkThroughTheCommands) {
  open("g.olx", "a=\xD6\xD0;");
  type(editor_.text + "\xE5\xAD\x97");  // "字" typed in the window
  commands_.save();
  EXPECT_EQ(readBytes(path("g.olx")), saved("a=\xD6\xD0;\xD7\xD6"));
  // A new file is UTF-8.
  commands_.newFile();
  type("b=中;");
  editor_.saveAnswers.push_back(path("n.olx"));
  commands_.save();
  EXPECT_EQ(readBytes(path("n.olx")), saved("b=中;"));
  EXPECT_TRUE(boxes().empty());
}

TEST_F(OpenFilesTest, AZeroByteEndsTheTextAndSavedFilesEndInOne) {
  open("z.olx", std::string("1+2;\0junk", 9));
  EXPECT_EQ(editor_.text, "1+2;");
  presenter_.answer(platform::IDYES);  // written over, as asked
  commands_.save();
  EXPECT_EQ(readBytes(path("z.olx")), saved("1+2;"));
  commands_.closeAll();
  open("z.olx", readBytes(path("z.olx")));
  EXPECT_EQ(editor_.text, "1+2;");
}

TEST_F(OpenFilesTest, AFileThatCannotBeReadIsNamedInOneBox) {
  fs::create_directories(path("dir.olx"));
  writeFile(path("locked.olx"), "1");
  ::chmod(path("locked.olx").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root opens any file
  struct Case {
    const char* name;
    const char* caption;
  };
  std::vector<Case> cases{{"missing.olx", text::kOpenFileFailed},
                          {"dir.olx", text::kReadFileFailedCaption}};
  if (!root) cases.push_back({"locked.olx", text::kOpenFileFailed});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presenter_.clear();
    EXPECT_EQ(files_.read(path(c.name)), std::nullopt);
    EXPECT_EQ(boxes(), std::vector<Box>{note(path(c.name), c.caption)});
  }
}

TEST_F(OpenFilesTest, OpeningAnUnreadableFileChangesNothing) {
  open("a.olx", "a");
  type("a changed");
  editor_.openAnswers.push_back(path("missing.olx"));
  commands_.open();
  EXPECT_EQ(boxes(), std::vector<Box>{note(path("missing.olx"), text::kOpenFileFailed)});
  EXPECT_EQ(files_.currentName(), path("a.olx"));
  EXPECT_EQ(editor_.text, "a changed");
  EXPECT_EQ(*files_.findText(path("a.olx")), "a changed");
  EXPECT_TRUE(files_.modified());
}

TEST_F(OpenFilesTest, AFailedWriteLeavesTheFileAndTheFlags) {
  open("a.olx", "old");
  type("new");
  // The folder of a.olx goes away: nothing can be created there.
  fs::path gone = path("gone");
  fs::create_directories(gone);
  writeFile(gone / "b.olx", "b");
  editor_.openAnswers.push_back(gone / "b.olx");
  commands_.open();
  type("b new");
  fs::remove_all(gone);
  presenter_.clear();
  commands_.save();
  EXPECT_EQ(boxes(), std::vector<Box>{note(gone / "b.olx", text::kCreateFileFailed)});
  EXPECT_TRUE(files_.modified());
  // Close with Yes and a failing write keeps the file open.
  presenter_.answer(platform::IDYES);
  commands_.close();
  EXPECT_EQ(files_.currentName(), gone / "b.olx");
  EXPECT_EQ(openPaths().size(), 2u);
  EXPECT_EQ(readBytes(path("a.olx")), "old");
  // No temporary file was left anywhere.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp_), fs::directory_iterator()), 1);
}

TEST_F(OpenFilesTest, AFileTooLargeForTheWindowIsNotOpened) {
  open("a.olx", "a");
  editor_.limitValue = 10;
  editor_.cap = 50;
  open("big.olx", std::string(100, 'x'));
  EXPECT_EQ(boxes(), std::vector<Box>{note(path("big.olx"), text::kTooLargeUseAsModule)});
  EXPECT_EQ(editor_.text, "");
  EXPECT_EQ(editor_.titleText, "OpenLX");
  EXPECT_TRUE(files_.currentName().empty());
  EXPECT_EQ(files_.current(), nullptr);
  EXPECT_EQ(openPaths(), std::vector<fs::path>{path("a.olx")});
}

}  // namespace
}  // namespace lvx::openlx::test
