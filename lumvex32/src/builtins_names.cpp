// Built-ins that name things: const (script constants), Module and OutFun
// (namespaces), HFor (registered expression handles). They report through their
// result and never record run errors.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins.h"
#include "catalogue.h"
#include "compile.h"
#include "compiler.h"
#include "convert.h"
#include "engine.h"
#include "modules.h"
#include "registry.h"

namespace lvx::builtin {
namespace {

// Turns a numeric status into the result type of the calling form: the int and double forms get
// the number itself, the complex form gets it as the real part with imaginary part 0.
template <class T>
T fromCode(int32_t code) {
  if constexpr (std::is_same_v<T, Complex>) {
    return Complex{static_cast<double>(code), 0};
  } else {
    return static_cast<T>(code);
  }
}

// The handle is read as an ExprRecord only when the context kind lies in the range LVX_INT to
// LVX_COMPLEX; for another kind, or without a context, the answer is null and each user has to
// handle that.
const ExprRecord* caller(void* hCall) {
  const auto* ctx = static_cast<const LvxCallContext*>(hCall);
  if (!ctx || ctx->kind < LVX_INT || ctx->kind > LVX_COMPLEX) return nullptr;
  return static_cast<const ExprRecord*>(ctx->handle);
}

// ---- const ----

template <class T, int Kind>
T constFn(int32_t m, T* x, void* hCall) {
  // m is the index of the last argument, so 1 means name and value, and 2 adds a flag in x[2]. The
  // statuses made here are 4 for a wrong argument count, 5 for a missing name and 6 for a constant
  // that may not be removed.
  if (m != 1 && m != 2) return fromCode<T>(4);
  const char* name = stringArgument(hCall, asInt(x[0]));
  if (!name) return fromCode<T>(5);
  // Kinds 1, 2 and 3 give key types 7, 8 and 9. Defining and removing must use the same type, or
  // the removal would not find the entry.
  const int32_t constKind = Kind + 6;
  // Two arguments define a Host constant; three with a true flag define a Script one. A false flag
  // falls through to the removal below, where the value x[1] is not used.
  if (m == 1 || truthOf(x[2])) {
    return fromCode<T>(
        defineConst(constKind, name, &x[1], m == 1 ? ConstFlavour::Host : ConstFlavour::Script));
  }
  const auto len = static_cast<int32_t>(std::strlen(name));
  // An empty name skips the lookup and ends like an unknown one: there is nothing to remove, and
  // the result is 0.
  KeyEntry* e = len ? engine().keys.find(name, len, constKind) : nullptr;
  if (!e) return fromCode<T>(0);
  // The destructor stored with the entry tells who made it: only entries released by
  // releaseScriptCell can be removed here.
  if (e->destroy != releaseScriptCell) return fromCode<T>(6);
  engine().keys.remove(name, len, constKind);
  return fromCode<T>(0);
}

// ---- namespaces ----

void LVX_CALL releaseNamespace(void* p) {
  // The member pointers lead into the text block that the module record holds as namespaceText, so
  // only the pointer array and the record are freed here, not the strings.
  auto* ns = static_cast<NamespaceRecord*>(p);
  engineFree(ns->members);
  engineFree(ns);
}

// The string indexes of the arguments, as integers. The real and complex forms take
// a temporary copy (null when it cannot be allocated).
template <class T>
int32_t* indexCopy(int32_t m, T* x) {
  if constexpr (std::is_same_v<T, int32_t>) {
    return x;
  } else {
    // Arguments run from x[0] to x[m], hence m + 1 elements. A negative m must be turned away
    // before this call, as moduleFn and outFun do.
    auto* idx =
        static_cast<int32_t*>(engineAlloc(sizeof(int32_t) * (static_cast<std::size_t>(m) + 1)));
    if (idx) {
      for (int32_t i = 0; i <= m; ++i)
        idx[i] = asInt(x[i]);
    }
    return idx;
  }
}

template <class T>
void releaseCopy(int32_t* idx, T* x) {
  // The integer form works on the argument array itself, so equal pointers mean there is no copy
  // to free.
  if (static_cast<void*>(idx) != static_cast<void*>(x)) engineFree(idx);
}

// String 0 names the namespace and strings 1 to m are its members. Returns 0 on success, -2
// without a calling expression or module record, 2 if the module already has a namespace, 3 for a
// missing string, 4 when out of memory, 5 if the name is taken and 6 if it is empty.
int32_t createNamespace(int32_t m, const int32_t* idx, void* hCall) {
  const ExprRecord* e = caller(hCall);
  if (!e) return -2;
  const auto module = static_cast<int32_t>(e->Words[kModule]);
  ModuleRecord* rec = findModule(module);
  if (!rec) return -2;
  if (rec->namespaceText) return 2;
  std::size_t total = 0;
  // First pass: checks every string and adds up the space with terminators, so the second pass can
  // copy without checks. For "ns", "a" and "bc" the total is 3 + 2 + 3 = 8 bytes.
  for (int32_t i = 0; i <= m; ++i) {
    const char* text = stringArgument(hCall, idx[i]);
    if (!text) return 3;
    total += std::strlen(text) + 1;
  }
  auto* block = static_cast<char*>(engineAlloc(total));
  const int32_t members = m;
  // A namespace without members still asks for one slot, so that a null result can only mean a
  // failed allocation.
  auto* names = static_cast<char**>(
      engineAlloc(sizeof(char*) * static_cast<std::size_t>(members ? members : 1)));
  auto* ns = static_cast<NamespaceRecord*>(engineAlloc(sizeof(NamespaceRecord)));
  // The three blocks belong to this function until the key is inserted; every failure after the
  // allocations has to leave through here, and the success path must not.
  auto failWith = [&](int32_t code) {
    engineFree(block);
    engineFree(names);
    engineFree(ns);
    return code;
  };
  if (!block || !names || !ns) return failWith(4);
  char* at = block;
  for (int32_t i = 0; i <= m; ++i) {
    const char* text = stringArgument(hCall, idx[i]);
    const std::size_t len = std::strlen(text) + 1;
    std::memcpy(at, text, len);
    if (i > 0) names[i - 1] = at;
    at += len;
  }
  *ns = NamespaceRecord{std::abs(module), members, names, 0};
  const auto nameLen = static_cast<int32_t>(std::strlen(block));
  if (nameLen == 0) return failWith(6);
  // On success the tree holds ns together with its destructor, and the module record takes over
  // the text block. In the other cases nothing has been handed over, so failWith frees all three.
  switch (engine().keys.insert(block, nameLen, kNamespaceKeyType, ns, releaseNamespace)) {
    case KeyTree::Insert::Inserted:
      rec->namespaceText = block;
      return 0;
    case KeyTree::Insert::Exists:
      return failWith(5);
    default:
      return failWith(4);
  }
}

template <class T>
T moduleFn(int32_t m, T* x, void* hCall) {
  if (m < 0) return fromCode<T>(1);
  int32_t* idx = indexCopy(m, x);
  if (!idx) return fromCode<T>(4);
  const int32_t r = createNamespace(m, idx, hCall);
  releaseCopy(idx, x);
  return fromCode<T>(r);
}

template <class T>
T outFun(int32_t m, T* x, void* hCall) {
  // A negative m means no names at all, which counts as success. Otherwise 0 means all names were
  // marked, -1 that the index copy failed, and a positive number is the 1-based position of the
  // first name not found.
  if (m < 0) return fromCode<T>(0);
  int32_t* idx = indexCopy(m, x);
  if (!idx) return fromCode<T>(-1);
  const ExprRecord* e = caller(hCall);
  const int32_t module = e ? static_cast<int32_t>(e->Words[kModule]) : 0;
  int32_t result = 0;
  for (int32_t i = 0; i <= m; ++i) {
    const char* name = stringArgument(hCall, idx[i]);
    int kind = 0;
    ExprRecord* found =
        name ? lookupExpression(name, static_cast<int32_t>(std::strlen(name)), module, &kind)
             : nullptr;
    if (!found) {
      result = i + 1;
      break;
    }
    // The mark is set name by name, so when a later name fails, the expressions before it stay
    // marked.
    found->Code[kFlags] |= kFlagOutFun;
  }
  releaseCopy(idx, x);
  return fromCode<T>(result);
}

// ---- HFor ----

// Registers the handle of the expression `name` of `kind` (negative: any lookup of a
// called name of kind -kind); null when there is none or the key cannot be made.
ExprRecord* registerHandle(const char* name, int32_t kind, void* hCall) {
  const int32_t absKind = kind < 0 ? -kind : kind;
  // Kind 0 is rejected here too, so the test on the sign below sees only 1 to 3 or their
  // negatives.
  if (!name || absKind < LVX_INT || absKind > LVX_COMPLEX) return nullptr;
  ExprRecord* e = nullptr;
  if (kind > 0) {
    const ExprRecord* asker = caller(hCall);
    e = findVisible(name, kind, asker ? static_cast<int32_t>(asker->Words[kModule]) : 0);
  } else {
    e = resolveCalledName(name, kind, hCall);
  }
  if (!e) return nullptr;
  // The key is the low 32 bits of the address. On a little-endian machine the copy yields the same
  // bytes as handleKeyBytes in the catalogue, which destruction and the liveness test use to find
  // this entry.
  const auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
  unsigned char key[4];
  std::memcpy(key, &v, sizeof key);
  // The entry's value is the kind number itself, stored as a pointer; it owns nothing and
  // therefore has no destructor.
  const KeyTree::Insert r = engine().keys.insert(
      key, 4, kHandleKeyType, reinterpret_cast<void*>(static_cast<intptr_t>(absKind)), nullptr);
  // An existing key counts as success, so asking twice for one expression gives the same handle.
  if (r == KeyTree::Insert::NoMemory) return nullptr;
  // Tells destroyExpression to remove the handle key; without it the key would outlive the
  // expression.
  e->Code[kFlags] |= kFlagHandleKey;
  return e;
}

uint32_t low32(const ExprRecord* e) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
}

}  // namespace

