// syskeys32 loaded into the real engine: the constants it registers, refused names,
// and what its free call removes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lvx/platform/msgbox.h"
#include "lvx/testing/library_host.h"

namespace {

// These tests load syskeys32 into a real engine but leave it unstarted, so each test decides when
// init and free run and can occupy names beforehand. Init answers 2 when every row was taken, 1
// when some name was refused and 0 when the handle lacks SetConst. Results are read back through
// the host's constant lookups or by evaluating expressions, and the message boxes of refused names
// are read from the scripted presenter.
constexpr char kCaption[] = "SysKeys注册常量失败！";

struct Named {
  std::string name;
  int32_t value;
};

// Rows whose values are worth checking one by one, and the runs of consecutive codes.
std::vector<Named> tellingRows() {
  // Written in decimal, apart from the library's hexadecimal table: VK_SNAPSHOT is 44 here and
  // 0x2C there.
  std::vector<Named> rows = {
      {"IDOK", 1},          {"IDCANCEL", 2},       {"IDABORT", 3},      {"IDRETRY", 4},
      {"IDIGNORE", 5},      {"IDYES", 6},          {"IDNO", 7},         {"IDCLOSE", 8},
      {"IDHELP", 9},        {"VK_LBUTTON", 1},     {"VK_RBUTTON", 2},   {"VK_CANCEL", 3},
      {"VK_MBUTTON", 4},    {"VK_BACK", 8},        {"VK_TAB", 9},       {"VK_CLEAR", 12},
      {"VK_RETURN", 13},    {"VK_SHIFT", 16},      {"VK_CONTROL", 17},  {"VK_MENU", 18},
      {"VK_PAUSE", 19},     {"VK_CAPITAL", 20},    {"VK_KANA", 21},     {"VK_HANGEUL", 21},
      {"VK_HANGUL", 21},    {"VK_JUNJA", 23},      {"VK_FINAL", 24},    {"VK_HANJA", 25},
      {"VK_KANJI", 25},     {"VK_ESCAPE", 27},     {"VK_CONVERT", 28},  {"VK_NONCONVERT", 29},
      {"VK_ACCEPT", 30},    {"VK_MODECHANGE", 31}, {"VK_SPACE", 32},    {"VK_PRIOR", 33},
      {"VK_NEXT", 34},      {"VK_END", 35},        {"VK_HOME", 36},     {"VK_LEFT", 37},
      {"VK_UP", 38},        {"VK_RIGHT", 39},      {"VK_DOWN", 40},     {"VK_SELECT", 41},
      {"VK_PRINT", 42},     {"VK_EXECUTE", 43},    {"VK_SNAPSHOT", 44}, {"VK_INSERT", 45},
      {"VK_DELETE", 46},    {"VK_HELP", 47},       {"VK_LWIN", 91},     {"VK_RWIN", 92},
      {"VK_APPS", 93},      {"VK_MULTIPLY", 106},  {"VK_ADD", 107},     {"VK_SEPARATOR", 108},
      {"VK_SUBTRACT", 109}, {"VK_DECIMAL", 110},   {"VK_DIVIDE", 111},  {"VK_NUMLOCK", 144},
      {"VK_SCROLL", 145},   {"VK_LSHIFT", 160},    {"VK_RSHIFT", 161},  {"VK_LCONTROL", 162},
      {"VK_RCONTROL", 163}, {"VK_LMENU", 164},     {"VK_RMENU", 165},   {"VK_ATTN", 246},
      {"VK_CRSEL", 247},    {"VK_EXSEL", 248},     {"VK_EREOF", 249},   {"VK_PLAY", 250},
      {"VK_ZOOM", 251},     {"VK_NONAME", 252},    {"VK_PA1", 253},
  };
  for (int i = 0; i < 10; ++i)
    rows.push_back({"VK_" + std::to_string(i), 48 + i});
  for (int i = 0; i < 26; ++i)
    rows.push_back({std::string("VK_") + char('A' + i), 65 + i});
  for (int i = 0; i < 10; ++i)
    rows.push_back({"VK_NUMPAD" + std::to_string(i), 96 + i});
  // Function keys count from 1, so the base is one below VK_F1: 111 + 1 = 112 (0x70) and 111 + 24
  // = 135 (0x87).
  for (int i = 1; i <= 24; ++i)
    rows.push_back({"VK_F" + std::to_string(i), 111 + i});
  return rows;
}

// syskeys32 loaded into the engine; the tests start and free it themselves.
class SysKeys : public lvx::libtest::LibraryHost {
 protected:
  // With startLibrary false, SetUp only loads the library and finds its entry, which leaves room
  // to put conflicting constants in first.
  SysKeys() : LibraryHost({.library = LVX_LIBRARY_SO, .startLibrary = false}) {}

  // Going through initLibrary marks the library as live, so TearDown frees it when the test does
  // not.
  int32_t init() { return initLibrary(); }
  int32_t release() { return freeLibrary(); }

