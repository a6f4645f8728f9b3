# What `cmake --install` puts where a Debian system expects it (scripts/package-deb packs the
# same): the show and the authors' tools in bin/, the default show's files (res/ and its timeline
# text) in share/zeppelund/, where the tools look for it beside their bin/ (tools/tool_args/
# tool_paths.h), and the manual pages in share/man/. The generators and the web build's helper
# stay in the build: they make the default show and the page, not a user's work.
include(GNUInstallDirs)
set(zeppelund_installed_tools zeppelund-timeline zeppelund-tracks zeppelund-capture zeppelund-rehearse
    zeppelund-scene-sheet)
install(TARGETS zeppelund ${zeppelund_installed_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_BINARY_DIR}/res/ DESTINATION ${CMAKE_INSTALL_DATADIR}/zeppelund/res)
install(FILES ${CMAKE_SOURCE_DIR}/show/timeline.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/zeppelund)

# The manual pages: each tool's from its --help (help2man), the show's written by hand, and the
# timeline language's, zeppelund-timeline(5), from the reference the compiler prints.
find_program(HELP2MAN help2man)
if(NOT HELP2MAN)
  message(STATUS "help2man not found: no manual pages (scripts/setup installs it)")
  return()
endif()
set(man_folder ${CMAKE_BINARY_DIR}/man)
set(zeppelund-timeline_about "compile, check and explain a Zeppelund show's timeline")
set(zeppelund-tracks_about "read, write, check, evaluate and plot Zeppelund track files")
set(zeppelund-capture_about "render a Zeppelund show offline into a video or PNG frames")
set(zeppelund-rehearse_about "rehearse a Zeppelund show in a window, editing its timeline as it plays")
set(zeppelund-scene-sheet_about "draw the scenes of Zeppelund on one sheet")
set(man_pages ${CMAKE_SOURCE_DIR}/demo/zeppelund.1)
foreach(tool ${zeppelund_installed_tools})
  add_custom_command(OUTPUT ${man_folder}/${tool}.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_folder}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
            "--name=${${tool}_about}" --section=1 --output=${man_folder}/${tool}.1 $<TARGET_FILE:${tool}>
    DEPENDS ${tool}
    COMMENT "Writing the manual page of ${tool}"
    VERBATIM)
  list(APPEND man_pages ${man_folder}/${tool}.1)
endforeach()
add_custom_command(OUTPUT ${man_folder}/zeppelund-timeline.5
  COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:zeppelund-timeline> -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${man_folder}/zeppelund-timeline.5 -P ${CMAKE_SOURCE_DIR}/cmake/reference-manual.cmake
  DEPENDS zeppelund-timeline ${CMAKE_SOURCE_DIR}/cmake/reference-manual.cmake
  COMMENT "Writing the manual page of the timeline language"
  VERBATIM)
add_custom_target(manual_pages ALL DEPENDS ${man_pages} ${man_folder}/zeppelund-timeline.5)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${man_folder}/zeppelund-timeline.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
