// The script-window library's entry point, registration tables and registered
// functions.
#include <new>
#include <vector>

#include "library.h"
#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/entry.h"
#include "lvx/toolkit/keys.h"
#include "lvx/toolkit/registration.h"
#include "picture.h"
#include "texts.h"

namespace lvx::funwin {
namespace {

namespace tk = toolkit;

double LVX_CALL LxFunWin(int32_t m, double* x, void* hCall);
double LVX_CALL ClearLxFunWin(int32_t m, double* x, void* hCall);
double LVX_CALL SetEditText(int32_t m, double* x, void* hCall);
double LVX_CALL SetCodeToEdit(int32_t m, double* x, void* hCall);

tk::RegistrationRow g_functions[] = {
    tk::functionRow("LxFunWin", &LxFunWin, -2),
    tk::functionRow("ClearLxFunWin", &ClearLxFunWin, -1),
    tk::functionRow("SetEditText", &SetEditText, 1),
    tk::functionRow("SetCodeToEdit", &SetCodeToEdit, 0),
    tk::endRow(),
};

tk::RegistrationRow g_constants[] = {
    tk::realConstRow("AUTOCLOSEWINDOW", kAutoClose),
    tk::realConstRow("FFW_BUTTON", kButton),
    tk::realConstRow("FFW_RADIOBUTTON", kRadioButton),
    tk::realConstRow("FFW_CHECKBOX", kCheckBox),
    tk::realConstRow("FFW_GROUPBOX", kGroupBox),
    tk::realConstRow("FFW_EDIT", kEdit),
    tk::realConstRow("FFW_STATIC", kStatic),
    tk::realConstRow("FFW_BITMAP", kBitmap),
    tk::endRow(),
};

void fail(const char* name, int32_t code, void* hCall) {
  tk::fail(engine(), LVX_ERR_REAL, name, code, hCall);
}

// The text of a string argument that is not empty, or null.
const char* nameArg(double arg, void* hCall) {
  const char* s = tk::stringArg(engine(), hCall, arg);
  return s && *s ? s : nullptr;
}

// Takes the windows to release before a window titled `title` opens: those the user
// has closed and those of the same title (which are closed now). A window whose own
// button run asks is only closed; it is released later.
std::vector<std::unique_ptr<WindowRecord>> windowsGiving(const std::string& title) {
  State& s = state();
  std::vector<std::unique_ptr<WindowRecord>> out;
  std::lock_guard<std::mutex> lock(s.listLock);
  for (auto it = s.windows.begin(); it != s.windows.end();) {
    WindowRecord& w = **it;
    const bool sameTitle = !w.closed && w.d.title == title;
    if (sameTitle) w.d.autoClose = true;
    if ((w.closed || sameTitle) && !w.worker.isCurrentThread()) {
      out.push_back(std::move(*it));
      it = s.windows.erase(it);
      continue;
    }
    if (sameTitle) closeWindow(w);
    ++it;
  }
  return out;
}

// Gives every control, in the order of the description, the smallest free id.
void assignIds(WindowDescription& d) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.listLock);
  for (const auto& [code, index] : d.order) {
    switch (code) {
      case kEdit:
        d.edits[index].id = takeId(s.ids);
        break;
      case kStatic:
        d.statics[index].id = takeId(s.ids);
        break;
      case kBitmap:
        d.bitmaps[index].id = takeId(s.ids);
        break;
      default:
        d.buttons[index].id = takeId(s.ids);
        break;
    }
  }
}

// Releases the windows the user has closed and those titled `title`.
void makeRoomFor(const std::string& title) {
  for (auto& old : windowsGiving(title))
    releaseWindow(std::move(old));
}

// Opens the window that the arguments describe (LxFunWin without its guard).
void createWindow(int32_t m, double* x, void* hCall) {
  State& s = state();
  const double* args = x;
  int32_t count = m + 1;
  if (count == 2) {
    // LxFunWin(array, n): the first n + 1 elements are the arguments.
    tk::Object array;
    if (!s.data.realArray(x[0], &array) || array.dimensions() != 1) {
      fail(text::kLxFunWin, kNotAnArray, hCall);
      return;
    }
    const int32_t n = truncated(x[1]);
    if (n >= array.elements()) {
      fail(text::kLxFunWin, kCountTooLarge, hCall);
      return;
    }
    args = array.reals();
    count = n + 1;
  }
  WindowDescription d;
  const StringReader strings = [hCall](double v) { return tk::stringArg(engine(), hCall, v); };
  const DescriptionError error = readDescription(args, count, strings, &d);
  if (error != kDescriptionOk) {
    fail(text::kLxFunWin, error, hCall);
    // With a good count and title the old windows of that title were already given
    // up before the controls were read; the faulty window itself is not kept.
    const char* title = count >= 5 ? strings(args[0]) : nullptr;
    if (title && *title && guiAvailable()) makeRoomFor(title);
    return;
  }
  if (!guiAvailable()) {
    platform::messageBox(nullptr, text::kCreateFailed, text::kCaption, platform::MB_OK);
    return;
  }
  makeRoomFor(d.title);
  {
    // Room in the list first: once its worker runs, the window must get there.
    std::lock_guard<std::mutex> lock(s.listLock);
    s.windows.reserve(s.windows.size() + 1);
  }
  auto record = std::make_unique<WindowRecord>();
  record->d = std::move(d);
  for (const BitmapControl& b : record->d.bitmaps)
    record->pictures.push_back(readPicture(b.file));
  assignIds(record->d);
  WindowRecord* opened = record.get();
  if (!openWindow(*opened)) {
    platform::messageBox(nullptr, text::kCreateFailed, text::kCaption, platform::MB_OK);
    releaseWindow(std::move(record));
    return;
  }
  std::lock_guard<std::mutex> lock(s.listLock);
  s.windows.push_back(std::move(record));
}

