// A probe extension library for the host tests. Built several times: LVX_PROBE_NAME is
// its name, LVX_PROBE_INIT_RESULT what its init call answers (0 is a refusal).
#include <cstring>

#include "lumvex_dll.h"
#include "probe_protocol.h"

namespace {

namespace test = lvx::hosttest;

constexpr char kName[] = LVX_PROBE_NAME;
constexpr int32_t kNameLen = sizeof kName - 1;
int g_registered = 1;  // the value of the probe's key: any non-null address

template <class F>
F bound(void* hEngine, const char* name) {
  return reinterpret_cast<F>(lvx::platform::findSymbol(hEngine, name));
}

}  // namespace

LVX_LIBRARY_ENTRY LumvexDll(void* hEngine, int32_t Init) {
  auto searchKey = bound<decltype(&::SearchKey)>(hEngine, "SearchKey");
  auto insertKey = bound<decltype(&::InsertKey)>(hEngine, "InsertKey");
  auto deleteKey = bound<decltype(&::DeleteKey)>(hEngine, "DeleteKey");
  if (searchKey == nullptr || insertKey == nullptr || deleteKey == nullptr) return 0;

  auto journal = reinterpret_cast<test::ProbeJournal>(
      searchKey(test::kJournalKey, test::kJournalKeyLen, test::kProbeKeyType));
  if (journal != nullptr) journal(kName, Init, hEngine);

  if ((Init & 0xFF) == 0) {
    deleteKey(kName, kNameLen, test::kProbeKeyType);
    return 1;
  }
  if (LVX_PROBE_INIT_RESULT == 0) return 0;
  void* old = nullptr;
  if (insertKey(kName, kNameLen, test::kProbeKeyType, &g_registered, nullptr, &old) != 0) return 0;
  return LVX_PROBE_INIT_RESULT;
}
