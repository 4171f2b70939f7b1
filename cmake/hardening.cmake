# The hardening Debian builds its packages with: checked string and memory
# calls, stack guards, a read-only relocation table bound at start, and a
# position-independent program. On for the board's build and its packages.

option(TALVENOR_HARDEN "Build with Debian's hardening flags (fortify, stack protector, relro, now, PIE)"
       OFF)

if(TALVENOR_HARDEN AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32)
  # A _FORTIFY_SOURCE that the compiler already sets would clash with ours.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
