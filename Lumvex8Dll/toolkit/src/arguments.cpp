// The argument helpers.
#include "lvx/toolkit/arguments.h"

#include "lvx/platform/msgbox.h"
#include "lvx/toolkit/keys.h"

namespace lvx::toolkit {

void fail(const dll::Engine& e, int32_t kind, const char* name, int32_t code, void* hCall) {
  if (e.TestRunErr() == 0) e.SetRunErr(kind, name, code, 0, hCall);
}

const char* stringArg(const dll::Engine& e, void* hCall, double offset) {
  char* text = nullptr;
  int32_t len = 0;
  e.GetForStr(hCall, &text, &len);
  if (!text || !(offset >= 0) || !(offset < len)) return nullptr;
  return text + static_cast<int32_t>(offset);
}

bool findReal(const dll::Engine& e, void* hCall, const char* name, RealExpr* out) {
  int32_t module = 0;
  void* para = nullptr;
  if (!name || !e.GetFor(name, LVX_REAL, hCall, &module, &out->handle, &para, &out->paraMax)) {
    return false;
  }
  out->para = static_cast<double*>(para);
  return true;
}

NamedReal namedReal(const dll::Engine& e, void* hCall, double arg, RealExpr* out) {
  const char* name = stringArg(e, hCall, arg);
  if (!name) return kNamedRealNotAString;
  return findReal(e, hCall, name, out) ? kNamedRealFound : kNamedRealMissing;
}

const int32_t* intConstant(const dll::Engine& e, const char* name) {
  return static_cast<const int32_t*>(
      e.ExMsgWithLumvex(LVX_MSG_INT_CONST, const_cast<char*>(name), nullptr, nullptr));
}

int32_t DataTypes::typeOf(void* handle) const {
  int32_t type = 0;
  if (isLxData) isLxData(handle, &type);
  return type;
}

bool DataTypes::objectOf(double arg, int32_t type, Object* out) const {
  void* handle = handleOf(arg);
  if (type == 0 || typeOf(handle) != type) return false;
  *out = Object::at(handle);
  return true;
}

bool findDataTypes(const dll::Engine& e, DataTypes* out, const char* missingText,
                   const char* caption) {
  auto isLxData = reinterpret_cast<LvxIsLxData>(search(e, kIsLxDataKey));
  if (!isLxData) {
    platform::messageBox(nullptr, missingText, caption,
                         platform::MB_OK | platform::MB_ICONQUESTION);
    return false;
  }
  const auto value = [&](const char* name) {
    const int32_t* cell = intConstant(e, name);
    return cell ? *cell : 0;
  };
  out->isLxData = isLxData;
  out->real = value(kRealArrayTypeName);
  out->chars = value(kStringTypeName);
  return true;
}

}  // namespace lvx::toolkit
