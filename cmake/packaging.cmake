# Packages made by CPack from the install rules: on Linux a Debian package
# and a tarball, on Windows a .zip. The settings common to every generator come first; each
# generator's own follow in its block.

set(CPACK_PACKAGE_NAME "talvenor")
set(CPACK_PACKAGE_VENDOR "the talvenor developers")
# Whoever builds a package names themselves as its maintainer. The default
# is no real address (lintian rejects it): give yours in the cache variable
# or in the environment variable of the same name, which wins.
set(TALVENOR_PACKAGE_CONTACT "the talvenor developers <talvenor@localhost>"
    CACHE STRING "Maintainer named in the packages (name <address>)")
if(DEFINED ENV{TALVENOR_PACKAGE_CONTACT})
  set(TALVENOR_PACKAGE_CONTACT "$ENV{TALVENOR_PACKAGE_CONTACT}"
      CACHE STRING "Maintainer named in the packages (name <address>)" FORCE)
endif()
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
# libraries the programs need found by dpkg-shlibdeps. The package is the
# first Debian revision of the project's version, so that the project's
# changelog is the upstream one and the package's own entry stands apart.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/contrib/debian/prerm"
                                       "${PROJECT_SOURCE_DIR}/contrib/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TALVENOR_DEB_FILES "${PROJECT_BINARY_DIR}/deb")

  # The licence in Debian's machine-readable form, made from LICENSE so
  # that the two never differ.
  file(STRINGS "${PROJECT_SOURCE_DIR}/LICENSE" licence_lines)
  set(holder "")
  set(licence_text "")
  set(in_text FALSE)
  foreach(line IN LISTS licence_lines)
    if(line MATCHES "^Copyright \\(c\\) (.*)$")
      set(holder "${CMAKE_MATCH_1}")
      set(in_text TRUE)
    elseif(in_text)
      if(line STREQUAL "")
        string(APPEND licence_text " .\n")
      else()
        string(APPEND licence_text " ${line}\n")
      endif()
    endif()
  endforeach()
  string(REGEX REPLACE "^ \\.\n" "" licence_text "${licence_text}")
  file(WRITE "${TALVENOR_DEB_FILES}/copyright"
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n\n"
       "Files: *\n"
       "Copyright: ${holder}\n"
       "License: Expat\n"
       "${licence_text}")

  # The package's own changelog entry, dated the day of the release.
  string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" ignored "${TALVENOR_RELEASE_DATE}")
  set(year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  # The day of the week (Sakamoto's method): Debian's changelog names it.
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR month_index "${month} - 1")
  list(GET month_offsets ${month_index} month_offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday_name)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET months ${month_index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  file(WRITE "${TALVENOR_DEB_FILES}/changelog.Debian"
       "talvenor (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
       "  * Package of talvenor ${PROJECT_VERSION}, made by CPack from its source tree.\n"
       "    The changes of this version are in changelog.gz.\n\n"
       " -- ${CPACK_PACKAGE_CONTACT}  "
       "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000\n")

  set(TALVENOR_SHLIBDEPS_PACKAGES "dpkg-dev file")
  configure_file(cmake/deb-prebuild.cmake.in "${TALVENOR_DEB_FILES}/prebuild.cmake" @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS "${TALVENOR_DEB_FILES}/prebuild.cmake")
endif()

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
