// The output window: compile messages, results and what running programs write. Text
// from the engine thread is gathered and added in batches, so a program that prints a
// lot costs one repaint per batch rather than one per line; the order of everything
// written stays as it was written. When the text would outgrow the window's limit the
// batch is added at once and the limit box is shown while the engine thread waits.
//
// However fast a program writes, the window stays responsive and its memory near what it
// shows: at most kMaxPendingBytes wait for the window (a writer beyond that waits until
// the window has taken them), and a line longer than kMaxLineChars goes on in the next
// line of the window, since laying out one ever-growing line costs time and memory with
// every character added.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

#include "limited_edit.h"
#include "lvx/openlx/windows.h"

namespace lvx::openlx::ui {

class OutputEdit : public LimitedEdit, public OutputSink {
 public:
  static constexpr int32_t kMaxPendingBytes = 1 << 20;
  static constexpr int kMaxLineChars = 4096;

  // `stopRun` is called when the user answers the limit box with OK.
  explicit OutputEdit(std::function<void()> stopRun, QWidget* parent = nullptr);

  int32_t textLength() const override;
  int32_t limit() const override;
  void setLimit(int32_t limit) override;
  void append(const char* text) override;
  void clear() override;

  // Adds what is waiting (GUI thread).
  void flush();

 protected:
  void limitReached() override;

 private:
  // Adds `added` at the end, with the limit box when it does not fit (GUI thread).
  void addNow(QString added, int32_t bytes);
  // Breaks the lines of `added` that would pass kMaxLineChars after the window's last
  // line; the count of breaks put in.
  int32_t breakLongLines(QString& added) const;
  // Publishes the length and the limit for the engine thread's check.
  void publish();

  std::function<void()> stopRun_;
  std::mutex mutex_;
  QString pending_;  // written, not yet in the window
  int32_t pendingBytes_ = 0;
  bool flushPosted_ = false;
  std::atomic<int32_t> shownBytes_{0};  // -1 while the user's edits are not counted
  std::atomic<int32_t> shownLimit_{kInitialTextLimit};
};

}  // namespace lvx::openlx::ui
