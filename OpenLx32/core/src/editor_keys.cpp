// The editor's key types and the keys that name them.
#include "lvx/openlx/editor_keys.h"

#include <cstring>
#include <new>

#include "lvx/toolkit/keys.h"

namespace lvx::openlx {
namespace {

void LVX_CALL freeText(void* value) {
  delete[] static_cast<char*>(value);
}

// The published numbers are not owned by anybody.
void LVX_CALL keepNumber(void*) {}

// The owner token of the two locks.
void LVX_CALL lockOwner() {}

void* number(int32_t n) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

}  // namespace

LvxDestructor textDestructor() noexcept {
  return &freeText;
}

char* copyText(std::string_view text) noexcept {
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void insertEditorKeys(const dll::Engine& e) {
  toolkit::insert(e, toolkit::kLockKeyErrStrKey, number(kErrorTextKeyType), &keepNumber);
  toolkit::insert(e, toolkit::kLockKeyRunInfoKey, number(kHelpTextKeyType), &keepNumber);
  e.LockKeyType(kErrorTextKeyType, &freeText, &lockOwner);
  e.LockKeyType(kHelpTextKeyType, &freeText, &lockOwner);
}

}  // namespace lvx::openlx
