// Where the picture names live in the game executable, and the names.
#pragma once
#include <cstdint>
#include <string_view>

namespace tarnwick::patch {

// 1-based byte positions, as PutBytes takes them.
inline constexpr std::int32_t kSite1 = 994441;
inline constexpr std::int32_t kSite2 = 994453;
inline constexpr std::int32_t kSite3 = 996281;

inline constexpr std::string_view kNight = "night.pcx";
inline constexpr std::string_view kSnowy = "snowy.pcx";
inline constexpr std::string_view kSunny = "sunny.pcx";

// The game file: binary mode, write-only access, no sharing mode.
inline constexpr std::int16_t kGameFileNumber = 1;
inline constexpr std::int16_t kNoRecordLength = -1;
inline constexpr std::uint16_t kWriteOnlyBinary = 0x220;

}  // namespace tarnwick::patch
