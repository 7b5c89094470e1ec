// The Qt side of a GUI host.
#include "lvx/host/qt/application.h"

#if defined(LVX_HAVE_XCB)
#include <xcb/xcb.h>
#endif
#include <QLibraryInfo>
#include <cstdlib>
#include <utility>

#include "lvx/host/qt/message_box.h"

namespace lvx::host::qt {
namespace {

bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool displayAvailable() {
  if (isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) return true;
  if (!isSet("DISPLAY")) return false;
#if defined(LVX_HAVE_XCB)
  // A display that cannot be reached counts as none: the host goes to the console
  // instead of failing in the window system.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const bool reachable = xcb_connection_has_error(c) == 0;
  xcb_disconnect(c);
  return reachable;
#else
  return true;
#endif
}

Application::Application(int& argc, char** argv) : app_(argc, argv) {
  QApplication::setQuitOnLastWindowClosed(false);
  // Without the file Qt's texts stay English.
  if (qtTexts_.load(QStringLiteral("qtbase_zh_CN"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qtTexts_);
  }
  previous_ = platform::setPresenter(makeQtPresenter(&app_));
}

Application::~Application() {
  platform::setPresenter(std::move(previous_));
}

}  // namespace lvx::host::qt
