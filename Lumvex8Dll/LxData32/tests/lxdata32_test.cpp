// LxData32 loaded into the real engine: objects made and freed by compiled real
// expressions, their layout, the type query under IsLxData, run errors, output through
// DllMessage, and what the free call takes away.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lvx/platform/lowpool.h"
#include "lvx/platform/msgbox.h"
#include "lvx/testing/library_host.h"
#include "lvx/toolkit/data_object.h"
#include "lvx/toolkit/keys.h"

namespace {

namespace tk = lvx::toolkit;
using lvx::libtest::RunError;
using tk::handleOf;

// Tests drive the library as a script would: they compile an expression, run it with parameters,
// then take the pending run error and look at the object that came back. An object is passed
// around as a double whose bits carry its handle, which leads to a header with a descriptor and a
// data pointer. One fixture leaves the library unstarted, for tests about init and release; the
// other starts it first, so that the type query and both type identifiers are ready. A run error
// stays pending until it is taken, so it has to be taken before the next run whose error matters.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Handles are compared by bits because a double with a zero upper half is a tiny subnormal, not
// the address as a number.
uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
// The inverse of bitsOf, for forging a handle: converting 0x12345678 to double in the usual way
// would give quite different bits.
double valueOfBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
// Follows the handle without asking the type query first, so the value must be a live object.
tk::Object objectOf(double value) {
  return tk::Object::at(handleOf(value));
}
// Entry 0 is the descriptor's own length, itself included: {4, 6, 2, 3} copies four entries. The
// copy stays valid after the object is freed.
std::vector<int32_t> descriptorOf(double value) {
  const int32_t* d = objectOf(value).descriptor;
  return std::vector<int32_t>(d, d + d[0]);
}

// The 7 tells this function apart from the library's FreeData, which returns 0 in these tests.
double LVX_CALL someoneElsesFunction(int32_t, double*, void*) {
  return 7;
}

// What RealCom fills in. paraMax is the highest parameter index, so -1 means no parameters and
// "(x,y)=..." gives 1; para points to the slots that run() fills before the call.
struct Program {
  void* handle = nullptr;
  double* para = nullptr;
  int32_t paraMax = -1;
};

// LxData32 loaded into the engine; the tests start and free it themselves.
class LxDataLoading : public lvx::libtest::LibraryHost {
 protected:
  // The library is left unstarted so that a test can first occupy a name or a key and watch init
  // fail.
  LxDataLoading() : LibraryHost({.library = LVX_LIBRARY_SO, .startLibrary = false}) {}

  // The query and identifiers are looked up only after a successful start. release() does not
  // clear them, so after a free they are stale until init() succeeds again.
  int32_t init() {
    const int32_t result = initLibrary();
    if (result != 0) {
      query_ = reinterpret_cast<LvxIsLxData>(tk::search(e, tk::kIsLxDataKey));
      realType_ = intConstValue(tk::kRealArrayTypeName);
      charType_ = intConstValue(tk::kStringTypeName);
    }
    return result;
  }
  int32_t release() { return freeLibrary(); }

  // A missing constant reads as -1, the same as one holding -1; hasIntConst tells the two apart.
  int32_t intConstValue(const char* name) const {
    const int32_t* cell = intConst(name);
    return cell ? *cell : -1;
  }
  bool hasIntConst(const char* name) const { return intConst(name) != nullptr; }

