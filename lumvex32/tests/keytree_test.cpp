// Tests of the key tree: the exported key rules (types, replacement, private keys,
// locks), enumeration order and truncation, pruning, whole-type removal, destruction
// order, out-of-memory handling and destructors that use the tree themselves.
#include "keytree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Nothrow allocations fail once this many more have succeeded (negative: never). The
// key tree allocates only this way, so this drives its out-of-memory paths.
long g_allocationsBeforeFailure = -1;

}  // namespace

// Replaces the nothrow form for the whole program. A count of 2 lets two requests through and then
// refuses each further one until the counter is reset. Storage comes from the ordinary operator
// new, so the ordinary delete fits it, and its exception becomes the null that nothrow callers
// expect.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_allocationsBeforeFailure == 0) return nullptr;
  if (g_allocationsBeforeFailure > 0) --g_allocationsBeforeFailure;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using lvx::Destructor;
using lvx::KeyEntry;
using lvx::KeyNode;

// Limits the failure to one scope, also when an ASSERT leaves it early. The destructor sets -1
// rather than the former count, so guards must not be nested.
struct FailAllocationsAfter {
  explicit FailAllocationsAfter(long n) { g_allocationsBeforeFailure = n; }
  ~FailAllocationsAfter() { g_allocationsBeforeFailure = -1; }
};

// Turns a small number into a recognizable pointer that is compared but never dereferenced. V(0)
// would be null, which get() also returns for a missing key, so stored values start at 1.
void* V(intptr_t n) {
  return reinterpret_cast<void*>(n);
}

// Every destructor call, in order: which destructor, with which value.
struct Destroyed {
  char by;
  void* value;
  bool operator==(const Destroyed&) const = default;
};
std::vector<Destroyed> g_destroyed;

// Only logs the call, since the values own no memory. The tag tells which of the two functions the
// tree had kept for the value.
void LVX_CALL destroyA(void* v) {
  g_destroyed.push_back({'A', v});
}
void LVX_CALL destroyB(void* v) {
  g_destroyed.push_back({'B', v});
}

// What the enumeration callback saw.
struct Reported {
  std::string key;
  int32_t len;
  void* value;
  bool operator==(const Reported&) const = default;
};
std::vector<Reported> g_reported;
int g_stopAtReport = 0;  // the callback answers "stop" at this report (0: never)

// The key is copied with its explicit length, so zero bytes inside it survive. The report that
// triggers the stop is already in the list: with g_stopAtReport 2, two reports are seen. The size
// is at least 1 here, so 0 never matches.
bool LVX_CALL record(char* key, int32_t len, void* value) {
  EXPECT_EQ(key[len], '\0') << "key not zero-terminated at its reported length";
  g_reported.push_back({std::string(key, static_cast<size_t>(len)), len, value});
  return static_cast<int>(g_reported.size()) != g_stopAtReport;
}

int g_ownerOneCalls = 0;
int g_ownerTwoCalls = 0;
// Two distinct functions, because a lock's owner is recognized by the function passed in. The
// counters show how often lockKeyType called back.
void LVX_CALL ownerOne() {
  ++g_ownerOneCalls;
}
void LVX_CALL ownerTwo() {
  ++g_ownerTwoCalls;
}

// The length comes from the string object, so a key with zero bytes must be built with an explicit
// size. A bare literal would be cut at its first zero.
int32_t len(const std::string& s) {
  return static_cast<int32_t>(s.size());
}

// Inside this fixture the plain name KeyTree means the test class, which is why the class under
// test is written lvx::KeyTree. Each test runs on a new fixture and so starts with an empty tree.
class KeyTree : public ::testing::Test {
 protected:
  // The logs and counters are globals that outlive the fixture, so what an earlier test left in
  // them has to be cleared here.
  void SetUp() override {
    g_destroyed.clear();
    g_reported.clear();
    g_stopAtReport = 0;
    g_ownerOneCalls = 0;
    g_ownerTwoCalls = 0;
  }