int32_t LVX_CALL intConst(int32_t m, int32_t* x, void* h) {
  return constFn<int32_t, 1>(m, x, h);
}
double LVX_CALL realConst(int32_t m, double* x, void* h) {
  return constFn<double, 2>(m, x, h);
}
Complex LVX_CALL complexConst(int32_t m, Complex* x, void* h) {
  return constFn<Complex, 3>(m, x, h);
}

int32_t LVX_CALL intModule(int32_t m, int32_t* x, void* h) {
  return moduleFn(m, x, h);
}
double LVX_CALL realModule(int32_t m, double* x, void* h) {
  return moduleFn(m, x, h);
}
Complex LVX_CALL complexModule(int32_t m, Complex* x, void* h) {
  return moduleFn(m, x, h);
}

int32_t LVX_CALL intOutFun(int32_t m, int32_t* x, void* h) {
  return outFun(m, x, h);
}
double LVX_CALL realOutFun(int32_t m, double* x, void* h) {
  return outFun(m, x, h);
}
Complex LVX_CALL complexOutFun(int32_t m, Complex* x, void* h) {
  return outFun(m, x, h);
}

// The handle as an int32; as a double with the handle in its low 32 bits and the kind
// argument in its high 32 bits; as a complex whose real part holds the handle in its
// low 32 bits (all other bits 0).
int32_t LVX_CALL intHFor(int32_t, int32_t* x, void* h) {
  const ExprRecord* e = registerHandle(stringArgument(h, x[0]), x[1], h);
  return e ? static_cast<int32_t>(low32(e)) : 0;
}

double LVX_CALL realHFor(int32_t, double* x, void* h) {
  const int32_t kind = asInt(x[1]);
  const ExprRecord* e = registerHandle(stringArgument(h, asInt(x[0])), kind, h);
  if (!e) return 0;
  // Kind 2 with handle 0x00401000 gives 0x0000000200401000. A negative kind fills the high half
  // with its two's complement, such as 0xFFFFFFFE for -2.
  const uint64_t bits = (uint64_t{static_cast<uint32_t>(kind)} << 32) | low32(e);
  double d;
  // The bits are copied, not converted: a cast would turn the integer into a double of that value
  // and lose the layout.
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

Complex LVX_CALL complexHFor(int32_t, Complex* x, void* h) {
  const ExprRecord* e = registerHandle(stringArgument(h, asInt(x[0])), asInt(x[1]), h);
  if (!e) return Complex{0, 0};
  const uint64_t bits = low32(e);
  Complex z{0, 0};
  std::memcpy(&z.re, &bits, sizeof z.re);
  return z;
}

}  // namespace lvx::builtin