  // Hands back the compile code instead of expecting 0, for tests where the function names should
  // be unknown.
  int32_t compileCode(const char* source) const {
    Program p;
    int32_t begin = 0, end = 0;
    return e.RealCom(source, 0, &p.handle, &p.paraMax, &p.para, &begin, &end);
  }
  // The expectation is not fatal: after a failed compile the test goes on with whatever handle was
  // left, and run() turns a null one into NaN.
  Program compile(const char* source) const {
    Program p;
    int32_t begin = 0, end = 0;
    EXPECT_EQ(e.RealCom(source, 0, &p.handle, &p.paraMax, &p.para, &begin, &end), 0)
        << source << " at " << begin << ".." << end;
    return p;
  }
  double run(const Program& p, const std::vector<double>& args = {}) const {
    EXPECT_EQ(static_cast<int32_t>(args.size()), p.paraMax + 1);
    // Writing arguments into para is only right when their number matches. NaN equals nothing, so
    // an EXPECT_EQ on the result fails too.
    if (!p.handle || static_cast<int32_t>(args.size()) != p.paraMax + 1) return kNaN;
    for (std::size_t i = 0; i < args.size(); ++i)
      p.para[i] = args[i];
    return e.RealCal(p.handle, p.para);
  }
  // Compiles anew on each call; a test that compares the error's handle keeps its Program and uses
  // the other overload.
  double run(const char* source, const std::vector<double>& args = {}) const {
    return run(compile(source), args);
  }
  // A new object from a script that must succeed.
  double make(const char* source) {
    const double h = run(source);
    // Taking the error here also leaves none pending for the run that follows.
    const RunError err = takeRunError();
    EXPECT_EQ(err.kind, 0) << source << ": " << err.name << " " << err.code;
    return h;
  }
  int32_t typeOf(void* handle) const {
    // A filler that is neither 0 nor an expected identifier, so a query that writes no answer is
    // noticed.
    int32_t type = -12345;
    query_(handle, &type);
    return type;
  }
  int32_t typeOf(double value) const { return typeOf(handleOf(value)); }