  // Exported insertion; `inVar` is what the old-value variable holds on input.
  int32_t put(const std::string& key, int32_t type, void* value, Destructor d = destroyA,
              void* inVar = nullptr) {
    // inVar is a by-value parameter, so an old value written to it is lost on return. Tests that
    // check the written value call insertKey directly. The default null asks for insertion without
    // replacement.
    return tree.insertKey(key.data(), len(key), type, value, d, &inVar);
  }
  void* get(const std::string& key, int32_t type) {
    return tree.searchKey(key.data(), len(key), type);
  }
  // Goes through the internal insert, which takes types that insertKey refuses. The ASSERT returns
  // from this helper only; the calling test goes on.
  void putRaw(const std::string& key, int32_t type, void* value, Destructor d = destroyA) {
    ASSERT_EQ(tree.insert(key.data(), len(key), type, value, d), lvx::KeyTree::Insert::Inserted);
  }
  bool hasRaw(const std::string& key, int32_t type) {
    return tree.find(key.data(), len(key), type) != nullptr;
  }
  // Each call starts a fresh list, so g_stopAtReport counts from the start of this enumeration.
  // The buffer has at least one byte even for length 0 and is filled with 'x', so a missing
  // terminator shows up in record().
  std::vector<Reported> enumerate(int32_t type, int32_t bufLen) {
    g_reported.clear();
    std::vector<char> buffer(static_cast<size_t>(std::max(bufLen, 1)), 'x');
    tree.enumerate(type, buffer.data(), bufLen, record);
    return g_reported;
  }

  lvx::KeyTree tree;
};

TEST_F(KeyTree, InsertKeyReplacesOnlyWhenAskedAndDestroysTheOldValueOnce) {
  const std::string key("k\0z", 3);
  void* var = nullptr;
  EXPECT_EQ(tree.insertKey(key.data(), 3, 300, V(1), destroyA, &var), 0);

  // The variable's input value selects the mode. Null means insert only: the call answers 1,
  // leaves the entry alone and hands back the stored value.
  var = nullptr;  // insert only
  EXPECT_EQ(tree.insertKey(key.data(), 3, 300, V(2), destroyA, &var), 1);
  EXPECT_EQ(var, V(1));
  EXPECT_EQ(get(key, 300), V(1));
  EXPECT_TRUE(g_destroyed.empty());

  // Any non-null input permits replacement; 99 does not match the stored value 1 and still gets
  // result 2.
  var = V(99);  // replace allowed; the variable is not written
  EXPECT_EQ(tree.insertKey(key.data(), 3, 300, V(2), destroyA, &var), 2);
  EXPECT_EQ(var, V(99));
  EXPECT_EQ(get(key, 300), V(2));
  EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'A', V(1)}}));

  // A public entry takes any destructor on replacement, and keeps the new one.
  EXPECT_EQ(put(key, 300, V(3), destroyB, V(1)), 2);
  // The replacement above destroyed value 2 with destroyA, the destructor stored beside it.
  // destroyB came in with value 3 and is first used here.
  tree.destroyAll();
  EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'A', V(1)}, {'A', V(2)}, {'B', V(3)}}));
}

TEST_F(KeyTree, PrivateEntryIsReplacedOnlyWithItsOwnDestructor) {
  ASSERT_EQ(put("secret", -300, V(1), destroyA), 0);

  // Replacement is requested, but the destructor differs from the stored one, so a private entry
  // answers 1 as if only insertion had been asked for.
  void* var = V(1);
  EXPECT_EQ(tree.insertKey("secret", 6, -300, V(2), destroyB, &var), 1);
  EXPECT_EQ(var, V(1));
  EXPECT_EQ(get("secret", -300), V(1));
  EXPECT_TRUE(g_destroyed.empty());

  var = nullptr;  // insert only wins even with the right destructor
  EXPECT_EQ(tree.insertKey("secret", 6, -300, V(2), destroyA, &var), 1);
  EXPECT_EQ(var, V(1));

  EXPECT_EQ(put("secret", -300, V(2), destroyA, V(1)), 2);
  EXPECT_EQ(get("secret", -300), V(2));
  EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'A', V(1)}}));
}

TEST_F(KeyTree, EngineKeyTypesAreInvisibleToTheExportedFunctions) {
  // Covers both ends of the range -255 to 255, zero and values between. The entry is planted
  // through the internal insert, then each exported function must act as if it were not there.
  for (int32_t type : {255, 0, -255, 1, lvx::kLockKeyType, 16, -1}) {
    SCOPED_TRACE(type);
    putRaw("name", type, V(7));
    g_destroyed.clear();
    // The counter keeps growing over the loop, so the check below compares with this snapshot. A
    // refused lock still calls the owner once.
    const int ownerCalls = g_ownerOneCalls;

    EXPECT_EQ(put("name", type, V(8), destroyA, V(1)), 3);
    EXPECT_EQ(put("", type, V(8)), 3) << "the type is checked before the length";
    EXPECT_EQ(get("name", type), nullptr);
    tree.deleteKey("name", 4, type);
    tree.deletePrivateKey("name", 4, type, destroyA);
    EXPECT_TRUE(enumerate(type, 8).empty());
    EXPECT_EQ(tree.lockKeyType(type, destroyA, ownerOne), 1);
    EXPECT_EQ(g_ownerOneCalls, ownerCalls + 1);

    EXPECT_EQ(tree.find("name", 4, type)->value, V(7));
    EXPECT_TRUE(g_destroyed.empty());
    // Internal removal clears the entry, so the next type starts from an empty tree and the final
    // check can hold.
    tree.remove("name", 4, type);
  }
  EXPECT_TRUE(tree.empty());
}

