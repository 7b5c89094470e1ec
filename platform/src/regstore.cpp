// The registry store: every call reads the file; a change reads it, changes the keys in
// memory and writes the whole file anew beside the old one, then renames it over.
//
// A file that cannot be read or parsed reads as empty, and no change is written over it:
// what it holds stays for a person to look at.
#include "lvx/platform/regstore.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace lvx::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "registry.txt";
constexpr std::string_view kFirstLine = "lumvex-registry 1";
constexpr std::string_view kAbout =
    "# Keys under the classes root, one a line: \"key\" or \"key\" = \"default value\".";
// A larger file is not ours: it is left alone rather than read into memory.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

struct Key {
  std::string path;  // levels joined by '\', in the letter case they were created with
  std::optional<std::string> value;
};

// Keys by their path in lower case: key names compare without regard to ASCII letter
// case, as the classes root does. A parent sorts before its subkeys.
using Keys = std::map<std::string, Key>;

// Changes of this process, one at a time: a change of one thread is never lost to a
// change of another. Between processes the last writer wins.
std::mutex& changeLock() {
  static std::mutex mutex;
  return mutex;
}

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The levels of a key path; none for an empty path or one with an empty level.
std::vector<std::string> levelsOf(std::string_view key) {
  std::vector<std::string> levels;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= key.size(); ++i) {
    if (i < key.size() && key[i] != '\\' && key[i] != '/') continue;
    if (i == start) return {};
    levels.emplace_back(key.substr(start, i - start));
    start = i + 1;
  }
  return levels;
}

std::string joined(const std::vector<std::string>& levels) {
  std::string path;
  for (const std::string& level : levels) {
    if (!path.empty()) path += '\\';
    path += level;
  }
  return path;
}

// The key with these levels, created with its missing parents.
Key& ensure(Keys& keys, const std::vector<std::string>& levels) {
  Key* key = nullptr;
  for (const std::string& level : levels) {
    std::string next = key == nullptr ? level : key->path + '\\' + level;
    key = &keys.try_emplace(folded(next), Key{next, std::nullopt}).first->second;
  }
  return *key;
}

// --- the file format ----------------------------------------------------------------
//
//   lumvex-registry 1
//   # comment
//   "olxfile"
//   "olxfile\\shell\\open\\command" = "\"/usr/bin/OpenLx32\" \"%1\""
//
// The first line names the format. Each key is one line: its path in quotes, followed
// by " = " and its default value in quotes when it has one. Inside quotes a backslash
// starts an escape: \\ \" \n \r \t, or \xHH for any byte. Other bytes stand for
// themselves; UTF-8 is written as it is. Blank lines and lines starting with '#' are
// skipped.

