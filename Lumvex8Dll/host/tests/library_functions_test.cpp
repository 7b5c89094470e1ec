// The functions of the extension libraries as the host library knows them are those
// the libraries register: every extension library beside the programs is started
// through the recording engine, and what it registers is compared with the rows; a
// library that the rows say needs LxData32 does not start without it. And the hint a
// host adds to a compile error at such a function.
#include "lvx/host/library_functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lumvex32.h"
#include "lvx/host/engine_session.h"
#include "lvx/host/library_set.h"
#include "lvx/platform/library.h"
#include "lvx/platform/msgbox.h"
#include "recorder_protocol.h"

namespace lvx::hosttest {
namespace {

namespace fs = std::filesystem;
using host::LibraryFunction;
using Strings = std::vector<std::string>;

const fs::path kBinDir = LVX_BIN_DIR;
constexpr char kDataLibrary[] = "LxData32";

// The extension libraries beside the programs: the libraries in bin/ with a LumvexDll,
// but for the module compiler. They stay loaded for the test program's life: state that
// a library keeps for the life of the process would look lost once its file is unmapped.
Strings extensionLibraries() {
  static std::vector<platform::LibraryHandle> held;
  Strings names;
  for (const auto& entry : fs::directory_iterator(kBinDir)) {
    const fs::path& p = entry.path();
    if (p.extension() != ".so" || p.filename() == host::kEngineFile ||
        p.filename() == host::kModuleCompilerFile) {
      continue;
    }
    platform::LibraryHandle lib = platform::loadLibrary(p.c_str());
    if (lib == nullptr) continue;
    if (platform::findSymbol(lib, "LumvexDll") != nullptr) {
      names.push_back(p.stem().string());
      held.push_back(lib);
    } else {
      platform::freeLibrary(lib);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The names the rows give `library`, in their order.
Strings rowsOf(const std::string& library) {
  Strings names;
  for (const LibraryFunction& f : host::libraryFunctions()) {
    if (library == f.library) names.emplace_back(f.name);
  }
  return names;
}

class LibraryFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = platform::loadLibrary(LVX_HOST_ENGINE_RECORDER);
    ASSERT_NE(recorder_, nullptr) << platform::lastLoadError();
    forwardTo_ =
        reinterpret_cast<RecorderForwardTo>(platform::findSymbol(recorder_, kRecorderForwardTo));
    recorded_ =
        reinterpret_cast<RecordedFunctions>(platform::findSymbol(recorder_, kRecordedFunctions));
    ASSERT_TRUE(forwardTo_ && recorded_);
  }
  void TearDown() override { platform::freeLibrary(recorder_); }

  struct Started {
    bool started = false;
    Strings functions;  // registered, each name once, in order
  };

  // Starts `library` from bin/ in a fresh engine, after LxData32 when `withData`, with
  // the recorder as its engine.
  Started start(const std::string& library, bool withData) {
    host::EngineSession session(host::engineTexts("HostTest"), {});
    EXPECT_TRUE(session.open(kBinDir, [](const dll::Engine&) {}));
    Started s;
    if (!session.isOpen()) return s;
    host::LibrarySet data(host::HostKind::AutoRunner, session.engineHandle(),
                          session.compilerHandle());
    if (withData)
      data.loadList("\"" + (kBinDir / (std::string(kDataLibrary) + ".so")).string() + "\"");
    forwardTo_(session.engineHandle());
    host::LibrarySet set(host::HostKind::AutoRunner, recorder_, session.compilerHandle());
    set.loadList("\"" + (kBinDir / (library + ".so")).string() + "\"");
    s.started = set.count() == 1;
    int32_t count = 0;
    const char* const* rows = recorded_(&count);
    for (int32_t i = 0; i < count; ++i) {
      const std::string row = rows[i];
      const std::string name = row.substr(row.find(' ') + 1);
      if (std::find(s.functions.begin(), s.functions.end(), name) == s.functions.end()) {
        s.functions.push_back(name);
      }
    }
    set.freeAll();
    data.freeAll();
    session.close();
    return s;
  }

  platform::ScriptedPresenter presenter_;
  platform::LibraryHandle recorder_ = nullptr;
  RecorderForwardTo forwardTo_ = nullptr;
  RecordedFunctions recorded_ = nullptr;
};

TEST_F(LibraryFunctions, AreWhatEachLibraryRegistersAndNeeds) {
  const Strings libraries = extensionLibraries();
  ASSERT_NE(std::find(libraries.begin(), libraries.end(), "olx32"), libraries.end());
  Strings known;  // every library the rows name
  for (const LibraryFunction& f : host::libraryFunctions()) {
    if (std::find(known.begin(), known.end(), f.library) == known.end()) known.push_back(f.library);
  }
  for (const std::string& library : libraries) {
    SCOPED_TRACE(library);
    const Strings rows = rowsOf(library);
    const bool isData = library == kDataLibrary;
    const Started started = start(library, !isData);
    EXPECT_TRUE(started.started);
    EXPECT_EQ(started.functions, rows);
    // A library that needs LxData32 does not start without it; the others do.
    bool needsData = false;
    for (const LibraryFunction& f : host::libraryFunctions()) {
      if (library == f.library) needsData = std::string(f.needs) == kDataLibrary;
    }
    if (!isData) {
      EXPECT_EQ(start(library, false).started, !needsData);
    }
    known.erase(std::remove(known.begin(), known.end(), library), known.end());
  }
  EXPECT_EQ(known, Strings{});  // no row names a library that is not there
}

TEST(LibraryHint, NamesTheLibraryOfAnUnknownFunctionAndHowToLoadIt) {
  const std::string source = "x = HalfSolve(1) + NewRealArray(2) + nosuch(3) + a;";
  const auto at = [&](const std::string& name) { return static_cast<int32_t>(source.find(name)); };
  const auto end = [&](const std::string& name) {
    return at(name) + static_cast<int32_t>(name.size()) - 1;
  };
  const struct {
    const char* name;
    int32_t code;
    int32_t begin, end;
    std::string text;
    std::string gloss;
  } cases[] = {
      {"HalfSolve", LVX_COMPILE_UNKNOWN_FUNCTION, at("HalfSolve"), end("HalfSolve"),
       "函数“HalfSolve”属于扩展动态库olx32.dll，请先用#LOAD{\"LxData32.dll\" \"olx32.dll\"}"
       "加载该库。olx32.dll须在LxData32.dll之后加载。",
       "HalfSolve is a function of the extension library olx32.dll: load it with "
       "#LOAD{\"LxData32.dll\" \"olx32.dll\"}; olx32.dll needs LxData32.dll loaded first"},
      {"NewRealArray", LVX_COMPILE_UNKNOWN_FUNCTION, at("NewRealArray"), end("NewRealArray"),
       "函数“NewRealArray”属于扩展动态库LxData32.dll，请先用#LOAD{\"LxData32.dll\"}加载该库。",
       "NewRealArray is a function of the extension library LxData32.dll: load it with "
       "#LOAD{\"LxData32.dll\"}"},
      {"a name of no library", LVX_COMPILE_UNKNOWN_FUNCTION, at("nosuch"), end("nosuch"), "", ""},
      {"part of a name", LVX_COMPILE_UNKNOWN_FUNCTION, at("HalfSolve"), end("HalfSolve") - 1, "",
       ""},
      {"another error", LVX_COMPILE_UNKNOWN_VARIABLE, at("HalfSolve"), end("HalfSolve"), "", ""},
      {"no range", LVX_COMPILE_UNKNOWN_FUNCTION, -1, -1, "", ""},
      {"a range past the end", LVX_COMPILE_UNKNOWN_FUNCTION, at("a;"),
       static_cast<int32_t>(source.size()), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const host::LibraryHint hint = host::libraryHint(c.code, source, c.begin, c.end);
    EXPECT_EQ(hint.text, c.text);
    EXPECT_EQ(hint.gloss, c.gloss);
    EXPECT_EQ(hint.empty(), c.text.empty());
  }
}

}  // namespace
}  // namespace lvx::hosttest
