// The catalogue across the three kinds: lookups by handle, by name of a kind and as a
// called name (negative kinds, namespaces), live checks, string areas, deletion and
// repair, calls between kinds with the result buffer, and module namespaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "kinds_fixture.h"

namespace lvx {
namespace {

// What the last string host function saw of its caller's string area.
struct SeenArea {
  char* text = nullptr;
  int32_t length = 0;
};
SeenArea g_area;

template <class T>
double stringLength(const T& s, void* hCall) {
  g_area = {};
  GetForStr(hCall, &g_area.text, &g_area.length);
  const double index = static_cast<double>(s);
  if (!g_area.text || !(index >= 0 && index < g_area.length)) return -1;
  return static_cast<double>(std::strlen(g_area.text + static_cast<int32_t>(index)));
}
// istr(s) (integer) and cstr(s) (complex): the length of the caller's string s.
int32_t LVX_CALL hostIntStr(int32_t, int32_t* x, void* hCall) {
  return static_cast<int32_t>(stringLength(x[0], hCall));
}
Complex LVX_CALL hostCplxStr(int32_t, Complex* x, void* hCall) {
  return Complex{stringLength(x[0].re, hCall), 0};
}

// The last call of the release callback.
struct Released {
  int32_t kind = 0;
  void* first = nullptr;
  int32_t count = -1;
  int calls = 0;
};
Released g_released;
void LVX_CALL onRelease(int32_t kind, void* first, int32_t count) {
  g_released = {kind, first, count, g_released.calls + 1};
}

class CatalogueKinds : public KindsFixture {
 protected:
  void SetUp() override {
    KindsFixture::SetUp();
    ASSERT_EQ(SetFunction(LVX_INT_FUNC, "istr", reinterpret_cast<void*>(&hostIntStr), 0), 0);
    ASSERT_EQ(SetFunction(LVX_COMPLEX_FUNC, "cstr", reinterpret_cast<void*>(&hostCplxStr), 0), 0);
  }

  // The handle HFor gives a real script of module 0 for `name` and `kind`, as a
  // pointer (null when the result holds none).
  static void* hforFromScript(const std::string& name, int kind) {
    const Complex v = valueOf(LVX_REAL, "HFor(\"" + name + "\"," + std::to_string(kind) + ")", 0);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(bitsOf(v.re))));
  }

  static void expectErr(const RunErr& e, int32_t kind, int32_t exprKind, const void* handle) {
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.name, nullptr);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.exprKind, exprKind);
    EXPECT_EQ(e.handle, handle);
  }
};

// ---- GetFor by name of a kind ----

TEST_F(CatalogueKinds, GetForByKindFindsTheOwnModuleFirstThenThePublicOne) {
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    SCOPED_TRACE(kindLabel(kind));
    ExprRecord* pub = okK(kind, "f(x)=x", 2);
    ExprRecord* priv5 = okK(kind, "f(x)=x", -5);
    ExprRecord* only4 = okK(kind, "p(x)=x", -4);
    ASSERT_TRUE(pub && priv5 && only4);
    struct Row {
      int32_t askerModule;  // 99: a host (null context)
      ExprRecord* f;
      ExprRecord* p;
    };
    const Row rows[] = {
        {5, priv5, nullptr}, {-5, priv5, nullptr}, {2, pub, nullptr}, {7, pub, nullptr},
        {-7, pub, nullptr},  {4, pub, only4},      {-4, pub, only4},  {99, pub, nullptr},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE("asker in module " + std::to_string(row.askerModule));
      // The asker's own kind does not matter: a complex asker for every kind.
      ExprRecord* asker = row.askerModule == 99 ? nullptr : okK(LVX_COMPLEX, "0", row.askerModule);
      const int askerKind = asker ? LVX_COMPLEX : 0;
      EXPECT_EQ(found("f", kind, asker, askerKind), row.f);
      EXPECT_EQ(found("p", kind, asker, askerKind), row.p);
      for (int other : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
        if (other == kind) continue;
        EXPECT_EQ(found("f", other, asker, askerKind), nullptr);
      }
      if (asker) DeleteFor(LVX_COMPLEX, asker);
    }
    // A context whose kind byte is not 1, 2 or 3 finds nothing.
    ExprRecord* asker = okK(LVX_INT, "0", 5);
    EXPECT_EQ(found("f", kind, asker, 4), nullptr);
    EXPECT_EQ(found("f", kind, asker, 0), nullptr);
    EXPECT_EQ(found("", kind, nullptr, 0), nullptr);
    // Module 0 is the host's own module.
    ExprRecord* own0 = okK(kind, "f(x)=x", 0);
    EXPECT_EQ(found("f", kind, nullptr, 0), own0);
    for (ExprRecord* e : {pub, priv5, only4, own0})
      DeleteFor(kind, e);
    DeleteFor(LVX_INT, asker);
  }
}

