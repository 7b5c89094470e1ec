// The Qt side of a GUI host: whether there is a display, and the application object
// with the Qt message boxes installed while it lives.
#pragma once

#include <QApplication>
#include <QTranslator>

#include "lvx/platform/msgbox.h"

namespace lvx::host::qt {

// True when a window system is there to show windows on: Wayland, an explicit Qt
// platform, or an X display that can be reached.
bool displayAvailable();

// The one application object of every GUI program. The interface is Chinese, so Qt's
// own texts (standard buttons, file and font dialogs) are too: Qt's Chinese
// translation is installed from Qt's translations folder when it is there.
class Application {
 public:
  Application(int& argc, char** argv);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  QApplication& app() { return app_; }

 private:
  QApplication app_;
  QTranslator qtTexts_;
  platform::Presenter previous_;
};

}  // namespace lvx::host::qt
