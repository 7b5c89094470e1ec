// The run monitor's window opens inside the available area of its screen, wherever it
// was before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <memory>
#include <optional>

#include "lvx/host/qt/run_monitor.h"

namespace lvx::host::qt {
namespace {

constexpr MonitorTexts kTexts{"OpenLX：Lumvex 运行监视器",
                              "程序已经运行了较长时间，且仍在继续运行... ...",
                              "按“Esc”键可以退出Lumvex运行。", "确定退出Lumvex运行吗？"};

class RunMonitorWindowTest : public ::testing::Test {
 protected:
  MonitorLogic logic_{[](int32_t) { return 0; }, MonitorLogic::Window{[] {}, [] {}}, kTexts, 2};
};

TEST_F(RunMonitorWindowTest, OpensInsideTheScreensAvailableArea) {
  const QRect area = QApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* what;
    std::optional<QPoint> at;  // where the window was put before it is shown
    bool stays;                // whether it is shown there
  } rows[] = {
      {"never placed", std::nullopt, false},
      {"placed where it fits", area.topLeft() + QPoint(100, 100), true},
      {"beyond the right and bottom edges", area.bottomRight() - QPoint(50, 20), false},
      {"beyond the left and top edges", area.topLeft() - QPoint(300, 80), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::unique_ptr<QWidget> window = createMonitorWindow(logic_, [] {});
    if (row.at) window->move(*row.at);
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(350, 100));
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y();
    if (row.stays) {
      EXPECT_EQ(window->pos(), *row.at);
    }
    window->close();
  }
}

TEST_F(RunMonitorWindowTest, ShownAgainAfterBeingDraggedPartlyOffItComesBackInside) {
  const QRect area = QApplication::primaryScreen()->availableGeometry();
  const std::unique_ptr<QWidget> window = createMonitorWindow(logic_, [] {});
  window->show();
  QApplication::processEvents();
  window->close();
  window->move(area.right() - 40, area.top() + 10);
  const int top = window->pos().y();
  window->show();
  QApplication::processEvents();
  EXPECT_TRUE(area.contains(window->frameGeometry()));
  EXPECT_EQ(window->frameGeometry().top(), top);  // moved only as far as needed
  window->close();
}

}  // namespace
}  // namespace lvx::host::qt