TEST_F(CatalogueKinds, GetForFillsItsOutputsForEveryKind) {
  for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
    SCOPED_TRACE(kindLabel(kind));
    const KCompiled c = compileKind(kind, "g(a,b,c)=a", -6);
    ASSERT_EQ(c.code, 0);
    ExprRecord* asker = okK(LVX_REAL, "0", 6);
    LvxCallContext ctx{LVX_REAL, asker};
    int32_t module = 0, paraMax = 0;
    void *handle = nullptr, *para = nullptr;
    ASSERT_TRUE(GetFor("g", kind, &ctx, &module, &handle, &para, &paraMax));
    EXPECT_EQ(module, -6);
    EXPECT_EQ(handle, c.handle);
    EXPECT_EQ(para, c.para);
    EXPECT_EQ(paraMax, 2);
    DeleteFor(kind, c.handle);
    DeleteFor(LVX_REAL, asker);
  }
}

// ---- GetFor as a called name: negative kinds ----

TEST_F(CatalogueKinds, GetForWithANegativeKindResolvesAsTheCompilersDo) {
  ExprRecord* intPub = okK(LVX_INT, "u(x)=x", 2);
  ExprRecord* cplx5 = okK(LVX_COMPLEX, "u(z)=z", -5);
  ExprRecord* real6 = okK(LVX_REAL, "u(x)=x", -6);
  ASSERT_TRUE(intPub && cplx5 && real6);
  struct Row {
    int32_t askerModule;  // 99: a host
    ExprRecord* resolved;
    int resolvedKind;
  };
  const Row rows[] = {
      {5, cplx5, LVX_COMPLEX}, {-5, cplx5, LVX_COMPLEX}, {6, real6, LVX_REAL},
      {7, intPub, LVX_INT},    {2, intPub, LVX_INT},     {99, intPub, LVX_INT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("asker in module " + std::to_string(row.askerModule));
    ExprRecord* asker = row.askerModule == 99 ? nullptr : okK(LVX_INT, "0", row.askerModule);
    const int askerKind = asker ? LVX_INT : 0;
    for (int kind : {LVX_INT, LVX_REAL, LVX_COMPLEX}) {
      EXPECT_EQ(found("u", -kind, asker, askerKind),
                kind == row.resolvedKind ? row.resolved : nullptr)
          << "kind " << -kind;
    }
    if (asker) DeleteFor(LVX_INT, asker);
  }
  // By kind, the same asker in module 5 gets the public integer one: the two forms
  // differ.
  ExprRecord* asker5 = okK(LVX_REAL, "0", 5);
  EXPECT_EQ(found("u", LVX_INT, asker5, LVX_REAL), intPub);
  EXPECT_EQ(found("u", -LVX_INT, asker5, LVX_REAL), nullptr);
  // Kinds that name no expression kind find nothing.
  for (int32_t kind : {0, 4, -4, 7, -7}) {
    EXPECT_EQ(found("u", kind, nullptr, 0), nullptr) << kind;
  }
  EXPECT_EQ(found("u", -LVX_INT, asker5, 9), nullptr);
  EXPECT_EQ(found("nothing", -LVX_INT, nullptr, 0), nullptr);
}

// ---- GetFor and IsFor with handles; GetForStr ----

TEST_F(CatalogueKinds, HandlesAreValidatedOnlyOnceRegistered) {
  ExprRecord* i = okK(LVX_INT, "hi(x)=x", 0);
  ExprRecord* c = okK(LVX_COMPLEX, "hc(z,w)=z", 0);
  ASSERT_TRUE(i && c);
  int32_t module, paraMax;
  void *handle, *para;
  EXPECT_FALSE(GetFor(nullptr, LVX_INT, i, &module, &handle, &para, &paraMax));
  EXPECT_FALSE(IsFor(nullptr, LVX_INT, 0, i, i->Data, 0));

  EXPECT_EQ(hforFromScript("hi", LVX_INT), i);
  EXPECT_EQ(hforFromScript("hc", LVX_COMPLEX), c);
  for (auto [e, kind, paraMaxOf] : {std::tuple{i, LVX_INT, 0}, std::tuple{c, LVX_COMPLEX, 1}}) {
    SCOPED_TRACE(kindLabel(kind));
    handle = para = nullptr;
    ASSERT_TRUE(GetFor(nullptr, kind, e, &module, &handle, &para, &paraMax));
    EXPECT_EQ(handle, e);
    EXPECT_EQ(para, e->Data);
    EXPECT_EQ(paraMax, paraMaxOf);
    EXPECT_EQ(module, 0);
    EXPECT_TRUE(IsFor(nullptr, kind, 0, e, e->Data, paraMaxOf));
    EXPECT_TRUE(IsFor(exprName(e), kind, 0, e, e->Data, paraMaxOf));
    EXPECT_FALSE(IsFor(nullptr, kind, 1, e, e->Data, paraMaxOf));
    EXPECT_FALSE(IsFor(nullptr, kind, 0, e, e->Data, paraMaxOf + 1));
    // Registered with its own kind only.
    const int other = kind == LVX_INT ? LVX_REAL : LVX_INT;
    EXPECT_FALSE(GetFor(nullptr, other, e, &module, &handle, &para, &paraMax));
    EXPECT_FALSE(IsFor(nullptr, other, 0, e, e->Data, paraMaxOf));
    EXPECT_NE(e->Code[kFlags] & kFlagHandleKey, 0);
  }
  // Deleting the expression removes its handle key: the old handle no longer passes.
  DeleteFor(LVX_INT, i);
  EXPECT_FALSE(GetFor(nullptr, LVX_INT, i, &module, &handle, &para, &paraMax));
  EXPECT_FALSE(IsFor(nullptr, LVX_INT, 0, i, nullptr, 0));
}

TEST_F(CatalogueKinds, IsForChecksChainOrListAndEveryAttribute) {
  for (int kind : {LVX_INT, LVX_COMPLEX}) {
    SCOPED_TRACE(kindLabel(kind));
    ExprRecord* named = okK(kind, "h(x,y)=x", 3);
    ExprRecord* unnamed = okK(kind, "(x)=x", -3);
    ASSERT_TRUE(named && unnamed);
    EXPECT_TRUE(IsFor("h", kind, 3, named, named->Data, 1));
    EXPECT_FALSE(IsFor("h", kind, -3, named, named->Data, 1));
    EXPECT_FALSE(IsFor("h", kind, 3, named, unnamed->Data, 1));
    EXPECT_FALSE(IsFor("h", kind, 3, named, named->Data, 0));
    EXPECT_FALSE(IsFor("h", kind == LVX_INT ? LVX_COMPLEX : LVX_INT, 3, named, named->Data, 1));
    EXPECT_FALSE(IsFor("", kind, 3, named, named->Data, 1));
    EXPECT_TRUE(IsFor("", kind, -3, unnamed, unnamed->Data, 0));
    EXPECT_FALSE(IsFor("h", kind, -3, unnamed, unnamed->Data, 0));
    DeleteFor(kind, named);
    DeleteFor(kind, unnamed);
  }
}

TEST_F(CatalogueKinds, GetForStrGivesTheCallersStringArea) {
  // Through the call context of an integer and a complex caller.
  ExprRecord* i = okK(LVX_INT, "si()=istr(\"hello\")+istr(\"\")+istr(99)*1000");
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(sameZ(runK(LVX_INT, i), {5 + 0 - 1000, 0}));
  EXPECT_EQ(g_area.text, reinterpret_cast<char*>(i->Code));
  EXPECT_EQ(g_area.length, i->Words[kCodeStart]);
  ExprRecord* c = okK(LVX_COMPLEX, "cstr(\"abc\")");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(sameZ(runK(LVX_COMPLEX, c), {3, 0}));
  EXPECT_EQ(g_area.text, reinterpret_cast<char*>(c->Code));
  EXPECT_EQ(g_area.length, c->Words[kCodeStart]);

  // Without a context: a registered handle and its kind, else 0 and 0.
  auto area = [](void* handle, int32_t kind) {
    SeenArea a{static_cast<char*>(handle), kind};
    GetForStr(nullptr, &a.text, &a.length);
    return a;
  };
  SeenArea a = area(i, LVX_INT);
  EXPECT_EQ(a.text, nullptr);
  EXPECT_EQ(a.length, 0);
  ASSERT_EQ(hforFromScript("si", LVX_INT), i);
  a = area(i, LVX_INT);
  EXPECT_EQ(a.text, reinterpret_cast<char*>(i->Code));
  EXPECT_EQ(a.length, i->Words[kCodeStart]);
  a = area(i, LVX_COMPLEX);
  EXPECT_EQ(a.text, nullptr);
  EXPECT_EQ(a.length, 0);

  // An invalid expression reports its negative mark as the length.
  ASSERT_NE(okK(LVX_COMPLEX, "callee(z)=z", 0), nullptr);
  ExprRecord* caller = okK(LVX_INT, "caller(x)=callee(x,0)", 0);
  ASSERT_NE(caller, nullptr);
  ASSERT_EQ(hforFromScript("caller", LVX_INT), caller);
  int32_t module, paraMax;
  void *handle, *para;
  ASSERT_TRUE(GetFor("callee", LVX_COMPLEX, nullptr, &module, &handle, &para, &paraMax));
  DeleteFor(LVX_COMPLEX, handle);
  a = area(caller, LVX_INT);
  EXPECT_EQ(a.text, reinterpret_cast<char*>(caller->Code));
  EXPECT_EQ(a.length, -4);
}

// ---- deletion and repair ----

TEST_F(CatalogueKinds, DeletingACalleeOfAnotherKindInvalidatesTheCallerUntilItIsRecompiled) {
  struct Row {
    int calleeKind;
    const char* callee;
    const char* callee2;  // the callee compiled again, with another value
    int callerKind;
    const char* caller;
    double before;
    double after;
  };
  const Row rows[] = {
      {LVX_COMPLEX, "d(z)=z*2", "d(z)=z*3", LVX_INT, "g(x)=d(x,0)+1", 5, 7},
      {LVX_INT, "d(x)=x*2", "d(x)=x*3", LVX_REAL, "g(x)=d(x)+1", 5, 7},
      {LVX_REAL, "d(x)=x*2", "d(x)=x*3", LVX_COMPLEX, "g(z)=d(z)+1", 5, 7},
      {LVX_INT, "d(x)=x*2", "d(x)=x*3", LVX_INT, "g(x)=d(x)+1", 5, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.callerKind)) + " caller of " +
                 kindLabel(row.calleeKind) + " callee");
    ExprRecord* d = okK(row.calleeKind, row.callee, 1);
    ExprRecord* g = okK(row.callerKind, row.caller, 1);
    ASSERT_TRUE(d && g);
    std::vector<Complex> two{{2, 0}};
    EXPECT_TRUE(sameZ(runK(row.callerKind, g, two), {row.before, 0}));
    DeleteFor(row.calleeKind, d);
    EXPECT_EQ(g->Words[kCodeStart], -4);
    EXPECT_TRUE(sameZ(runK(row.callerKind, g, two), {0, 0}));
    expectErr(takeRunError(), 4, row.callerKind, g);
    // A new callee does not repair the caller.
    ExprRecord* d2 = okK(row.calleeKind, row.callee2, 1);
    ASSERT_NE(d2, nullptr);
    EXPECT_TRUE(sameZ(runK(row.callerKind, g, two), {0, 0}));
    expectErr(takeRunError(), 4, row.callerKind, g);
    // The invalid caller is still catalogued and deletable; compiled again it runs.
    EXPECT_EQ(found("g", row.callerKind, nullptr, 0), g);
    DeleteFor(row.callerKind, g);
    EXPECT_EQ(found("g", row.callerKind, nullptr, 0), nullptr);
    ExprRecord* g2 = okK(row.callerKind, row.caller, 1);
    ASSERT_NE(g2, nullptr);
    EXPECT_TRUE(sameZ(runK(row.callerKind, g2, two), {row.after, 0}));
    EXPECT_EQ(takeRunError().kind, 0);
    // Deleting the caller first unlinks it from its callee.
    DeleteFor(row.callerKind, g2);
    EXPECT_EQ(d2->Words[kCallers], 0);
    DeleteFor(row.calleeKind, d2);
  }
}

