# Cross-compiling for another Debian architecture (included by the
# cmake/linux-<arch>.cmake toolchain files, which set TARNWICK_CROSS_TRIPLE,
# the compilers' prefix, TARNWICK_CROSS_MULTIARCH, the libraries' folder,
# CMAKE_SYSTEM_PROCESSOR, TARNWICK_CROSS_QEMU and, where the kernel runs the
# architecture's programs only through qemu, TARNWICK_CROSS_BINFMT). Debian's cross compiler
# for the triple, the architecture's libraries installed beside the
# machine's own through multiarch (scripts/install-deps cross), and its
# programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TARNWICK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TARNWICK_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARNWICK_CROSS_MULTIARCH})
# Only the architecture's libraries and pkg-config files, never the
# machine's own.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARNWICK_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The dynamic loader and libraries are found where multiarch put them
# (/lib/ld-linux-*, /usr/lib/<triple>), so qemu needs no prefix. A program
# a test starts runs through the kernel's binfmt_misc entry for the
# architecture (scripts/cross-binfmt), or natively where an x86-64 kernel
# runs it (i386).
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNWICK_CROSS_QEMU})
