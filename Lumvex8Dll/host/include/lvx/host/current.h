// The newest living instance of a class, for the callbacks of the engine and the module
// compiler that carry no pointer to it (a result printer, the module loader, a host
// function). A member Current<T>{this} makes its owner current while it lives; when it
// goes, the instance that was current before it is current again, so an instance made
// inside another's lifetime leaves nothing stale behind.
#pragma once

namespace lvx::host {

template <typename T>
class Current {
 public:
  explicit Current(T* self) noexcept : self_(self), previous_(slot()) { slot() = self; }
  ~Current() {
    if (slot() == self_) slot() = previous_;
  }
  Current(const Current&) = delete;
  Current& operator=(const Current&) = delete;

  // The current instance, or null.
  static T* get() noexcept { return slot(); }

 private:
  static T*& slot() noexcept {
    static T* current = nullptr;
    return current;
  }

  T* self_;
  T* previous_;
};

}  // namespace lvx::host
