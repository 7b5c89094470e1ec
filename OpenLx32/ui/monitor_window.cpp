// The editor's run monitor window.
#include "monitor_window.h"

#include <utility>

#include "lvx/host/qt/gui_thread.h"
#include "lvx/host/qt/run_monitor.h"

namespace lvx::openlx::ui {

void EditorMonitorWindow::attach(host::MonitorLogic& logic, std::function<void()> stop) {
  window_ = host::qt::createMonitorWindow(logic, std::move(stop));
}

void EditorMonitorWindow::show() {
  host::qt::onGuiThread(gui_, [this] {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
  });
}

void EditorMonitorWindow::close() {
  // The window reports its closing to the monitor itself.
  host::qt::onGuiThread(gui_, [this] {
    if (window_ && window_->isVisible()) window_->close();
  });
}

}  // namespace lvx::openlx::ui
