# Debian's i386 (cmake/linux-cross.cmake).
set(TARNWICK_CROSS_TRIPLE i686-linux-gnu)
set(TARNWICK_CROSS_MULTIARCH i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARNWICK_CROSS_QEMU qemu-i386-static)
# float and double in SSE2, as on x86-64, not the x87: with the x87's wider
# intermediates a comparison may see a value before it is rounded to
# double and another after (the speaker's wave placed edges late by a
# rounding error). Needs a Pentium 4, Athlon 64 or later.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
