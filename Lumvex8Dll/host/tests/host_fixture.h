// The fixture of the host tests: the real engine, the probe libraries and the journal
// of their calls, the boxes the set shows, and a check that every test leaves every
// probe unloaded.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "lumvex_dll.h"
#include "lvx/host/library_set.h"
#include "lvx/platform/msgbox.h"
#include "probe_protocol.h"

namespace lvx::hosttest {

namespace fs = std::filesystem;
namespace platform = lvx::platform;
using lvx::host::HostKind;
using lvx::host::LibrarySet;
using lvx::host::ListMode;
using Strings = std::vector<std::string>;

inline const std::string kProbeA = LVX_HOST_PROBE_A;              // init answers 1
inline const std::string kProbeB = LVX_HOST_PROBE_B;              // init answers 2
inline const std::string kProbeRefuses = LVX_HOST_PROBE_REFUSES;  // init answers 0
inline const std::string kProbeNoEntry = LVX_HOST_PROBE_NOENTRY;  // no LumvexDll at all

// What each host shows; a null caption: that host says nothing in that case.
struct Host {
  HostKind kind;
  const char* name;
  const char* loadFailed;
  const char* duplicate;
  const char* notExtension;
  const char* initFailed;
};

inline const Host kEditor{HostKind::Editor,
                          "Editor",
                          "OpenLX：加载动态库失败！",
                          "OpenLX：扩展动态库重复加载，被忽略！",
                          "OpenLX：该库不是Lumvex扩展动态库！",
                          "OpenLX：扩展动态库初始化失败！"};
inline const Host kAutoRunner{HostKind::AutoRunner,
                              "AutoRunner",
                              "AutoMlx：加载动态库失败！",
                              nullptr,
                              "AutoMlx：该库不是Lumvex扩展动态库！",
                              "AutoMlx：扩展动态库初始化失败！"};

inline void PrintTo(const Host& host, std::ostream* out) {
  *out << host.name;
}

struct Box {
  std::string text;
  std::string caption;
  bool operator==(const Box&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Box& box) {
  return out << "[" << box.caption << "] " << box.text;
}

inline std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

// Every probe call, in order, as "a:1" (probe a, init 1); a call that did not get the
// engine's handle is marked.
inline Strings g_journal;
inline void* g_engineLib = nullptr;

inline void LVX_CALL recordProbeCall(const char* library, int32_t init, void* hEngine) {
  std::string name(library);
  if (name.starts_with("hostprobe_")) name.erase(0, 10);
  name += ":" + std::to_string(init);
  if (hEngine != g_engineLib) name += " with a foreign engine handle";
  g_journal.push_back(name);
}

// Whether the library file is loaded in this process, asked without loading it.
inline bool isLoaded(const std::string& path) {
  void* lib = dlopen(fs::canonical(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (lib != nullptr) dlclose(lib);
  return lib != nullptr;
}

class HostLibraries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_engineLib = platform::loadLibrary(LVX_ENGINE_SO);
    if (g_engineLib != nullptr) {
      engine_.bind(g_engineLib, {"InitLumvex", "FreeLumvex", "InsertKey", "SearchKey"});
    }
  }
  static void TearDownTestSuite() {
    platform::freeLibrary(g_engineLib);
    g_engineLib = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(g_engineLib, nullptr) << platform::lastLoadError();
    ASSERT_NE(engine_.InsertKey, nullptr);
    ASSERT_TRUE(engine_.InitLumvex());
    engineStarted_ = true;
    void* old = nullptr;
    ASSERT_EQ(engine_.InsertKey(kJournalKey, kJournalKeyLen, kProbeKeyType,
                                reinterpret_cast<void*>(&recordProbeCall), nullptr, &old),
              0);
    g_journal.clear();
    startDir_ = fs::current_path();
    static int tests = 0;
    temp_ = fs::temp_directory_path() /
            ("lvx_host_test_" + std::to_string(getpid()) + "_" + std::to_string(++tests));
    fs::create_directories(temp_);
  }

  void TearDown() override {
    fs::current_path(startDir_);
    if (engineStarted_) engine_.FreeLumvex();
    std::error_code ec;
    fs::remove_all(temp_, ec);
    // Every test leaves every probe unloaded: no reference was leaked.
    for (const std::string& probe : {kProbeA, kProbeB, kProbeRefuses, kProbeNoEntry}) {
      EXPECT_FALSE(isLoaded(probe)) << probe;
    }
  }

  // The probes whose keys are in the engine now, that is, initialised and not freed.
  Strings registeredProbes() const {
    Strings names;
    for (const char* name : {"a", "b", "refuses"}) {
      std::string key = std::string("hostprobe_") + name;
      if (engine_.SearchKey(key.data(), static_cast<int32_t>(key.size()), kProbeKeyType) !=
          nullptr) {
        names.push_back(name);
      }
    }
    return names;
  }

  // The boxes shown so far; each must be a plain box without owner, OK button only.
  std::vector<Box> boxes() const {
    std::vector<Box> shown;
    for (const platform::MessageBoxRequest& box : presenter_.boxes()) {
      EXPECT_EQ(box.owner, nullptr) << box.text;
      EXPECT_EQ(box.type, platform::MB_OK) << box.text;
      shown.push_back({box.text, box.caption});
    }
    return shown;
  }

  // The handle the set must hold for `path` (loading the same file gives the same one).
  static LibrarySet::Handle handleOf(const std::string& path) {
    LibrarySet::Handle lib = platform::loadLibrary(path.c_str());
    platform::freeLibrary(lib);
    return lib;
  }

  static inline lvx::dll::Engine engine_;
  platform::ScriptedPresenter presenter_;
  fs::path startDir_;
  fs::path temp_;
  bool engineStarted_ = false;
};

class EachHost : public HostLibraries, public ::testing::WithParamInterface<Host> {
 protected:
  const Host& host() const { return GetParam(); }
  LibrarySet makeSet(LibrarySet::Handle moduleCompiler = nullptr) const {
    return LibrarySet(host().kind, g_engineLib, moduleCompiler);
  }
  // The box a duplicate shows in this host, if any.
  std::vector<Box> duplicateBoxes(const std::string& path) const {
    if (host().duplicate == nullptr) return {};
    return {{path, host().duplicate}};
  }
};

}  // namespace lvx::hosttest
