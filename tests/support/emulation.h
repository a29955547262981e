// Whether the program the tests start runs under qemu-user (a build for
// another processor, started through the kernel's binfmt_misc entry): the
// emulator's own descriptors, address space and machine code are then the
// process's too.
#pragma once

namespace testing_support {

// A build for another processor than the machine's.
#if defined(TARNWICK_CROSS_BUILT)
inline constexpr bool kCrossBuilt = true;
#else
inline constexpr bool kCrossBuilt = false;
#endif

#if defined(TARNWICK_PROGRAM_EMULATED)
inline constexpr bool kProgramEmulated = true;
#else
inline constexpr bool kProgramEmulated = false;
#endif

}  // namespace testing_support
