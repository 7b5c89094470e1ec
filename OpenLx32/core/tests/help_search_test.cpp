// Searching the function help texts that LoadHelp published, and the help dialog's
// layout arithmetic.
#include "lvx/openlx/help_search.h"

#include "core_fixture.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx::test {
namespace {

// Checks the help search from its parts up to the whole: splitting keywords and comparing without
// ASCII case, then searching texts that the real engine loaded from a file, and finally the pixel
// arithmetic of the dialog. The engine tests share a fixture that publishes four help texts, and
// they depend on the module compiler's gate being free unless a test takes it. The layout tests
// need no engine.
TEST(HelpKeywords, SplitAtBlanksAndFoldOnlyAsciiLetters) {
  EXPECT_EQ(helpKeywords(" sin\tCos\r\n正弦äx  "),
            (std::vector<std::string>{"SIN", "COS", "正弦äX"}));
  EXPECT_TRUE(helpKeywords(" \t\r\n").empty());
  EXPECT_TRUE(containsIgnoringAsciiCase("y=Sin(x)", "SIN"));
  EXPECT_TRUE(containsIgnoringAsciiCase("y=SIN(x)", "sin"));
  EXPECT_FALSE(containsIgnoringAsciiCase("Ä", "ä"));
  EXPECT_FALSE(containsIgnoringAsciiCase("si", "sin"));
  EXPECT_EQ(helpCountText(12), "搜索到 12 个结果。");
}

class HelpSearchTest : public CoreTest {
 protected:
  // LoadHelp is given a relative name, so the temporary directory has to be current before the
  // call runs.
  void SetUp() override {
    CoreTest::SetUp();
    startReal();
    fs::current_path(temp_);
    writeFile(temp_ / "help.txt",
              "#sin{sin(x)：正弦函数，SIN OF X}#\n"
              "#cos{cos(x)：余弦函数}#\n"
              "#Ln{LN(X)：自然对数}#\n"
              "#正弦表{TABLE of sines}#\n");
    run("LoadHelp(\"help.txt\")");
  }
  // An empty optional means the engine was busy. It is turned into a visible "(busy)" entry so
  // that it cannot pass for a search without results.
  std::vector<std::string> search(const std::string& keywords) {
    std::optional<std::vector<std::string>> found = searchHelp(session_, keywords, &owner_);
    EXPECT_TRUE(found.has_value());
    return found.value_or(std::vector<std::string>{"(busy)"});
  }
  // Just its address matters: it is passed as the owner and expected again in the busy box.
  int owner_ = 0;
};

// Keywords are looked up in the help text, not in the name: "sin 正弦" does not find 正弦表, whose text
// "TABLE of sines" contains the first keyword but not the second. Names come in byte order, so Ln
// precedes cos.
TEST_F(HelpSearchTest, EveryKeywordMustOccurAsciiLettersWithoutCase) {
  using Names = std::vector<std::string>;
  const std::pair<std::string, Names> cases[] = {
      {"", Names{"Ln", "cos", "sin", "正弦表"}},  // no keyword: every name, in key order
      {"  \r\n", Names{"Ln", "cos", "sin", "正弦表"}},
      {"函数", Names{"cos", "sin"}},
      {"ln(x)", Names{"Ln"}},     // lower case finds upper case
      {"SINE", Names{"正弦表"}},  // and the reverse
      {"sin 正弦", Names{"sin"}},
      {"sin\t余弦", Names{}},
      {"nothing", Names{}},
  };
  for (const auto& [keywords, names] : cases) {
    EXPECT_EQ(search(keywords), names) << keywords;
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(HelpSearchTest, HelpTextOfAName) {
  EXPECT_EQ(helpTextOf(session_, "正弦表", &owner_), std::optional<std::string>("TABLE of sines"));
  // An unknown name gives an empty text, while the empty optional is kept for a busy engine.
  EXPECT_EQ(helpTextOf(session_, "tan", &owner_), std::optional<std::string>(""));
}

// With the gate held, both calls must return at once with a box instead of waiting.
TEST_F(HelpSearchTest, AHeldWorkspaceGivesTheBusyBox) {
  ASSERT_EQ(session_.compiler().useLumvex(LVX_GATE_WAIT), 0);
  EXPECT_EQ(searchHelp(session_, "sin", &owner_), std::nullopt);
  EXPECT_EQ(helpTextOf(session_, "sin", &owner_), std::nullopt);
  session_.compiler().useLumvex(LVX_GATE_RELEASE);
  const Box busy{text::kEngineBusy, text::kCaption, platform::MB_OK, &owner_};
  EXPECT_EQ(boxes(), (std::vector<Box>{busy, busy}));
  // Given back after a search.
  search("sin");
  // The gate can be taken again, so the search released it; the next line frees it once more.
  EXPECT_EQ(session_.compiler().useLumvex(LVX_GATE_TRY), 0);
  session_.compiler().useLumvex(LVX_GATE_RELEASE);
}

TEST(HelpLayoutTest, PlacesTheControlsAroundTheSplit) {
  HelpLayout layout;
  layout.resize(400, 330);
  // The list runs from 30 to 120 and the help text starts 3 pixels lower at 123, leaving 330 - 123
  // = 207.
  EXPECT_EQ(layout.split(), 90);  // (330 - 30) * 0.3
  EXPECT_EQ(layout.keywordEdit(), (HelpRect{60, 5, 280, 20}));
  EXPECT_EQ(layout.searchButton(), (HelpRect{350, 5, 45, 20}));
  EXPECT_EQ(layout.resultList(), (HelpRect{0, 30, 400, 90}));
  EXPECT_EQ(layout.helpText(), (HelpRect{0, 123, 400, 207}));
  struct Probe {
    int y;
    bool over;
  };
  // The grip is wider than the gap: it covers 115 to 123, both included.
  for (const Probe p : {Probe{114, false}, Probe{115, true}, Probe{123, true}, Probe{124, false}}) {
    EXPECT_EQ(layout.overSplitter(p.y), p.over) << p.y;
  }
}

TEST(HelpLayoutTest, DraggingMovesTheRatioWithinBounds) {
  // A client height of 286 leaves 256 pixels to share: every ratio below is exact.
  struct Drag {
    int y;
    double ratio;
    int split;
  };
  const Drag drags[] = {
      {180, 150.0 / 256, 150},   // (y - 30) / (height - 30)
      {0, 10.0 / 256, 10},       // y is taken as at least 40
      {1000, 246.0 / 256, 246},  // and at most height - 10
      {94, 64.0 / 256, 64},
  };
  HelpLayout layout;
  layout.resize(400, 286);
  EXPECT_EQ(layout.split(), 76);  // 256 * 0.3, cut to whole pixels
  // A drag sets the ratio from the position alone, so earlier drags do not influence later ones.
  for (const Drag& d : drags) {
    layout.dragTo(d.y);
    EXPECT_DOUBLE_EQ(layout.ratio(), d.ratio) << d.y;
    EXPECT_EQ(layout.split(), d.split) << d.y;
  }
  // The ratio is kept through a resize.
  layout.resize(200, 542);
  // The last drag left 64 / 256 = 0.25. Of 542 - 30 = 512 pixels that gives 128, and the text
  // starts at 30 + 128 + 3 = 161.
  EXPECT_EQ(layout.split(), 128);
  EXPECT_EQ(layout.helpText(), (HelpRect{0, 161, 200, 381}));
}

}  // namespace
}  // namespace lvx::openlx::test
