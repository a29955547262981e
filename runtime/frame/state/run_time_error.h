// Fatal run-time errors: every failing service raises one, which is
// reported once and ends the program.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/frame/state/message_table.h"
#include "runtime/frame/state/module_info.h"
#include "runtime/frame/state/program_state.h"

namespace tarnwick {

using RunTimeError = std::uint16_t;

inline constexpr RunTimeError kIllegalFunctionCall = 5;
inline constexpr RunTimeError kOverflow = 6;
inline constexpr RunTimeError kOutOfMemory = 7;
inline constexpr RunTimeError kDivisionByZero = 11;
inline constexpr RunTimeError kDeviceTimeout = 24;
inline constexpr RunTimeError kDeviceFault = 25;
inline constexpr RunTimeError kOutOfPaper = 27;
inline constexpr RunTimeError kFileNotFound = 53;
inline constexpr RunTimeError kDeviceIoError = 57;
inline constexpr RunTimeError kDiskFull = 61;
inline constexpr RunTimeError kInputPastEndOfFile = 62;
inline constexpr RunTimeError kBadRecordNumber = 63;
inline constexpr RunTimeError kTooManyFiles = 67;
inline constexpr RunTimeError kDeviceUnavailable = 68;
inline constexpr RunTimeError kPermissionDenied = 70;
inline constexpr RunTimeError kDiskNotReady = 71;
inline constexpr RunTimeError kDiskMediaError = 72;
inline constexpr RunTimeError kPathFileAccessError = 75;
inline constexpr RunTimeError kPathNotFound = 76;

// Raises run-time error n (1..255): the end reason set, the arithmetic back
// under the program's rules, and the failing service left by unwinding to
// the program's top.
[[noreturn]] void RaiseError(RunTimeError n);
// The same for a start-up that cannot finish, reported by its message.
[[noreturn]] void FailStartUp(MessageNumber message);
// The report for the run-time error or start-up failure in force, between
// two line breaks: its text and, for a run-time error, where the launcher
// failed.
std::string FatalReport();

}  // namespace tarnwick
