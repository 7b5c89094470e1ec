// What the editor core's tests share: windows that remember what was done to them, a
// temporary folder (also the registry store's folder), scripted message boxes, and
// helpers that compile and run real expressions in the session's engine.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lvx/openlx/session.h"
#include "lvx/platform/msgbox.h"

namespace lvx::openlx::test {

namespace fs = std::filesystem;
namespace platform = lvx::platform;

inline const fs::path kBinDir = LVX_BIN_DIR;
// The program path the real libraries are found beside.
inline const fs::path kProgram = kBinDir / "OpenLx32";

class FakeOutput : public OutputSink {
 public:
  std::string text;
  int32_t limitValue = 30000;
  int32_t cap = 0;  // when not 0: the window settles on at most this at the next setLimit
  int clears = 0;
  // Called at every append (the tests look at the engine's state while output is written).
  std::function<void(const char*)> onAppend;

  int32_t textLength() const override { return static_cast<int32_t>(text.size()); }
  int32_t limit() const override { return limitValue; }
  void setLimit(int32_t v) override {
    limitValue = cap != 0 && v > cap ? cap : v;
    cap = 0;
  }
  void append(const char* t) override {
    if (onAppend) onAppend(t);
    text += t;
  }
  void clear() override {
    ++clears;
    text.clear();
  }
};

class FakeCode : public CodeWindow {
 public:
  int32_t length = 0;
  int32_t limitValue = 30000;
  int32_t textLength() const override { return length; }
  int32_t limit() const override { return limitValue; }
  void setLimit(int32_t v) override { limitValue = v; }
};

class FakeMonitor : public MonitorWindow {
 public:
  std::atomic<int> shows{0};
  std::atomic<int> closes{0};
  void show() override { ++shows; }
  void close() override { ++closes; }
};

// A box as the tests compare it.
struct Box {
  std::string text;
  std::string caption;
  unsigned type = platform::MB_OK;
  void* owner = nullptr;
  bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "[" << b.caption << "] " << b.text << " type=" << b.type << " owner=" << b.owner;
}

// Whether the library file is loaded in this process, asked without loading it.
inline bool isLoaded(const fs::path& path) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (lib != nullptr) dlclose(lib);
  return lib != nullptr;
}

inline void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startDir_ = fs::current_path();
    static int tests = 0;
    temp_ = fs::temp_directory_path() /
            ("lvx_openlx_test_" + std::to_string(getpid()) + "_" + std::to_string(++tests));
    fs::create_directories(temp_ / "config");
    setenv("LUMVEX_CONFIG_HOME", (temp_ / "config").c_str(), 1);
  }

  void TearDown() override {
    session_.shutdown();
    fs::current_path(startDir_);
    std::error_code ec;
    fs::remove_all(temp_, ec);
  }

  EditorWindows windows() {
    return EditorWindows{&output_, &code_, &monitor_, [this] { return focus(); }};
  }
  void* focus() { return &code_; }  // the window that has the focus, as box owner

  // Starts the session with the real libraries; the file argument, if any, as given.
  void startReal(std::vector<std::string> arguments = {"x.olx"}) {
    ASSERT_TRUE(session_.start(arguments, kProgram)) << platform::lastLoadError();
  }

  std::vector<Box> boxes() const {
    std::vector<Box> shown;
    for (const platform::MessageBoxRequest& r : presenter_.boxes()) {
      shown.push_back({r.text, r.caption, r.type, r.owner});
    }
    return shown;
  }

  const dll::Engine& engine() const { return session_.engine(); }

  // Compiles `source` as a real expression; null when it does not compile.
  void* compile(const std::string& source) const {
    void* handle = nullptr;
    int32_t paraMax = 0, begin = 0, end = 0;
    double* para = nullptr;
    if (engine().RealCom(source.c_str(), 1, &handle, &paraMax, &para, &begin, &end) != 0) {
      return nullptr;
    }
    return handle;
  }

  // Compiles and runs `source` (a real expression without parameters) once; the
  // expression is deleted afterwards.
  double run(const std::string& source) const {
    void* handle = compile(source);
    EXPECT_NE(handle, nullptr) << source;
    if (!handle) return 0;
    const double v = engine().RealCal(handle, nullptr);
    engine().DeleteFor(LVX_REAL, handle);
    return v;
  }

  // The text of key `name` of `type`, or "(none)".
  std::string keyText(const std::string& name, int32_t type) const {
    const char* v = static_cast<const char*>(
        engine().SearchKey(name.data(), static_cast<int32_t>(name.size()), type));
    return v ? v : "(none)";
  }

  struct RunError {
    int32_t kind = 0;
    std::string function;
    int32_t code = 0;
  };
  RunError takeRunError() const {
    RunError r;
    const char* name = nullptr;
    int32_t exprKind = 0;
    void* handle = nullptr;
    engine().GetRunErr(&r.kind, &name, &r.code, &exprKind, &handle);
    r.function = name ? name : "";
    return r;
  }

  platform::ScriptedPresenter presenter_;
  FakeOutput output_;
  FakeCode code_;
  FakeMonitor monitor_;
  EditorSession session_{windows()};
  fs::path startDir_;
  fs::path temp_;
};

}  // namespace lvx::openlx::test
