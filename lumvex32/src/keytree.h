// The key tree: the engine's one name registry.
//
// A binary trie walked one bit at a time over the key's bytes (most significant bit
// first). A key of n bytes is the node reached after 8*n steps from the root; that node
// carries the key's entries, at most one per key type, newest first. Each entry holds
// an untyped value and an optional destructor that the tree calls exactly once when the
// entry is replaced, deleted or destroyed with the tree.
//
// The exported key functions apply the key-type ranges: -255..255 belong to the engine,
// 256 and above are public, -256 and below are private (replaced or deleted only by a
// caller that presents the entry's destructor). The engine itself uses the raw
// operations (find/insert/remove/...) without range checks.
#pragma once

#include <cstdint>

#include "lumvex32.h"

namespace lvx {

using Destructor = LvxDestructor;

struct KeyEntry {
  int32_t type;
  void* value;
  Destructor destroy;
  KeyEntry* next;
};

struct KeyNode {
  KeyEntry* entries = nullptr;
  KeyNode* child[2] = {nullptr, nullptr};
};

// Key type that holds the lock record of another type (key = its 4 bytes, LSB first).
inline constexpr int32_t kLockKeyType = 13;

inline bool isEngineKeyType(int32_t type) {
  return type >= -255 && type <= 255;
}
inline bool isPrivateKeyType(int32_t type) {
  return type <= -256;
}

class KeyTree {
 public:
  KeyTree() = default;
  ~KeyTree() { destroyAll(); }
  KeyTree(const KeyTree&) = delete;
  KeyTree& operator=(const KeyTree&) = delete;

  // ---- raw operations, no key-type range checks ----

  enum class Insert { Inserted, Exists, NoMemory };

  // Node of the key, or null when some node on its path is missing. len >= 1.
  KeyNode* findNode(const void* key, int32_t len) const;
  // Entry (key, type) or null.
  KeyEntry* find(const void* key, int32_t len, int32_t type) const;
  // Inserts a new entry at the head of the key's list. On Exists, *existing (if not
  // null) receives the existing entry, and nothing changes. On NoMemory the nodes made
  // so far stay, empty.
  Insert insert(const void* key, int32_t len, int32_t type, void* value, Destructor destroy,
                KeyEntry** existing = nullptr);
  // Deletes the entry (destructor called), then prunes every node of the key's path
  // that has neither entries nor children, from the bottom up. Absent: nothing.
  void remove(const void* key, int32_t len, int32_t type);
  // Removes every entry of one type from the whole tree (destructors called) and
  // releases the nodes that become empty. The root stays.
  void removeType(int32_t type);
  // Removes the entries of one type whose key is `prefix` followed by at least one
  // byte that is not an ASCII digit (module variables: "12x" belongs to module 12,
  // "123x" does not). Prunes emptied nodes.
  void removeTypeWithPrefix(const void* prefix, int32_t prefixLen, int32_t type);
  // Destroys everything below the root: zero child's subtree, then the one child's;
  // within a node the children first, then the entries from the head.
  void destroyAll();
  bool empty() const { return !root_.child[0] && !root_.child[1]; }

  // ---- the exported operations, with the key-type rules ----

  // Results: 0 inserted, 1 exists (not replaced; *oldValue receives the value),
  // 2 replaced, 3 engine type, 4 locked with another destructor, 5 out of memory,
  // 6 key length below 1.
  int32_t insertKey(const void* key, int32_t len, int32_t type, void* value, Destructor destroy,
                    void** oldValue);
  void* searchKey(const void* key, int32_t len, int32_t type) const;
  void deleteKey(const void* key, int32_t len, int32_t type);
  void deletePrivateKey(const void* key, int32_t len, int32_t type, Destructor destroy);
  // Calls visit(buffer, length, value) for every entry of the type in unsigned
  // byte-lexicographic key order, a key before the longer keys it prefixes. Each key
  // is written into the caller's buffer as its first bufLen-1 bytes at most, then a
  // zero byte; the reported length is capped the same way. visit returning false
  // stops the walk.
  void enumerate(int32_t type, char* buffer, int32_t bufLen, LvxVisitKey visit);
  // 0 success, 1 refused, 2 out of memory. owner is called first, always.
  int32_t lockKeyType(int32_t type, Destructor destroy, LvxOwnerFunction owner);

 private:
  struct Enumeration {
    int32_t type = 0;
    char* buffer = nullptr;
    int32_t bufLen = 0;
    LvxVisitKey visit = nullptr;
    bool goOn = false;
  };
  // Reports the node at `depth` and its subtree. Recurses only where a node has both
  // children; single-child chains are followed in a loop.
  void visitNode(KeyNode* node, int32_t depth, bool isOneChild);

  KeyNode root_;
  Enumeration enum_;
};

}  // namespace lvx
