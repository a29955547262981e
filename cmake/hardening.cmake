# The hardening every build of the program gets: a position-independent
# executable, stack protection and stack-clash probes, the processor's
# control-flow protection (x86: CET's landing pads and shadow-stack
# marking; arm64: pointer authentication and BTI landing pads; armhf has
# none), fortified libc calls, full RELRO with immediate binding.
# scripts/check-hardening looks for each in the built program.
if(WIN32)
  # PE: address-space layout randomisation (64-bit) and no execution from
  # data pages. MinGW's GCC 12 fails on stack-clash probes with SEH.
  add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
  set(TARNWICK_FORTIFY OFF)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
include(CheckCXXCompilerFlag)
set(CMAKE_REQUIRED_QUIET ON)
# Stack probes: GCC 12 emits them on x86, arm64 and 32-bit ARM; a compiler
# without them for the target only warns, so the flag is tried first.
check_cxx_compiler_flag("-fstack-clash-protection -Werror" TARNWICK_HAS_STACK_CLASH)
if(TARNWICK_HAS_STACK_CLASH)
  add_compile_options(-fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  add_compile_options(-fcf-protection)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# Fortified calls need optimisation, and the sanitizers intercept the same
# calls themselves: a sanitizer or Debug tree goes without them. A level set
# by the caller's flags (dpkg-buildflags) gives way to this one.
set(TARNWICK_FORTIFY OFF)
if(NOT TARNWICK_SANITIZE AND NOT TARNWICK_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TARNWICK_FORTIFY ON)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