  lvx::platform::ScriptedPresenter boxes_;
};

TEST_F(SysKeys, EveryNameIsAnIntegerAndARealConstantWithItsWindowsValue) {
  ASSERT_EQ(init(), 2);
  EXPECT_TRUE(boxes_.boxes().empty());
  const std::vector<Named> rows = tellingRows();
  // 75 listed rows plus runs of 10, 26, 10 and 24 make 145, the library's own count; without this
  // check a name missing from the list would go untested.
  ASSERT_EQ(rows.size(), 145u);
  for (const Named& row : rows) {
    const int32_t* i = intConst(row.name);
    const double* r = realConst(row.name);
    // Fatal checks, because the cells are dereferenced just below.
    ASSERT_NE(i, nullptr) << row.name;
    ASSERT_NE(r, nullptr) << row.name;
    EXPECT_EQ(*i, row.value) << row.name;
    EXPECT_EQ(*r, static_cast<double>(row.value)) << row.name;
  }
}

TEST_F(SysKeys, ExpressionsOfBothKindsUseTheNames) {
  ASSERT_EQ(init(), 2);
  EXPECT_EQ(integer("VK_F1"), 112);
  EXPECT_EQ(real("VK_F1"), 112.0);
  // 65 * 1000 + 7.
  EXPECT_EQ(integer("VK_A*1000+IDNO"), 65007);
  // 253 - 246 + 21 / 2 = 7 + 10.5; an integer division would give 17.
  EXPECT_EQ(real("VK_PA1-VK_ATTN+VK_HANGUL/2"), 17.5);
}

TEST_F(SysKeys, ANameAlreadyTakenIsReportedOnceForItsKindAndNeverDeleted) {
  const int32_t takenInt = 999;
  const double takenReal = 5.5;
  // Each name is taken in one kind only, so its row of the other kind must still register.
  ASSERT_EQ(e.SetConst(LVX_INT_CONST, "VK_F1", &takenInt), 0);
  ASSERT_EQ(e.SetConst(LVX_REAL_CONST, "IDOK", &takenReal), 0);

  ASSERT_EQ(init(), 1);
  const auto boxes = boxes_.boxes();
  ASSERT_EQ(boxes.size(), 2u);
  const char* expectedTexts[] = {"VK_F1", "IDOK"};  // the integer pass comes first
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, expectedTexts[i]);
    EXPECT_EQ(boxes[i].caption, kCaption);
    EXPECT_EQ(boxes[i].owner, nullptr);
    EXPECT_EQ(boxes[i].type, lvx::platform::MB_OK | lvx::platform::MB_ICONQUESTION);
  }
  // The refused kind keeps the earlier value, while the other kind has the library's.
  EXPECT_EQ(*intConst("VK_F1"), 999);
  EXPECT_EQ(*realConst("VK_F1"), 112.0);
  EXPECT_EQ(*intConst("IDOK"), 1);
  EXPECT_EQ(*realConst("IDOK"), 5.5);

  EXPECT_EQ(release(), 1);
  ASSERT_NE(intConst("VK_F1"), nullptr);
  EXPECT_EQ(*intConst("VK_F1"), 999);
  ASSERT_NE(realConst("IDOK"), nullptr);
  EXPECT_EQ(*realConst("IDOK"), 5.5);
  // These two were registered by the library itself, so free removes them although their namesakes
  // stay.
  EXPECT_EQ(realConst("VK_F1"), nullptr);
  EXPECT_EQ(intConst("IDOK"), nullptr);
  for (const char* other : {"VK_A", "IDNO", "VK_PA1"}) {
    EXPECT_EQ(intConst(other), nullptr) << other;
    EXPECT_EQ(realConst(other), nullptr) << other;
  }
  EXPECT_EQ(boxes_.boxes().size(), 2u);  // free shows nothing
}

TEST_F(SysKeys, FreeRemovesEveryNameAndALaterInitRegistersThemAgain) {
  ASSERT_EQ(init(), 2);
  EXPECT_EQ(release(), 1);
  for (const Named& row : tellingRows()) {
    EXPECT_EQ(intConst(row.name), nullptr) << row.name;
    EXPECT_EQ(realConst(row.name), nullptr) << row.name;
  }
  // A constant left behind by free would be refused here and turn the 2 into 1.
  ASSERT_EQ(init(), 2);
  EXPECT_EQ(integer("VK_Z"), 90);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(SysKeys, OnlyTheLowByteOfTheInitFlagCounts) {
  // 0x100 has a low byte of 0. The 1 is the answer of free, not that of an init with refusals.
  EXPECT_EQ(entry_(engineLib_, 0x100), 1);  // a free call: nothing registered
  EXPECT_EQ(intConst("VK_F1"), nullptr);
  // 0x201 has a low byte of 1, so this is an init; initLibrary applies the same mask and remembers
  // to free it.
  EXPECT_EQ(initLibrary(0x201), 2);
  EXPECT_EQ(*intConst("VK_F1"), 112);
}

TEST_F(SysKeys, AHandleWithoutTheEngineFunctionsFailsSilently) {
  // The library itself exports neither SetConst nor DeleteConstOrFunction.
  EXPECT_EQ(entry_(lib_, 1), 0);
  // The handle is not null, so free does not fall back on the engine of an earlier init.
  EXPECT_EQ(entry_(lib_, 0), 0);
  EXPECT_EQ(intConst("VK_F1"), nullptr);
  EXPECT_TRUE(boxes_.boxes().empty());
}

}  // namespace