  // Collects the message boxes, so tests can check their text or that there were none.
  lvx::platform::ScriptedPresenter boxes_;
  LvxIsLxData query_ = nullptr;
  int32_t realType_ = -1;
  int32_t charType_ = -1;
};

class LxData : public LxDataLoading {
 protected:
  void SetUp() override {
    LxDataLoading::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // before init() uses the engine.
    if (HasFatalFailure()) return;
    ASSERT_EQ(init(), 1);
    ASSERT_NE(query_, nullptr);
  }
};

TEST_F(LxData, PublishesTheQueryKeyAndTwoDistinctTypeIdentifiers) {
  EXPECT_EQ(tk::search(e, tk::kIsLxDataKey), reinterpret_cast<void*>(query_));
  EXPECT_TRUE(hasIntConst("real_s"));
  EXPECT_TRUE(hasIntConst("char_s"));
  EXPECT_NE(realType_, charType_);
  // The query answers 0 for whatever is not a live object, so neither identifier may be 0.
  EXPECT_NE(realType_, 0);
  EXPECT_NE(charType_, 0);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(LxData, RealArraysHaveTheDescribedLayoutAndZeroedData) {
  struct Case {
    const char* source;
    std::vector<int32_t> descriptor;
  };
  // A descriptor holds its own length, the element count, then the sizes. NewRealArray(2,3) gives
  // 4 entries and 2 * 3 = 6 elements; six sizes give 8 entries and 3*1*1*1*1*2 = 6.
  const Case cases[] = {
      {"NewRealArray(5)", {3, 5, 5}},
      {"NewRealArray(2,3)", {4, 6, 2, 3}},
      {"NewRealArray(2.9, 1, 4)", {5, 8, 2, 1, 4}},  // sizes lose their fraction
      {"NewRealArray(1)", {3, 1, 1}},
      {"NewRealArray(3,1,1,1,1,2)", {8, 6, 3, 1, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    const double h = make(c.source);
    // The handle must fit in the low 32 bits, with the upper half of the double left zero.
    EXPECT_EQ(bitsOf(h) >> 32, 0u) << c.source;
    ASSERT_NE(handleOf(h), nullptr) << c.source;
    EXPECT_EQ(descriptorOf(h), c.descriptor) << c.source;
    EXPECT_EQ(typeOf(h), realType_) << c.source;
    auto* data = static_cast<double*>(objectOf(h).data);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignof(double), 0u);
    for (int32_t i = 0; i < c.descriptor[1]; ++i) {
      EXPECT_EQ(data[i], 0.0) << c.source << " element " << i;
      data[i] = i + 0.5;  // every element is writable
    }
  }
}

TEST_F(LxData, StringsAreZeroFilledOneDimensionalByteBuffers) {
  // The fraction added below must be cut off: 30.75 makes a buffer of 30 bytes.
  for (int32_t size : {1, 30, 4097}) {
    const Program p = compile("(n)=NewString(n)");
    const double h = run(p, {size + 0.75});
    ASSERT_EQ(takeRunError().kind, 0) << size;
    EXPECT_EQ(bitsOf(h) >> 32, 0u);
    EXPECT_EQ(descriptorOf(h), (std::vector<int32_t>{3, size, size}));
    EXPECT_EQ(typeOf(h), charType_);
    auto* bytes = static_cast<char*>(objectOf(h).data);
    for (int32_t i = 0; i < size; ++i)
      EXPECT_EQ(bytes[i], 0) << i;
    // Writes the full size, so that a buffer shorter than its descriptor says can show up under a
    // memory checker.
    std::memset(bytes, 'x', static_cast<std::size_t>(size));
  }
}

TEST_F(LxData, TheTypeQueryNeverReadsWhatIsNotALiveObject) {
  const double array = make("NewRealArray(4)");
  const double text = make("NewString(16)");
  const double gone = make("NewRealArray(2,2)");
  // Freed only after the other two objects exist, so neither of them can have taken over its
  // address before it is queried.
  run(compile("(h)=FreeData(h)"), {gone});
  ASSERT_EQ(takeRunError().kind, 0);

  EXPECT_EQ(typeOf(array), realType_);
  EXPECT_EQ(typeOf(text), charType_);
  EXPECT_EQ(typeOf(gone), 0);

  // A random value may happen to hit one of the two live handles, where 0 would be the wrong
  // answer.
  const auto live = [&](uintptr_t v) {
    return v == reinterpret_cast<uintptr_t>(handleOf(array)) ||
           v == reinterpret_cast<uintptr_t>(handleOf(text));
  };
  for (uintptr_t v = 0; v <= 4096; ++v)
    EXPECT_EQ(typeOf(reinterpret_cast<void*>(v)), 0) << v;
  // The fixed seed makes a failure repeatable, and the generator yields 32-bit values, the range
  // handles lie in.
  std::mt19937 random(20240611);
  for (int i = 0; i < 20000; ++i) {
    const uintptr_t v = random();
    if (live(v)) continue;
    ASSERT_EQ(typeOf(reinterpret_cast<void*>(v)), 0) << v;
  }
  // Inside a live header, and a live handle with high bits set.
  const auto base = reinterpret_cast<uintptr_t>(handleOf(array));
  // The last value shares its low 32 bits with a live handle; the answer 0 shows that the upper
  // bits count as well.
  for (uintptr_t v : {base + 1, base + 8, base - 8, base | (uintptr_t{1} << 32)})
    EXPECT_EQ(typeOf(reinterpret_cast<void*>(v)), 0) << v;
  // A perfectly shaped object that this library did not make.
  int32_t descriptor[] = {3, 4, 4};
  double data[4] = {};
  tk::ObjectHeader fake{descriptor, data};
  EXPECT_EQ(typeOf(&fake), 0);
  query_(handleOf(array), nullptr);  // no place for the answer: nothing happens
}

TEST_F(LxData, HandlesTravelThroughScriptVariables) {
  // FreeData gives 0 on success, so the sum is 0 when both handles survived being stored in
  // variables.
  EXPECT_EQ(run("(:a,s)= a=NewRealArray(3,4), s=NewString(8), FreeData(s)+FreeData(a)"), 0);
  EXPECT_EQ(takeRunError().kind, 0);

  const double h = run("(:a)= a=NewRealArray(3), a");
  ASSERT_EQ(takeRunError().kind, 0);
  EXPECT_EQ(typeOf(h), realType_);
  // The handle leaves one program as its result and enters another as an argument, and still names
  // the same object.
  EXPECT_EQ(run("(x)=FreeData(x)", {h}), 0);
  EXPECT_EQ(takeRunError().kind, 0);
  EXPECT_EQ(typeOf(h), 0);
}

TEST_F(LxData, FreeingTwiceIsARunErrorOfTheCallingExpression) {
  const double h = make("NewString(4)");
  const Program p = compile("(h)=FreeData(h)");
  EXPECT_EQ(run(p, {h}), 0);
  EXPECT_EQ(takeRunError().kind, 0);
  // The result is 0 as before; only the run error tells a refused free from a good one.
  EXPECT_EQ(run(p, {h}), 0);
  const RunError err = takeRunError();
  EXPECT_EQ(err.kind, 2);
  EXPECT_EQ(err.name, "FreeData");
  EXPECT_EQ(err.code, 1);
  EXPECT_EQ(err.exprKind, 2);
  // The error names the program that made the call, not only the function.
  EXPECT_EQ(err.handle, p.handle);
}

TEST_F(LxData, BadArgumentsGiveTheFunctionsRunErrorCodes) {
  const double array = make("NewRealArray(2)");
  const double freedText = make("NewString(2)");
  run("(h)=FreeData(h)", {freedText});
  ASSERT_EQ(takeRunError().kind, 0);
  const double garbage = valueOfBits(0x12345678);
  struct Case {
    const char* source;
    std::vector<double> args;
    const char* name;
    int32_t code;
  };
  // The size limit applies to the total: 134217728 elements pass, one more does not, and 16384 *
  // 8193 = 134234112 is over it. 4096 cubed is 2^36, which would wrap to 0 in 32 bits and must
  // still be refused. 0.99 counts as 0.
  const Case cases[] = {
      {"NewRealArray()", {}, "NewRealArray", 1},
      {"(x)=NewRealArray(x)", {0}, "NewRealArray", 2},
      {"(x)=NewRealArray(x)", {0.99}, "NewRealArray", 2},
      {"(x)=NewRealArray(x)", {-3}, "NewRealArray", 2},
      {"(x)=NewRealArray(x)", {kNaN}, "NewRealArray", 2},
      {"(x)=NewRealArray(x)", {kInf}, "NewRealArray", 2},
      {"(x)=NewRealArray(x)", {134217729}, "NewRealArray", 2},
      {"(x,y)=NewRealArray(x,y)", {16384, 8193}, "NewRealArray", 2},
      {"(x,y)=NewRealArray(x,y)", {2, kNaN}, "NewRealArray", 2},
      {"(x,y,z)=NewRealArray(x,y,z)", {4096, 4096, 4096}, "NewRealArray", 2},
      {"(x)=NewString(x)", {0}, "NewString", 1},
      {"(x)=NewString(x)", {-1}, "NewString", 1},
      {"(x)=NewString(x)", {kNaN}, "NewString", 1},
      {"(x)=NewString(x)", {-kInf}, "NewString", 1},
      {"(x)=NewString(x)", {134217729}, "NewString", 1},
      {"(x)=FreeData(x)", {0}, "FreeData", 1},
      {"(x)=FreeData(x)", {3.5}, "FreeData", 1},
      {"(x)=FreeData(x)", {kNaN}, "FreeData", 1},
      {"(x)=FreeData(x)", {garbage}, "FreeData", 1},
      {"(x)=FreeData(x)", {freedText}, "FreeData", 1},
      {"(x)=OutString(x)", {0}, "OutString", 1},
      {"(x)=OutString(x)", {garbage}, "OutString", 1},
      {"(x)=OutString(x)", {array}, "OutString", 1},
      {"(x)=OutString(x)", {freedText}, "OutString", 1},
  };
  for (const Case& c : cases) {
    const Program p = compile(c.source);
    EXPECT_EQ(run(p, c.args), 0) << c.source;
    const RunError err = takeRunError();
    EXPECT_EQ(err.kind, 2) << c.source;
    EXPECT_EQ(err.name, c.name) << c.source;
    EXPECT_EQ(err.code, c.code) << c.source << " " << (c.args.empty() ? 0 : c.args[0]);
    EXPECT_EQ(err.exprKind, 2) << c.source;
    EXPECT_EQ(err.handle, p.handle) << c.source;
  }
  // A refused OutString must not have written anything before it failed.
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(typeOf(array), realType_);  // the failures touched no live object
}

TEST_F(LxData, APendingRunErrorIsNeverOverwritten) {
  const Program p = compile("(x)=FreeData(x)");
  // FreeData(0) would raise kind 2 with code 1 by itself, so finding 7, "host" and 9 shows that
  // the earlier error was kept.
  e.SetRunErr(7, "host", 9, 0, nullptr);
  run(p, {0});
  const RunError err = takeRunError();
  EXPECT_EQ(err.kind, 7);
  EXPECT_EQ(err.name, "host");
  EXPECT_EQ(err.code, 9);
}

TEST_F(LxData, OutStringWritesTheTextUpToTheFirstZeroByteOrTheSize) {
  struct Case {
    int32_t size;
    std::string bytes;
    std::string written;
  };
  // The bytes are copied without a terminator: "hello" in 16 bytes ends at the buffer's own zero
  // fill, while "a\0b" is cut after the "a".
  const Case cases[] = {
      {16, "hello", "hello"},           {5, "abcde", "abcde"},  // no zero byte: the whole buffer
      {8, std::string("a\0b", 3), "a"}, {4, "", ""},           {12, "数据 ok", "数据 ok"},
  };
  const Program make = compile("(n)=NewString(n)");
  const Program out = compile("(h)=OutString(h)");
  for (const Case& c : cases) {
    messages.clear();
    const double h = run(make, {static_cast<double>(c.size)});
    ASSERT_EQ(takeRunError().kind, 0);
    std::memcpy(objectOf(h).data, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(run(out, {h}), 0);
    EXPECT_EQ(takeRunError().kind, 0);
    // Exactly one message is expected per call, an empty one for the empty string.
    EXPECT_EQ(messages, std::vector<std::string>{c.written}) << c.bytes;
  }
}

TEST_F(LxData, OutStringWithoutAHostOutputWritesNothing) {
  const double h = make("NewString(8)");
  std::memcpy(objectOf(h).data, "quiet", 5);
  // With the hook gone the call still succeeds: no output is not a run error.
  removeHook(tk::kDllMessageKey);
  EXPECT_EQ(run("(h)=OutString(h)", {h}), 0);
  EXPECT_EQ(takeRunError().kind, 0);
  EXPECT_TRUE(messages.empty());
}

#if !defined(LVX_SANITIZE)
// Bytes of address space in use now.
std::size_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  // The first number in statm is the total program size, in pages.
  statm >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Caps the address space a little above what is in use, so that large allocations
// fail from here on.
void capAddressSpace(std::size_t headroom) {
  const rlim_t limit = addressSpaceInUse() + headroom;
  // The hard limit is lowered too, and an ordinary process cannot raise it again, so this belongs
  // in a child process that is about to exit.
  const rlimit cap{limit, limit};
  setrlimit(RLIMIT_AS, &cap);
}

using LxDataMemory = LxData;

TEST_F(LxDataMemory, ShortMemoryGivesTheOutOfMemoryCodes) {
  // The fast style forks without starting the program anew, so the child still has the library
  // loaded and the compiled program at hand.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* source;
    double size;
    const char* name;
    int32_t code;
  };
  // Both sizes are within the allowed range, so the failure comes from memory: 1 GiB of doubles or
  // 128 MiB of bytes against 32 MiB of headroom.
  const Case cases[] = {
      {"(n)=NewRealArray(n)", 134217728, "NewRealArray", 3},
      {"(n)=NewString(n)", 134217728, "NewString", 2},
  };
  for (const Case& c : cases) {
    const Program p = compile(c.source);
    const auto attempt = [&] {
      capAddressSpace(32 << 20);
      const double h = run(p, {c.size});
      const RunError err = takeRunError();
      const bool ok = h == 0 && err.kind == 2 && err.name == c.name;
      // The exit status carries the error code to the parent, with 100 for any other outcome.
      // _Exit skips destructors and exit handlers, which might need memory under the cap.
      std::_Exit(ok ? err.code : 100);
    };
    EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(c.code), "") << c.source;
  }
  // A string too large to copy for output once memory is short.
  const double big = make("NewString(100000000)");
  // Without a zero byte the text is the whole buffer, so a copy needs about 95 MiB, more than the
  // headroom.
  std::memset(objectOf(big).data, 'a', 100000000);
  const Program out = compile("(h)=OutString(h)");
  const auto attempt = [&] {
    capAddressSpace(32 << 20);
    run(out, {big});
    const RunError err = takeRunError();
    const bool ok = err.kind == 2 && err.name == "OutString" && messages.empty();
    std::_Exit(ok ? err.code : 100);
  };
  EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(2), "");
  // Runs in the parent, where no cap was set.
  run("(h)=FreeData(h)", {big});
}
#endif

TEST_F(LxDataLoading, FreeRemovesEverythingAndAReloadStartsAfresh) {
  ASSERT_EQ(init(), 1);
  // Kept to be called after the free, when the key can no longer be searched for.
  const LvxIsLxData query = query_;
  const double array = make("NewRealArray(10,10)");
  const double text = make("NewString(100)");
  EXPECT_EQ(entry_(engineLib_, 1), 0);  // already initialised: refused, nothing changes
  EXPECT_EQ(typeOf(array), realType_);
  EXPECT_TRUE(lvx::platform::lowOwned(handleOf(array)));
  EXPECT_TRUE(lvx::platform::lowOwned(handleOf(text)));

  EXPECT_EQ(release(), 1);
  // The objects left alive are freed (their data too: the sanitizer build checks).
  EXPECT_FALSE(lvx::platform::lowOwned(handleOf(array)));
  EXPECT_FALSE(lvx::platform::lowOwned(handleOf(text)));
  EXPECT_EQ(tk::search(e, tk::kIsLxDataKey), nullptr);
  EXPECT_FALSE(hasIntConst("real_s"));
  EXPECT_FALSE(hasIntConst("char_s"));
  // The function names must be gone from the engine, so even correct calls no longer compile.
  for (const char* source : {"NewRealArray(1)", "NewString(1)", "FreeData(1)", "OutString(1)"})
    EXPECT_NE(compileCode(source), 0) << source;
  int32_t type = -1;
  // The old pointer can still be called after the free and reports the former handles as no
  // objects.
  query(handleOf(array), &type);
  EXPECT_EQ(type, 0);
  query(handleOf(text), &type);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(release(), 1);  // a second free is harmless

  ASSERT_EQ(init(), 1);
  const double again = make("NewString(3)");
  EXPECT_EQ(typeOf(again), charType_);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(LxDataLoading, ARefusedTypeIdentifierFailsTheInitAndLeavesNothingBehind) {
  const int32_t taken = 77;
  // The name is occupied before the start, so the library cannot register its own char_s.
  ASSERT_EQ(e.SetConst(LVX_INT_CONST, "char_s", &taken), 0);
  EXPECT_EQ(init(), 0);
  const auto boxes = boxes_.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "char_s");
  EXPECT_EQ(boxes[0].caption, "LxData32注册常量失败！");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].type, lvx::platform::MB_OK | lvx::platform::MB_ICONQUESTION);
  EXPECT_EQ(tk::search(e, tk::kIsLxDataKey), nullptr);
  // The other constant must not remain after the failure, while char_s keeps the value 77 its
  // first owner gave it.
  EXPECT_FALSE(hasIntConst("real_s"));
  EXPECT_EQ(intConstValue("char_s"), 77);
  EXPECT_NE(compileCode("NewString(1)"), 0);
  // A free after the failed start reports success and still leaves the foreign constant alone.
  EXPECT_EQ(entry_(engineLib_, 0), 1);
  EXPECT_EQ(intConstValue("char_s"), 77);
}