void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string render(const Keys& keys) {
  std::string out;
  out.append(kFirstLine).append("\n").append(kAbout).append("\n");
  for (const auto& [name, key] : keys) {
    appendQuoted(out, key.path);
    if (key.value) {
      out += " = ";
      appendQuoted(out, *key.value);
    }
    out += '\n';
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at `at`, moving past it; false when there is none.
bool readQuoted(std::string_view line, std::size_t& at, std::string& out) {
  if (at >= line.size() || line[at] != '"') return false;
  ++at;
  out.clear();
  while (at < line.size()) {
    char c = line[at++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at >= line.size()) return false;
    char escape = line[at++];
    switch (escape) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (line.size() - at < 2) return false;
        int high = hexDigit(line[at]);
        int low = hexDigit(line[at + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        at += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

void skipBlanks(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
    ++at;
}

// One key line into `keys`; false when the line is not one.
bool parseLine(std::string_view line, Keys& keys) {
  std::size_t at = 0;
  std::string path;
  if (!readQuoted(line, at, path)) return false;
  std::vector<std::string> levels = levelsOf(path);
  if (levels.empty()) return false;
  skipBlanks(line, at);
  std::optional<std::string> value;
  if (at < line.size()) {
    if (line[at] != '=') return false;
    ++at;
    skipBlanks(line, at);
    std::string text;
    if (!readQuoted(line, at, text)) return false;
    skipBlanks(line, at);
    if (at != line.size()) return false;
    value = std::move(text);
  }
  Key& key = ensure(keys, levels);
  if (value) {
    // Two values for one key: keeping either would drop the other unseen.
    if (key.value) return false;
    key.value = std::move(value);
  }
  return true;
}

bool parse(std::string_view text, Keys& keys) {
  if (text.empty()) return true;
  bool first = true;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kFirstLine) return false;
      first = false;
      continue;
    }
    std::size_t at = 0;
    skipBlanks(line, at);
    line.remove_prefix(at);
    if (line.empty() || line.front() == '#') continue;
    if (!parseLine(line, keys)) return false;
  }
  return true;
}

// --- reading and writing the file ---------------------------------------------------

// The keys of the file; false when the file exists but cannot be read or parsed (the
// keys are then empty). A missing file holds no keys.
bool load(const std::string& file, Keys& keys) {
  keys.clear();
  if (file.empty()) return false;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  std::string text;
  bool ok = true;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (text.size() + static_cast<std::size_t>(got) > kMaxFileBytes) {
      ok = false;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (ok) ok = parse(text, keys);
  if (!ok) keys.clear();
  return ok;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// Writes the keys to a new file beside `file` and renames it over; the old file stays
// as it was when anything fails.
bool save(const std::string& folder, const std::string& file, const Keys& keys) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;

  const std::string text = render(keys);
  std::string temporary = file + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) {
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself lasts once the folder is on disk; failing that is not an error.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// LUMVEX_CONFIG_HOME, else $XDG_CONFIG_HOME/lumvex (an absolute one only), else
// ~/.config/lumvex; empty when there is no home either.
std::string configuredFolder() {
  if (const char* own = std::getenv("LUMVEX_CONFIG_HOME"); own != nullptr && *own != '\0') {
    return own;
  }
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    return (fs::path(xdg) / "lumvex").string();
  }
  std::string home = homeFolder();
  if (home.empty()) return {};
  return (fs::path(home) / ".config" / "lumvex").string();
}

}  // namespace

RegistryStore::RegistryStore() {
  try {
    folder_ = configuredFolder();
  } catch (...) {
    folder_.clear();  // no folder: nothing reads, nothing writes
  }
}

RegistryStore::RegistryStore(std::string folder) : folder_(std::move(folder)) {}

std::string RegistryStore::file() const {
  try {
    if (folder_.empty()) return {};
    return (fs::path(folder_) / kFileName).string();
  } catch (...) {
    return {};
  }
}

bool RegistryStore::createKey(const std::string& key) {
  try {
    std::vector<std::string> levels = levelsOf(key);
    if (levels.empty()) return false;
    std::lock_guard<std::mutex> lock(changeLock());
    Keys keys;
    if (!load(file(), keys)) return false;
    if (keys.count(folded(joined(levels))) != 0) return true;
    ensure(keys, levels);
    return save(folder_, file(), keys);
  } catch (...) {
    return false;
  }
}

bool RegistryStore::keyExists(const std::string& key) const {
  try {
    std::vector<std::string> levels = levelsOf(key);
    if (levels.empty()) return false;
    Keys keys;
    load(file(), keys);
    return keys.count(folded(joined(levels))) != 0;
  } catch (...) {
    return false;
  }
}

std::optional<std::string> RegistryStore::readDefault(const std::string& key) const {
  try {
    std::vector<std::string> levels = levelsOf(key);
    if (levels.empty()) return std::nullopt;
    Keys keys;
    load(file(), keys);
    auto found = keys.find(folded(joined(levels)));
    if (found == keys.end()) return std::nullopt;
    return found->second.value;
  } catch (...) {
    return std::nullopt;
  }
}

bool RegistryStore::writeDefault(const std::string& key, const std::string& value) {
  try {
    std::vector<std::string> levels = levelsOf(key);
    if (levels.empty()) return false;
    std::lock_guard<std::mutex> lock(changeLock());
    Keys keys;
    if (!load(file(), keys)) return false;
    ensure(keys, levels).value = value;
    return save(folder_, file(), keys);
  } catch (...) {
    return false;
  }
}

bool RegistryStore::deleteKey(const std::string& key) {
  try {
    std::vector<std::string> levels = levelsOf(key);
    if (levels.empty()) return false;
    std::lock_guard<std::mutex> lock(changeLock());
    Keys keys;
    if (!load(file(), keys)) return false;
    const std::string name = folded(joined(levels));
    auto found = keys.find(name);
    if (found == keys.end()) return false;
    keys.erase(found);
    // Every key whose path continues this one after a separator. Other keys may sort
    // between a key and its subkeys ("a", "a.x", "a\\b"), never among the subkeys.
    const std::string below = name + '\\';
    auto first = keys.lower_bound(below);
    auto last = first;
    while (last != keys.end() && last->first.compare(0, below.size(), below) == 0)
      ++last;
    keys.erase(first, last);
    return save(folder_, file(), keys);
  } catch (...) {
    return false;
  }
}

}  // namespace lvx::platform
