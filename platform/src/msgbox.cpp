// Message boxes over a process-wide presenter.
//
// The presenter sits in a shared slot: a box takes a reference under the lock and calls
// it outside, so a presenter may take its time (or show a box of its own) while other
// threads ask for boxes or install another presenter.
#include "lvx/platform/msgbox.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace lvx::platform {
namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<const Presenter> presenter;  // null: the standard-error default
};

// Never destroyed: a deliverable may show a box while the process shuts down.
Slot& slot() {
  alignas(Slot) static unsigned char storage[sizeof(Slot)];
  static Slot* instance = new (storage) Slot();
  return *instance;
}

std::shared_ptr<const Presenter> current() {
  Slot& s = slot();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.presenter;
}

// Writes "caption: text\n" to standard error in one call, so that lines from several
// threads do not mix, and without allocating.
void writeToStandardError(const char* caption, const char* text) noexcept {
  char separator[] = ": ";
  char newline[] = "\n";
  iovec parts[] = {
      {const_cast<char*>(caption), std::strlen(caption)},
      {separator, 2},
      {const_cast<char*>(text), std::strlen(text)},
      {newline, 1},
  };
  iovec* next = parts;
  int left = 4;
  while (left > 0) {
    ssize_t written = ::writev(STDERR_FILENO, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto done = static_cast<std::size_t>(written);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

}  // namespace

int defaultButton(unsigned type) noexcept {
  static constexpr int kButtons[][3] = {
      {IDOK, 0, 0},                        // MB_OK
      {IDOK, IDCANCEL, 0},                 // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},        // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},             // MB_YESNOCANCEL
      {IDYES, IDNO, 0},                    // MB_YESNO
      {IDRETRY, IDCANCEL, 0},              // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
  };
  unsigned set = type & MB_TYPEMASK;
  if (set >= std::size(kButtons)) set = MB_OK;
  unsigned index = (type & MB_DEFMASK) >> 8;
  if (index >= 3 || kButtons[set][index] == 0) index = 0;
  return kButtons[set][index];
}

int messageBox(void* owner, const char* text, const char* caption, unsigned type) noexcept {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  try {
    std::shared_ptr<const Presenter> presenter = current();
    if (!presenter) {
      writeToStandardError(caption, text);
      return defaultButton(type);
    }
    MessageBoxRequest request;
    request.owner = owner;
    request.text = text;
    request.caption = caption;
    request.type = type;
    return (*presenter)(request);
  } catch (...) {
    return 0;
  }
}

Presenter setPresenter(Presenter presenter) {
  std::shared_ptr<const Presenter> next;
  if (presenter) next = std::make_shared<const Presenter>(std::move(presenter));
  std::shared_ptr<const Presenter> previous;
  {
    Slot& s = slot();
    std::lock_guard<std::mutex> lock(s.mutex);
    previous = std::exchange(s.presenter, std::move(next));
  }
  return previous ? *previous : Presenter();
}

// The installed presenter holds the link, not the object: once the object is gone the
// link is cut, and a box still on its way answers without it.
struct ScriptedPresenter::Link {
  std::mutex mutex;
  ScriptedPresenter* owner = nullptr;
};

ScriptedPresenter::ScriptedPresenter() : link_(std::make_shared<Link>()) {
  link_->owner = this;
  previous_ = setPresenter([link = link_](const MessageBoxRequest& request) {
    std::lock_guard<std::mutex> lock(link->mutex);
    return link->owner != nullptr ? link->owner->present(request) : defaultButton(request.type);
  });
}

ScriptedPresenter::~ScriptedPresenter() {
  try {
    setPresenter(std::move(previous_));
  } catch (...) {
    setPresenter(Presenter());  // without memory for the previous one, the default
  }
  std::lock_guard<std::mutex> lock(link_->mutex);
  link_->owner = nullptr;
}

int ScriptedPresenter::present(const MessageBoxRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back(request);
  if (answers_.empty()) return defaultButton(request.type);
  int button = answers_.front();
  answers_.pop_front();
  return button;
}

void ScriptedPresenter::answer(int button) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(button);
}

std::vector<MessageBoxRequest> ScriptedPresenter::boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

void ScriptedPresenter::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.clear();
  answers_.clear();
}

}  // namespace lvx::platform
