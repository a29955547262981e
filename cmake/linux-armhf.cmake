# Debian's armhf (cmake/linux-cross.cmake).
set(TARNWICK_CROSS_TRIPLE arm-linux-gnueabihf)
set(TARNWICK_CROSS_MULTIARCH arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(TARNWICK_CROSS_QEMU qemu-arm-static)
set(TARNWICK_CROSS_BINFMT ON)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
