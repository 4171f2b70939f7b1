# What `cmake --install` puts on a board's machine: the programs, their
# manual pages, and under the documentation directory the README, the
# sysop's manual and the developer's guide, the licence, the changelog and
# the example board. On Linux also the systemd
# units that run talvenor whenever a caller log changes. On Windows one
# folder holds it all, the programs beside the documents, with an example
# logoff batch file and no manual pages.

include(GNUInstallDirs)

if(WIN32)
  set(TALVENOR_INSTALL_BINDIR ".")
  set(TALVENOR_INSTALL_DOCDIR ".")
else()
  set(TALVENOR_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}")
  set(TALVENOR_INSTALL_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
endif()

install(TARGETS talvenor RUNTIME DESTINATION "${TALVENOR_INSTALL_BINDIR}")
if(NOT WIN32)
  install(FILES doc/talvenor.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endif()

# The companion programs, each with its manual page, once they are built
# here.
foreach(companion talvenor-view)
  if(TARGET ${companion})
    install(TARGETS ${companion} RUNTIME DESTINATION "${TALVENOR_INSTALL_BINDIR}")
    if(NOT WIN32)
      install(FILES doc/${companion}.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    endif()
  endif()
endforeach()

install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${TALVENOR_INSTALL_DOCDIR}")
# The manual and the guide beside the picture, where the README's links
# point.
install(FILES docs/manual.md docs/DEVELOPING.md docs/lastcall.png
        DESTINATION "${TALVENOR_INSTALL_DOCDIR}/docs")
install(FILES examples/board/README.md examples/board/talvenor.cfg examples/board/CALLERS.LOG
              examples/board/count.dat
        DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/board")

if(WIN32)
  install(FILES contrib/windows/LOGOFF.BAT DESTINATION "${TALVENOR_INSTALL_DOCDIR}")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The same template serves the system manager and a user's own manager.
  foreach(manager system user)
    install(FILES contrib/systemd/talvenor@.path contrib/systemd/talvenor@.service
            DESTINATION "lib/systemd/${manager}")
  endforeach()
endif()
