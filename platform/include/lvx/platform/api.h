// Export marker of the platform layer, a shared library of its own so that its
// process-wide state (message-box presenter, low-address pool) is one for every
// deliverable.
#pragma once

#if defined(LVX_BUILDING_PLATFORM)
#define LVX_PLATFORM_API __attribute__((visibility("default")))
#else
#define LVX_PLATFORM_API
#endif
