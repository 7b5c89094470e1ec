// Run-error description and function help files: the block scan, and LoadError,
// UnloadError, LoadHelp and UnloadHelp as programs call them.
#include "core_fixture.h"
#include "lvx/openlx/description_scan.h"
#include "lvx/openlx/editor_keys.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::test {
namespace {

using Blocks = std::vector<std::pair<std::string, std::string>>;

// Runs the scan to its end, as the visitor returns true each time, and copies the name and text of
// each block into strings for comparison.
Blocks scan(const std::string& text) {
  Blocks found;
  scanDescriptionBlocks(text, [&](std::string_view name, std::string_view body) {
    found.emplace_back(name, body);
    return true;
  });
  return found;
}

struct ScanCase {
  // Serves as the test's name as well, so it must be unique and made of letters, digits and
  // underscores.
  const char* label;
  std::string text;
  Blocks blocks;
};

// Makes a failure show the label instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const ScanCase& c) {
  return os << c.label;
}

class DescriptionScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(DescriptionScan, FindsTheBlocks) {
  EXPECT_EQ(scan(GetParam().text), GetParam().blocks);
}

// A name runs to the first `{` and a text to the first `}#`, so `#a{f(x){1}}#` gives the text
// `f(x){1}`. An empty name or text skips just that block, while a missing `{` or `}#` ends the
// scan and keeps the blocks found before. Blocks need something between them: directly after
// another block, the opening `#` is not seen.
INSTANTIATE_TEST_SUITE_P(
    Files, DescriptionScan,
    ::testing::Values(
        ScanCase{"one_block", "#sin{正弦函数}#", {{"sin", "正弦函数"}}},
        ScanCase{"one_per_line",
                 "#sin{1：参数错误}#\r\n#cos{余弦\r\n第二行}#\n",
                 {{"sin", "1：参数错误"}, {"cos", "余弦\r\n第二行"}}},
        ScanCase{"text_around_blocks", "说明\n#a{1}# 中间 #b{2}# 结尾", {{"a", "1"}, {"b", "2"}}},
        ScanCase{"back_to_back_loses_the_second", "#a{1}##b{2}#", {{"a", "1"}}},
        // The scan then starts again at the lost block's closing '#'.
        ScanCase{
            "back_to_back_then_another_line", "#a{1}##b{2}#\n#c{3}#", {{"a", "1"}, {"\n#c", "3"}}},
        ScanCase{"empty_name_skipped", "#{x}#\n#b{2}#", {{"b", "2"}}},
        ScanCase{"empty_text_skipped", "#a{}#\n#b{2}#", {{"b", "2"}}},
        ScanCase{"text_up_to_the_first_brace_hash", "#a{x}y\n#b{2}#", {{"a", "x}y\n#b{2"}}},
        ScanCase{"brace_without_hash_inside", "#a{f(x){1}}#", {{"a", "f(x){1}"}}},
        ScanCase{"name_up_to_the_first_brace", "#a#b c{1}#", {{"a#b c", "1"}}},
        ScanCase{"closing_brace_without_hash_ends_the_file", "#a{1}#\n#b{2}\n#c{3}", {{"a", "1"}}},
        ScanCase{"no_closing_at_all", "#a{1}#\n#b{2", {{"a", "1"}}},
        ScanCase{"no_brace_ends_the_file", "#a 1}#\n#b", {}}, ScanCase{"nothing", "", {}},
        ScanCase{"block_at_the_very_end", "x#a{1}#", {{"a", "1"}}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.label); });

TEST(DescriptionScanStop, EndsWhenTheVisitorSaysSo) {
  int visits = 0;
  // The visitor returns true at the first block (1 < 2) and false at the second (2 < 2), so the
  // third must not be visited.
  scanDescriptionBlocks("#a{1}#\n#b{2}#\n#c{3}#",
                        [&](std::string_view, std::string_view) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

// The functions of one kind of file.
struct Kind {
  const char* load;
  const char* unload;
  // The key type under which this kind stores its texts; otherType is the other kind's, used to
  // check that nothing lands there.
  int32_t type;
  int32_t otherType;
  // The box text for a key the engine refuses; the box's caption is the key's name.
  const char* refused;
};

std::ostream& operator<<(std::ostream& os, const Kind& k) {
  return os << k.load;
}

// Runs every test below once per Kind, so the error and help functions are held to the same
// behaviour.
class Descriptions : public CoreTest, public ::testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    startReal();
    // The programs name their files without a folder, so the temporary folder has to be the
    // current one; TearDown changes back before deleting it.
    fs::current_path(temp_);
    writeFile(temp_ / "a.txt", "#sin{正弦}#\n#cos{余弦}#\n");
    writeFile(temp_ / "b.txt", "#tan{正切}#\n");
  }
  const Kind& kind() const { return GetParam(); }
  // Builds the source of a call such as `LoadError("a.txt")`; string arguments bring their own
  // quotes in `args`.
  std::string call(const char* function, const std::string& args) const {
    return std::string(function) + "(" + args + ")";
  }
  // Does not get in the way of text::kReadFileFailedCaption and the like: a name before `::` is
  // looked up among namespaces and types only, not functions.
  std::string text(const char* name) const { return keyText(name, kind().type); }
};

