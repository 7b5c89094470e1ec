// A host for the utility library's tests: the engine, the module compiler (for the
// engine gate), the data-object library and olx32, loaded by name and initialised in
// that order; a capturing DllMessage; helpers to compile and run expressions.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lumvex_dll.h"

namespace lvx::test {

class OlxFixture : public ::testing::Test {
 public:
  static inline std::string transcript;
  static void LVX_CALL output(const char* text) { transcript += text; }

  struct Err {
    int32_t kind = 0;
    std::string name;
    int32_t code = 0;
  };

 protected:
  void SetUp() override {
    engineLib_ = platform::loadLibrary(LVX_ENGINE_SO);
    mlxLib_ = platform::loadLibrary(LVX_MLUMVEX_SO);
    dataLib_ = platform::loadLibrary(LVX_LXDATA_SO);
    olxLib_ = platform::loadLibrary(LVX_OLX_SO);
    ASSERT_TRUE(engineLib_ && mlxLib_ && dataLib_ && olxLib_);
    ASSERT_TRUE(e.bind(engineLib_, {"InitLumvex", "FreeLumvex"}));
    ASSERT_TRUE(e.InitLumvex());
    transcript.clear();
    void* old = nullptr;
    e.InsertKey("DllMessage", 10, dll::kHostHookKeyType, reinterpret_cast<void*>(&output), nullptr,
                &old);
    for (void* lib : {mlxLib_, dataLib_, olxLib_}) {
      auto entry = reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(lib, "LumvexDll"));
      ASSERT_NE(entry, nullptr);
      ASSERT_NE(entry(engineLib_, 1), 0);
    }
    int32_t size;
    (void)size;
  }

  void TearDown() override {
    for (void* lib : {olxLib_, dataLib_, mlxLib_}) {
      if (!lib) continue;
      auto entry = reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(lib, "LumvexDll"));
      if (entry) entry(engineLib_, 0);
    }
    if (e.FreeLumvex) e.FreeLumvex();
    for (void* lib : {olxLib_, dataLib_, mlxLib_, engineLib_}) {
      if (lib) platform::freeLibrary(lib);
    }
  }

  // Compiles a real expression (module 1, public) and runs it; the run error, if any,
  // is taken into `err`.
  double real(const std::string& source, Err* err = nullptr) {
    void* h = nullptr;
    int32_t pm = 0, b = 0, en = 0;
    double* para = nullptr;
    const int32_t r = e.RealCom(source.c_str(), 1, &h, &pm, &para, &b, &en);
    EXPECT_EQ(r, 0) << source << " at " << b << ".." << en;
    if (r != 0) return -12345;
    const double v = e.RealCal(h, para);
    take(err);
    return v;
  }
  int32_t integer(const std::string& source, Err* err = nullptr) {
    void* h = nullptr;
    int32_t pm = 0, b = 0, en = 0;
    int32_t* para = nullptr;
    const int32_t r = e.IntCom(source.c_str(), 1, &h, &pm, &para, &b, &en);
    EXPECT_EQ(r, 0) << source << " at " << b << ".." << en;
    if (r != 0) return -12345;
    const int32_t v = e.IntCal(h, para);
    take(err);
    return v;
  }
  Complex complex(const std::string& source, Err* err = nullptr) {
    void* h = nullptr;
    int32_t pm = 0, b = 0, en = 0;
    Complex* para = nullptr;
    const int32_t r = e.ComplexCom(source.c_str(), 1, &h, &pm, &para, &b, &en);
    EXPECT_EQ(r, 0) << source << " at " << b << ".." << en;
    if (r != 0) return {-12345, 0};
    const Complex v = e.ComplexCal(h, para);
    take(err);
    return v;
  }
  // Compiles a named helper expression (public, module 1) without running it.
  void define(const std::string& source) {
    void* h = nullptr;
    int32_t pm = 0, b = 0, en = 0;
    double* para = nullptr;
    ASSERT_EQ(e.RealCom(source.c_str(), 1, &h, &pm, &para, &b, &en), 0) << source;
  }
  void take(Err* err) {
    int32_t kind = 0, code = 0, exprKind = 0;
    const char* name = nullptr;
    void* handle = nullptr;
    e.GetRunErr(&kind, &name, &code, &exprKind, &handle);
    if (err) *err = Err{kind, name ? name : "", code};
  }

  dll::Engine e;
  void* engineLib_ = nullptr;
  void* mlxLib_ = nullptr;
  void* dataLib_ = nullptr;
  void* olxLib_ = nullptr;
};

}  // namespace lvx::test
