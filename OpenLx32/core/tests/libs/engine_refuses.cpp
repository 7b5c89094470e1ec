// An engine that exports every function the editor binds but cannot be started.
#define LVX_TEST_EXPORT extern "C" __attribute__((visibility("default")))

LVX_TEST_EXPORT bool InitLumvex() {
  return false;
}

#define LVX_TEST_STUB(name) \
  LVX_TEST_EXPORT void name() {}
LVX_TEST_STUB(LumvexVer)
LVX_TEST_STUB(FreeLumvex)
LVX_TEST_STUB(SetRunErr)
LVX_TEST_STUB(TestRunErr)
LVX_TEST_STUB(GetRunErr)
LVX_TEST_STUB(SetFunction)
LVX_TEST_STUB(SetConst)
LVX_TEST_STUB(DeleteConstOrFunction)
LVX_TEST_STUB(GetForStr)
LVX_TEST_STUB(SearchKey)
LVX_TEST_STUB(InsertKey)
LVX_TEST_STUB(DeleteKey)
LVX_TEST_STUB(DeletePrivateKey)
LVX_TEST_STUB(EnumKeyTypeValue)
LVX_TEST_STUB(LockKeyType)
