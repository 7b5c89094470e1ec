// Registering and removing a library's table of functions and constants.
#include "lvx/toolkit/registration.h"

#include "lvx/platform/msgbox.h"

namespace lvx::toolkit {
namespace {

int32_t registerRow(const dll::Engine& e, RegistrationRow& r) {
  switch (r.kind) {
    case LVX_INT_FUNC:
    case LVX_REAL_FUNC:
    case LVX_COMPLEX_FUNC:
      return e.SetFunction(r.kind, r.name, r.entry, r.paramCount);
    case LVX_INT_CONST:
      return e.SetConst(r.kind, r.name, &r.intValue);
    case LVX_REAL_CONST:
      return e.SetConst(r.kind, r.name, &r.realValue);
    case LVX_COMPLEX_CONST:
      return e.SetConst(r.kind, r.name, &r.complexValue);
    default:
      return -1;
  }
}

RegistrationRow function(const char* name, int32_t kind, void* entry, int32_t paramCount) {
  return {name, kind, entry, paramCount, 0, 0, {0, 0}, false};
}

}  // namespace

bool registerTable(const dll::Engine& e, RegistrationRow* rows, const char* failureCaption) {
  bool all = true;
  for (RegistrationRow* r = rows; r->name[0]; ++r) {
    r->registered = registerRow(e, *r) == 0;
    if (!r->registered) {
      all = false;
      platform::messageBox(nullptr, r->name, failureCaption,
                           platform::MB_OK | platform::MB_ICONQUESTION);
    }
  }
  return all;
}

void unregisterTable(const dll::Engine& e, RegistrationRow* rows) {
  for (RegistrationRow* r = rows; r->name[0]; ++r) {
    if (r->registered && e.DeleteConstOrFunction) e.DeleteConstOrFunction(r->kind, r->name);
    r->registered = false;
  }
}

RegistrationRow functionRow(const char* name, LvxIntFunction entry, int32_t paramCount) {
  return function(name, LVX_INT_FUNC, reinterpret_cast<void*>(entry), paramCount);
}
RegistrationRow functionRow(const char* name, LvxRealFunction entry, int32_t paramCount) {
  return function(name, LVX_REAL_FUNC, reinterpret_cast<void*>(entry), paramCount);
}
RegistrationRow functionRow(const char* name, LvxComplexFunction entry, int32_t paramCount) {
  return function(name, LVX_COMPLEX_FUNC, reinterpret_cast<void*>(entry), paramCount);
}
RegistrationRow intConstRow(const char* name, int32_t v) {
  return {name, LVX_INT_CONST, nullptr, 0, v, 0, {0, 0}, false};
}
RegistrationRow realConstRow(const char* name, double v) {
  return {name, LVX_REAL_CONST, nullptr, 0, 0, v, {0, 0}, false};
}
RegistrationRow endRow() {
  return {"", 0, nullptr, 0, 0, 0, {0, 0}, false};
}

}  // namespace lvx::toolkit