// No exception leaves a function the engine calls: running out of memory is run
// error 4 of LxFunWin and nothing for the others.
double LVX_CALL LxFunWin(int32_t m, double* x, void* hCall) {
  try {
    createWindow(m, x, hCall);
  } catch (const std::bad_alloc&) {
    fail(text::kLxFunWin, kOutOfMemory, hCall);
  } catch (...) {
  }
  return 0;
}

double LVX_CALL ClearLxFunWin(int32_t, double*, void*) {
  try {
    clearOutput();
  } catch (...) {
  }
  return 0;
}

// Both check their strings on every call and act only during a button run.
double LVX_CALL SetEditText(int32_t, double* x, void* hCall) {
  const char* name = nameArg(x[0], hCall);
  const char* value = nameArg(x[1], hCall);
  if (!name || !value) {
    fail(text::kSetEditText, 1, hCall);
    return 0;
  }
  try {
    setRunningEdit(name, value);
  } catch (...) {
  }
  return 0;
}

double LVX_CALL SetCodeToEdit(int32_t, double* x, void* hCall) {
  const char* name = nameArg(x[0], hCall);
  if (!name) {
    fail(text::kSetCodeToEdit, 1, hCall);
    return 0;
  }
  State& s = state();
  try {
    if (s.running) setRunningEdit(name, s.runSource);
  } catch (...) {
  }
  return 0;
}

void deleteLastModule() {
  State& s = state();
  std::lock_guard<std::mutex> run(s.runLock);
  if (s.lastModule) s.deleteModule(s.lastModule);
  s.lastModule = nullptr;
}

int32_t initialise(void* hEngine) {
  State& s = state();
  dll::Engine e;
  if (!e.bind(hEngine, {"GetRunErr", "TestRunErr", "SetRunErr", "RealCom", "RealCal", "SetFunction",
                        "SetConst", "DeleteConstOrFunction", "GetForStr", "InsertKey", "SearchKey",
                        "DeleteKey", "ExMsgWithLumvex"})) {
    return 0;
  }
  tk::DataTypes data;
  if (!tk::findDataTypes(e, &data, text::kDataMissing, text::kDataCaption)) return 0;
  const auto gate = reinterpret_cast<LvxUseLumvex>(tk::search(e, tk::kUseLumvexKey));
  const auto com = reinterpret_cast<LvxComModule>(tk::search(e, tk::kComModuleKey));
  const auto exe = reinterpret_cast<LvxExeModule>(tk::search(e, tk::kExeModuleKey));
  const auto del = reinterpret_cast<LvxDeleteModule>(tk::search(e, tk::kDeleteModuleKey));
  if (!gate || !com || !exe || !del) return 0;
  s.e = e;
  s.data = data;
  s.useLumvex = gate;
  s.comModule = com;
  s.exeModule = exe;
  s.deleteModule = del;
  s.lastModule = nullptr;
  tk::registerTable(s.e, g_functions, text::kFunctionFailureCaption);
  tk::registerTable(s.e, g_constants, text::kConstantFailureCaption);
  return 1;
}

int32_t release() {
  State& s = state();
  deleteLastModule();
  // Every window in list order; a window that is not auto-close is waited for until
  // the user closes it (its buttons still run meanwhile).
  for (;;) {
    std::unique_ptr<WindowRecord> next;
    {
      std::lock_guard<std::mutex> lock(s.listLock);
      if (s.windows.empty()) break;
      next = std::move(s.windows.front());
      s.windows.erase(s.windows.begin());
    }
    releaseWindow(std::move(next));
  }
  deleteLastModule();  // of a run made while the windows were waited for
  tk::unregisterTable(s.e, g_functions);
  tk::unregisterTable(s.e, g_constants);
  return 1;
}

}  // namespace

State& state() {
  static State s;
  return s;
}

}  // namespace lvx::funwin

LVX_DEFINE_LIBRARY_ENTRY(lvx::funwin::initialise, lvx::funwin::release)
