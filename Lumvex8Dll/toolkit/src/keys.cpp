// Searching, publishing and withdrawing the named keys.
#include "lvx/toolkit/keys.h"

namespace lvx::toolkit {

void* search(const dll::Engine& e, KeyName name) {
  return e.SearchKey ? e.SearchKey(name.text, name.length, name.type) : nullptr;
}

int32_t insert(const dll::Engine& e, KeyName name, void* value, LvxDestructor destroy,
               void** existing) {
  void* old = nullptr;
  return e.InsertKey(name.text, name.length, name.type, value, destroy, existing ? existing : &old);
}

void withdraw(const dll::Engine& e, KeyName name, LvxDestructor destroy) {
  if (e.DeletePrivateKey) e.DeletePrivateKey(name.text, name.length, name.type, destroy);
}

void remove(const dll::Engine& e, KeyName name) {
  if (e.DeleteKey) e.DeleteKey(name.text, name.length, name.type);
}

LvxDllMessage hostOutput(const dll::Engine& e) {
  return reinterpret_cast<LvxDllMessage>(search(e, kDllMessageKey));
}

void output(const dll::Engine& e, const char* text) {
  if (LvxDllMessage out = hostOutput(e)) out(text);
}

}  // namespace lvx::toolkit