TEST_P(Descriptions, LoadsEveryFileAsKeysOfItsTypeAndUnloadsThem) {
  EXPECT_EQ(run(call(kind().load, "\"a.txt\", \"b.txt\"")), 0);
  EXPECT_EQ(text("sin"), "正弦");
  EXPECT_EQ(text("cos"), "余弦");
  EXPECT_EQ(text("tan"), "正切");
  // The same name under the other type stays free, so error and help texts for one function can
  // exist side by side.
  EXPECT_EQ(keyText("sin", kind().otherType), "(none)");

  EXPECT_EQ(run(call(kind().unload, "\"missing.txt\", \"a.txt\"")), 0);  // passed over silently
  EXPECT_EQ(text("sin"), "(none)");
  EXPECT_EQ(text("cos"), "(none)");
  // b.txt was not named in the unload call, so its key has to survive.
  EXPECT_EQ(text("tan"), "正切");
  EXPECT_TRUE(boxes().empty());
  // The gate must stand at 1 again once the calls are over; the test of the boxes below sees it at
  // 0 in between.
  EXPECT_EQ(session_.compiler().useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
}

// Loading a file again: every key exists, so the first block asks; "No" leaves the
// file, "Yes" goes on to ask about the next block.
TEST_P(Descriptions, AKeyRefusedAsksWhetherToGoOn) {
  run(call(kind().load, "\"a.txt\""));
  for (const int answer : {platform::IDNO, platform::IDYES}) {
    SCOPED_TRACE(answer);
    presenter_.clear();
    presenter_.answer(answer);
    // Used only in the Yes round: Yes at sin leads to the question about cos, and this No then
    // leaves the file. In the other round the first No has already left it.
    presenter_.answer(platform::IDNO);
    run(call(kind().load, "\"a.txt\", \"b.txt\""));
    std::vector<Box> expected{{kind().refused, "sin", platform::MB_YESNO, focus()}};
    if (answer == platform::IDYES) {
      expected.push_back({kind().refused, "cos", platform::MB_YESNO, focus()});
    }
    EXPECT_EQ(boxes(), expected);
    EXPECT_EQ(text("sin"), "正弦");
    EXPECT_EQ(text("tan"), "正切") << "the next file is loaded";
    // Without this, tan would exist in the next round, and loading b.txt would add a box that is
    // not expected.
    run(call(kind().unload, "\"b.txt\""));
  }
}

TEST_P(Descriptions, AnUnreadableFileIsShownAndTheNextOneLoaded) {
  // A folder exists but cannot be read as a file, so it is reported like a missing one. The empty
  // file counts as read: it has no blocks and brings no box.
  fs::create_directories(temp_ / "folder");
  writeFile(temp_ / "empty.txt", "");
  run(call(kind().load, "\"missing.txt\", \"folder\", \"empty.txt\", \"b.txt\""));
  EXPECT_EQ(boxes(), (std::vector<Box>{
                         {"missing.txt", text::kReadFileFailedCaption, platform::MB_OK, focus()},
                         {"folder", text::kReadFileFailedCaption, platform::MB_OK, focus()}}));
  EXPECT_EQ(text("tan"), "正切");
}

// A number that is no string of the calling expression: run error 2 with the
// function's name and code 1; the remaining arguments are not looked at.
TEST_P(Descriptions, ANumberThatIsNoStringIsARunError) {
  run(call(kind().load, "\"a.txt\""));
  for (const char* function : {kind().load, kind().unload}) {
    // A negative number, one beyond the expression's strings and one far outside int32. In the
    // second list the bad number comes last, so b.txt is handled before the error. In the others
    // b.txt stands behind it and must stay untouched: loading it there would make a later load
    // ask, and the box check at the end would fail.
    for (const char* args : {"-1, \"b.txt\"", "\"b.txt\", 100000", "1e300, \"b.txt\""}) {
      SCOPED_TRACE(std::string(function) + " " + args);
      run(call(function, args));
      const RunError e = takeRunError();
      EXPECT_EQ(e.kind, LVX_ERR_REAL);
      EXPECT_EQ(e.function, function);
      EXPECT_EQ(e.code, 1);
      // A run error must not leave the gate closed either.
      EXPECT_EQ(session_.compiler().useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
    }
  }
  // Only the files named before a bad argument were loaded (b.txt) and unloaded again.
  EXPECT_EQ(text("sin"), "正弦");
  EXPECT_EQ(text("tan"), "(none)");
  EXPECT_TRUE(boxes().empty());
}

// While the boxes are up the host counts as writing output: the run monitor stays away.
TEST_P(Descriptions, BoxesComeWhileTheHostWrites) {
  std::vector<int32_t> interruptible;
  // Replaces the presenter so that the gate can be read at the very moment a box is up. The
  // function refers to locals of this test, so the previous presenter has to be put back before
  // the test ends.
  const platform::Presenter previous =
      platform::setPresenter([&](const platform::MessageBoxRequest&) {
        interruptible.push_back(session_.compiler().useLumvex(LVX_GATE_INTERRUPTIBLE));
        return platform::IDYES;
      });
  // Three boxes come up: the missing file, then sin and cos, which the second a.txt finds taken.
  // Yes to sin is what leads on to cos.
  run(call(kind().load, "\"missing.txt\", \"a.txt\", \"a.txt\""));
  platform::setPresenter(previous);
  EXPECT_EQ(interruptible, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(session_.compiler().useLumvex(LVX_GATE_INTERRUPTIBLE), 1);
}

// The two kinds mirror each other, each naming the other's key type as otherType.
INSTANTIATE_TEST_SUITE_P(Kinds, Descriptions,
                         ::testing::Values(Kind{"LoadError", "UnloadError", kErrorTextKeyType,
                                                kHelpTextKeyType, text::kErrorTextRefused},
                                           Kind{"LoadHelp", "UnloadHelp", kHelpTextKeyType,
                                                kErrorTextKeyType, text::kHelpTextRefused}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           // The load function's name becomes the suffix of the test names, so a
                           // failure tells which kind it belongs to.
                           return std::string(info.param.load);
                         });

}  // namespace
}  // namespace lvx::openlx::test
