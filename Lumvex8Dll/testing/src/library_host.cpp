// The test host.
#include "lvx/testing/library_host.h"

#include <type_traits>

#include "lvx/platform/library.h"
#include "lvx/toolkit/arguments.h"
#include "lvx/toolkit/number.h"

namespace lvx::libtest {
namespace {

// SetUp loads the shared objects, binds and starts the engine, inserts the hooks and only then
// starts the other libraries through their LumvexDll entries, with 1 for init; TearDown calls the
// same entries with 0 in reverse order and unloads. In between, program texts go through the
// module compiler's exports, and single expressions go straight to the engine through one template
// for the three kinds. The callbacks carry no object, so the output and the current engine are
// static, and one host at a time can be live.
LvxLibraryEntry entryOf(void* lib) {
  return reinterpret_cast<LvxLibraryEntry>(platform::findSymbol(lib, "LumvexDll"));
}

// The cast checks nothing, so F has to match the export's real signature.
template <class F>
F exported(void* lib, const char* name) {
  return reinterpret_cast<F>(platform::findSymbol(lib, name));
}

}  // namespace

void LVX_CALL LibraryHost::output(const char* text) {
  messages.emplace_back(text);
  transcript += text;
}

// Integers are marked "i: " and complex numbers "c: ", while reals have no mark: 7 adds a line
// break and "i: 7".
void LVX_CALL LibraryHost::printInt(int32_t v) {
  transcript += "\r\ni: " + std::to_string(v);
}

void LVX_CALL LibraryHost::printReal(double v) {
  transcript += "\r\n" + toolkit::formatNumber(v, toolkit::kResultDigits);
}

void LVX_CALL LibraryHost::printComplex(Complex z) {
  transcript += "\r\nc: " + toolkit::formatComplex(z, toolkit::kResultDigits);
}

// Dereferences current_, so it may be called only after SetUp has started the engine and before
// TearDown ends.
void LibraryHost::raise(int32_t kind, const char* name, int32_t code, void* hCall) {
  toolkit::fail(*current_, kind, name, code, hCall);
}

void LibraryHost::SetUp() {
  // Both are static and would otherwise carry over from the previous test.
  transcript.clear();
  messages.clear();
  engineLib_ = platform::loadLibrary(LVX_ENGINE_SO);
  ASSERT_NE(engineLib_, nullptr) << platform::lastLoadError();
  // A host method that calls a further engine function needs that name added to this list.
  ASSERT_TRUE(e.bind(engineLib_,
                     {"InitLumvex", "FreeLumvex", "GetRunErr", "TestRunErr", "SetRunErr", "IntCom",
                      "IntCal", "RealCom", "RealCal", "ComplexCom", "ComplexCal", "SetFunction",
                      "SetConst", "InsertKey", "SearchKey", "DeleteKey", "ExMsgWithLumvex"}));
  ASSERT_TRUE(e.InitLumvex());
  current_ = &e;
  if (libraries_.moduleCompiler) {
    mlxLib_ = platform::loadLibrary(LVX_MLUMVEX_SO);
    ASSERT_NE(mlxLib_, nullptr) << platform::lastLoadError();
    mlxEntry = entryOf(mlxLib_);
    useLumvex = exported<LvxUseLumvex>(mlxLib_, "UseLumvex");
    comModule = exported<LvxComModule>(mlxLib_, "ComModule");
    exeModule = exported<LvxExeModule>(mlxLib_, "ExeModule");
    deleteModule = exported<LvxDeleteModule>(mlxLib_, "DeleteModule");
    exeLumvexDll = exported<LvxExeLumvexDll>(mlxLib_, "ExeLumvexDll");
    ASSERT_TRUE(mlxEntry && useLumvex && comModule && exeModule && deleteModule && exeLumvexDll);
  }
  if (libraries_.dataObjects) {
    dataLib_ = platform::loadLibrary(LVX_LXDATA_SO);
    ASSERT_NE(dataLib_, nullptr) << platform::lastLoadError();
    dataEntry = entryOf(dataLib_);
    ASSERT_NE(dataEntry, nullptr);
  }
  if (libraries_.library) {
    lib_ = platform::loadLibrary(libraries_.library);
    ASSERT_NE(lib_, nullptr) << platform::lastLoadError();
    entry_ = entryOf(lib_);
    ASSERT_NE(entry_, nullptr);
  }
  // The hooks go in before any library's init, so that a library can already find them while it
  // starts.
  prepareEngine();
  // A fatal assertion in prepareEngine leaves only that function, so SetUp has to stop itself.
  if (HasFatalFailure()) return;
  if (mlxEntry) {
    ASSERT_EQ(mlxEntry(engineLib_, 1), 1);
  }
  if (dataEntry) {
    ASSERT_EQ(dataEntry(engineLib_, 1), 1);
  }
  if (entry_ && libraries_.startLibrary) {
    // Any non-zero answer will do, since a library may report a partial start; syskeys32 answers 1
    // or 2.
    ASSERT_NE(initLibrary(), 0);
  }
}

// GoogleTest calls this even after a fatal failure in SetUp, so each handle and function may still
// be null.
void LibraryHost::TearDown() {
  if (entry_ && libraryLive_) freeLibrary();
  if (dataEntry) dataEntry(engineLib_, 0);
  if (mlxEntry) mlxEntry(engineLib_, 0);
  if (e.GetRunErr) takeRunError();
  if (e.FreeLumvex) e.FreeLumvex();
  // The engine is unloaded last because the other libraries work on its functions.
  for (void* lib : {lib_, dataLib_, mlxLib_, engineLib_}) {
    if (lib) platform::freeLibrary(lib);
  }
  current_ = nullptr;
}

void LibraryHost::prepareEngine() {
  insertHook(toolkit::kDllMessageKey, reinterpret_cast<void*>(&output));
}

void LibraryHost::insertHook(toolkit::KeyName name, void* fn) {
  ASSERT_EQ(toolkit::insert(e, name, fn, nullptr), 0) << name.text;
}

void LibraryHost::removeHook(toolkit::KeyName name) {
  toolkit::remove(e, name);
}

int32_t LibraryHost::initLibrary(int32_t init) {
  const int32_t result = entry_(engineLib_, init);
  // Only the low byte tells init from free, so 0x100 never marks the library as live; a failed
  // init (0) does not either.
  if ((init & 0xFF) != 0 && result != 0) libraryLive_ = true;
  return result;
}

int32_t LibraryHost::freeLibrary() {
  // Cleared first, so TearDown does not free a second time whatever the entry answers.
  libraryLive_ = false;
  return entry_(engineLib_, 0);
}

LibraryHost::Compiled LibraryHost::compile(const char* source, int32_t module) {
  Compiled c;
  c.module = module;
  // The module number is passed by address, so the result holds whatever the compiler leaves
  // there.
  c.code = comModule(source, &c.module, &c.program, &c.begin, &c.end);
  return c;
}

int32_t LibraryHost::execute(void* program) {
  return exeModule(program, printInt, printReal, printComplex);
}

std::string LibraryHost::run(const char* source) {
  Compiled c = compile(source);
  EXPECT_EQ(c.code, LVX_COMPILE_OK) << source << " at " << c.begin << ".." << c.end;
  // Cleared after compiling, so the returned text holds only what the run itself wrote.
  transcript.clear();
  if (c.code == LVX_COMPILE_OK) {
    execute(c.program);
    deleteModule(c.program);
  }
  return transcript;
}

namespace {

// Compiles `source` as an expression of T's kind (public, module 1) and runs it, with
// `args` in its parameters when given; `failed` when it does not compile.
template <class T>
T evaluate(const dll::Engine& e, const std::string& source, const std::vector<T>* args, T failed) {
  void* h = nullptr;
  int32_t pm = 0, b = 0, en = 0;
  T* para = nullptr;
  int32_t r = LVX_COMPILE_OK;
  // The choice must be made at compile time: para is a pointer to T, and each engine call fits
  // only one T.
  if constexpr (std::is_same_v<T, int32_t>) {
    r = e.IntCom(source.c_str(), 1, &h, &pm, &para, &b, &en);
  } else if constexpr (std::is_same_v<T, double>) {
    r = e.RealCom(source.c_str(), 1, &h, &pm, &para, &b, &en);
  } else {
    r = e.ComplexCom(source.c_str(), 1, &h, &pm, &para, &b, &en);
  }
  EXPECT_EQ(r, LVX_COMPILE_OK) << source << " at " << b << ".." << en;
  // There is no usable handle to run, so the caller's marker value is returned beside the recorded
  // test failure.
  if (r != LVX_COMPILE_OK) return failed;
  if (args) {
    // pm is the index of the last parameter, not their number: two arguments need pm to be 1.
    EXPECT_EQ(pm + 1, static_cast<int32_t>(args->size())) << source;
    // Bounded by both counts, because the check above does not stop the function and a mismatch
    // must not run past either array.
    for (std::size_t i = 0; i < args->size() && static_cast<int32_t>(i) <= pm; ++i)
      para[i] = (*args)[i];
  }
  if constexpr (std::is_same_v<T, int32_t>) {
    return e.IntCal(h, para);
  } else if constexpr (std::is_same_v<T, double>) {
    return e.RealCal(h, para);
  } else {
    return e.ComplexCal(h, para);
  }
}

}  // namespace

int32_t LibraryHost::integer(const std::string& source, RunError* err) {
  const int32_t v = evaluate<int32_t>(e, source, nullptr, -12345);
  // Taken after every evaluation, even when the caller passes no err. The engine side records an
  // error only when none is pending, so a leftover one would hide the next.
  take(err);
  return v;
}

Complex LibraryHost::complex(const std::string& source, RunError* err) {
  const Complex v = evaluate<Complex>(e, source, nullptr, {-12345, 0});
  take(err);
  return v;
}

double LibraryHost::real(const std::string& source, RunError* err) {
  // -12345 comes back only when the source does not compile; a run error is reported through err
  // instead.
  const double v = evaluate<double>(e, source, nullptr, -12345);
  take(err);
  return v;
}

double LibraryHost::call(const std::string& source, const std::vector<double>& args,
                         RunError* err) {
  const double v = evaluate<double>(e, source, &args, -12345);
  take(err);
  return v;
}

void LibraryHost::define(const std::string& source) {
  void* h = nullptr;
  int32_t pm = 0, b = 0, en = 0;
  double* para = nullptr;
  // The handle and parameters are dropped, since a helper is reached by its name. The assertion
  // leaves only this method, so the test body goes on after a failure.
  ASSERT_EQ(e.RealCom(source.c_str(), 1, &h, &pm, &para, &b, &en), LVX_COMPILE_OK) << source;
}

RunError LibraryHost::takeRunError() {
  RunError r;
  const char* name = nullptr;
  e.GetRunErr(&r.kind, &name, &r.code, &r.exprKind, &r.handle);
  // The name stays null when the engine supplies none, and a std::string must not be assigned from
  // null; copying it frees the result from the engine's memory.
  if (name) r.name = name;
  return r;
}

void LibraryHost::take(RunError* err) {
  RunError r = takeRunError();
  if (err) *err = std::move(r);
}

const int32_t* LibraryHost::intConst(const std::string& name) const {
  return toolkit::intConstant(e, name.c_str());
}

const double* LibraryHost::realConst(const std::string& name) const {
  // The message answers with an untyped pointer, read here as the constant's double cell. It is
  // null when there is no such constant, so callers check before dereferencing.
  return static_cast<const double*>(
      e.ExMsgWithLumvex(LVX_MSG_REAL_CONST, const_cast<char*>(name.c_str()), nullptr, nullptr));
}

}  // namespace lvx::libtest