TEST_F(CatalogueKinds, DeletingAFunctionInvalidatesItsCallersOfEveryKind) {
  struct Row {
    int kind;
    int32_t functionKind;
    const char* function;
    void* entry;
    const char* caller;
    double value;
  };
  const Row rows[] = {
      {LVX_INT, LVX_INT_FUNC, "inargs", reinterpret_cast<void*>(&hostIntNargs), "g()=inargs(1,2)",
       2},
      {LVX_REAL, LVX_REAL_FUNC, "nargs", reinterpret_cast<void*>(&hostNargs), "g()=nargs(1,2)", 2},
      {LVX_COMPLEX, LVX_COMPLEX_FUNC, "cnargs", reinterpret_cast<void*>(&hostCplxNargs),
       "g()=cnargs(1,2)", 2},
      // Built-ins go the same way.
      {LVX_INT, LVX_INT_FUNC, "max", nullptr, "g()=max(1,2)", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.kind)) + " " + row.function);
    ExprRecord* g = okK(row.kind, row.caller, 2);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(sameZ(runK(row.kind, g), {row.value, 0}));
    DeleteConstOrFunction(row.functionKind, row.function);
    EXPECT_EQ(g->Words[kCodeStart], -5);
    EXPECT_TRUE(sameZ(runK(row.kind, g), {0, 0}));
    expectErr(takeRunError(), 5, row.kind, g);
    if (!row.entry) {
      DeleteFor(row.kind, g);
      EXPECT_EQ(compileKind(row.kind, row.caller, 2).code, 25);
      continue;
    }
    // Registering the function again does not repair the caller; compiling does.
    ASSERT_EQ(SetFunction(row.functionKind, row.function, row.entry, -2), 0);
    EXPECT_TRUE(sameZ(runK(row.kind, g), {0, 0}));
    expectErr(takeRunError(), 5, row.kind, g);
    DeleteFor(row.kind, g);
    ExprRecord* g2 = okK(row.kind, row.caller, 2);
    ASSERT_NE(g2, nullptr);
    EXPECT_TRUE(sameZ(runK(row.kind, g2), {row.value, 0}));
    EXPECT_EQ(takeRunError().kind, 0);
    DeleteFor(row.kind, g2);
  }
}

