// Start-up: the libraries in the program folder, the editor's keys and functions in the
// engine, the ".olx" association, the current directory, the workspace hook.
#include "core_fixture.h"
#include "lvx/openlx/editor_keys.h"
#include "lvx/openlx/texts.h"
#include "lvx/platform/regstore.h"

namespace lvx::openlx::test {
namespace {

struct FailureCase {
  const char* label;
  const char* engine;    // the library installed as lumvex32.so, or null
  const char* compiler;  // the library installed as MLumvex32.so, or null
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
  return os << c.label;
}

class StartupFailure : public CoreTest, public ::testing::WithParamInterface<FailureCase> {};

// Each failure shows one box (no owner, caption "OpenLX", OK), releases every library
// it loaded and leaves the start directory current.
TEST_P(StartupFailure, OneMessageAndNothingLeftLoaded) {
  const FailureCase& c = GetParam();
  const fs::path bin = temp_ / "bin";
  fs::create_directories(bin);
  if (c.engine) fs::copy_file(c.engine, bin / "lumvex32.so");
  if (c.compiler) fs::copy_file(c.compiler, bin / "MLumvex32.so");

  EXPECT_FALSE(session_.start({"x.olx"}, bin / "OpenLx32"));
  EXPECT_EQ(boxes(), (std::vector<Box>{{c.message, "OpenLX", platform::MB_OK, nullptr}}));
  EXPECT_FALSE(session_.running());
  EXPECT_EQ(fs::current_path(), startDir_);
  for (const char* lib : {"lumvex32.so", "MLumvex32.so"}) {
    if (fs::exists(bin / lib)) {
      EXPECT_FALSE(isLoaded(bin / lib)) << lib;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, StartupFailure,
    ::testing::Values(FailureCase{"neither", nullptr, nullptr, host::kLibrariesMissing},
                      FailureCase{"no_module_compiler", LVX_ENGINE_SO, nullptr,
                                  host::kLibrariesMissing},
                      FailureCase{"no_engine", nullptr, LVX_MLUMVEX_SO, host::kLibrariesMissing},
                      FailureCase{"engine_without_exports", LVX_PROBE_NOENTRY, LVX_MLUMVEX_SO,
                                  host::kLibrariesInvalid},
                      FailureCase{"module_compiler_without_entry", LVX_ENGINE_SO, LVX_PROBE_NOENTRY,
                                  host::kLibrariesInvalid},
                      FailureCase{"engine_does_not_start", LVX_ENGINE_REFUSES, LVX_MLUMVEX_SO,
                                  host::kEngineInitFailed},
                      FailureCase{"module_compiler_refuses", LVX_ENGINE_SO, LVX_PROBE_REFUSES,
                                  host::kCompilerInitFailed}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      return std::string(info.param.label);
    });

using Startup = CoreTest;

TEST_F(Startup, PublishesTheTextTypesAndLocksThem) {
  startReal();
  EXPECT_EQ(engine().SearchKey("MLX_LockKeyErrStr", 17, -256), reinterpret_cast<void*>(-257));
  EXPECT_EQ(engine().SearchKey("MLX_LockKeyRunInfo", 18, -256), reinterpret_cast<void*>(-258));
  for (int32_t type : {kErrorTextKeyType, kHelpTextKeyType}) {
    SCOPED_TRACE(type);
    void* old = nullptr;
    // Locked: a foreign delete function is refused, the editor's own accepted.
    int value = 0;
    EXPECT_EQ(engine().InsertKey("sin", 3, type, &value, nullptr, &old), 4);
    char* text = copyText("正弦");
    EXPECT_EQ(engine().InsertKey("sin", 3, type, text, textDestructor(), &old), 0);
    EXPECT_EQ(keyText("sin", type), "正弦");
  }
  EXPECT_TRUE(session_.compiler().complete());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Startup, RegistersEveryHostFunctionWithItsParameterCount) {
  startReal();
  struct Call {
    const char* source;
    bool compiles;
  };
  for (const Call& c :
       {Call{"clear()", true}, Call{"clear(1,2,3)", true}, Call{"SetOpenLxPath()", true},
        Call{"SetOpenLxPath(1)", false}, Call{"LoadError()", true}, Call{"UnloadError(1,2)", true},
        Call{"LoadHelp(1)", true}, Call{"UnloadHelp(1,2,3)", true}, Call{"SetCodeWinMax(1)", true},
        Call{"SetCodeWinMax()", false}, Call{"SetOutWinMax(1)", true},
        Call{"SetOutWinMax(1,2)", false}}) {
    void* handle = compile(c.source);
    EXPECT_EQ(handle != nullptr, c.compiles) << c.source;
    if (handle) engine().DeleteFor(LVX_REAL, handle);
  }
  for (int i = 0; i < HostFunctions::kCount; ++i) {
    EXPECT_TRUE(session_.hostFunctions()->registered(i)) << HostFunctions::names()[i];
  }
}

// The file argument, relative or absolute, decides the directory programs start in;
// without one it is the program directory.
TEST_F(Startup, MakesTheFilesDirectoryCurrent) {
  fs::create_directories(temp_ / "work" / "sub");
  fs::current_path(temp_ / "work");
  struct Case {
    std::vector<std::string> arguments;
    fs::path current;
    std::string fileName;
  };
  for (const Case& c : {Case{{"sub/a.lx"}, temp_ / "work" / "sub", "a.lx"},
                        Case{{(temp_ / "b.lx").string()}, temp_, "b.lx"}, Case{{}, kBinDir, ""}}) {
    SCOPED_TRACE(c.current.string());
    fs::current_path(temp_ / "work");
    ASSERT_TRUE(session_.start(c.arguments, kProgram));
    EXPECT_EQ(fs::current_path(), c.current);
    EXPECT_EQ(session_.paths().fileName, c.fileName);
    EXPECT_EQ(session_.paths().programDir, kBinDir);
    session_.shutdown();
    EXPECT_EQ(fs::current_path(), temp_ / "work") << "the start directory comes back";
  }
}

TEST_F(Startup, AssociatesOlxFilesWhenStartedWithoutFile) {
  startReal({});
  platform::RegistryStore store;
  const std::string program = kProgram.string();
  EXPECT_EQ(store.readDefault(".olx"), "olxfile");
  EXPECT_EQ(store.readDefault(".olx\\ini"), "");
  EXPECT_EQ(store.readDefault("olxfile\\Shell\\Open\\Command"), program + " %1");
  EXPECT_EQ(store.readDefault("olxfile\\DefaultIcon"), program + ",1");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(Startup, LeavesAnExistingAssociationAlone) {
  platform::RegistryStore store;
  ASSERT_TRUE(store.writeDefault(".olx", "mine"));
  startReal({});
  EXPECT_EQ(store.readDefault(".olx"), "mine");
  EXPECT_FALSE(store.keyExists(".olx\\ini"));
  EXPECT_FALSE(store.keyExists("olxfile"));
}

TEST_F(Startup, WritesNoAssociationWithAFile) {
  startReal({"x.olx"});
  EXPECT_FALSE(platform::RegistryStore().keyExists(".olx"));
}

// A registry store that cannot be read refuses every write: the start-up ends before
// any library is loaded.
TEST_F(Startup, EndsWhenTheAssociationCannotBeWritten) {
  writeFile(temp_ / "config" / "registry.txt", "not a registry\n\"unterminated\n");
  EXPECT_FALSE(session_.start({}, kProgram));
  EXPECT_EQ(boxes(), (std::vector<Box>{{text::kAssociationFailedBang, "OpenLX"}}));
  EXPECT_FALSE(session_.running());
  EXPECT_FALSE(isLoaded(LVX_ENGINE_SO));
  EXPECT_EQ(fs::current_path(), startDir_);
}

TEST_F(Startup, OpensTheWorkspaceWithTheEngineRunningInTheProgramDirectory) {
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened);
    bool called = false;
    EditorSession session(windows(), SessionHooks{[&](EditorSession& s) {
                            called = true;
                            EXPECT_TRUE(s.running());
                            EXPECT_TRUE(s.compiler().complete());
                            EXPECT_EQ(fs::current_path(), kBinDir);
                            return opened;
                          }});
    EXPECT_EQ(session.start({"x.olx"}, kProgram), opened);
    EXPECT_TRUE(called);
    EXPECT_EQ(session.running(), opened);
    EXPECT_EQ(fs::current_path(), startDir_);
    if (!opened) {
      EXPECT_FALSE(isLoaded(LVX_ENGINE_SO));
    }
  }
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace lvx::openlx::test