TEST_F(KeyTree, FirstPublicAndPrivateKeyTypesAreAccepted) {
  // These are the values nearest zero that the exported functions accept, one step beyond the 255
  // and -255 refused in the test above.
  for (int32_t type : {256, -256}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(put("name", type, V(5)), 0);
    EXPECT_EQ(get("name", type), V(5));
    EXPECT_EQ(enumerate(type, 8), (std::vector<Reported>{{"name", 4, V(5)}}));
    // Both deletions run for both types. The one meant for the other sign does nothing, so exactly
    // one of them removes the entry.
    tree.deletePrivateKey("name", 4, type, destroyA);
    tree.deleteKey("name", 4, type);
    EXPECT_EQ(get("name", type), nullptr);
  }
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(tree.lockKeyType(256, destroyA, ownerOne), 0);
  EXPECT_EQ(tree.lockKeyType(-256, destroyA, ownerOne), 0);
}

TEST_F(KeyTree, KeyLengthIsCheckedAfterTheTypeLock) {
  ASSERT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 0);
  // Two rules are broken at once, the wrong destructor for a locked type and an empty key. Result
  // 4 shows that the lock is checked first; with the right destructor the next call gets as far as
  // the length and answers 6.
  EXPECT_EQ(tree.insertKey(nullptr, 0, 300, V(1), destroyB, nullptr), 4);
  EXPECT_EQ(tree.insertKey(nullptr, 0, 300, V(1), destroyA, nullptr), 6);
  EXPECT_EQ(tree.insertKey("ab", -1, 300, V(1), destroyA, nullptr), 6);
  EXPECT_EQ(tree.insertKey("ab", 0, 301, V(1), destroyA, nullptr), 6);

  ASSERT_EQ(put("a", 301, V(1)), 0);
  // A zero length matches nothing, even though "a" is stored and the pointer is valid. The
  // deletion below is likewise a no-op.
  EXPECT_EQ(tree.searchKey("a", 0, 301), nullptr);
  tree.deleteKey("a", 0, 301);
  EXPECT_EQ(get("a", 301), V(1));

  char buffer[2] = {'x', 'y'};
  tree.enumerate(301, buffer, 0, record);
  EXPECT_TRUE(g_reported.empty());
  EXPECT_EQ(buffer[0], 'x') << "a zero-length buffer is not touched";
}

TEST_F(KeyTree, DeleteKeyAndDeletePrivateKeyKeepToTheirTypes) {
  ASSERT_EQ(put("pub", 300, V(1), destroyA), 0);
  ASSERT_EQ(put("priv", -300, V(2), destroyB), 0);

  // Five calls that must change nothing: the public function on a private type, a wrong
  // destructor, a null destructor, which is no wildcard, the private function on a public type,
  // and an absent key.
  tree.deleteKey("priv", 4, -300);
  tree.deletePrivateKey("priv", 4, -300, destroyA);
  tree.deletePrivateKey("priv", 4, -300, nullptr);
  tree.deletePrivateKey("pub", 3, 300, destroyA);
  tree.deleteKey("nope", 4, 300);
  EXPECT_EQ(get("priv", -300), V(2));
  EXPECT_EQ(get("pub", 300), V(1));
  EXPECT_TRUE(g_destroyed.empty());

  tree.deletePrivateKey("priv", 4, -300, destroyB);
  EXPECT_EQ(get("priv", -300), nullptr);
  tree.deleteKey("pub", 3, 300);
  EXPECT_EQ(get("pub", 300), nullptr);
  EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'B', V(2)}, {'A', V(1)}}));
  EXPECT_TRUE(tree.empty());
}