TEST_F(CatalogueKinds, DeletionRunsTheFreeSectionOfEveryKind) {
  ExprRecord* i = okK(LVX_INT, "fi(x:static,free:common,wi)=wi=free*10+7", 1);
  ExprRecord* c = okK(LVX_COMPLEX, "fc(z:static,free:common,wc)=wc=free, free=free+5i", 1);
  ASSERT_TRUE(i && c);
  std::vector<Complex> arg{{0, 0}};
  runK(LVX_INT, i, arg);
  runK(LVX_COMPLEX, c, arg);
  KeyEntry* wi = engine().keys.find("wi", 2, variableKeyType(LVX_INT));
  KeyEntry* wc = engine().keys.find("wc", 2, variableKeyType(LVX_COMPLEX));
  ASSERT_TRUE(wi && wc);
  EXPECT_EQ(*static_cast<int32_t*>(wi->value), 7);
  EXPECT_TRUE(sameZ(*static_cast<Complex*>(wc->value), {0, 0}));
  // Other kinds than 1, 2, 3 delete nothing.
  DeleteFor(0, i);
  DeleteFor(4, i);
  EXPECT_EQ(found("fi", LVX_INT, nullptr, 0), i);
  // Deleting runs the expression once with free set to 1; a complex free variable
  // gets only a new real part.
  DeleteFor(LVX_INT, i);
  EXPECT_EQ(*static_cast<int32_t*>(wi->value), 17);
  DeleteFor(LVX_COMPLEX, c);
  EXPECT_TRUE(sameZ(*static_cast<Complex*>(wc->value), {1, 5}));
  EXPECT_EQ(takeRunError().kind, 0);
}

