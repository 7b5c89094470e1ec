// What the recording engine and the host tests agree on.
//
// The recording engine exports every function of the engine and forwards each call to
// the real engine it was pointed at; the functions that a library registers through it
// are recorded, so that a library started with the recorder's handle shows what its
// registration table holds.
#pragma once

#include <cstdint>

namespace lvx::hosttest {

// Points the recorder at the real engine (the handle its loader gave) and forgets what
// it recorded.
typedef void (*RecorderForwardTo)(void* realEngine);
// The functions registered through the recorder since, in order, as "kind name"; the
// texts live until the next RecorderForwardTo.
typedef const char* const* (*RecordedFunctions)(int32_t* count);

inline constexpr char kRecorderForwardTo[] = "RecorderForwardTo";
inline constexpr char kRecordedFunctions[] = "RecordedFunctions";

}  // namespace lvx::hosttest
