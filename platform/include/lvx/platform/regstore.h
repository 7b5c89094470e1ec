// The registry store: a small key/value store with the operations of the classes-root
// registry (create a key, read and write its default value, delete a key), kept in a
// file under $XDG_CONFIG_HOME/lumvex/ (~/.config/lumvex/ when unset); the variable
// LUMVEX_CONFIG_HOME names the folder instead (tests point it at a temporary one).
//
// The keys live in one text file, registry.txt in that folder. Its first line is
// "lumvex-registry 1"; then each key is one line, its path in double quotes, followed by
// ` = ` and its default value in double quotes when it has one:
//
//   "olxfile\\shell\\open\\command" = "\"/usr/bin/OpenLx32\" \"%1\""
//
// Inside the quotes \\ \" \n \r \t and \xHH (any byte) are escapes; every other byte
// stands for itself (keys and values are UTF-8 bytes). Blank lines and lines starting
// with '#' are comments.
//
// Key names compare without regard to ASCII letter case and keep the case they were
// created with. Every call reads the file; a change writes a new file beside it and
// renames it over the old one, so a reader sees the old keys or the new ones, never half.
// Changes within one process are serialised; between processes the last writer wins.
// A file that cannot be read or parsed reads as empty, and changes are then refused
// (false) rather than written over it. A key path that is empty or has an empty level
// ("a\\\\b", "\\a", "a\\") is refused by every operation. Nothing here throws.
#pragma once

#include <optional>
#include <string>

#include "lvx/platform/api.h"

namespace lvx::platform {

class LVX_PLATFORM_API RegistryStore {
 public:
  // The store in the configured folder, as the environment names it now.
  RegistryStore();
  // A store in a given folder.
  explicit RegistryStore(std::string folder);

  // Keys are paths such as ".olx", "olxfile\\shell\\open\\command" or ".olx\\ini";
  // both '\\' and '/' separate levels.
  // Creates the key and its missing parents; true when it exists afterwards.
  bool createKey(const std::string& key);
  bool keyExists(const std::string& key) const;
  // The key's default value; none when the key does not exist or has no value.
  std::optional<std::string> readDefault(const std::string& key) const;
  bool writeDefault(const std::string& key, const std::string& value);  // creates the key
  // Deletes the key and everything below it; true when it existed.
  bool deleteKey(const std::string& key);

  const std::string& folder() const { return folder_; }
  std::string file() const;  // the file in the folder; empty when there is no folder

 private:
  std::string folder_;
};

}  // namespace lvx::platform
