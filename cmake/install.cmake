# What `cmake --install` puts on a board's machine: the programs, their
# manual pages, and under the documentation directory the README, the
# licence, the changelog and the example board. On Linux also the systemd
# units that run talvenor whenever a caller log changes.

include(GNUInstallDirs)

install(TARGETS talvenor RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/talvenor.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The companion programs, each with its manual page, once they are built
# here.
foreach(companion talvenor-view)
  if(TARGET ${companion})
    install(TARGETS ${companion} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    install(FILES doc/${companion}.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
endforeach()

install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The README's picture, where its link points.
install(FILES docs/lastcall.png DESTINATION "${CMAKE_INSTALL_DOCDIR}/docs")
install(FILES examples/board/README.md examples/board/talvenor.cfg examples/board/CALLERS.LOG
              examples/board/count.dat
        DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples/board")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The same template serves the system manager and a user's own manager.
  foreach(manager system user)
    install(FILES contrib/systemd/talvenor@.path contrib/systemd/talvenor@.service
            DESTINATION "lib/systemd/${manager}")
  endforeach()
endif()
