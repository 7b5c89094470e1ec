// Calls into the widgets from whichever thread: directly on the GUI thread, through a
// blocking queued call from the engine thread, so the caller sees the answer.
#pragma once

#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

#include "lvx/host/qt/gui_thread.h"

namespace lvx::openlx::ui {

template <typename F>
auto onGui(const QObject* gui, F&& work) -> std::invoke_result_t<F> {
  using Result = std::invoke_result_t<F>;
  auto* target = const_cast<QObject*>(gui);
  if (QThread::currentThread() == target->thread()) return work();
  if constexpr (std::is_void_v<Result>) {
    host::qt::onGuiThreadAndWait(target, [&] { work(); });
  } else {
    Result result{};
    host::qt::onGuiThreadAndWait(target, [&] { result = work(); });
    return result;
  }
}

}  // namespace lvx::openlx::ui
