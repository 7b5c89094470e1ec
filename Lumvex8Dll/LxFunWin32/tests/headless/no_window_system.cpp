// Without a Qt application (a host with no display) LxFunWin cannot create a window:
// it says so, records no run error and leaves no window behind, so freeing the
// library does not wait for anything.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "lvx/platform/msgbox.h"
#include "lvx/testing/library_host.h"

namespace lvx::test {
namespace {

class NoWindowSystem : public libtest::LibraryHost {
 protected:
  NoWindowSystem()
      : LibraryHost({.moduleCompiler = true, .dataObjects = true, .library = LVX_LIBRARY_SO}) {}
};

TEST_F(NoWindowSystem, LxFunWinReportsThatTheWindowCannotBeCreated) {
  // Qt is there, as in every host, but no application was made.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  platform::ScriptedPresenter boxes;
  libtest::RunError err;
  EXPECT_EQ(
      real("LxFunWin(\"calc\", 0, 0, 200, 100, FFW_EDIT, \"a\", 0, 1, 1, 50, 20, \"\")", &err), 0);
  EXPECT_EQ(err.kind, 0);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "创建窗口失败！");
  EXPECT_EQ(boxes.boxes()[0].caption, "LxFunWin");
  EXPECT_EQ(freeLibrary(), 1);
}

TEST_F(NoWindowSystem, ABadDescriptionIsStillARunError) {
  platform::ScriptedPresenter boxes;
  libtest::RunError err;
  real("LxFunWin(\"calc\", 0, 0, 200, 100, 99)", &err);
  EXPECT_EQ(err.kind, LVX_ERR_REAL);
  EXPECT_EQ(err.name, "LxFunWin");
  EXPECT_EQ(err.code, 5);
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
}  // namespace lvx::test
