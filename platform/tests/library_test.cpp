/*
 * Tests the library loader against a real plugin built for the purpose: how names resolve to
 * files, what failures report, which symbols are visible and how loads are counted. The helpers
 * undo their effects at scope end, and the tests declare the temporary directory first, so that
 * libraries are released and the working directory is restored before the files are removed. The
 * working directory and the set of loaded libraries belong to the whole process, so a load left
 * behind by one test can change what another sees.
 */
#include "lvx/platform/library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace lvx::platform;

namespace {

// Has to be an absolute path: tests use it after changing the current directory, and its folder
// becomes a symlink target, which would otherwise resolve against the link's own folder.
const fs::path kPlugin = LVX_TEST_PLUGIN;

using AnswerFn = int (*)();
using LengthFn = int (*)(const char*);

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  // mkdtemp fills in the X's in place. On failure the path stays empty, which each test using this
  // class asserts against before going on.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "lvx-platform-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor. Symlinks
    // inside are removed as links, so the plugin's real folder is not emptied through one.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name) << text;
  }
  // A copy is a file of its own, so the dynamic linker loads it as a separate library with its own
  // static data.
  void copyPlugin(const std::string& name) const { fs::copy_file(kPlugin, path_ / name); }

 private:
  fs::path path_;
};

// Works in another directory for a while.
class InDirectory {
 public:
  // Saves the old directory before switching; member initialisers run ahead of the constructor
  // body.
  explicit InDirectory(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() {
    std::error_code ec;
    fs::current_path(saved_, ec);
  }

 private:
  fs::path saved_;
};

// One load of a library, released at the end of the scope.
class Loaded {
 public:
  explicit Loaded(const std::string& name) : lib_(loadLibrary(name.c_str())) {}
  // A copy would free the same load twice.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ~Loaded() {
    if (lib_ != nullptr) freeLibrary(lib_);
  }
  LibraryHandle get() const { return lib_; }

 private:
  LibraryHandle lib_;
};

// Whether the file is loaded in this process, asked without loading it.
bool isLoaded(const fs::path& file) {
  // RTLD_NOLOAD still takes a reference when it finds the library. Without the dlclose below,
  // asking would itself keep the library loaded.
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  dlclose(lib);
  return true;
}

// Both sides are made canonical, so a symlink in either path does not matter.
TEST(LibraryLoader, TestPluginLiesBesideTheTestProgram) {
  // The bare-name cases below rely on this.
  EXPECT_EQ(fs::canonical(kPlugin.parent_path()),
            fs::canonical(fs::read_symlink("/proc/self/exe").parent_path()));
}

TEST(LibraryLoader, EverySpellingOfOneFileGivesTheSameLibrary) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  fs::create_directory_symlink(kPlugin.parent_path(), temp.path() / "linked-bin");
  InDirectory cwd(temp.path());

  // Held through the whole loop, so every spelling is compared with a live handle; each pass gives
  // back just its own load.
  Loaded reference(kPlugin.string());
  ASSERT_NE(reference.get(), nullptr) << lastLoadError();

  const fs::path dir = kPlugin.parent_path();
  const std::string stem = kPlugin.stem().string();
  // The current directory holds only the link folder, so the bare names have to be found beside
  // the program, and the .dll spellings have to end at the .so.
  const std::vector<std::string> spellings = {
      kPlugin.string(),
      stem + ".so",
      stem + ".dll",
      stem + ".DLL",
      (dir / (stem + ".dll")).string(),
      (dir / "." / kPlugin.filename()).string(),
      (dir / ".." / dir.filename() / kPlugin.filename()).string(),
      (temp.path() / "linked-bin" / kPlugin.filename()).string(),
      "linked-bin/" + stem + ".so",
      "./linked-bin/" + stem + ".dll",
      fs::relative(kPlugin, temp.path()).string(),
  };
  for (const std::string& name : spellings) {
    SCOPED_TRACE(name);
    Loaded lib(name);
    ASSERT_NE(lib.get(), nullptr) << lastLoadError();
    EXPECT_EQ(lib.get(), reference.get());
    auto answer = reinterpret_cast<AnswerFn>(findSymbol(lib.get(), "lvx_test_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
  }
}

// Two files share one name: "./" has to pick the copy in the current directory, the bare name the
// one beside the program. Differing addresses for the same symbol show two separate instances, not
// two handles to one.
TEST(LibraryLoader, RelativePathIsTakenFromTheCurrentDirectoryNotTheProgramDirectory) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  temp.copyPlugin(kPlugin.filename().string());
  InDirectory cwd(temp.path());

  Loaded copy("./" + kPlugin.filename().string());
  Loaded original(kPlugin.filename().string());
  ASSERT_NE(copy.get(), nullptr) << lastLoadError();
  ASSERT_NE(original.get(), nullptr) << lastLoadError();
  EXPECT_NE(copy.get(), original.get());
  EXPECT_NE(findSymbol(copy.get(), "lvx_test_count"), findSymbol(original.get(), "lvx_test_count"));
  EXPECT_TRUE(isLoaded(temp.path() / kPlugin.filename()));
}

// With onlyso.dll absent, the loader turns to onlyso.so. both.dll exists but is plain text, so the
// load has to fail and name it, rather than quietly take the working both.so.
TEST(LibraryLoader, DllNameFallsBackToSoOnlyWhenTheDllIsMissing) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  temp.copyPlugin("onlyso.so");
  temp.copyPlugin("both.so");
  temp.write("both.dll", "not a library\n");

  Loaded viaDll((temp.path() / "onlyso.dll").string());
  Loaded viaSo((temp.path() / "onlyso.so").string());
  ASSERT_NE(viaDll.get(), nullptr) << lastLoadError();
  EXPECT_EQ(viaDll.get(), viaSo.get());

  Loaded broken((temp.path() / "both.dll").string());
  EXPECT_EQ(broken.get(), nullptr);
  EXPECT_NE(lastLoadError().find("both.dll"), std::string::npos) << lastLoadError();
}

