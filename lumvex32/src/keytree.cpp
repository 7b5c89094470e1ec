// The key tree: walks, insertion, deletion with pruning, whole-type removal, the
// exported key functions and the key-type locks.
//
// Destructors are foreign code and may use the tree themselves (a module record, for
// instance, deletes its namespace key when it goes). So every operation first puts the
// tree back into a consistent state, with the doomed entries unlinked, and only then
// calls their destructors. The walks over whole subtrees use no recursion and no
// allocation, so neither long keys nor low memory can break them.
#include "keytree.h"

#include <cstring>
#include <new>

namespace lvx {
namespace {

// Bit d of a byte, counted from the most significant.
constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
// The d leading bits of a byte.
constexpr uint8_t kLeadingMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// Value of a lock entry: the destructor every key of the locked type must carry, and the
// locker's token (the function it presented), the only one that may lift the lock.
struct TypeLock {
  Destructor required;
  LvxOwnerFunction owner;
};

void LVX_CALL releaseTypeLock(void* record) {
  delete static_cast<TypeLock*>(record);
}

// The key of a type's lock entry: the type number's 4 bytes, least significant first.
struct LockKey {
  uint8_t bytes[4];
};

LockKey lockKeyOf(int32_t type) {
  const uint32_t u = static_cast<uint32_t>(type);
  return {{static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
           static_cast<uint8_t>(u >> 24)}};
}

int bitOf(const uint8_t* bytes, int32_t index, int bit) {
  return (bytes[index] & kBitMask[bit]) != 0 ? 1 : 0;
}

bool isBare(const KeyNode* node) {
  return !node->entries && !node->child[0] && !node->child[1];
}

KeyEntry* entryOf(const KeyNode* node, int32_t type) {
  for (KeyEntry* e = node->entries; e; e = e->next) {
    if (e->type == type) return e;
  }
  return nullptr;
}

// Unlinks the node's entry of the type and returns it, or null.
KeyEntry* takeEntry(KeyNode* node, int32_t type) {
  for (KeyEntry** link = &node->entries; *link; link = &(*link)->next) {
    if ((*link)->type == type) {
      KeyEntry* e = *link;
      *link = e->next;
      e->next = nullptr;
      return e;
    }
  }
  return nullptr;
}

// Entries already unlinked from the tree whose destructors have still to run, in the
// order they were taken.
class DoomedEntries {
 public:
  DoomedEntries() = default;
  DoomedEntries(const DoomedEntries&) = delete;
  DoomedEntries& operator=(const DoomedEntries&) = delete;
  ~DoomedEntries() { release(); }

  // Appends an unlinked list of entries (may be null).
  void add(KeyEntry* list) {
    *tail_ = list;
    while (*tail_)
      tail_ = &(*tail_)->next;
  }

  // Calls each destructor once, with its value, and frees the entries.
  void release() {
    while (head_) {
      KeyEntry* e = head_;
      head_ = e->next;
      if (!head_) tail_ = &head_;
      if (e->destroy) e->destroy(e->value);
      delete e;
    }
  }

