// A table mapping a system's error codes onto the kinds of answer a file
// call gives, by the call that met the error.
#pragma once
#include <cstddef>

#include "machine/file_system.h"

namespace machine {

// Which call met the error, as the same code means different things there.
enum class ErrorContext {
  kEntry,   // opening the named entry
  kWay,     // creating, or reading the directory on the way
  kHandle,  // seek, write, close, describe, the current directory
};

template <class Code>
struct SystemErrorRow {
  Code error;
  FileError entry;
  FileError way;
  FileError handle;
};

// The row's answer for `error`; kOther for a code not listed.
template <class Code, std::size_t N>
constexpr FileError FileErrorFromTable(const SystemErrorRow<Code> (&table)[N], Code error,
                                       ErrorContext context) {
  for (const SystemErrorRow<Code>& row : table) {
    if (row.error != error) continue;
    switch (context) {
      case ErrorContext::kEntry: return row.entry;
      case ErrorContext::kWay: return row.way;
      case ErrorContext::kHandle: return row.handle;
    }
  }
  return FileError::kOther;
}

}  // namespace machine