TEST_F(CatalogueKinds, AnInvalidExpressionsStaticsGoToTheReleaseCallback) {
  ASSERT_NE(okK(LVX_REAL, "cal(x)=x", 2), nullptr);
  ExprRecord* gi = okK(LVX_INT, "gi(x:static,a,b,free)=cal(x)", 2);
  ExprRecord* gc = okK(LVX_COMPLEX, "gc(z:static,a,free)=cal(z)", 2);
  ASSERT_TRUE(gi && gc);
  ExMsgWithLumvex(5, reinterpret_cast<void*>(&onRelease), nullptr, nullptr);
  g_released = {};
  DeleteFor(LVX_REAL, found("cal", LVX_REAL, nullptr, 0));
  EXPECT_EQ(g_released.calls, 0);
  void* intFirst = static_cast<int32_t*>(gi->Data) + 2;
  void* cplxFirst = static_cast<Complex*>(gc->Data) + 2;
  DeleteFor(LVX_INT, gi);
  EXPECT_EQ(g_released.calls, 1);
  EXPECT_EQ(g_released.kind, LVX_INT);
  EXPECT_EQ(g_released.first, intFirst);
  EXPECT_EQ(g_released.count, 2);
  DeleteFor(LVX_COMPLEX, gc);
  EXPECT_EQ(g_released.calls, 2);
  EXPECT_EQ(g_released.kind, LVX_COMPLEX);
  EXPECT_EQ(g_released.first, cplxFirst);
  EXPECT_EQ(g_released.count, 1);
  ExMsgWithLumvex(6, nullptr, nullptr, nullptr);
  EXPECT_EQ(takeRunError().kind, 0);
}

// ---- calls between kinds and the result buffer ----