 private:
  KeyEntry* head_ = nullptr;
  KeyEntry** tail_ = &head_;
};

// Walks the subtree of `top` depth first, zero child before one child, with neither
// recursion nor allocation: while the walk is inside a child, the parent's link to that
// child holds the way back instead (the grandparent, lowest bit set to mark the slot;
// nodes are at least pointer-aligned, so a real link never has it). The tree is therefore
// unreadable until the walk ends, and the hooks must not call out of the tree.
// enter(node) runs on reaching a node; leave(node) after both its subtrees, returning
// true when the node is to be released (top never is).
template <class Enter, class Leave>
void walkSubtree(KeyNode* top, Enter enter, Leave leave) {
  constexpr uintptr_t kBackLink = 1;
  auto backLink = [](KeyNode* up) {
    return reinterpret_cast<KeyNode*>(reinterpret_cast<uintptr_t>(up) | kBackLink);
  };
  auto isBackLink = [](KeyNode* link) {
    return (reinterpret_cast<uintptr_t>(link) & kBackLink) != 0;
  };
  auto upOf = [](KeyNode* link) {
    return reinterpret_cast<KeyNode*>(reinterpret_cast<uintptr_t>(link) & ~kBackLink);
  };

  KeyNode* node = top;
  KeyNode* up = nullptr;  // node's parent (null at top)
  int next = 0;           // the child of node to go to next; 2: both done
  enter(node);
  for (;;) {
    if (next < 2) {
      KeyNode* child = node->child[next];
      if (!child) {
        ++next;
        continue;
      }
      node->child[next] = backLink(up);
      up = node;
      node = child;
      next = 0;
      enter(node);
      continue;
    }
    const bool release = leave(node);
    if (node == top) return;
    KeyNode* parent = up;
    const int slot = isBackLink(parent->child[0]) ? 0 : 1;
    up = upOf(parent->child[slot]);
    if (release) {
      delete node;
      parent->child[slot] = nullptr;
    } else {
      parent->child[slot] = node;
    }
    node = parent;
    next = slot + 1;
  }
}

// Unlinks every entry of the type in the subtree of `top` (node before its subtrees,
// zero side first) onto `doomed` and releases the nodes below top that are left with
// neither entries nor children. Returns whether top itself is left bare.
bool takeTypeBelow(KeyNode* top, int32_t type, DoomedEntries& doomed) {
  walkSubtree(
      top, [&](KeyNode* node) { doomed.add(takeEntry(node, type)); },
      [](KeyNode* node) { return isBare(node); });
  return isBare(top);
}

// Below the node of a module prefix, `level` bits into the byte that follows the prefix
// (those bits so far in `byte`): takes the type's entries of every key whose next byte
// is not a decimal digit. Keys whose next byte is a digit belong to another module
// ("12x" is not a variable of module 1) and are left alone. Returns whether `node` is
// left bare; emptied nodes below it are released.
bool takeNonDigitBranches(KeyNode* node, int level, unsigned byte, int32_t type,
                          DoomedEntries& doomed) {
  if (level == 8) {
    if (byte >= '0' && byte <= '9') return false;
    return takeTypeBelow(node, type, doomed);
  }
  for (int bit = 0; bit < 2; ++bit) {
    KeyNode* child = node->child[bit];
    if (child && takeNonDigitBranches(child, level + 1, (byte << 1) | bit, type, doomed)) {
      delete child;
      node->child[bit] = nullptr;
    }
  }
  return isBare(node);
}

// Whether the subtree holds an entry of the type. Recurses only at nodes with two
// children, so its depth is bounded by the branchings on a path, not the key length.
bool hasEntryOfType(const KeyNode* node, int32_t type) {
  while (node) {
    if (entryOf(node, type)) return true;
    if (node->child[0] && node->child[1] && hasEntryOfType(node->child[0], type)) return true;
    node = node->child[1] ? node->child[1] : node->child[0];
  }
  return false;
}

// Releases the nodes of the key's path that serve nothing any more, from the bottom up:
// the key's node if it has neither entries nor children, then each parent that is left
// the same way. Nothing happens if the key's node does not exist.
void prunePath(KeyNode* root, const uint8_t* key, int32_t len) {
  // The deepest node on the path that stays, and the slot below it where cutting starts.
  KeyNode* keep = root;
  int keepSlot = 0;
  KeyNode* node = root;
  for (int32_t i = 0; i < len; ++i) {
    for (int b = 0; b < 8; ++b) {
      const int bit = bitOf(key, i, b);
      KeyNode* next = node->child[bit];
      if (!next) return;
      if (node == root || node->entries || node->child[bit ^ 1]) {
        keep = node;
        keepSlot = bit;
      }
      node = next;
    }
  }
  if (!isBare(node)) return;
  // Below `keep` the path is a chain of nodes without entries, each with only the next
  // one as child, ending in the bare key node.
  KeyNode* doomed = keep->child[keepSlot];
  keep->child[keepSlot] = nullptr;
  while (doomed) {
    KeyNode* next = doomed->child[0] ? doomed->child[0] : doomed->child[1];
    delete doomed;
    doomed = next;
  }
}

}  // namespace

// ---- raw operations ----

KeyNode* KeyTree::findNode(const void* key, int32_t len) const {
  if (len < 1) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(key);
  KeyNode* const* slots = root_.child;
  KeyNode* node = nullptr;
  for (int32_t i = 0; i < len; ++i) {
    for (int b = 0; b < 8; ++b) {
      node = slots[bitOf(bytes, i, b)];
      if (!node) return nullptr;
      slots = node->child;
    }
  }
  return node;
}

KeyEntry* KeyTree::find(const void* key, int32_t len, int32_t type) const {
  const KeyNode* node = findNode(key, len);
  return node ? entryOf(node, type) : nullptr;
}

KeyTree::Insert KeyTree::insert(const void* key, int32_t len, int32_t type, void* value,
                                Destructor destroy, KeyEntry** existing) {
  // The root carries no entries; there is nowhere to store an empty key.
  if (len < 1) return Insert::NoMemory;
  const auto* bytes = static_cast<const uint8_t*>(key);
  KeyNode* node = &root_;
  for (int32_t i = 0; i < len; ++i) {
    for (int b = 0; b < 8; ++b) {
      KeyNode*& slot = node->child[bitOf(bytes, i, b)];
      if (!slot) {
        // Nodes made so far stay; they are empty and pruned by later deletions.
        slot = new (std::nothrow) KeyNode();
        if (!slot) return Insert::NoMemory;
      }
      node = slot;
    }
  }
  if (KeyEntry* e = entryOf(node, type)) {
    if (existing) *existing = e;
    return Insert::Exists;
  }
  KeyEntry* e = new (std::nothrow) KeyEntry{type, value, destroy, node->entries};
  if (!e) return Insert::NoMemory;
  node->entries = e;
  return Insert::Inserted;
}

void KeyTree::remove(const void* key, int32_t len, int32_t type) {
  KeyNode* node = findNode(key, len);
  if (!node) return;
  DoomedEntries doomed;
  doomed.add(takeEntry(node, type));
  prunePath(&root_, static_cast<const uint8_t*>(key), len);
  doomed.release();
}

void KeyTree::removeType(int32_t type) {
  DoomedEntries doomed;
  takeTypeBelow(&root_, type, doomed);
  doomed.release();
}

void KeyTree::removeTypeWithPrefix(const void* prefix, int32_t prefixLen, int32_t type) {
  if (prefixLen < 0) return;
  KeyNode* top = prefixLen == 0 ? &root_ : findNode(prefix, prefixLen);
  if (!top) return;
  DoomedEntries doomed;
  takeNonDigitBranches(top, 0, 0, type, doomed);
  if (prefixLen > 0) prunePath(&root_, static_cast<const uint8_t*>(prefix), prefixLen);
  doomed.release();
}

void KeyTree::destroyAll() {
  // A destructor may insert keys again; go on until the tree stays empty.
  while (root_.entries || root_.child[0] || root_.child[1]) {
    DoomedEntries doomed;
    walkSubtree(
        &root_, [](KeyNode*) {},
        [&](KeyNode* node) {
          doomed.add(node->entries);
          node->entries = nullptr;
          return true;
        });
    doomed.release();
  }
}

// ---- exported operations ----

int32_t KeyTree::insertKey(const void* key, int32_t len, int32_t type, void* value,
                           Destructor destroy, void** oldValue) {
  if (isEngineKeyType(type)) return 3;
  const LockKey lockKey = lockKeyOf(type);
  if (const KeyEntry* lock = find(lockKey.bytes, 4, kLockKeyType)) {
    if (static_cast<const TypeLock*>(lock->value)->required != destroy) return 4;
  }
  if (len < 1) return 6;

  KeyEntry* e = nullptr;
  switch (insert(key, len, type, value, destroy, &e)) {
    case Insert::Inserted:
      return 0;
    case Insert::NoMemory:
      return 5;
    case Insert::Exists:
      break;
  }
  const bool replaceAllowed = oldValue && *oldValue;
  if (!replaceAllowed || (isPrivateKeyType(type) && destroy != e->destroy)) {
    if (oldValue) *oldValue = e->value;
    return 1;
  }
  if (e->destroy) {
    e->destroy(e->value);
    // The destructor may have used the tree; look the entry up again.
    e = find(key, len, type);
    if (!e) return insert(key, len, type, value, destroy) == Insert::NoMemory ? 5 : 2;
  }
  e->value = value;
  e->destroy = destroy;
  return 2;
}

void* KeyTree::searchKey(const void* key, int32_t len, int32_t type) const {
  if (isEngineKeyType(type) || len < 1) return nullptr;
  const KeyEntry* e = find(key, len, type);
  return e ? e->value : nullptr;
}

void KeyTree::deleteKey(const void* key, int32_t len, int32_t type) {
  if (type < 256 || len < 1) return;
  remove(key, len, type);
}

void KeyTree::deletePrivateKey(const void* key, int32_t len, int32_t type, Destructor destroy) {
  if (!isPrivateKeyType(type) || len < 1) return;
  const KeyEntry* e = find(key, len, type);
  if (!e || e->destroy != destroy) return;
  remove(key, len, type);
}

void KeyTree::enumerate(int32_t type, char* buffer, int32_t bufLen, LvxVisitKey visit) {
  if (bufLen < 1 || !buffer) return;
  // Kept aside so that an enumeration started from a callback does not derail this one.
  const Enumeration outer = enum_;
  enum_ = Enumeration{type, buffer, bufLen, visit, true};
  std::memset(buffer, 0, static_cast<size_t>(bufLen));
  if (!isEngineKeyType(type) && visit) {
    if (root_.child[0]) visitNode(root_.child[0], 0, false);
    if (root_.child[1]) visitNode(root_.child[1], 0, true);
  }
  enum_ = outer;
}

// The node at depth d stands for bit d of the key (byte d/8, bit d%8). Entering a one
// child sets its bit in the buffer; leaving a node clears the bits its subtree set in the
// following bit positions of the next byte, so the buffer always spells the current path
// (as far as it fits: the buffer's last byte is kept for the terminating zero).
void KeyTree::visitNode(KeyNode* node, int32_t depth, bool isOneChild) {
  char* const buffer = enum_.buffer;
  const int32_t bufLen = enum_.bufLen;
  int32_t d = depth;
  int32_t entered = depth - 1;  // deepest node of this chain that was entered
  for (;;) {
    if (!enum_.goOn) break;
    entered = d;
    if (isOneChild && d / 8 + 1 < bufLen) {
      buffer[d / 8] = static_cast<char>(static_cast<uint8_t>(buffer[d / 8]) | kBitMask[d % 8]);
    }
    if (d % 8 == 7) {
      if (const KeyEntry* e = entryOf(node, enum_.type)) {
        const int32_t len = d / 8 + 1 < bufLen - 1 ? d / 8 + 1 : bufLen - 1;
        buffer[len] = 0;
        enum_.goOn = enum_.visit(buffer, len, e->value);
      }
    }
    KeyNode* zero = node->child[0];
    KeyNode* one = node->child[1];
    if (zero && one) {
      visitNode(zero, d + 1, false);
      node = one;
      isOneChild = true;
    } else if (zero || one) {
      node = zero ? zero : one;
      isOneChild = one != nullptr;
    } else {
      break;
    }
    ++d;
  }
  // Leave the entered nodes of the chain, deepest first.
  for (int32_t e = entered; e >= depth; --e) {
    const int32_t next = e + 1;
    if (next / 8 + 1 < bufLen) {
      buffer[next / 8] =
          static_cast<char>(static_cast<uint8_t>(buffer[next / 8]) & kLeadingMask[next % 8]);
    }
  }
}

int32_t KeyTree::lockKeyType(int32_t type, Destructor destroy, LvxOwnerFunction owner) {
  if (owner) owner();
  if (isEngineKeyType(type)) return 1;
  const LockKey lockKey = lockKeyOf(type);
  const KeyEntry* lock = find(lockKey.bytes, 4, kLockKeyType);

  if (!destroy) {
    if (!lock) return 0;
    if (static_cast<const TypeLock*>(lock->value)->owner != owner) return 1;
    removeType(type);
    remove(lockKey.bytes, 4, kLockKeyType);
    return 0;
  }

  if (lock || hasEntryOfType(&root_, type)) return 1;
  auto* record = new (std::nothrow) TypeLock{destroy, owner};
  if (!record) return 1;
  if (insert(lockKey.bytes, 4, kLockKeyType, record, releaseTypeLock) == Insert::Inserted) {
    return 0;
  }
  delete record;
  return 2;
}

}  // namespace lvx
