// A host for the libraries' tests. It loads the engine, optionally the module compiler
// and the data-object library, and the library under test by path; starts them in the
// order a host does (engine, DllMessage, module compiler, data objects, the library);
// captures everything written through DllMessage; compiles and runs program texts and
// single expressions; reads run errors; and frees everything in reverse order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lumvex_dll.h"
#include "lvx/toolkit/keys.h"

namespace lvx::libtest {

// A run error as GetRunErr hands it over (and clears it).
struct RunError {
  int32_t kind = 0;
  std::string name;
  int32_t code = 0;
  int32_t exprKind = 0;
  void* handle = nullptr;
};

// What a test loads beside the engine.
struct Libraries {
  bool moduleCompiler = false;    // MLumvex32
  bool dataObjects = false;       // LxData32
  const char* library = nullptr;  // the library under test, by path
  bool startLibrary = true;       // false: the test calls initLibrary() itself
};

class LibraryHost : public ::testing::Test {
 public:
  // Everything written through DllMessage and every printed result, in order, as an
  // output window shows them; and each DllMessage text on its own.
  static inline std::string transcript;
  static inline std::vector<std::string> messages;

  // The host hook DllMessage.
  static void LVX_CALL output(const char* text);
  // The result printers given to ExeModule.
  static void LVX_CALL printInt(int32_t v);
  static void LVX_CALL printReal(double v);
  static void LVX_CALL printComplex(Complex z);

  // Records a run error as a well-behaved host function does.
  static void raise(int32_t kind, const char* name, int32_t code, void* hCall);

 protected:
  explicit LibraryHost(Libraries libraries) : libraries_(libraries) {}

  void SetUp() override;
  void TearDown() override;

  // What the host puts into the engine before any library starts; by default the
  // capturing DllMessage.
  virtual void prepareEngine();

  void insertHook(toolkit::KeyName name, void* fn);
  void removeHook(toolkit::KeyName name);

  // The entry of the library under test with `init`; a successful init is remembered
  // so that the library is freed at the end.
  int32_t initLibrary(int32_t init = 1);
  int32_t freeLibrary();

  // ---- programs, through the module compiler ----
  struct Compiled {
    int32_t code = -99;
    int32_t module = 0;
    void* program = nullptr;
    int32_t begin = -1;
    int32_t end = -1;
  };
  Compiled compile(const char* source, int32_t module = 0);
  // Runs a compiled program with the result printers; ExeModule's result.
  int32_t execute(void* program);
  // Compiles, runs and deletes a program; the transcript of that run.
  std::string run(const char* source);

  // ---- single expressions, straight through the engine (public, module 1) ----
  // Compiles and runs; the run error, if any, is taken into `err`.
  double real(const std::string& source, RunError* err = nullptr);
  int32_t integer(const std::string& source, RunError* err = nullptr);
  Complex complex(const std::string& source, RunError* err = nullptr);
  // Compiles `source` (a header with parameters) and runs it with `args`.
  double call(const std::string& source, const std::vector<double>& args, RunError* err = nullptr);
  // Compiles a named helper expression without running it.
  void define(const std::string& source);

  // Takes (and so clears) the pending run error.
  RunError takeRunError();
  void take(RunError* err);

  // The value cells of the integer and real constants `name`, or null.
  const int32_t* intConst(const std::string& name) const;
  const double* realConst(const std::string& name) const;

  dll::Engine e;
  void* engineLib_ = nullptr;
  void* mlxLib_ = nullptr;
  void* dataLib_ = nullptr;
  void* lib_ = nullptr;
  LvxLibraryEntry mlxEntry = nullptr;
  LvxLibraryEntry dataEntry = nullptr;
  LvxLibraryEntry entry_ = nullptr;  // the library under test
  bool libraryLive_ = false;

  // The module compiler's exports.
  LvxUseLumvex useLumvex = nullptr;
  LvxComModule comModule = nullptr;
  LvxExeModule exeModule = nullptr;
  LvxDeleteModule deleteModule = nullptr;
  LvxExeLumvexDll exeLumvexDll = nullptr;

 private:
  static inline dll::Engine* current_ = nullptr;
  Libraries libraries_;
};

}  // namespace lvx::libtest
