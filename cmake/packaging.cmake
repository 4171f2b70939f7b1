# Packages made by CPack from the install rules: on Linux a Debian package
# and a tarball, on Windows a .zip. The settings common to every generator come first; each
# generator's own follow in its block.

set(CPACK_PACKAGE_NAME "talvenor")
set(CPACK_PACKAGE_VENDOR "the talvenor developers")
set(TALVENOR_PACKAGE_CONTACT "the talvenor developers <talvenor@localhost>"
    CACHE STRING "Maintainer named in the packages (name <address>)")
set(CPACK_PACKAGE_CONTACT "${TALVENOR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "talvenor is run once after every call of a dial-up or telnet bulletin\n"
    "board. It reads the board's caller log, counts the call in a daily\n"
    "counter (count.dat), keeps a rolling history of the recent callers\n"
    "(MORVELT.TMP) and publishes a colour-coded last-callers bulletin for the\n"
    "board to show. It asks nothing, never waits for a key and always exits\n"
    "with status 0, so it fits any logoff event or batch file.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/")
set(CPACK_STRIP_FILES ON)

if(NOT CPACK_GENERATOR)
  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CPACK_GENERATOR "DEB;TGZ")
  elseif(WIN32)
    set(CPACK_GENERATOR "ZIP")
  else()
    set(CPACK_GENERATOR "TGZ")
  endif()
endif()

# Debian: the usual file name, the section of small tools, and the
# libraries the programs need found by dpkg-shlibdeps.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# talvenor-view loads libansilove only to draw a picture (--png), so
# dpkg-shlibdeps does not see it: the package recommends it.
if(TALVENOR_HAVE_PNG)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libansilove1")
endif()

# Windows: talvenor-VERSION-win64.zip, one folder inside.
if(WIN32)
  set(CPACK_SYSTEM_NAME "win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

include(CPack)
