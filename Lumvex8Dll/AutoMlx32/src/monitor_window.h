// The run monitor's window: two lines of text; Esc offers to stop the program.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace lvx::autorun {
class MonitorLogic;
}

namespace lvx::autorun::gui {

// Creates the (hidden) monitor window over `logic`; `stop` records the user's stop.
// Every close of the window is reported to the logic.
std::unique_ptr<QWidget> createMonitorWindow(MonitorLogic& logic, std::function<void()> stop);

}  // namespace lvx::autorun::gui
