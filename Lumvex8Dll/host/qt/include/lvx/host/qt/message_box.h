// Message boxes as Qt windows, shown on the GUI thread whichever thread asks.
#pragma once

#include "lvx/platform/msgbox.h"

class QObject;

namespace lvx::host::qt {

// Shows the box on the calling thread, which must be the GUI thread.
int showMessageBox(const platform::MessageBoxRequest& request);

// A presenter that shows every box on the thread of `guiObject`: directly when asked
// there, through a blocking queued call from any other thread.
platform::Presenter makeQtPresenter(QObject* guiObject);

}  // namespace lvx::host::qt
