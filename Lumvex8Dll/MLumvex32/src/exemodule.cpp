// Running a program, and the run-error report written through the host's output.
#include <cstdio>
#include <cstring>
#include <string>

#include "lvx/toolkit/keys.h"
#include "state.h"
#include "texts.h"

namespace lvx::mlx {
namespace {

std::string decimal(intptr_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return buf;
}

// The description of `code` in a text of "#code:description;" entries.
std::string describe(const char* descriptions, int32_t code) {
  const std::string text = descriptions;
  const std::string marker = "#" + decimal(code) + ":";
  const auto at = text.find(marker);
  if (at == std::string::npos) return text::kNotFound;
  const auto from = at + marker.size();
  const auto to = text.find(';', from);
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The place of the first report of a run (or a compile), for the host's LastRunError.
void rememberFirstPlace(LvxRunErrorPlace& p, int32_t kind, const char* name, int32_t code,
                        void* handle) {
  State& s = state();
  p = LvxRunErrorPlace{};
  p.kind = kind;
  p.code = code;
  if (name) std::snprintf(p.function, sizeof p.function, "%s", name);
  p.program = nullptr;
  p.begin = p.end = -1;
  std::lock_guard lock(s.placesLock);
  if (auto it = s.places.find(handle); handle && it != s.places.end()) {
    p.program = it->second.program;
    p.begin = it->second.begin;
    p.end = it->second.end;
  }
}

}  // namespace

LvxRunErrorPlace noReport() {
  LvxRunErrorPlace p{};
  p.begin = p.end = -1;
  return p;
}

void LVX_CALL lastRunError(LvxRunErrorPlace* place) {
  if (place) *place = state().firstPlace;
}

int32_t writeRunErrorReport() {
  State& s = state();
  const dll::Engine& e = s.e;
  int32_t kind = 0, code = 0, exprKind = 0;
  const char* name = nullptr;
  void* handle = nullptr;
  e.GetRunErr(&kind, &name, &code, &exprKind, &handle);
  LvxDllMessage out = toolkit::hostOutput(e);
  if (kind == LVX_ERR_NONE || !out) return kind;
  LvxRunErrorPlace& first = s.reportTarget ? *s.reportTarget : s.firstPlace;
  if (first.kind == 0) rememberFirstPlace(first, kind, name, code, handle);
  out(text::kReportStart);
  if (handle) {
    if (exprKind >= LVX_INT && exprKind <= LVX_COMPLEX) out(text::kExprLabel[exprKind]);
    int32_t k = exprKind;
    if (const char* exprName =
            static_cast<const char*>(e.ExMsgWithLumvex(LVX_MSG_EXPR_NAME, handle, &k, nullptr))) {
      out(exprName);
    }
    out(text::kModuleLabel);
    k = exprKind;
    out(decimal(
            reinterpret_cast<intptr_t>(e.ExMsgWithLumvex(LVX_MSG_EXPR_MODULE, handle, &k, nullptr)))
            .c_str());
  }
  switch (kind) {
    case LVX_ERR_INT:
    case LVX_ERR_REAL:
    case LVX_ERR_COMPLEX:
      out(text::kFunctionLabel[kind]);
      break;
    case LVX_ERR_DELETED_EXPR:
      out(text::kDeletedCallee);
      break;
    case LVX_ERR_DELETED_FUNC:
      out(text::kDeletedFunction);
      break;
    default:
      out(text::kOtherError);
      break;
  }
  if (name) {
    out(name);
    out(text::kCodeLabel);
    out(decimal(code).c_str());
    if (s.descriptionType != 0) {
      const auto* descriptions = static_cast<const char*>(
          e.SearchKey(name, static_cast<int32_t>(std::strlen(name)), s.descriptionType));
      if (descriptions) {
        out(text::kReasonLabel);
        out(describe(descriptions, code).c_str());
      }
    }
  }
  out(text::kReportEnd);
  return kind;
}

}  // namespace lvx::mlx

using namespace lvx::mlx;

// The result is the kind of the first run-error report written during the run (by
// err() or at the end), 0 when none was written (no error, the talk flag off, or no
// host output): hosts tell a failed run by it. A report written while the program
// compiled (a `!` statement's run error) is the first report of its first run.
extern "C" __attribute__((visibility("default"))) int32_t LVX_CALL
ExeModule(void* Program, LvxOutInt OutInt, LvxOutReal OutReal, LvxOutComplex OutComplex) {
  State& s = state();
  if (!s.initialised) return 0;
  const lvx::dll::Engine& e = s.e;
  s.talk = 1;
  // Reports are counted for this run, also when it is started while a program compiles.
  LvxRunErrorPlace* const outerTarget = s.reportTarget;
  s.reportTarget = nullptr;
  s.firstPlace = noReport();
  {
    std::lock_guard lock(s.placesLock);
    if (auto it = s.compileReports.find(Program); Program && it != s.compileReports.end()) {
      s.firstPlace = it->second;
      s.compileReports.erase(it);
    }
  }
  int32_t kind, code, exprKind;
  const char* name;
  void* handle;
  // A host's stop recorded before the run (while compiling, say) is kept: the program
  // then does not run, and the stop is reported. Any other error left over is taken;
  // a stop that another thread or a signal records while it is taken is put back, so
  // that no stop is lost between a test and the take.
  e.GetRunErr(&kind, &name, &code, &exprKind, &handle);
  if (kind == LVX_ERR_STOP) e.SetRunErr(kind, name, code, exprKind, handle);
  for (auto* n = static_cast<ProgramNode*>(Program); n; n = n->next) {
    // A host's stop ends the program: no further expression runs.
    if (e.TestRunErr() == LVX_ERR_STOP) break;
    if (n->run) {
      switch (n->kind) {
        case LVX_INT: {
          int32_t scratch[1] = {0};
          const int32_t v = e.IntCal(n->handle, scratch);
          if (OutInt && s.talk) OutInt(v);
          break;
        }
        case LVX_REAL: {
          double scratch[1] = {0};
          const double v = e.RealCal(n->handle, scratch);
          if (OutReal && s.talk) OutReal(v);
          break;
        }
        default: {
          Complex scratch[1] = {{0, 0}};
          const Complex v = e.ComplexCal(n->handle, scratch);
          if (OutComplex && s.talk) OutComplex(v);
          break;
        }
      }
    }
    if (s.stop) {
      s.stop = 0;
      break;
    }
  }
  if (s.talk) {
    writeRunErrorReport();
  } else {
    e.GetRunErr(&kind, &name, &code, &exprKind, &handle);  // taken silently
  }
  s.reportTarget = outerTarget;
  return s.firstPlace.kind;
}
