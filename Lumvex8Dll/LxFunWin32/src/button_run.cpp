// Button runs: the source with its placeholders replaced, compiled and run under the
// workspace on the window's worker thread, its results and messages written to the
// button's output field.
#include <QString>
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

#include "library.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/keys.h"
#include "lvx/toolkit/number.h"
#include "script_window.h"
#include "texts.h"

namespace lvx::funwin {
namespace {

namespace tk = toolkit;

// The output field as it is now: its window and index.
bool currentOutput(WindowRecord** window, int32_t* edit) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.outputLock);
  *window = s.outputWindow;
  *edit = s.outputEdit;
  return *window && *edit >= 0;
}

void setOutput(WindowRecord* window, int32_t edit) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.outputLock);
  s.outputWindow = edit >= 0 ? window : nullptr;
  s.outputEdit = edit;
}

// The host hook a button run puts in place of the host's: text to the output field.
// The hook and the printers are called by the engine: nothing may escape them, and a
// line that cannot be made is left out.
void LVX_CALL writeToOutput(const char* text) {
  try {
    if (text) appendToOutput(text);
  } catch (...) {
  }
}

void LVX_CALL printInt(int32_t v) {
  char line[32];
  std::snprintf(line, sizeof line, "%s%" PRId32, text::kIntPrefix, v);
  tk::output(engine(), line);
}

void LVX_CALL printReal(double v) {
  try {
    tk::output(engine(), (text::kRealPrefix + tk::formatNumber(v)).c_str());
  } catch (...) {
  }
}

// The imaginary part is always written, with "+" when it is 0 or positive.
void LVX_CALL printComplex(Complex z) {
  try {
    const std::string line = text::kComplexPrefix + tk::formatNumber(z.re) +
                             (z.im >= 0 ? "+" : "") + tk::formatNumber(z.im) + "i";
    tk::output(engine(), line.c_str());
  } catch (...) {
  }
}