TEST_F(CatalogueKinds, CallsBetweenKindsInAllSixDirectionsFillTheResultBuffer) {
  ASSERT_NE(okK(LVX_INT, "ni(x)=x*2", 1), nullptr);
  ASSERT_NE(okK(LVX_REAL, "nr(x)=x*1.5", 1), nullptr);
  ASSERT_NE(okK(LVX_COMPLEX, "nc(z)=z*i", 1), nullptr);
  // A known complex value fills all 16 bytes before each row, so that the bytes a
  // callee does not write are known.
  ASSERT_NE(okK(LVX_COMPLEX, "fill16()=1.25+2.75i", 1), nullptr);
  ExprRecord* prime = okK(LVX_REAL, "fill16()", 1);
  ASSERT_NE(prime, nullptr);
  unsigned char primed[16];

  struct Row {
    int callerKind;
    const char* source;  // r = the call's value; the rest from GetCalByte
    int calleeKind;
    Complex calleeResult;  // in the callee's own form
    Complex callValue;     // what the call yields in the caller
  };
  const Row rows[] = {
      {LVX_INT, "f(r,a,b,c,d)=r=nr(3),GetCalByte(&a,&b,&c,&d)", LVX_REAL, {4.5, 0}, {4, 0}},
      {LVX_INT, "f(r,a,b,c,d)=r=nc(1,2),GetCalByte(&a,&b,&c,&d)", LVX_COMPLEX, {-2, 1}, {-2, 0}},
      {LVX_REAL, "f(r,a,b)=r=ni(2.7),GetCalByte(&a,&b)", LVX_INT, {4, 0}, {4, 0}},
      {LVX_REAL, "f(r,a,b)=r=nc(1,2),GetCalByte(&a,&b)", LVX_COMPLEX, {-2, 1}, {-2, 0}},
      {LVX_COMPLEX, "f(r,a)=r=ni(2.7+5i),GetCalByte(&a)", LVX_INT, {4, 0}, {4, 0}},
      {LVX_COMPLEX, "f(r,a)=r=nr(3+7i),GetCalByte(&a)", LVX_REAL, {4.5, 0}, {4.5, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.callerKind)) + ": " + row.source);
    runK(LVX_REAL, prime);
    std::memcpy(primed, engine().crossBuffer, sizeof primed);
    ExprRecord* f = okK(row.callerKind, row.source, 3);
    if (!f) continue;
    std::vector<Complex> args(static_cast<std::size_t>(f->Words[kParaMax] + 1), Complex{0, 0});
    const Complex got = runK(row.callerKind, f, args);
    EXPECT_EQ(takeRunError().kind, 0);
    EXPECT_TRUE(sameZ(args[0], row.callValue));

    // The buffer: the callee's result in its own form over the primed bytes.
    unsigned char want[16];
    std::memcpy(want, primed, sizeof want);
    if (row.calleeKind == LVX_INT) {
      const auto v = static_cast<int32_t>(row.calleeResult.re);
      std::memcpy(want, &v, sizeof v);
    } else if (row.calleeKind == LVX_REAL) {
      std::memcpy(want, &row.calleeResult.re, sizeof(double));
    } else {
      std::memcpy(want, &row.calleeResult, sizeof(Complex));
    }
    EXPECT_EQ(std::memcmp(engine().crossBuffer, want, sizeof want), 0);

    // GetCalByte in the caller's units.
    if (row.callerKind == LVX_INT) {
      int32_t words[4];
      std::memcpy(words, want, sizeof words);
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(args[1 + k].re, words[k]) << "word " << k;
      EXPECT_EQ(got.re, words[0]);
    } else if (row.callerKind == LVX_REAL) {
      double parts[2];
      std::memcpy(parts, want, sizeof parts);
      EXPECT_TRUE(sameValue(args[1].re, parts[0]));
      EXPECT_TRUE(sameValue(args[2].re, parts[1]));
      EXPECT_TRUE(sameValue(got.re, parts[0]));
    } else {
      Complex z;
      std::memcpy(&z, want, sizeof z);
      EXPECT_TRUE(sameZ(args[1], z));
      EXPECT_TRUE(sameZ(got, z));
    }
    DeleteFor(row.callerKind, f);
  }
}

