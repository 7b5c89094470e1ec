// A host for tests: loads the engine and the module compiler by name, publishes a
// capturing output function and an optional module loader, and records the printed
// results in one transcript, as an output window would show them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lumvex_dll.h"

namespace lvx::test {

class HostFixture : public ::testing::Test {
 public:
  static inline std::string transcript;
  static inline std::vector<std::string> messages;  // every DllMessage text
  static inline std::vector<std::string> loaded;    // names given to MLX_LoadModule
  static inline std::map<std::string, int32_t> loadResults;

  static void LVX_CALL output(const char* text) {
    messages.emplace_back(text);
    transcript += text;
  }
  static void LVX_CALL printInt(int32_t v) { transcript += "\r\ni: " + std::to_string(v); }
  static void LVX_CALL printReal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\r\n%.16g", v);
    transcript += buf;
  }
  static void LVX_CALL printComplex(Complex z) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "\r\nc: %.16g%s%.16gi", z.re, z.im >= 0 ? "+" : "", z.im);
    transcript += buf;
  }
  // Records a run error as a well-behaved host function does.
  static void raise(int32_t kind, const char* name, int32_t code, void* hCall) {
    if (current->TestRunErr() == 0) current->SetRunErr(kind, name, code, 0, hCall);
  }
  static inline dll::Engine* current = nullptr;

  static int32_t LVX_CALL loadModule(const char* name) {
    loaded.emplace_back(name);
    auto it = loadResults.find(name);
    return it == loadResults.end() ? 0 : it->second;
  }

 protected:
  void SetUp() override {
    engineLib_ = platform::loadLibrary(LVX_ENGINE_SO);
    mlxLib_ = platform::loadLibrary(LVX_MLUMVEX_SO);
    ASSERT_NE(engineLib_, nullptr);
    ASSERT_NE(mlxLib_, nullptr);
    ASSERT_TRUE(e.bind(engineLib_, {"InitLumvex", "FreeLumvex", "InsertKey"}));
    ASSERT_TRUE(e.InitLumvex());
    current = &e;
    transcript.clear();
    messages.clear();
    loaded.clear();
    loadResults.clear();
    entry = reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(mlxLib_, "LumvexDll"));
    useLumvex = reinterpret_cast<LvxUseLumvex>(platform::findSymbol(mlxLib_, "UseLumvex"));
    comModule = reinterpret_cast<LvxComModule>(platform::findSymbol(mlxLib_, "ComModule"));
    exeModule = reinterpret_cast<LvxExeModule>(platform::findSymbol(mlxLib_, "ExeModule"));
    deleteModule = reinterpret_cast<LvxDeleteModule>(platform::findSymbol(mlxLib_, "DeleteModule"));
    exeLumvexDll = reinterpret_cast<LvxExeLumvexDll>(platform::findSymbol(mlxLib_, "ExeLumvexDll"));
    ASSERT_TRUE(entry && useLumvex && comModule && exeModule && deleteModule && exeLumvexDll);
    publishHostKeys();
    if (initialiseModuleCompiler()) {
      ASSERT_EQ(entry(engineLib_, 1), 1);
    }
  }

  void TearDown() override {
    if (entry) entry(engineLib_, 0);
    if (e.FreeLumvex) e.FreeLumvex();
    platform::freeLibrary(mlxLib_);
    platform::freeLibrary(engineLib_);
  }

  // Hooks a test may change before the module compiler starts.
  virtual bool initialiseModuleCompiler() { return true; }
  virtual void publishHostKeys() {
    insertHook("DllMessage", reinterpret_cast<void*>(&output));
    insertHook("MLX_LoadModule", reinterpret_cast<void*>(&loadModule));
  }

  void insertHook(const char* name, void* fn) {
    void* old = nullptr;
    e.InsertKey(name, static_cast<int32_t>(std::strlen(name)), dll::kHostHookKeyType, fn, nullptr,
                &old);
  }
  void removeHook(const char* name) {
    e.DeleteKey(name, static_cast<int32_t>(std::strlen(name)), dll::kHostHookKeyType);
  }

  struct Compiled {
    int32_t code = -99;
    int32_t module = 0;
    void* program = nullptr;
    int32_t begin = -1;
    int32_t end = -1;
  };

  Compiled compile(const char* source, int32_t module = 0) {
    Compiled c;
    c.module = module;
    c.code = comModule(source, &c.module, &c.program, &c.begin, &c.end);
    return c;
  }

  // Compiles and runs a program; returns the transcript of that run.
  std::string run(const char* source) {
    Compiled c = compile(source);
    EXPECT_EQ(c.code, 0) << source << " at " << c.begin << ".." << c.end;
    transcript.clear();
    if (c.code == 0) {
      exeModule(c.program, printInt, printReal, printComplex);
      deleteModule(c.program);
    }
    return transcript;
  }

  int32_t moduleCount(int32_t module) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(e.ExMsgWithLumvex(
        10, reinterpret_cast<void*>(static_cast<intptr_t>(module)), nullptr, nullptr)));
  }

  dll::Engine e;
  void* engineLib_ = nullptr;
  void* mlxLib_ = nullptr;
  LvxLibraryEntry entry = nullptr;
  LvxUseLumvex useLumvex = nullptr;
  LvxComModule comModule = nullptr;
  LvxExeModule exeModule = nullptr;
  LvxDeleteModule deleteModule = nullptr;
  LvxExeLumvexDll exeLumvexDll = nullptr;
};

}  // namespace lvx::test