// Each pair shares as much of its path as its case allows. Deleting the first key must stop
// pruning where the second still needs the nodes; for "a" and "ab" the deleted key's own node lies
// on the other's path.
TEST_F(KeyTree, NearlyEqualKeysAreDistinct) {
  struct Pair {
    std::string first, second;
  };
  const Pair pairs[] = {
      {std::string("a\0b", 3), std::string("a\0c", 3)},  // zero byte inside
      {std::string("\0", 1), std::string("\0\0", 2)},    // zero bytes only
      {"ab", "ac"},                                      // last bit of the last byte
      {"\x7f", "\xff"},                                  // first bit
      {"a", "ab"},                                       // prefix
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(testing::PrintToString(p.first) + " / " + testing::PrintToString(p.second));
    g_destroyed.clear();
    ASSERT_EQ(put(p.first, 300, V(1)), 0);
    ASSERT_EQ(put(p.second, 300, V(2)), 0);
    EXPECT_EQ(get(p.first, 300), V(1));
    EXPECT_EQ(get(p.second, 300), V(2));

    tree.deleteKey(p.first.data(), len(p.first), 300);
    EXPECT_EQ(get(p.first, 300), nullptr);
    EXPECT_EQ(get(p.second, 300), V(2));
    tree.deleteKey(p.second.data(), len(p.second), 300);
    EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'A', V(1)}, {'A', V(2)}}));
    EXPECT_TRUE(tree.empty());
  }
}

TEST_F(KeyTree, OneKeyCarriesOneEntryPerTypeNewestFirst) {
  ASSERT_EQ(put("k", 300, V(1)), 0);
  ASSERT_EQ(put("k", 301, V(2)), 0);
  ASSERT_EQ(put("k", -300, V(3)), 0);
  // Looks at the node itself, because the exported functions do not reveal the order of its entry
  // chain.
  const KeyNode* node = tree.findNode("k", 1);
  ASSERT_NE(node, nullptr);
  std::vector<int32_t> types;
  for (const KeyEntry* e = node->entries; e; e = e->next)
    types.push_back(e->type);
  EXPECT_EQ(types, (std::vector<int32_t>{-300, 301, 300}));

  // Type 301 sits in the middle of the chain -300, 301, 300, so the entry before it has to be
  // linked to the one after it.
  tree.deleteKey("k", 1, 301);
  tree.deleteKey("k", 1, 302);  // absent type: nothing
  EXPECT_EQ(get("k", 300), V(1));
  EXPECT_EQ(get("k", 301), nullptr);
  EXPECT_EQ(get("k", -300), V(3));
  EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'A', V(2)}}));
}

TEST_F(KeyTree, DeletingAKeyPrunesTheNodesOnlyItUsed) {
  // Short key first, then long; and the other way round.
  for (bool shortFirst : {true, false}) {
    SCOPED_TRACE(shortFirst);
    ASSERT_EQ(put("a", 300, V(1)), 0);
    ASSERT_EQ(put("ab", 300, V(2)), 0);
    const std::string first = shortFirst ? "a" : "ab";
    const std::string second = shortFirst ? "ab" : "a";

    tree.deleteKey(first.data(), len(first), 300);
    EXPECT_EQ(get(second, 300), shortFirst ? V(2) : V(1));
    EXPECT_FALSE(tree.empty());
    // Once "ab" is gone, the node of "a" stays because it holds an entry, but nothing may hang
    // below it. In the other order, "a" loses its entry first and its node must survive as part of
    // the path to "ab".
    if (!shortFirst) {
      const KeyNode* a = tree.findNode("a", 1);
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->child[0], nullptr);
      EXPECT_EQ(a->child[1], nullptr);
    }
    tree.deleteKey(second.data(), len(second), 300);
    EXPECT_TRUE(tree.empty());
  }
}

