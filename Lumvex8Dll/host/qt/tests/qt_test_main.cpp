// The tests' main: the GUI hosts' one application object on Qt's offscreen platform,
// alive from before the first test to after the last.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lvx/host/qt/application.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  lvx::host::qt::Application app(argc, argv);
  return RUN_ALL_TESTS();
}
