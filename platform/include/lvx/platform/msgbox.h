// Message boxes: the Win32 message-box contract (button ids, MB_ type bits) over a
// pluggable presenter, process-wide for every deliverable.
//
// A GUI host installs a presenter that shows a real window (on its GUI thread,
// whichever thread asks); tests install the scripted presenter; with none installed
// the text goes to standard error as "caption: text" and the default button is the
// answer.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lvx/platform/api.h"

namespace lvx::platform {

// Button ids (results).
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Type bits: buttons (low 4 bits), icon (0xF0), default button (0xF00).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFMASK = 0xF00;

struct MessageBoxRequest {
  void* owner = nullptr;  // the owner window, or null
  std::string text;
  std::string caption;
  unsigned type = MB_OK;
};

// Shows a box and returns the id of the button that closed it.
using Presenter = std::function<int(const MessageBoxRequest&)>;

// Shows a message box through the installed presenter (never throws; null texts are
// taken as empty) and returns its answer. Calls from several threads may be in the
// presenter at once: a presenter that shows real windows serialises them itself. 0, as
// for a box that could not be shown, when the presenter throws.
LVX_PLATFORM_API int messageBox(void* owner, const char* text, const char* caption,
                                unsigned type) noexcept;

// Installs a presenter for the whole process (an empty one restores the default) and
// returns the previous one.
LVX_PLATFORM_API Presenter setPresenter(Presenter presenter);

// The default button of a box type: the first button, or the second or third when
// MB_DEFBUTTON2/3 is set and the box has that many. Unknown button sets count as MB_OK.
LVX_PLATFORM_API int defaultButton(unsigned type) noexcept;

// A presenter for tests: records every box and answers from a queue (the default
// button when the queue is empty). Installs itself while it lives and puts the previous
// presenter back when it goes; a copy of it that outlives it (one setPresenter handed
// out) answers with the default button and records nothing.
class LVX_PLATFORM_API ScriptedPresenter {
 public:
  ScriptedPresenter();
  ~ScriptedPresenter();
  ScriptedPresenter(const ScriptedPresenter&) = delete;
  ScriptedPresenter& operator=(const ScriptedPresenter&) = delete;

  void answer(int button);                       // queue the next answer
  std::vector<MessageBoxRequest> boxes() const;  // every box shown so far
  void clear();                                  // forget the boxes and the queued answers

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> boxes_;
  Presenter previous_;
  struct Link;  // what the installed presenter reaches this object through
  std::shared_ptr<Link> link_;

  int present(const MessageBoxRequest& request);
};

}  // namespace lvx::platform
