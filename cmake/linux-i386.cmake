# Debian's i386 (cmake/linux-cross.cmake).
set(TARNWICK_CROSS_TRIPLE i686-linux-gnu)
set(TARNWICK_CROSS_MULTIARCH i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARNWICK_CROSS_QEMU qemu-i386-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
