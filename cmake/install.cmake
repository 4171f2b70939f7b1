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
set(TALVENOR_EXAMPLE_LAYOUTS bulletin.layout compact.layout block-art.layout)
if(TARGET talvenor-view AND NOT WIN32)
  list(TRANSFORM TALVENOR_EXAMPLE_LAYOUTS PREPEND examples/layouts/ OUTPUT_VARIABLE layouts)
  install(FILES ${layouts} DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/layouts")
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
  examples/board/top-week.layout
  examples/board/nodes.layout
  examples/board/hours.layout
  examples/board/web.layout
)

if(WIN32)
  # A Windows sysop opens the documents in Notepad: plain text with CR LF
  # line ends, under the names Windows programs ship them with, and no link
  # to a file that is not in the folder (a link to the web keeps its
  # address in brackets). The example layouts and LOGOFF.BAT get CR LF too.
  include("${PROJECT_SOURCE_DIR}/cmake/windows-text.cmake")
  set(windows_docs "${PROJECT_BINARY_DIR}/windows-docs")
  talvenor_windows_text(contrib/windows/README.TXT "${windows_docs}/README.TXT" FALSE)
  talvenor_windows_manual(docs/manual.md "${windows_docs}/MANUAL.TXT")
  talvenor_windows_text(CHANGELOG.md "${windows_docs}/CHANGES.TXT" TRUE)
  talvenor_windows_text(LICENSE "${windows_docs}/LICENSE.TXT" FALSE)
  talvenor_windows_text(contrib/windows/LOGOFF.BAT "${windows_docs}/LOGOFF.BAT" FALSE)
  install(FILES "${windows_docs}/README.TXT" "${windows_docs}/MANUAL.TXT"
                "${windows_docs}/CHANGES.TXT" "${windows_docs}/LICENSE.TXT"
                "${windows_docs}/LOGOFF.BAT"
          DESTINATION "${TALVENOR_INSTALL_DOCDIR}")
  if(TARGET talvenor-view)
    foreach(layout IN LISTS TALVENOR_EXAMPLE_LAYOUTS)
      talvenor_windows_text(examples/layouts/${layout} "${windows_docs}/layouts/${layout}" FALSE)
      install(FILES "${windows_docs}/layouts/${layout}"
              DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/layouts")
    endforeach()
  endif()
  # README.TXT tells how to try the example board on Windows. Its lists
  # and layouts are text a sysop edits in Notepad.
  foreach(file IN LISTS TALVENOR_EXAMPLE_BOARD)
    if(file MATCHES "\\.(pub|layout)$")
      get_filename_component(name "${file}" NAME)
      talvenor_windows_text(${file} "${windows_docs}/board/${name}" FALSE)
      install(FILES "${windows_docs}/board/${name}"
              DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/board")
    else()
      install(FILES ${file} DESTINATION "${TALVENOR_INSTALL_DOCDIR}/examples/board")
    endif()
  endforeach()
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
  # The generator makes each enabled watcher watch the log its
  # configuration names.
  foreach(manager system user)
    install(FILES contrib/systemd/talvenor@.path contrib/systemd/talvenor@.service
            DESTINATION "lib/systemd/${manager}")
    install(PROGRAMS contrib/systemd/talvenor-generator
            DESTINATION "lib/systemd/${manager}-generators")
  endforeach()
endif()
