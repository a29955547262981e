// The texts that reports and services write, by message number.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

using MessageNumber = std::uint16_t;

inline constexpr MessageNumber kRunTimeErrorBase = 0x1000;
inline constexpr MessageNumber kUnprintableError = 0x10FF;
inline constexpr MessageNumber kRedoFromStart = 0x8000;
inline constexpr MessageNumber kHitAnyKey = 0x8007;
inline constexpr MessageNumber kJoinIn = 0x8008;
inline constexpr MessageNumber kJoinOf = 0x8009;
inline constexpr MessageNumber kJoinLine = 0x800A;
inline constexpr MessageNumber kJoinModule = 0x800B;
inline constexpr MessageNumber kJoinAtAddress = 0x800C;
inline constexpr MessageNumber kBreakText = 0x800D;
inline constexpr MessageNumber kRequiresDos210 = 0x9800;
inline constexpr MessageNumber kMemoryArenaError = 0x9803;

// Linear search for the exact number; no row, no text.
std::optional<std::string_view> LookUpMessage(MessageNumber number);

// The text a report shows: for run-time error n row 0x1000 + n, for a
// message its row; the fallback row where there is none.
std::string_view RunTimeErrorText(std::uint16_t n);
std::string_view MessageText(MessageNumber number);

}  // namespace tarnwick
