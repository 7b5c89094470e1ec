// What the probe libraries and the host tests agree on.
//
// A probe library's LumvexDll looks up the journal the test put into the engine's key
// tree and tells it every call (its own name, the init argument and the engine handle
// it was given). Between a successful init and the free it also holds a public key
// named after itself, so a test sees in the engine which probes are registered.
#pragma once

#include <cstdint>

#include "lumvex32.h"

namespace lvx::hosttest {

inline constexpr int32_t kProbeKeyType = 300;
inline constexpr char kJournalKey[] = "HostTestJournal";
inline constexpr int32_t kJournalKeyLen = sizeof kJournalKey - 1;

typedef void(LVX_CALL* ProbeJournal)(const char* library, int32_t init, void* hEngine);

}  // namespace lvx::hosttest
