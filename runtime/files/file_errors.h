// Which run-time error each answer of the disk raises, by the call that
// received it.
#pragma once
#include "machine/file_system.h"
#include "runtime/frame/state/run_time_error.h"

namespace tarnwick::files {

enum class FileStep : unsigned char {
  kCurrentDirectory,  // making the name absolute
  kFirstOpen,         // the open of an existing file
  kCreate,            // the create of a missing one
  kSecondOpen,        // the open after the create
  kDescribe,          // asking what the handle is
  kSeek,
  kWrite,
  kClose,
};

// The error for a failure answered at that step (never kNone). A first
// open that finds no file is not a failure: the caller creates the file.
RunTimeError ErrorFor(FileStep step, machine::FileError answer);

}  // namespace tarnwick::files
