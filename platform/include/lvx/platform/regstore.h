// The registry store: a small key/value store with the operations of the classes-root
// registry (create a key, read and write its default value, delete a key), kept in a
// file under $XDG_CONFIG_HOME/lumvex/ (~/.config/lumvex/ when unset); the variable
// LUMVEX_CONFIG_HOME names the folder instead (tests point it at a temporary one).
#pragma once

#include <optional>
#include <string>

#include "lvx/platform/api.h"

namespace lvx::platform {

class LVX_PLATFORM_API RegistryStore {
 public:
  // The store in the configured folder (read on every call; writes are atomic).
  RegistryStore();
  // A store in a given folder.
  explicit RegistryStore(std::string folder);

  // Keys are paths such as ".olx", "olxfile\\shell\\open\\command" or ".olx\\ini";
  // both '\\' and '/' separate levels.
  bool createKey(const std::string& key);
  bool keyExists(const std::string& key) const;
  std::optional<std::string> readDefault(const std::string& key) const;
  bool writeDefault(const std::string& key, const std::string& value);  // creates the key
  // Deletes the key and everything below it; true when it existed.
  bool deleteKey(const std::string& key);

  const std::string& folder() const { return folder_; }
  std::string file() const;

 private:
  std::string folder_;
};

}  // namespace lvx::platform
