# Debian's arm64 (cmake/linux-cross.cmake).
set(TARNWICK_CROSS_TRIPLE aarch64-linux-gnu)
set(TARNWICK_CROSS_MULTIARCH aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARNWICK_CROSS_QEMU qemu-aarch64-static)
set(TARNWICK_CROSS_BINFMT ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