// Takes the workspace for a run, waiting while somebody else holds it; gives up when
// the window closes meanwhile. The gate's answer: 0 taken, -1 the module compiler is
// quitting, 1 the window closed first.
int32_t takeWorkspace(const WindowRecord& window) {
  const State& s = state();
  for (;;) {
    const int32_t r = s.useLumvex(LVX_GATE_TRY);
    if (r != 1) return r;
    if (window.closed || window.worker.stopping()) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The characters of `bytes` as a field counts them ("\r\n" is one).
int32_t fieldLength(const std::string& bytes) {
  QString t = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return static_cast<int32_t>(t.size());
}

bool continuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte range [first, last) of `text` that covers the whole characters from byte
// `begin` to byte `end` inclusive (a line break "\r\n" counts as one character).
std::pair<std::size_t, std::size_t> characterRange(const std::string& text, int32_t begin,
                                                   int32_t end) {
  if (text.empty()) return {0, 0};
  const auto size = static_cast<int32_t>(text.size());
  std::size_t first = static_cast<std::size_t>(std::clamp(begin, 0, size - 1));
  std::size_t last =
      static_cast<std::size_t>(std::clamp(end, static_cast<int32_t>(first), size - 1));
  while (first > 0 &&
         (continuationByte(text[first]) || (text[first] == '\n' && text[first - 1] == '\r'))) {
    --first;
  }
  ++last;
  while (last < text.size() &&
         (continuationByte(text[last]) || (text[last] == '\n' && text[last - 1] == '\r'))) {
    ++last;
  }
  return {first, last};
}

// The compile error's message in a box and in the output field, then the program on a
// line of its own with the characters from the error's first to its last byte selected.
void showCompileError(WindowRecord& window, int32_t edit, int32_t code, const std::string& copy,
                      int32_t begin, int32_t end) {
  const std::string message = LvxCompileMessage(code);
  const std::string shown = text::kCompileErrorPrefix + message;
  if (!message.empty()) {
    QWidget* owner = nullptr;
    onGui([&] { owner = window.widget ? window.widget->edit(edit) : nullptr; });
    platform::messageBox(owner, shown.c_str(), text::kCaption,
                         platform::MB_OK | platform::MB_ICONWARNING);
  }
  if (edit < 0) return;
  // The message ends with a line break; without one the program starts a line itself.
  const std::string added = message.empty() ? text::kLineBreak + copy
                                            : text::kLineBreak + shown + text::kLineBreak + copy;
  const std::pair<std::size_t, std::size_t> range = characterRange(copy, begin, end);
  onGui([&] {
    if (!window.widget) return;
    // The copy is the end of the field, whatever became of the breaks before it.
    const int32_t start = window.widget->appendToEdit(edit, added) - fieldLength(copy);
    window.widget->selectInEdit(edit, start + fieldLength(copy.substr(0, range.first)),
                                start + fieldLength(copy.substr(0, range.second)));
  });
}

// Runs a compiled button program with the library's output in place of the host's.
void execute(WindowRecord& window, void* program, const std::string& copy) {
  State& s = state();
  const dll::Engine& e = s.e;
  s.runSource = copy;
  s.running = &window;
  void* hostHook = tk::search(e, tk::kDllMessageKey);
  void* replace = reinterpret_cast<void*>(intptr_t{1});
  tk::insert(e, tk::kDllMessageKey, reinterpret_cast<void*>(&writeToOutput), nullptr, &replace);
  s.exeModule(program, &printInt, &printReal, &printComplex);
  if (hostHook) {
    replace = reinterpret_cast<void*>(intptr_t{1});
    tk::insert(e, tk::kDllMessageKey, hostHook, nullptr, &replace);
  } else {
    tk::remove(e, tk::kDllMessageKey);
  }
  s.running = nullptr;
}

// With the workspace taken no program runs: a host's stop still pending came while
// none ran (Ctrl+C while the window waits for the user) and was meant for no run, so it
// is dropped rather than ending this one before it starts. Other run errors stay.
void dropStaleStop() {
  const dll::Engine& e = engine();
  if (e.TestRunErr() != LVX_ERR_STOP) return;
  int32_t kind = 0, code = 0, exprKind = 0;
  const char* name = nullptr;
  void* handle = nullptr;
  e.GetRunErr(&kind, &name, &code, &exprKind, &handle);
}

}  // namespace

void runButton(WindowRecord& window, int32_t button) {
  State& s = state();
  std::lock_guard<std::mutex> run(s.runLock);
  if (window.closed) return;
  const ButtonControl& b = window.d.buttons[button];
  int32_t edit = -1;
  std::string copy;
  onGui([&] {
    if (!window.widget) return;
    edit = window.widget->editIndex(b.text2);
    copy = substitute(b.text1, window.widget->substitutions());
  });
  setOutput(&window, edit);
  const int32_t gate = takeWorkspace(window);
  if (gate == 1) return;
  if (gate != 0) {
    platform::messageBox(nullptr, text::kWorkspaceBusy, text::kCaption,
                         platform::MB_OK | platform::MB_ICONWARNING);
    return;
  }
  // The workspace is given back however the run ends.
  struct Held {
    ~Held() { state().useLumvex(LVX_GATE_RELEASE); }
  } held;
  dropStaleStop();
  if (s.lastModule) {
    s.deleteModule(s.lastModule);
    s.lastModule = nullptr;
  }
  s.useLumvex(LVX_GATE_OUTPUT_BEGINS);
  int32_t module = 0, begin = -1, end = -1;
  void* program = nullptr;
  const int32_t code = s.comModule(copy.c_str(), &module, &program, &begin, &end);
  if (code != LVX_COMPILE_OK) {
    try {
      showCompileError(window, edit, code, copy, begin, end);
    } catch (...) {
      // Out of memory while showing it: the error stays unshown.
    }
  }
  s.useLumvex(LVX_GATE_OUTPUT_ENDS);
  if (code == LVX_COMPILE_OK) {
    s.lastModule = program;
    execute(window, program, copy);
  }
}

void appendToOutput(const char* text) {
  WindowRecord* window = nullptr;
  int32_t edit = -1;
  if (!currentOutput(&window, &edit)) return;
  const std::string added = text;
  onGui([&] {
    if (window->widget) window->widget->appendToEdit(edit, added);
  });
}

void clearOutput() {
  WindowRecord* window = nullptr;
  int32_t edit = -1;
  if (!currentOutput(&window, &edit)) return;
  onGui([&] {
    if (window->widget) window->widget->setEditText(edit, "");
  });
}

void setRunningEdit(const std::string& name, const std::string& text) {
  WindowRecord* window = state().running;
  if (!window) return;
  onGui([&] {
    if (!window->widget) return;
    const int32_t edit = window->widget->editIndex(name);
    if (edit >= 0) window->widget->setEditText(edit, text);
  });
}

}  // namespace lvx::funwin