TEST_F(KeyTree, InsertingAndDeletingManyKeysLeavesAnEmptyTree) {
  // Keys made of the base-7 digits of 0..299, spelled with bytes that share prefixes.
  const char digits[7] = {'\0', 'a', 'z', '\x80', '\xff', '\x01', 'b'};
  std::vector<std::string> keys;
  // Digits come out least significant first: 8 is 11 in base 7 and gives "aa", while 299 is 605
  // and gives the bytes 01, 00, 'b'. The k.empty() test gives 0 one digit, as an empty key would
  // be refused.
  for (int i = 0; i < 300; ++i) {
    std::string k;
    for (int n = i; n > 0 || k.empty(); n /= 7)
      k.push_back(digits[n % 7]);
    keys.push_back(k);
  }
  // Keys must be unique, since a repeated one would make the put below answer 1. Values are the
  // index plus one, so that none is null.
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  for (size_t i = 0; i < keys.size(); ++i)
    ASSERT_EQ(put(keys[i], 300, V(intptr_t(i + 1))), 0);

  std::vector<size_t> order(keys.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // The fixed seed keeps the deletion order the same from run to run with a given standard
  // library.
  std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  for (size_t n = 0; n < order.size(); ++n) {
    const std::string& k = keys[order[n]];
    tree.deleteKey(k.data(), len(k), 300);
    ASSERT_EQ(g_destroyed.back(), (Destroyed{'A', V(intptr_t(order[n] + 1))}));
    // Looking up all survivors after every deletion would be quadratic, so it happens once, when
    // half the keys have been pruned away.
    if (n == order.size() / 2) {
      for (size_t m = n + 1; m < order.size(); ++m) {
        ASSERT_EQ(get(keys[order[m]], 300), V(intptr_t(order[m] + 1)));
      }
    }
  }
  EXPECT_EQ(g_destroyed.size(), keys.size());
  EXPECT_TRUE(tree.empty());
}

TEST_F(KeyTree, EnumerationReportsKeysInUnsignedByteOrder) {
  for (const char* k : {"b", "\xff", "a", "z", "ab"})
    ASSERT_EQ(put(k, 300, V(k[0])), 0);
  // A zero byte extends the key, so "a\0" sorts after "a" and before "ab". Its value 0x100 lies
  // outside the character values used for the other keys.
  ASSERT_EQ(put(std::string("a\0", 2), 300, V(0x100)), 0);
  ASSERT_EQ(put("c", 301, V(1)), 0);
  ASSERT_EQ(put("d", -300, V(2)), 0);
  ASSERT_EQ(put("ab", 301, V(3)), 0);

  // "\xff" comes last although a signed char would put it first. Entries of types 301 and -300 are
  // skipped, including the 301 entry that shares the node of "ab".
  const std::vector<Reported> expected = {
      {"a", 1, V('a')},  {std::string("a\0", 2), 2, V(0x100)},
      {"ab", 2, V('a')}, {"b", 1, V('b')},
      {"z", 1, V('z')},  {"\xff", 1, V('\xff')},
  };
  EXPECT_EQ(enumerate(300, 16), expected);
}

TEST_F(KeyTree, EnumerationTruncatesKeysToTheBuffer) {
  // The value equals the key's length, so a report can still be attributed when its text is cut.
  // For length 2, both "a" and "ab" arrive as "a" and differ by values 1 and 2.
  for (const char* k : {"b", "a", "ab"})
    ASSERT_EQ(put(k, 300, V(k[1] ? 2 : 1)), 0);
  struct Case {
    int32_t bufLen;
    std::vector<Reported> expected;
  };
  const Case cases[] = {
      {1, {{"", 0, V(1)}, {"", 0, V(2)}, {"", 0, V(1)}}},
      {2, {{"a", 1, V(1)}, {"a", 1, V(2)}, {"b", 1, V(1)}}},
      {3, {{"a", 1, V(1)}, {"ab", 2, V(2)}, {"b", 1, V(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufLen);
    EXPECT_EQ(enumerate(300, c.bufLen), c.expected);
  }
}

TEST_F(KeyTree, EnumerationStopsWhenTheCallbackSaysSo) {
  for (const char* k : {"b", "a", "ab"})
    ASSERT_EQ(put(k, 300, V(1)), 0);
  // The stopping report counts as delivered, so the list holds one key here and two below, never
  // the third.
  g_stopAtReport = 1;
  EXPECT_EQ(enumerate(300, 8), (std::vector<Reported>{{"a", 1, V(1)}}));
  g_stopAtReport = 2;
  EXPECT_EQ(enumerate(300, 8), (std::vector<Reported>{{"a", 1, V(1)}, {"ab", 2, V(1)}}));
}

TEST_F(KeyTree, LockBindsATypeToOneDestructorUntilItsOwnerLiftsIt) {
  ASSERT_EQ(put("early", 300, V(1)), 0);
  EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 1) << "a key of the type exists";
  tree.deleteKey("early", 5, 300);
  EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 0);

  // A locked type takes new keys only with the lock's destructor. Another one or null gives 4.
  EXPECT_EQ(put("x", 300, V(2), destroyB), 4);
  EXPECT_EQ(put("x", 300, V(2), nullptr), 4);
  EXPECT_EQ(put("x", 300, V(2), destroyA), 0);
  EXPECT_EQ(put("y", 300, V(3), destroyA), 0);
  EXPECT_EQ(put("x", 301, V(4), destroyB), 0) << "other types are not locked";

  // Locking again fails even for the same owner and destructor. A null destructor asks for
  // unlocking, which works only with the owner function that set the lock.
  EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 1) << "already locked";
  EXPECT_EQ(tree.lockKeyType(300, destroyB, ownerTwo), 1);
  EXPECT_EQ(tree.lockKeyType(300, nullptr, ownerTwo), 1) << "not the owner";
  EXPECT_EQ(get("x", 300), V(2));

  g_destroyed.clear();
  // Lifting the lock also removes each key of the type, with "x" destroyed before "y" in key
  // order. The 301 entry on the same key stays.
  EXPECT_EQ(tree.lockKeyType(300, nullptr, ownerOne), 0);
  EXPECT_EQ(g_destroyed, (std::vector<Destroyed>{{'A', V(2)}, {'A', V(3)}}));
  EXPECT_EQ(get("x", 300), nullptr);
  EXPECT_EQ(get("y", 300), nullptr);
  EXPECT_EQ(get("x", 301), V(4));

  EXPECT_EQ(put("x", 300, V(5), destroyB), 0) << "unlocked";
  EXPECT_EQ(tree.lockKeyType(300, nullptr, ownerTwo), 0) << "unlocking an unlocked type";
  // The owner function runs once per lockKeyType call, whether it succeeds or not: four calls
  // passed ownerOne and three passed ownerTwo.
  EXPECT_EQ(g_ownerOneCalls, 4);
  EXPECT_EQ(g_ownerTwoCalls, 3);

  tree.deleteKey("x", 1, 300);
  tree.deleteKey("x", 1, 301);
  EXPECT_TRUE(tree.empty()) << "the lock entry is gone";
}

TEST_F(KeyTree, LockIsStoredUnderTheTypeNumberLeastSignificantByteFirst) {
  struct Case {
    int32_t type;
    std::string key;
  };
  // 300 is 0x0000012c, giving bytes 2c 01 00 00; -300 is 0xfffffed4, giving d4 fe ff ff. The fixed
  // four-byte length matters because the keys may contain zeros.
  const Case cases[] = {
      {300, std::string("\x2c\x01\x00\x00", 4)},
      {-300, std::string("\xd4\xfe\xff\xff", 4)},
      {0x12345678, std::string("\x78\x56\x34\x12", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(tree.lockKeyType(c.type, destroyA, ownerOne), 0);
    // The lock record is an ordinary entry of an engine type, so the internal find sees it while
    // searchKey would not.
    EXPECT_TRUE(hasRaw(c.key, lvx::kLockKeyType));
    ASSERT_EQ(tree.lockKeyType(c.type, nullptr, ownerOne), 0);
    EXPECT_FALSE(hasRaw(c.key, lvx::kLockKeyType));
  }
  EXPECT_TRUE(tree.empty());
}

TEST_F(KeyTree, LockSeesAKeyOfTheTypeAnywhereAndOnlyOfThatType) {
  // Keys of other types, spread over the tree, do not stop the lock.
  for (const char* k : {"a", "ab", "\xff\xff", "m"}) {
    ASSERT_EQ(put(k, 301, V(1)), 0);
    ASSERT_EQ(put(k, -300, V(1)), 0);
  }
  ASSERT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 0);
  // The lock has to be lifted before the loop. Otherwise each attempt below would answer 1 for
  // being already locked, and would say nothing about finding a key.
  ASSERT_EQ(tree.lockKeyType(300, nullptr, ownerOne), 0);
  // The keys cover a node with a subtree, one below another key, the far end of the order, and
  // "zz", whose node holds no other entry.
  for (const char* k : {"a", "ab", "\xff\xff", "zz"}) {
    SCOPED_TRACE(k);
    ASSERT_EQ(put(k, 300, V(1)), 0);
    EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 1);
    tree.deleteKey(k, len(k), 300);
  }
}

TEST_F(KeyTree, OutOfMemoryInsertsNothingAndLeavesAUsableTree) {
  // Key "ab" in an empty tree needs 16 nodes and one entry.
  for (long k = 0; k < 17; ++k) {
    SCOPED_TRACE(k);
    {
      // The string built inside put() uses ordinary new, so it does not use up the count. The
      // inner scope restores normal allocation before the tree is used again.
      FailAllocationsAfter fail(k);
      EXPECT_EQ(put("ab", 300, V(1)), 5);
    }
    EXPECT_EQ(get("ab", 300), nullptr);
    EXPECT_EQ(put("ab", 300, V(2)), 0);
    EXPECT_EQ(get("ab", 300), V(2));
    tree.deleteKey("ab", 2, 300);
    EXPECT_TRUE(tree.empty()) << "the empty nodes left by the failure are pruned";
  }
  // One value 2 is destroyed per round, 17 in all. The refused value 1 is never passed to a
  // destructor, so after a failure it still belongs to the caller.
  EXPECT_EQ(g_destroyed.size(), 17u) << "only the values that were stored are destroyed";
}

TEST_F(KeyTree, OutOfMemoryWhileLocking) {
  {
    FailAllocationsAfter fail(0);  // no lock record
    EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 1);
  }
  {
    FailAllocationsAfter fail(1);  // record, but no node for its key
    EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 2);
  }
  EXPECT_EQ(g_ownerOneCalls, 2);
  // Uses destroyB on purpose: had either failed attempt left a lock with destroyA behind, this
  // would answer 4.
  EXPECT_EQ(put("x", 300, V(1), destroyB), 0) << "the type is not locked";
  tree.deleteKey("x", 1, 300);
  EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 0);
}