TEST_F(LxDataLoading, ARefusedFunctionIsReportedAndNeverRemoved) {
  ASSERT_EQ(
      e.SetFunction(LVX_REAL_FUNC, "FreeData", reinterpret_cast<void*>(&someoneElsesFunction), 0),
      0);
  // Unlike a refused constant, a refused function does not fail the start: one box names it and
  // the rest is registered.
  ASSERT_EQ(init(), 1);
  const auto boxes = boxes_.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "FreeData");
  EXPECT_EQ(boxes[0].caption, "LxData32注册函数失败！");
  EXPECT_EQ(run("FreeData(1)"), 7);
  EXPECT_EQ(release(), 1);
  // The release takes away the library's own functions, such as NewString below, but not the one
  // registered by somebody else.
  EXPECT_EQ(run("FreeData(1)"), 7);
  EXPECT_NE(compileCode("NewString(1)"), 0);
}

TEST_F(LxDataLoading, AnEngineHandleWithoutTheEngineFunctionsFailsSilently) {
  // Passes the library's own handle where the engine's belongs. The start is refused without a
  // message box.
  EXPECT_EQ(entry_(lib_, 1), 0);
  EXPECT_EQ(tk::search(e, tk::kIsLxDataKey), nullptr);
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(LxDataLoading, AnIsLxDataKeyAlreadyThereFailsTheInit) {
  // The address only serves as a recognisable non-null entry; the test compares it and does not
  // call it.
  ASSERT_EQ(tk::insert(e, tk::kIsLxDataKey, reinterpret_cast<void*>(&output), nullptr), 0);
  EXPECT_EQ(init(), 0);
  EXPECT_FALSE(hasIntConst("real_s"));
  // The failed start must leave the foreign entry under the key as it was.
  EXPECT_EQ(tk::search(e, tk::kIsLxDataKey), reinterpret_cast<void*>(&output));
}

}  // namespace
