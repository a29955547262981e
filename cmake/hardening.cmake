# The hardening every build of the program gets: a position-independent
# executable, stack protection and stack-clash probes, control-flow
# protection, fortified libc calls, full RELRO with immediate binding.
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

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
add_link_options(-Wl,-z,relro -Wl,-z,now)

# Fortified calls need optimisation, and the sanitizers intercept the same
# calls themselves: a sanitizer or Debug tree goes without them. A level set
# by the caller's flags (dpkg-buildflags) gives way to this one.
set(TARNWICK_FORTIFY OFF)
if(NOT TARNWICK_SANITIZE AND NOT TARNWICK_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TARNWICK_FORTIFY ON)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
endif()
