// Whether the program the tests start runs under qemu-user (a build for
// another processor, started through the kernel's binfmt_misc entry): the
// emulator's own descriptors, address space and machine code are then the
// process's too.
#pragma once

namespace testing_support {

#if defined(TARNWICK_PROGRAM_EMULATED)
inline constexpr bool kProgramEmulated = true;
#else
inline constexpr bool kProgramEmulated = false;
#endif

}  // namespace testing_support
