#pragma once
// Process-wide facts about this program.

namespace kestrolane {

inline constexpr const char* APP_VERSION = "2.0.0";

// Whether this build is a packaged one; the start-up log records it. Packaging defines it.
#ifdef KESTROLANE_PACKAGED
inline constexpr bool FROZEN = true;
#else
inline constexpr bool FROZEN = false;
#endif

} // namespace kestrolane
