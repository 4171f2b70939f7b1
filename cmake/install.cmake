# What `cmake --install` puts on a board's machine: the programs, their
# manual pages, and under the documentation directory the README, the
# sysop's manual and the developer's guide, the licence, the changelog and
# the example board. On Linux also the systemd
# units that run talvenor whenever a caller log changes. On Windows one
# folder holds it all, the programs beside the documents as plain text,
# with an example logoff batch file and no manual pages.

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
# The viewer's example layouts, to start a sysop's own from.
if(TARGET talvenor-view)
  install(FILES examples/layouts/bulletin.layout examples/layouts/compact.layout
                examples/layouts/block-art.layout
          DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/layouts")
endif()

# The example board: two nodes' configurations over one caller log, the
# counter, and what each node's runs publish after the bulletin (the
# publication lists and their layouts).
set(TALVENOR_EXAMPLE_BOARD
  examples/board/talvenor.cfg
  examples/board/node2.cfg
  examples/board/CALLERS.LOG
  examples/board/count.dat
  examples/board/talvenor.pub
  examples/board/node2.pub
  examples/board/nodes.layout
  examples/board/web.layout
)

if(WIN32)
  # A Windows sysop opens the documents in Notepad: plain text with CR LF
  # line ends, under the names Windows programs ship them with, and no link
  # to a file that is not in the folder (a link to the web keeps its
  # address in brackets).
  set(windows_docs "${PROJECT_BINARY_DIR}/windows-docs")
  foreach(pair "contrib/windows/README.TXT=README.TXT" "docs/manual.md=MANUAL.TXT"
               "CHANGELOG.md=CHANGES.TXT" "LICENSE=LICENSE.TXT")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${from}")
    file(READ "${PROJECT_SOURCE_DIR}/${from}" text)
    string(REPLACE "@TALVENOR_VERSION@" "${PROJECT_VERSION}" text "${text}")
    string(REGEX REPLACE "\\[([^]]*)\\]\\((https?://[^)]*)\\)" "\\1 (\\2)" text "${text}")
    string(REGEX REPLACE "!?\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${windows_docs}/${to}" "${text}")
    install(FILES "${windows_docs}/${to}" DESTINATION "${TALVENOR_INSTALL_DOCDIR}")
  endforeach()
  install(FILES contrib/windows/LOGOFF.BAT DESTINATION "${TALVENOR_INSTALL_DOCDIR}")
  # README.TXT tells how to try the example board on Windows.
  install(FILES ${TALVENOR_EXAMPLE_BOARD} DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/board")
else()
  install(FILES README.md LICENSE CHANGELOG.md DESTINATION "${TALVENOR_INSTALL_DOCDIR}")
  # The manual and the guide beside the picture, where the README's links
  # point.
  install(FILES docs/manual.md docs/DEVELOPING.md docs/lastcall.png
          DESTINATION "${TALVENOR_INSTALL_DOCDIR}/docs")
  install(FILES examples/board/README.md ${TALVENOR_EXAMPLE_BOARD}
          DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/board")
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The same template serves the system manager and a user's own manager.
  foreach(manager system user)
    install(FILES contrib/systemd/talvenor@.path contrib/systemd/talvenor@.service
            DESTINATION "lib/systemd/${manager}")
  endforeach()
endif()