TEST_F(KeyTree, RemoveTypeTakesEveryEntryOfTheTypeNodeBeforeSubtree) {
  for (const std::string& k :
       {std::string("b"), std::string("ab"), std::string("a"), std::string("\0", 1)}) {
    // The value is the last byte plus one, which keeps the key "\0" from storing null. "ab" and
    // "b" therefore carry the same value, seen twice in the expected list.
    putRaw(k, 10, V(k.back() + 1));
  }
  putRaw("a", 11, V(100));
  putRaw("c", 11, V(101));

  tree.removeType(10);
  // A node's own entry goes before what lies below it: "\0", "a", "ab", "b". destroyAll works the
  // other way round, children first.
  EXPECT_EQ(g_destroyed,
            (std::vector<Destroyed>{
                {'A', V(1)}, {'A', V('a' + 1)}, {'A', V('b' + 1)}, {'A', V('b' + 1)}}));
  EXPECT_EQ(tree.find("a", 1, 11)->value, V(100));
  EXPECT_EQ(tree.find("c", 1, 11)->value, V(101));
  // The node of "a" is still needed for its type 11 entry, but the path from there down to "ab"
  // has nothing left to hold.
  EXPECT_EQ(tree.findNode("ab", 2), nullptr) << "emptied nodes are released";

  tree.removeType(11);
  EXPECT_TRUE(tree.empty());
}

