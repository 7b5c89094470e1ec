/*
 * Checks RegistryStore, which keeps keys with an optional default value in a text file,
 * registry.txt, in a configuration folder. The fixture names a fresh temporary folder through the
 * environment, so a store built without arguments works there and the tests can inspect or prepare
 * the file behind its back. Calls go to the file each time, so stores over one folder see each
 * other's changes. Much of the code is about refusal: bad key paths, files that do not parse and
 * folders that cannot be written must leave what is on disk as it was.
 */
#include "lvx/platform/regstore.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace lvx::platform;

namespace {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the text can be read back on the
// next line. The folder must exist already, and older content is replaced.
void writeFile(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Sets an environment variable (or unsets it, for nullopt) while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // Copied into a string at once, because setenv may invalidate the pointer getenv gave. If the
    // variable was not set, saved_ stays nullopt and the destructor unsets it again instead of
    // leaving it empty.
    if (const char* old = std::getenv(name)) saved_ = old;
    set(value);
  }
  ~ScopedEnv() { set(saved_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  std::optional<std::string> saved_;
};

// Every test gets a fresh configuration folder, named by LUMVEX_CONFIG_HOME.
class RegistryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable string, which
    // afterwards holds the name of the folder it made.
    std::string pattern = (fs::temp_directory_path() / "lvx-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Named but not created. Tests that write the file themselves make this folder first;
    // otherwise the store has to create it on the first change.
    config_ = root_ / "config";
    env_.emplace("LUMVEX_CONFIG_HOME", config_.string());
  }
  void TearDown() override {
    env_.reset();
    std::error_code ec;
    // A test that stopped while the folder was read-only would otherwise leave files that
    // remove_all cannot delete. Errors are ignored, since the folder may never have been made.
    fs::permissions(config_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  fs::path file() const { return config_ / "registry.txt"; }

  // The names in the configuration folder.
  std::vector<std::string> folderEntries() const {
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(config_, ec))
      names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path root_;
  fs::path config_;
  std::optional<ScopedEnv> env_;
};

TEST_F(RegistryStoreTest, FolderComesFromTheEnvironment) {
  const std::string home = (root_ / "home").string();
  ScopedEnv homeEnv("HOME", home);
  // For the two variables, nullopt means unset. The first one wins and is used as it stands; the
  // second gets "/lumvex" appended; HOME is the last resort. An empty value counts as unset, and a
  // relative second path is passed over.
  struct Case {
    std::optional<std::string> own;
    std::optional<std::string> xdg;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {"/srv/lvx", "/xdg", "/srv/lvx"},
      {std::nullopt, "/xdg", "/xdg/lumvex"},
      {"", "/xdg", "/xdg/lumvex"},
      {std::nullopt, std::nullopt, home + "/.config/lumvex"},
      {std::nullopt, "", home + "/.config/lumvex"},
      {std::nullopt, "relative/xdg", home + "/.config/lumvex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Hides the fixture's value for one round. Both variables are put back at the end of the
    // round, and the store must be built while they are set. Only names are compared, so the
    // folders need not exist.
    ScopedEnv own("LUMVEX_CONFIG_HOME", c.own);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    RegistryStore store;
    EXPECT_EQ(store.folder(), c.folder);
    EXPECT_EQ(store.file(), c.folder + "/registry.txt");
  }
  EXPECT_EQ(RegistryStore(config_.string()).file(), file().string());
}

TEST_F(RegistryStoreTest, CreateWriteReadDelete) {
  RegistryStore store;
  EXPECT_EQ(store.folder(), config_.string());
  EXPECT_FALSE(store.keyExists(".olx"));
  EXPECT_EQ(store.readDefault(".olx"), std::nullopt);
  EXPECT_FALSE(store.deleteKey(".olx"));
  EXPECT_FALSE(fs::exists(file()));  // nothing changed, nothing written

  // The configuration folder does not exist up to here, so this call has to make it as well as the
  // file.
  ASSERT_TRUE(store.createKey(".olx"));
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_TRUE(store.keyExists(".olx"));
  EXPECT_EQ(store.readDefault(".olx"), std::nullopt);  // a key without a value
  EXPECT_TRUE(store.createKey(".olx"));                // already there

  ASSERT_TRUE(store.writeDefault(".olx", "olxfile"));
  EXPECT_EQ(store.readDefault(".olx"), "olxfile");
  ASSERT_TRUE(store.writeDefault(".olx", "other"));
  EXPECT_EQ(store.readDefault(".olx"), "other");
  ASSERT_TRUE(store.writeDefault(".olx", ""));
  EXPECT_EQ(store.readDefault(".olx"), "");  // empty, not missing
  EXPECT_TRUE(store.createKey(".olx"));
  EXPECT_EQ(store.readDefault(".olx"), "");  // creating again keeps the value

  ASSERT_TRUE(store.writeDefault(".lxp", "lxpfile"));  // writing creates the key
  EXPECT_TRUE(store.keyExists(".lxp"));

  EXPECT_TRUE(store.deleteKey(".olx"));
  EXPECT_FALSE(store.keyExists(".olx"));
  EXPECT_EQ(store.readDefault(".olx"), std::nullopt);
  // Deleting reports whether there was something to delete, so the second attempt is false.
  EXPECT_FALSE(store.deleteKey(".olx"));
  EXPECT_EQ(store.readDefault(".lxp"), "lxpfile");

  // Every change went through a file renamed into place: no leftovers.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"registry.txt"});
}

TEST_F(RegistryStoreTest, NestedKeysAndDeletingAParent) {
  RegistryStore store;
  ASSERT_TRUE(store.writeDefault("olxfile\\shell\\open\\command", "OpenLx32 \"%1\""));
  // Writing one deep key brings its three parents into being, as keys without a value.
  for (const char* parent : {"olxfile", "olxfile\\shell", "olxfile\\shell\\open"}) {
    EXPECT_TRUE(store.keyExists(parent)) << parent;
    EXPECT_EQ(store.readDefault(parent), std::nullopt) << parent;
  }
  ASSERT_TRUE(store.writeDefault("olxfile", "Lumvex source"));
  ASSERT_TRUE(store.writeDefault("olxfile\\DefaultIcon", "icon"));
  // Neighbours whose names start like the parent's, sorting before and after its subkeys.
  const std::vector<std::string> neighbours = {"olxfil",   "olxfile.bak", "olxfile shell",
                                               "olxfile2", "olxfile]",    "olxfilez\\shell"};
  // In byte order the space, '.' and '2' come before the backslash (0x5C), while ']' (0x5D) and
  // 'z' come after it. Deleting by bare prefix, or by a sorted range without looking at the
  // separator, would take some of these keys too.
  for (const std::string& key : neighbours)
    ASSERT_TRUE(store.writeDefault(key, "kept " + key));

  // Deleting a middle key takes only what lies below it.
  EXPECT_TRUE(store.deleteKey("olxfile\\shell"));
  EXPECT_FALSE(store.keyExists("olxfile\\shell"));
  EXPECT_FALSE(store.keyExists("olxfile\\shell\\open"));
  EXPECT_FALSE(store.keyExists("olxfile\\shell\\open\\command"));
  EXPECT_EQ(store.readDefault("olxfile"), "Lumvex source");
  EXPECT_EQ(store.readDefault("olxfile\\DefaultIcon"), "icon");

  // Builds the branch again, so that deleting the top key has several levels to take with it.
  ASSERT_TRUE(store.writeDefault("olxfile\\shell\\open\\command", "again"));
  EXPECT_TRUE(store.deleteKey("olxfile"));
  for (const char* gone : {"olxfile", "olxfile\\DefaultIcon", "olxfile\\shell",
                           "olxfile\\shell\\open", "olxfile\\shell\\open\\command"}) {
    EXPECT_FALSE(store.keyExists(gone)) << gone;
  }
  for (const std::string& key : neighbours)
    EXPECT_EQ(store.readDefault(key), "kept " + key) << key;
  // This key was never written itself. It exists as the parent of olxfilez\shell and must survive
  // along with it.
  EXPECT_TRUE(store.keyExists("olxfilez"));
}

TEST_F(RegistryStoreTest, SeparatorsAndLetterCaseNameTheSameKey) {
  RegistryStore store;
  ASSERT_TRUE(store.writeDefault("Lumvex.Workspace\\shell/open", "first"));
  const std::vector<std::string> spellings = {
      "Lumvex.Workspace\\shell\\open", "Lumvex.Workspace/shell/open",
      "lumvex.workspace/SHELL\\Open", "LUMVEX.WORKSPACE\\Shell\\OPEN"};
  for (const std::string& key : spellings) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(store.keyExists(key));
    EXPECT_EQ(store.readDefault(key), "first");
  }
  // Another spelling changes the existing key and adds no second one. The file check that follows
  // looks for doubled backslashes because the file escapes them, and it expects the '/' used at
  // creation to be stored as a backslash.
  ASSERT_TRUE(store.writeDefault("lumvex.workspace/shell/OPEN", "second"));
  EXPECT_EQ(store.readDefault("Lumvex.Workspace\\shell\\open"), "second");
  // The spelling of the first creation stays in the file.
  EXPECT_NE(readFile(file()).find("Lumvex.Workspace\\\\shell\\\\open"), std::string::npos)
      << readFile(file());
  // Non-ASCII bytes are compared as they are.
  ASSERT_TRUE(store.writeDefault("ÄÖ", "upper"));
  ASSERT_TRUE(store.writeDefault("äö", "lower"));
  EXPECT_EQ(store.readDefault("ÄÖ"), "upper");
  EXPECT_EQ(store.readDefault("äö"), "lower");

  // Both the case and the separator differ from the stored spelling, and the subkey still goes
  // with its parent. The level above stays.
  EXPECT_TRUE(store.deleteKey("LUMVEX.workspace/Shell"));
  EXPECT_FALSE(store.keyExists("Lumvex.Workspace\\shell\\open"));
  EXPECT_TRUE(store.keyExists("Lumvex.Workspace"));
}

TEST_F(RegistryStoreTest, KeyPathsWithAnEmptyLevelAreRefused) {
  RegistryStore store;
  // With a\b present, a store that merged doubled separators would find it under a\\b or a//b and
  // fail the checks below.
  ASSERT_TRUE(store.writeDefault("a\\b", "value"));
  const std::string before = readFile(file());
  for (const char* key : {"", "\\", "/", "\\a", "/a", "a\\", "a/", "a\\\\b", "a//b", "a/\\b"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(store.createKey(key));
    EXPECT_FALSE(store.writeDefault(key, "x"));
    EXPECT_FALSE(store.keyExists(key));
    EXPECT_EQ(store.readDefault(key), std::nullopt);
    EXPECT_FALSE(store.deleteKey(key));
  }
  // Comparing the whole file shows that the refused calls changed nothing, not even keys they did
  // not name.
  EXPECT_EQ(readFile(file()), before);
}

TEST_F(RegistryStoreTest, AnyBytesSurviveInKeysAndValues) {
  // The explicit length keeps the text after the NUL: 3 + 1 + 4 = 8 bytes. Built from the literal
  // alone, the string would end at "nul".
  const std::vector<std::string> values = {
      "",
      "plain",
      "\"/usr/bin/OpenLx32\" \"%1\"",
      "line one\nline two\n",
      "\r\n\t trailing blanks \t ",
      "back\\slash\\\\ and \\\" and \\n written out",
      "Lumvex工作区被占用！",
      std::string("nul\0byte", 8),
      "\x01\x1f\x7f control bytes",
      "\xff\xfe not UTF-8",
      "\" = \"",
      "# not a comment",
      std::string(10000, 'x'),
  };
  // One entry contains a separator and so makes a nested key; the others are single names that
  // would break the format if written without escapes.
  const std::vector<std::string> keys = {
      "with space", " padded ",     "quote\"key", "new\nline",         "cr\rkey",
      "tab\tkey",   "工作区\\子键", "#hash",      "equals = \"sign\"", std::string("nul\0", 4),
      "\x7f\x01",
  };
  RegistryStore store;
  for (std::size_t i = 0; i < values.size(); ++i)
    ASSERT_TRUE(store.writeDefault("values\\" + std::to_string(i), values[i])) << i;
  for (std::size_t i = 0; i < keys.size(); ++i)
    ASSERT_TRUE(store.writeDefault(keys[i], std::to_string(i))) << keys[i];

  // Another store over the same folder reads everything back, byte for byte.
  RegistryStore again(config_.string());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(again.readDefault("values/" + std::to_string(i)), values[i]) << i;
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(again.readDefault(keys[i]), std::to_string(i)) << keys[i];

  // Nothing written breaks a line: each one after the first is a comment or one key.
  std::istringstream lines(readFile(file()));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "lumvex-registry 1");
  // Some keys and values contain newlines. Written raw, they would split an entry, leaving a piece
  // that does not both start and end with a quote.
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    if (line[0] == '#') continue;
    EXPECT_EQ(line.front(), '"') << line;
    EXPECT_EQ(line.back(), '"') << line;
  }
}

TEST_F(RegistryStoreTest, ChangesPersistAcrossInstances) {
  {
    RegistryStore writer;
    ASSERT_TRUE(writer.writeDefault(".olx", "olxfile"));
    ASSERT_TRUE(writer.createKey("olxfile\\shell"));
  }
  // The writer is gone by now, so what these stores see must come from the file. One finds the
  // folder through the environment, the other is given it.
  RegistryStore reader;
  RegistryStore other(config_.string());
  EXPECT_EQ(reader.readDefault(".olx"), "olxfile");
  EXPECT_TRUE(reader.keyExists("olxfile\\shell"));

  // Every call reads the file again: a change through one store shows in the other.
  ASSERT_TRUE(other.writeDefault(".olx", "changed"));
  ASSERT_TRUE(other.deleteKey("olxfile"));
  EXPECT_EQ(reader.readDefault(".olx"), "changed");
  EXPECT_FALSE(reader.keyExists("olxfile\\shell"));

  // A store elsewhere sees none of it.
  RegistryStore elsewhere((root_ / "elsewhere").string());
  EXPECT_FALSE(elsewhere.keyExists(".olx"));
}

TEST_F(RegistryStoreTest, AHandWrittenFileIsRead) {
  fs::create_directories(config_);
  // Uses the freedom the reader allows: CRLF line ends, blank lines, indented comments, blanks and
  // tabs around the equals sign, '/' as separator and no newline at the end.
  writeFile(file(),
            "lumvex-registry 1\r\n"
            "\n"
            "# written by hand\n"
            "   # indented comment\n"
            "\"olxfile/shell/open/command\"   =\t\"OpenLx32 \\\"%1\\\"\"\r\n"
            "  \"olxfile\"\n"
            "\"olxfile\" = \"Lumvex source\"\n"
            "\"bytes\" = \"\\x41\\x62\\x00\\xE4\\xB8\\xAD\"\n"
            "\"last\" = \"no newline at the end\"");
  RegistryStore store;
  EXPECT_EQ(store.readDefault("olxfile\\shell\\open\\command"), "OpenLx32 \"%1\"");
  EXPECT_TRUE(store.keyExists("olxfile\\shell\\open"));  // parents come with their keys
  // The key is listed twice, first bare and then with its value, and that is accepted. Two values
  // for one key make the file corrupt, as another test shows.
  EXPECT_EQ(store.readDefault("olxfile"), "Lumvex source");
  // The escapes stand for one byte each: A, b, NUL and the three UTF-8 bytes of the last
  // character, six in all. The length is given because of the NUL.
  EXPECT_EQ(store.readDefault("bytes"), std::string("Ab\0中", 6));
  EXPECT_EQ(store.readDefault("last"), "no newline at the end");

  // It can be changed, and keeps everything it held.
  ASSERT_TRUE(store.writeDefault("new", "key"));
  EXPECT_EQ(store.readDefault("olxfile\\shell\\open\\command"), "OpenLx32 \"%1\"");
  EXPECT_EQ(store.readDefault("bytes"), std::string("Ab\0中", 6));
  EXPECT_EQ(store.readDefault("new"), "key");
}

TEST_F(RegistryStoreTest, AnEmptyFileIsAnEmptyStore) {
  fs::create_directories(config_);
  // A file of zero bytes needs no first line and can be written to. Once there is content, a
  // missing first line makes it corrupt.
  writeFile(file(), "");
  RegistryStore store;
  EXPECT_FALSE(store.keyExists("a"));
  ASSERT_TRUE(store.writeDefault("a", "b"));
  EXPECT_EQ(store.readDefault("a"), "b");
}

TEST_F(RegistryStoreTest, ACorruptFileReadsAsEmptyAndIsNeverOverwritten) {
  // A valid start with a good entry. A reader that kept what it had parsed before the bad line
  // would find "known", so these cases require all or nothing.
  const std::string head = "lumvex-registry 1\n\"known\" = \"value\"\n";
  // In the case with an empty level, the file holds four backslashes between a and b. Unescaped
  // they are two, with nothing between them.
  const std::vector<std::string> contents = {
      "\"known\" = \"value\"\n",                     // no first line
      "lumvex-registry 2\n\"known\" = \"value\"\n",  // another format
      "LUMVEX-REGISTRY 1\n\"known\" = \"value\"\n",
      head + "\"open\n",
      head + "\"k\" = \"open\n",
      head + "\"k\" = \"bad \\q escape\"\n",
      head + "\"k\" = \"short \\x4\"\n",
      head + "\"k\" = \"not hex \\xG0\"\n",
      head + "\"k\" = \"ends in a backslash\\",
      head + "\"k\" = \"v\" trailing\n",
      head + "\"k\" \"v\"\n",
      head + "\"k\" =\n",
      head + "\"k\" = v\n",
      head + "k = \"v\"\n",
      head + "\"\" = \"empty key\"\n",
      head + "\"a\\\\\\\\b\"\n",  // an empty level
      head + "\"known\" = \"a second value\"\n",
      head + "\"KNOWN\" = \"the same key in capitals\"\n",
      std::string("\x7f"
                  "ELF\x02\x01\x01\0\0\0",
                  10),
  };
  for (const std::string& text : contents) {
    SCOPED_TRACE(text);
    fs::remove_all(config_);
    fs::create_directories(config_);
    writeFile(file(), text);

    RegistryStore store;
    EXPECT_FALSE(store.keyExists("known"));
    EXPECT_EQ(store.readDefault("known"), std::nullopt);
    // Changes are refused because a change replaces the file: starting from the empty view a
    // corrupt file gives, it would wipe out content that someone might still repair.
    EXPECT_FALSE(store.createKey("new"));
    EXPECT_FALSE(store.writeDefault("known", "replaced"));
    EXPECT_FALSE(store.deleteKey("known"));
    EXPECT_EQ(readFile(file()), text);
    // The refusal must not leave a temporary file behind either.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"registry.txt"});
  }
}

TEST_F(RegistryStoreTest, AnUnreadableFileIsNeverOverwritten) {
  // The file is a folder, or too large to be ours.
  fs::create_directories(file() / "inside");
  RegistryStore store;
  EXPECT_FALSE(store.keyExists("a"));
  EXPECT_FALSE(store.writeDefault("a", "b"));
  EXPECT_FALSE(store.createKey("a"));
  EXPECT_TRUE(fs::is_directory(file() / "inside"));

  // The name is a folder at this point and has to go before a regular file can take its place.
  fs::remove_all(file());
  std::string huge = "lumvex-registry 1\n";
  const std::string line =
      "\"" + std::string(1000, 'k') + "\" = \"" + std::string(1000, 'v') + "\"\n";
  // Stops at the first size above 16 MiB, or 16777216 bytes. A line is 2008 bytes long, so the
  // file ends up at most that much over.
  while (huge.size() <= (std::size_t{16} << 20))
    huge += line;
  writeFile(file(), huge);
  EXPECT_FALSE(store.writeDefault("a", "b"));
  EXPECT_EQ(fs::file_size(file()), huge.size());
}

TEST_F(RegistryStoreTest, AnUnwritableFolderRefusesChangesWithoutHarm) {
  // A folder that cannot be made: a file stands where one of its parents should be.
  writeFile(root_ / "plainfile", "not a folder\n");
  // The path leads through a regular file, so making the folder fails even for the superuser,
  // unlike the permission case further down.
  RegistryStore blocked((root_ / "plainfile" / "lumvex").string());
  EXPECT_FALSE(blocked.createKey("a"));
  EXPECT_FALSE(blocked.writeDefault("a", "b"));
  EXPECT_FALSE(blocked.deleteKey("a"));
  EXPECT_FALSE(blocked.keyExists("a"));
  EXPECT_EQ(blocked.readDefault("a"), std::nullopt);
  EXPECT_EQ(readFile(root_ / "plainfile"), "not a folder\n");

  // A store without any folder.
  RegistryStore nowhere{std::string()};
  // Without a folder the file name is empty too, not "/registry.txt", which would point at the
  // root folder.
  EXPECT_EQ(nowhere.file(), "");
  EXPECT_FALSE(nowhere.writeDefault("a", "b"));
  EXPECT_FALSE(nowhere.keyExists("a"));

  // A folder without write permission (which does not stop the superuser).
  if (::geteuid() != 0) {
    RegistryStore store;
    ASSERT_TRUE(store.writeDefault("a", "before"));
    const std::string before = readFile(file());
    // The file can still be opened and read, but no new entry can be made in the folder. Changes
    // need one, because they go through a file that is renamed into place.
    fs::permissions(config_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(store.writeDefault("a", "after"));
    EXPECT_FALSE(store.deleteKey("a"));
    EXPECT_EQ(store.readDefault("a"), "before");
    // Gives write permission back before the last checks, so the folder is normal again for the
    // cleanup.
    fs::permissions(config_, fs::perms::owner_all);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"registry.txt"});
  }
}

TEST_F(RegistryStoreTest, ChangesFromSeveralThreadsAreAllKept) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread has its own store, so nothing in memory is shared. A change reads the whole file
    // and replaces it; if two of these could interleave, the later one would drop the other's key.
    threads.emplace_back([t] {
      RegistryStore store;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "t" + std::to_string(t) + "\\k" + std::to_string(k);
        // The values are distinct because k stays below 1000: thread 2 with k = 7 writes 2007
        // under t2\k7.
        EXPECT_TRUE(store.writeDefault(key, std::to_string(t * 1000 + k)));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  // Opened after the joins, this store must find 4 * 25 = 100 values.
  RegistryStore store;
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      std::string key = "t" + std::to_string(t) + "\\k" + std::to_string(k);
      EXPECT_EQ(store.readDefault(key), std::to_string(t * 1000 + k)) << key;
    }
  }
}

}  // namespace
