// The editor's host functions and their registration.
#include "lvx/openlx/host_functions.h"

#include <system_error>
#include <utility>

#include "lvx/openlx/description_files.h"
#include "lvx/openlx/text_limits.h"
#include "lvx/openlx/texts.h"

namespace lvx::openlx {
namespace {

// The instance to work on, when it is attached to an engine.
HostFunctions* attached() {
  HostFunctions* f = HostFunctions::current();
  return f && f->engine() ? f : nullptr;
}

double LVX_CALL clearOutput(int32_t, double*, void*) {
  HostFunctions* f = attached();
  if (f && f->windows().output) f->windows().output->clear();
  return 0;
}

double LVX_CALL setOpenLxPath(int32_t, double*, void*) {
  HostFunctions* f = attached();
  std::error_code ec;
  if (f) std::filesystem::current_path(f->programDir(), ec);
  return 0;
}

double LVX_CALL loadError(int32_t m, double* args, void* hCall) {
  HostFunctions* f = attached();
  if (!f) return 0;
  return loadDescriptions(*f->engine(), f->gate(), f->windows(), kErrorDescriptions, m, args,
                          hCall);
}

double LVX_CALL unloadError(int32_t m, double* args, void* hCall) {
  HostFunctions* f = attached();
  if (!f) return 0;
  return unloadDescriptions(*f->engine(), kErrorDescriptions, m, args, hCall);
}

double LVX_CALL loadHelp(int32_t m, double* args, void* hCall) {
  HostFunctions* f = attached();
  if (!f) return 0;
  return loadDescriptions(*f->engine(), f->gate(), f->windows(), kHelpDescriptions, m, args, hCall);
}

double LVX_CALL unloadHelp(int32_t m, double* args, void* hCall) {
  HostFunctions* f = attached();
  if (!f) return 0;
  return unloadDescriptions(*f->engine(), kHelpDescriptions, m, args, hCall);
}

double LVX_CALL setCodeWinMax(int32_t, double* args, void*) {
  HostFunctions* f = attached();
  return f ? setTextLimit(f->windows().code, args[0]) : 0;
}

double LVX_CALL setOutWinMax(int32_t, double* args, void*) {
  HostFunctions* f = attached();
  return f ? setTextLimit(f->windows().output, args[0]) : 0;
}

constexpr int32_t kAny = -2;
constexpr int32_t kNone = -1;
constexpr int32_t kOne = 0;

struct Function {
  const char* name;
  LvxRealFunction entry;
  int32_t paramCount;
};

// In registration order.
constexpr Function kTable[HostFunctions::kCount] = {
    {"clear", &clearOutput, kAny},           {"SetOpenLxPath", &setOpenLxPath, kNone},
    {"LoadError", &loadError, kAny},         {"UnloadError", &unloadError, kAny},
    {"LoadHelp", &loadHelp, kAny},           {"UnloadHelp", &unloadHelp, kAny},
    {"SetCodeWinMax", &setCodeWinMax, kOne}, {"SetOutWinMax", &setOutWinMax, kOne},
};

}  // namespace

HostFunctions::HostFunctions(EditorWindows windows, std::filesystem::path programDir)
    : windows_(std::move(windows)), programDir_(std::move(programDir)) {
  for (int i = 0; i < kCount; ++i) {
    rows_[i] = toolkit::functionRow(kTable[i].name, kTable[i].entry, kTable[i].paramCount);
  }
  rows_[kCount] = toolkit::endRow();
}

HostFunctions::~HostFunctions() = default;

HostFunctions* HostFunctions::current() noexcept {
  return host::Current<HostFunctions>::get();
}

void HostFunctions::attach(const dll::Engine* engine, LvxUseLumvex gate) noexcept {
  engine_ = engine;
  gate_ = gate;
}

bool HostFunctions::registerAll(const dll::Engine& e) {
  return toolkit::registerTable(e, rows_.data(), text::kRegisterFunctionFailedCaption);
}

void HostFunctions::unregisterAll(const dll::Engine& e) {
  toolkit::unregisterTable(e, rows_.data());
}

const std::array<const char*, HostFunctions::kCount>& HostFunctions::names() {
  static const std::array<const char*, kCount> kNames = [] {
    std::array<const char*, kCount> names{};
    for (int i = 0; i < kCount; ++i)
      names[i] = kTable[i].name;
    return names;
  }();
  return kNames;
}

}  // namespace lvx::openlx