TEST_F(CatalogueKinds, AddressArgumentsOfCallsBetweenKindsAreWrittenBack) {
  ASSERT_NE(okK(LVX_COMPLEX, "cz(z)=z=z*i", 1), nullptr);
  ASSERT_NE(okK(LVX_INT, "iz(x)=x=x*3", 1), nullptr);
  ASSERT_NE(okK(LVX_REAL, "rz(x)=x=x*2.5", 1), nullptr);
  struct Row {
    int kind;
    const char* source;
    std::vector<Complex> args;
    std::vector<Complex> after;
  };
  const Row rows[] = {
      // A complex callee of a real or integer caller: two values per argument.
      {LVX_REAL, "f(a,b)=cz(&a,&b)", {{1, 0}, {2, 0}}, {{-2, 0}, {1, 0}}},
      {LVX_INT, "f(a,b)=cz(&a,&b)", {{1, 0}, {2, 0}}, {{-2, 0}, {1, 0}}},
      {LVX_REAL, "f(a,b)=cz(a,&b)", {{1, 0}, {2, 0}}, {{1, 0}, {1, 0}}},
      // Into integers by truncation.
      {LVX_REAL, "f(a)=iz(&a)", {{2.9, 0}}, {{6, 0}}},
      {LVX_INT, "f(a)=rz(&a)", {{3, 0}}, {{7, 0}}},
      // A complex caller keeps the imaginary part of its variable.
      {LVX_COMPLEX, "f(z)=iz(&z)", {{2.5, 7}}, {{6, 7}}},
      {LVX_COMPLEX, "f(z)=rz(&z)", {{2, 7}}, {{5, 7}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kindLabel(row.kind)) + ": " + row.source);
    ExprRecord* f = okK(row.kind, row.source, 3);
    if (!f) continue;
    EXPECT_TRUE(ParaModify(row.kind, f));
    std::vector<Complex> args = row.args;
    runK(row.kind, f, args);
    EXPECT_EQ(takeRunError().kind, 0);
    for (std::size_t k = 0; k < args.size(); ++k)
      EXPECT_TRUE(sameZ(args[k], row.after[k])) << "argument " << k;
    DeleteFor(row.kind, f);
  }
}

// ---- namespaces ----

class Namespaces : public CatalogueKinds {
 protected:
  // Runs a real script in `module` and gives its value (the result code of Module or
  // OutFun).
  static double script(int32_t module, const std::string& source) {
    const double v = valueOf(LVX_REAL, source, module).re;
    EXPECT_EQ(takeRunError().kind, 0) << source;
    return v;
  }
};

TEST_F(Namespaces, QualifiedCallsGoThroughExportedExpressionsAndMemberNamespaces) {
  // Module 1: namespace N1 with member N2, exporting the private real f; hid stays
  // unexported. Module 2: namespace N2 with member N1 (a cycle), exporting the
  // private complex g.
  ExprRecord* f = okK(LVX_REAL, "f(x)=x+1", -1);
  ExprRecord* hid = okK(LVX_INT, "hid(x)=x", -1);
  ExprRecord* g = okK(LVX_COMPLEX, "g(z)=z*10", -2);
  ASSERT_TRUE(f && hid && g);
  EXPECT_EQ(script(1, "Module(\"N1\",\"N2\")"), 0);
  EXPECT_EQ(script(1, "OutFun(\"f\")"), 0);
  EXPECT_EQ(script(2, "Module(\"N2\",\"N1\")"), 0);
  EXPECT_EQ(script(-2, "OutFun(\"g\")"), 0);
  EXPECT_NE(f->Code[kFlags] & kFlagOutFun, 0);
  EXPECT_NE(g->Code[kFlags] & kFlagOutFun, 0);
  EXPECT_EQ(hid->Code[kFlags] & kFlagOutFun, 0);

  struct Row {
    int kind;
    const char* source;
    Complex value;
  };
  const Row calls[] = {
      {LVX_REAL, "N1::f(2)", {3, 0}},
      {LVX_REAL, "N2::g(2,0)", {20, 0}},
      {LVX_REAL, "N1::g(2,0)", {20, 0}},  // found in the member N2
      {LVX_REAL, "N2::f(2)", {3, 0}},     // found in the member N1
      {LVX_REAL, "N1::N2::g(2,0)", {20, 0}},
      {LVX_REAL, "N1::N2::N1::f(2)", {3, 0}},
      {LVX_REAL, "N1 :: N2 ::  g(2,0)", {20, 0}},
      {LVX_REAL, "N1::f[2]", {3, 0}},
      {LVX_INT, "N1::f(2)", {3, 0}},
      {LVX_COMPLEX, "N2::g(2+i)", {20, 10}},
      {LVX_COMPLEX, "N1::f(2+i)", {3, 0}},
  };
  for (const Row& row : calls) {
    SCOPED_TRACE(std::string(kindLabel(row.kind)) + ": " + row.source);
    EXPECT_TRUE(sameZ(valueOf(row.kind, row.source, 3), row.value));
  }

  struct CodeRow {
    const char* source;
    int32_t code;
    int32_t begin;
    int32_t end;
  };
  const CodeRow errors[] = {
      {"f(2)", 25, 0, 0},             // private to module 1
      {"N1::hid(1)", 25, 0, 6},       // not exported
      {"N1::nothing(1)", 25, 0, 10},  // searched through the cycle, not found
      {"N3::f(1)", 25, 0, 4},         // no such namespace
      {"N1::N3::f(1)", 25, 0, 8},     // not a member
      {"N2::N2::g(1,0)", 25, 0, 8},   // N2 is not its own member
      {"N1::f(1,2)", 33, 0, 9},       // argument count of the real callee
      {"(x)=x+N1::nothing(1)", 25, 6, 16},
  };
  for (const CodeRow& row : errors) {
    SCOPED_TRACE(row.source);
    const KCompiled r = compileKind(LVX_REAL, row.source, 3);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.begin, row.begin);
    EXPECT_EQ(r.end, row.end);
  }

  // GetFor with qualified names: as called names only.
  EXPECT_EQ(found("N1::f", -LVX_REAL, nullptr, 0), f);
  EXPECT_EQ(found("N1::g", -LVX_COMPLEX, nullptr, 0), g);
  EXPECT_EQ(found("N1::N2::g", -LVX_COMPLEX, nullptr, 0), g);
  EXPECT_EQ(found("N1 :: f", -LVX_REAL, nullptr, 0), f);
  EXPECT_EQ(found("N1::g", -LVX_REAL, nullptr, 0), nullptr);
  EXPECT_EQ(found("N1::f", LVX_REAL, nullptr, 0), nullptr);
  EXPECT_EQ(found("N1::nothing", -LVX_REAL, nullptr, 0), nullptr);
  EXPECT_EQ(found("N1::hid", -LVX_INT, nullptr, 0), nullptr);
}

