// Starting and freeing the library: what it needs before it registers anything, the
// message when LxData32 is missing, a name that is already taken, and a second start
// after a free.
#include <gtest/gtest.h>

#include "lvx/platform/msgbox.h"
#include "lvx/testing/library_host.h"

namespace lvx::test {
namespace {

// One row of the start-up test: which of the two helpers the host provides, and what initLibrary()
// must then return and show.
struct Needs {
  const char* what;
  bool moduleCompiler;
  bool dataObjects;
  int32_t result;
  bool dataMessage;  // the LxData32 message is shown
};

class StartUp : public libtest::LibraryHost, public ::testing::WithParamInterface<Needs> {
 protected:
  // startLibrary is off so that the test calls initLibrary() itself, with its message-box
  // presenter already in place.
  StartUp()
      : LibraryHost({.moduleCompiler = GetParam().moduleCompiler,
                     .dataObjects = GetParam().dataObjects,
                     .library = LVX_LIBRARY_SO,
                     .startLibrary = false}) {}
};

TEST_P(StartUp, RegistersOnlyWithEverythingItNeeds) {
  const Needs& row = GetParam();
  platform::ScriptedPresenter boxes;
  EXPECT_EQ(initLibrary(), row.result);
  // This constant stands for the whole registration: it must exist after a result of 1 and be
  // absent after 0.
  EXPECT_EQ(realConst("FFW_BITMAP") != nullptr, row.result == 1);
  if (row.dataMessage) {
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "该库需要LxData32.dll的支持！请先加载LxData32.dll。");
    EXPECT_EQ(boxes.boxes()[0].caption, "OpenLxGl");
    EXPECT_EQ(boxes.boxes()[0].type & platform::MB_ICONMASK, platform::MB_ICONQUESTION);
  } else {
    EXPECT_TRUE(boxes.boxes().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Needs, StartUp,
                         ::testing::Values(Needs{"everything", true, true, 1, false},
                                           Needs{"no LxData32", true, false, 0, true},
                                           Needs{"no module compiler", false, true, 0, false}),
                         [](const auto& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "no LxData32" becomes "no_LxData32".
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

class Registration : public libtest::LibraryHost {
 protected:
  Registration()
      : LibraryHost({.moduleCompiler = true,
                     .dataObjects = true,
                     .library = LVX_LIBRARY_SO,
                     .startLibrary = false}) {}
};

TEST_F(Registration, ANameAlreadyTakenIsReportedAndLeftToItsOwner) {
  const double taken = 42;
  // The name is taken before the library starts, so its own registration of FFW_EDIT meets an
  // existing constant.
  ASSERT_EQ(e.SetConst(LVX_REAL_CONST, "FFW_EDIT", &taken), 0);
  platform::ScriptedPresenter boxes;
  // A clash doesn't stop the start: the result is still 1, and FFW_STATIC is registered with its
  // value 7.
  EXPECT_EQ(initLibrary(), 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "FFW_EDIT");
  EXPECT_EQ(boxes.boxes()[0].caption, "OpenLxGl注册常量失败！");
  EXPECT_EQ(*realConst("FFW_EDIT"), 42);
  EXPECT_EQ(*realConst("FFW_STATIC"), 7);
  EXPECT_EQ(freeLibrary(), 1);
  // Freeing removes the library's FFW_STATIC but not the 42, which belongs to whoever set it
  // first.
  ASSERT_NE(realConst("FFW_EDIT"), nullptr);
  EXPECT_EQ(*realConst("FFW_EDIT"), 42);
  EXPECT_EQ(realConst("FFW_STATIC"), nullptr);
}

TEST_F(Registration, StartsAgainAfterAFree) {
  // The second round starts from what the first free left, so state that isn't reset would show
  // here.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(initLibrary(), 1);
    ASSERT_NE(realConst("AUTOCLOSEWINDOW"), nullptr);
    EXPECT_EQ(*realConst("AUTOCLOSEWINDOW"), 1);
    EXPECT_EQ(freeLibrary(), 1);
    EXPECT_EQ(realConst("AUTOCLOSEWINDOW"), nullptr);
  }
}

}  // namespace
}  // namespace lvx::test
