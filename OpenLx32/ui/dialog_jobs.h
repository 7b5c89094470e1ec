// How the editor's dialogs hand work that needs the engine (running modules, releasing
// them, searching the help texts under the workspace lock) to the engine thread, and
// get the outcome back on the GUI thread.
#pragma once

#include <QPointer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

#include "lvx/host/qt/gui_thread.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::ui {

struct DialogJobs {
  using Job = std::function<void()>;
  // Queues a job on the engine thread unless one is queued or running; false when
  // refused. Empty: every job is refused.
  std::function<bool(Job)> tryPost;
  // Whether a job is queued or running (empty: never).
  std::function<bool()> busy;

  bool isBusy() const { return busy && busy(); }
};

// Runs `job` on the engine thread, then `done` on the GUI thread, unless `dialog` is gone
// by then. Refused (a job runs already): the busy box, owned by `dialog`, and false.
inline bool postDialogJob(const DialogJobs& jobs, QWidget* dialog, DialogJobs::Job job,
                          DialogJobs::Job done = {}) {
  QPointer<QWidget> receiver(dialog);
  auto wrapped = [receiver, job = std::move(job), done = std::move(done)] {
    job();
    if (!done || !receiver) return;
    if (QThread::currentThread() == receiver->thread()) {
      done();
    } else {
      host::qt::onGuiThread(receiver.data(), done);
    }
  };
  if (jobs.tryPost && jobs.tryPost(std::move(wrapped))) return true;
  platform::messageBox(dialog, text::kEngineBusy, text::kCaption, platform::MB_OK);
  return false;
}

}  // namespace lvx::openlx::ui
