// Fatal run-time errors: every failing service raises one, which is
// reported once and ends the program.
//
// The frame's bottom (runtime/frame/ but program_frame): the message table,
// the program's state, errors, the break and the end sequence's seam. Every
// service stands on it; it may use the machine interfaces only.
#pragma once
#include <cstdint>

#include "runtime/frame/module_info.h"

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
inline constexpr RunTimeError kAdvancedFeatureUnavailable = 73;
inline constexpr RunTimeError kPathFileAccessError = 75;
inline constexpr RunTimeError kPathNotFound = 76;

// The launcher names the call it is about to make, so that a report can say
// where it failed.
void EnterStep(StepSite site);

// Raises a run-time error n (1..255) or a start-up failure (0x9800 and up).
[[noreturn]] void RaiseError(std::uint16_t code);
// Writes the report for the end reason in force, then ends the program
// through the end sequence the start-up installed.
[[noreturn]] void ReportFatalError();

}  // namespace tarnwick
