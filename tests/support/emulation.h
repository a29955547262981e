// Whether the tests run in a build for another processor (each test program
// under CTest's qemu-user), and whether the program they start runs under
// qemu-user too (through the kernel's binfmt_misc entry; an i386 one runs
// natively): the emulator's own descriptors, address space and machine code
// are then the process's.
#pragma once

namespace testing_support {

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