TEST_F(Namespaces, TheShallowestMatchWinsThenTheFirstMemberListed) {
  // q is exported in N4 (module 4) and N5 (module 5); N6 lists N7 then N5, and N7
  // lists N4: the match in N5 is one level up, so it wins although N7 comes first.
  ASSERT_NE(okK(LVX_REAL, "q(x)=x+400", -4), nullptr);
  ASSERT_NE(okK(LVX_REAL, "q(x)=x+500", -5), nullptr);
  EXPECT_EQ(script(4, "Module(\"N4\")"), 0);
  EXPECT_EQ(script(4, "OutFun(\"q\")"), 0);
  EXPECT_EQ(script(5, "Module(\"N5\")"), 0);
  EXPECT_EQ(script(5, "OutFun(\"q\")"), 0);
  EXPECT_EQ(script(6, "Module(\"N6\",\"N7\",\"N5\")"), 0);
  EXPECT_EQ(script(7, "Module(\"N7\",\"N4\")"), 0);
  EXPECT_EQ(script(8, "Module(\"N8\",\"N4\",\"N5\")"), 0);
  EXPECT_EQ(script(9, "Module(\"N9\",\"N5\",\"N4\")"), 0);
  EXPECT_TRUE(sameZ(valueOf(LVX_REAL, "N6::q(0)", 3), {500, 0}));
  EXPECT_TRUE(sameZ(valueOf(LVX_REAL, "N7::q(0)", 3), {400, 0}));
  EXPECT_TRUE(sameZ(valueOf(LVX_REAL, "N8::q(0)", 3), {400, 0}));
  EXPECT_TRUE(sameZ(valueOf(LVX_REAL, "N9::q(0)", 3), {500, 0}));
  // A namespace's own export wins over its members'.
  ASSERT_NE(okK(LVX_INT, "q(x)=x+800", -8), nullptr);
  EXPECT_EQ(script(8, "OutFun(\"q\")"), 0);
  EXPECT_TRUE(sameZ(valueOf(LVX_REAL, "N8::q(0)", 3), {800, 0}));
}

TEST_F(Namespaces, ANamespaceGoesWithTheLastExpressionOfItsModule) {
  ExprRecord* g = okK(LVX_INT, "g(x)=x*10", -2);
  ASSERT_NE(g, nullptr);
  const KCompiled decl = compileKind(LVX_REAL, "Module(\"N2\")*10+OutFun(\"g\")", 2);
  ASSERT_EQ(decl.code, 0);
  EXPECT_TRUE(sameZ(runK(LVX_REAL, decl.expr()), {0, 0}));
  ASSERT_NE(engine().keys.find("N2", 2, kNamespaceKeyType), nullptr);
  EXPECT_TRUE(sameZ(valueOf(LVX_INT, "N2::g(2)", 3), {20, 0}));
  // The name is taken while module 2 lives.
  EXPECT_EQ(script(9, "Module(\"N2\")"), 5);
  DeleteFor(LVX_INT, g);
  DeleteFor(LVX_REAL, decl.handle);
  EXPECT_EQ(engine().keys.find("N2", 2, kNamespaceKeyType), nullptr);
  EXPECT_EQ(compileKind(LVX_INT, "N2::g(2)", 3).code, 25);
  EXPECT_EQ(script(9, "Module(\"N2\")"), 0);
}

}  // namespace
}  // namespace lvx
