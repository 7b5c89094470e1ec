// The run monitor's window for the editor: the host's Qt monitor window, opened and
// closed on the GUI thread when the monitor's thread asks.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "lvx/host/monitor.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx::ui {

class EditorMonitorWindow : public MonitorWindow {
 public:
  // `gui`: an object on the GUI thread.
  explicit EditorMonitorWindow(QObject* gui) : gui_(gui) {}

  // Creates the window over the session's monitor; Esc (confirmed) calls `stop`.
  // GUI thread, before the monitor starts.
  void attach(host::MonitorLogic& logic, std::function<void()> stop);

  void show() override;
  void close() override;

  QWidget* widget() const { return window_.get(); }

 private:
  QObject* gui_;
  std::unique_ptr<QWidget> window_;
};

}  // namespace lvx::openlx::ui