TEST_F(KeyTree, RemoveTypeWithPrefixTakesOnlyTheVariablesOfThatModule) {
  // A key belongs to the prefix when the byte after it is not a digit, so 00 and ff count too.
  // "12x" and "10" continue the number, and "1" has nothing after it, so all three stay.
  const std::vector<std::string> module1 = {"1x", "1abc", "1\xff", std::string("1\0", 2)};
  const std::vector<std::string> others = {"12x", "10", "1", "x", "2x"};
  for (const std::string& k : module1)
    putRaw(k, 10, V(1));
  for (const std::string& k : others)
    putRaw(k, 10, V(2));
  putRaw("1x", 11, V(3));

  tree.removeTypeWithPrefix("1", 1, 10);
  for (const std::string& k : module1)
    EXPECT_FALSE(hasRaw(k, 10)) << testing::PrintToString(k);
  for (const std::string& k : others)
    EXPECT_TRUE(hasRaw(k, 10)) << k;
  EXPECT_TRUE(hasRaw("1x", 11));
  EXPECT_EQ(g_destroyed.size(), module1.size());

  tree.removeTypeWithPrefix("7", 1, 10);  // no such module
  // With an empty prefix the same rule applies to the first byte: "x" goes, while the keys
  // starting with 1 or 2 stay.
  tree.removeTypeWithPrefix("", 0, 10);   // the shared variables: no leading digit
  EXPECT_FALSE(hasRaw("x", 10));
  for (const char* k : {"12x", "10", "1", "2x"})
    EXPECT_TRUE(hasRaw(k, 10)) << k;
}

TEST_F(KeyTree, RemoveTypeWithPrefixPrunesTheModulePath) {
  putRaw("7a", 10, V(1));
  putRaw("7b", 12, V(2));
  // "7b" still needs the shared path after this call. The next one empties it, and pruning must
  // then also take the nodes of the prefix itself up to the root.
  tree.removeTypeWithPrefix("7", 1, 10);
  tree.removeTypeWithPrefix("7", 1, 12);
  EXPECT_EQ(g_destroyed.size(), 2u);
  EXPECT_TRUE(tree.empty());
}

