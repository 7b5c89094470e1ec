// The auto-runner with a display: Qt message boxes, the program on an engine thread
// and the run monitor's window.
#pragma once

#include <functional>

#include "runner.h"

namespace lvx::autorun::gui {

// Runs `job` on the GUI thread with Qt message boxes installed and returns its result.
int runOnGuiThread(int& argc, char** argv, const std::function<int()>& job);

// Runs `job` on an engine thread while the GUI thread shows the message boxes and
// the run monitor; the hooks `job` receives start and stop the monitor around the
// execution. Returns `job`'s result once it has finished. `consoleBoxes`: the message
// boxes are written to standard error and answered with their default button, as
// without a display (a run that prints its results never waits for a click); the
// windows of libraries still open.
int runOnEngineThread(int& argc, char** argv, bool consoleBoxes,
                      const std::function<int(const ExecutionHooks& hooks)>& job);

}  // namespace lvx::autorun::gui
