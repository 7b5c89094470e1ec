// The module compiler's test host: the shared library host with the module compiler
// started, plus a module loader hook (MLX_LoadModule) that records the names it is
// asked for and answers what a test planted.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "lvx/testing/library_host.h"

namespace lvx::test {

class HostFixture : public libtest::LibraryHost {
 public:
  static inline std::vector<std::string> loaded;  // names given to MLX_LoadModule
  static inline std::map<std::string, int32_t> loadResults;

  static int32_t LVX_CALL loadModule(const char* name) {
    loaded.emplace_back(name);
    auto it = loadResults.find(name);
    return it == loadResults.end() ? 0 : it->second;
  }

 protected:
  HostFixture() : LibraryHost({.moduleCompiler = true}) {}

  void prepareEngine() override {
    LibraryHost::prepareEngine();
    loaded.clear();
    loadResults.clear();
    insertHook(toolkit::kLoadModuleKey, reinterpret_cast<void*>(&loadModule));
  }

  int32_t moduleCount(int32_t module) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(e.ExMsgWithLumvex(
        LVX_MSG_MODULE_COUNT, reinterpret_cast<void*>(static_cast<intptr_t>(module)), nullptr,
        nullptr)));
  }
};

}  // namespace lvx::test