TEST_F(KeyTree, DestroyAllGoesChildrenFirstThenEntriesFromTheHead) {
  // Expected order: "ab" lies below "a" and goes first, then the entries of "a" with the newer
  // type 301 before 300, then "b".
  ASSERT_EQ(put("a", 300, V(1)), 0);
  ASSERT_EQ(put("a", 301, V(2)), 0);
  ASSERT_EQ(put("ab", 300, V(3)), 0);
  ASSERT_EQ(put("b", 300, V(4)), 0);
  ASSERT_EQ(tree.lockKeyType(-400, destroyB, ownerOne), 0);

  tree.destroyAll();
  // The lock record goes with its own destructor; the key "\x70\xfe\xff\xff" of -400
  // sorts after "b".
  EXPECT_EQ(g_destroyed,
            (std::vector<Destroyed>{{'A', V(3)}, {'A', V(2)}, {'A', V(1)}, {'A', V(4)}}));
  EXPECT_TRUE(tree.empty());

  EXPECT_EQ(put("a", 300, V(5), destroyB), 0) << "the lock is gone, the tree reusable";
  EXPECT_EQ(get("a", 300), V(5));
}

// Destructors that use the tree while it is removing their own entry.
lvx::KeyTree* g_tree = nullptr;
// A destructor receives only the value, so it reaches the tree through the global. It logs first,
// then deletes a key on its own path and one elsewhere; where the outer walk has already removed
// one of them, that deletion is a no-op.
void LVX_CALL deleteItsNamespace(void* v) {
  g_destroyed.push_back({'N', v});
  g_tree->deleteKey("a", 1, 300);
  g_tree->deleteKey("zz", 2, 300);
}

TEST_F(KeyTree, DestructorsMayDeleteOtherKeys) {
  // Runs the same three keys through each way of removing entries. With deleteKey only "ab" is
  // named, so the other two can disappear only through its destructor.
  struct Case {
    const char* name;
    void (*run)(lvx::KeyTree&);
  };
  const Case cases[] = {
      {"deleteKey", [](lvx::KeyTree& t) { t.deleteKey("ab", 2, 300); }},
      {"removeType", [](lvx::KeyTree& t) { t.removeType(300); }},
      {"destroyAll", [](lvx::KeyTree& t) { t.destroyAll(); }},
      {"removeTypeWithPrefix", [](lvx::KeyTree& t) { t.removeTypeWithPrefix("", 0, 300); }},
  };
  g_tree = &tree;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_destroyed.clear();
    // "ab" shares its path with "a"; "zz" lies elsewhere.
    ASSERT_EQ(put("a", 300, V(1)), 0);
    ASSERT_EQ(put("ab", 300, V(2), deleteItsNamespace), 0);
    ASSERT_EQ(put("zz", 300, V(3)), 0);
    c.run(tree);
    // The order depends on the walk: removeType reaches "a" before "ab", destroyAll the reverse.
    // Sorting by value leaves the point that matters, that each value is destroyed exactly once.
    std::vector<Destroyed> seen = g_destroyed;
    std::sort(seen.begin(), seen.end(),
              [](const Destroyed& x, const Destroyed& y) { return x.value < y.value; });
    EXPECT_EQ(seen, (std::vector<Destroyed>{{'A', V(1)}, {'N', V(2)}, {'A', V(3)}}));
    EXPECT_TRUE(tree.empty());
  }
  g_tree = nullptr;
}

TEST_F(KeyTree, VeryLongKeysNeedNoDeepRecursion) {
  // 40000 bytes are 320000 levels: far more than a recursive walk could take.
  std::string longKey(40000, 'q');
  std::string sibling = longKey;
  // 'q' is 0x71 and 'p' is 0x70, so the two keys share all but the last of their levels and the
  // sibling sorts first.
  sibling.back() = 'p';  // differs in the last bit
  ASSERT_EQ(put(longKey, 300, V(1)), 0);
  ASSERT_EQ(put(sibling, 300, V(2)), 0);
  EXPECT_EQ(get(longKey, 300), V(1));
  EXPECT_EQ(get(sibling, 300), V(2));

  // A buffer of 4 holds three bytes and the terminator, while the walk still has to go down the
  // whole path. Value 2 comes first, as the sibling's.
  EXPECT_EQ(enumerate(300, 4), (std::vector<Reported>{{"qqq", 3, V(2)}, {"qqq", 3, V(1)}}));
  EXPECT_EQ(tree.lockKeyType(300, destroyA, ownerOne), 1);

  // Pruning must stop after the sibling's last node here, whereas removeType below has to release
  // the whole chain.
  tree.deleteKey(sibling.data(), len(sibling), 300);
  EXPECT_EQ(get(longKey, 300), V(1));
  tree.removeType(300);
  EXPECT_TRUE(tree.empty());

  // Builds the chain again, because destroyAll is a separate walk that must also cope with this
  // depth. Together with the two earlier removals that makes three destroyed values.
  ASSERT_EQ(put(longKey, 300, V(3)), 0);
  tree.destroyAll();
  EXPECT_TRUE(tree.empty());
  EXPECT_EQ(g_destroyed.size(), 3u);
}

}  // namespace