TEST(LibraryLoader, FailuresGiveNullAndSayWhy) {
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  temp.write("notalib.so", "this is text, not a shared library\n");
  fs::create_directory(temp.path() / "adir.so");
  InDirectory cwd(temp.path());

  struct Case {
    const char* name;
    std::vector<std::string> mentioned;  // parts the error text names
  };
  // Named strings because the cases keep bare pointers into them; a temporary's c_str() would
  // dangle by the time the loop runs.
  const std::string notALib = (temp.path() / "notalib.so").string();
  const std::string aDir = (temp.path() / "adir.so").string();
  const std::vector<Case> cases = {
      {nullptr, {}},
      {"", {}},
      {"/lvx-nonexistent-dir/nothing.so", {"/lvx-nonexistent-dir/nothing.so"}},
      {"lvx-no-such-library.so", {"lvx-no-such-library.so"}},
      {"lvx-no-such-library.dll", {"lvx-no-such-library.dll", "lvx-no-such-library.so"}},
      {"sub/lvx-no-such-library.dll", {"sub/lvx-no-such-library.dll"}},
      // The plugin is in the program directory, not in the current one.
      {"./lvxtestplug.so", {"./lvxtestplug.so"}},
      {notALib.c_str(), {"notalib.so"}},
      {aDir.c_str(), {"adir.so"}},
      {"notalib.so", {"notalib.so"}},  // bare names do not look in the current directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
    // Provokes a different failure first, so a message left over from an earlier call cannot pass
    // for this case's own.
    loadLibrary("lvx-earlier-failure.so");
    EXPECT_EQ(loadLibrary(c.name), nullptr);
    const std::string error = lastLoadError();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("lvx-earlier-failure"), std::string::npos) << error;
    for (const std::string& part : c.mentioned) {
      EXPECT_NE(error.find(part), std::string::npos) << error;
    }
  }
}

TEST(LibraryLoader, LastErrorBelongsToTheCallingThread) {
  EXPECT_EQ(loadLibrary("lvx-alpha-missing.so"), nullptr);
  std::string otherError;
  // The join comes before otherError is read, so it needs no lock. The first thread's message then
  // has to have survived the other thread's failure.
  std::thread([&] {
    loadLibrary("lvx-beta-missing.so");
    otherError = lastLoadError();
  }).join();
  EXPECT_NE(otherError.find("lvx-beta-missing.so"), std::string::npos) << otherError;
  const std::string mine = lastLoadError();
  EXPECT_NE(mine.find("lvx-alpha-missing.so"), std::string::npos) << mine;
  EXPECT_EQ(mine.find("lvx-beta"), std::string::npos) << mine;
}

TEST(LibraryLoader, FindSymbolSeesOnlyTheLibrarysOwnExports) {
  Loaded lib(kPlugin.string());
  ASSERT_NE(lib.get(), nullptr) << lastLoadError();

  auto answer = reinterpret_cast<AnswerFn>(findSymbol(lib.get(), "lvx_test_answer"));
  auto length = reinterpret_cast<LengthFn>(findSymbol(lib.get(), "lvx_test_length"));
  ASSERT_NE(answer, nullptr);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(length("abcde"), 5);

  // strlen is in the C library, which a plain dlsym on the plugin's handle would also search
  // through its dependencies; null here shows the lookup stops at the plugin itself. The
  // upper-case name checks that letter case counts.
  const char* absent[] = {"lvx_test_missing", "strlen", "LVX_TEST_ANSWER", "", nullptr};
  for (const char* name : absent) {
    SCOPED_TRACE(name == nullptr ? "(null)" : name);
    EXPECT_EQ(findSymbol(lib.get(), name), nullptr);
  }
  EXPECT_EQ(findSymbol(nullptr, "lvx_test_answer"), nullptr);
  // On Linux a null handle given to dlsym means the global search order, where strlen would be
  // found, so the loader has to refuse null itself.
  EXPECT_EQ(findSymbol(nullptr, "strlen"), nullptr);
}

TEST(LibraryLoader, EachLoadNeedsItsOwnFree) {
  // A private copy, so no other load in this process keeps it alive.
  TempDir temp;
  ASSERT_FALSE(temp.path().empty());
  temp.copyPlugin("counted.so");
  const fs::path file = temp.path() / "counted.so";

  // Plain handles rather than Loaded, because the test frees each load at a chosen point. The .dll
  // spelling falls back to the same file, making two loads of one library.
  LibraryHandle first = loadLibrary(file.c_str());
  LibraryHandle second = loadLibrary((temp.path() / "counted.dll").c_str());
  ASSERT_NE(first, nullptr) << lastLoadError();
  ASSERT_EQ(second, first);

  auto count = reinterpret_cast<AnswerFn>(findSymbol(first, "lvx_test_count"));
  ASSERT_NE(count, nullptr);
  // The counter lives in the plugin, so a fresh copy starts at 1. Reaching 3 after the first free
  // shows the library was never unloaded in between; a reload would start again at 1.
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(count(), 2);

  EXPECT_TRUE(freeLibrary(first));
  EXPECT_TRUE(isLoaded(file));
  EXPECT_EQ(count(), 3);  // still the same instance

  // The last load goes here, so `count` points into unmapped code from now on and must not be
  // called again.
  EXPECT_TRUE(freeLibrary(second));
  EXPECT_FALSE(isLoaded(file));

  EXPECT_FALSE(freeLibrary(nullptr));
}

}  // namespace
