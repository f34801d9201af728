# cmake --install: the game and the story tool in bin/, what they read in share/kelvane/
# (where an installed program looks for it, beside its bin/), and what a desktop needs to
# list the game: its entry, icons, AppStream data and a man page for each program.
include(GNUInstallDirs)

install(TARGETS kelvane kelvane-story RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The video decoder module, which the installed game loads from here (the engine is told the
# folder relative to bin/).
install(TARGETS kelvane_video_codec LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kelvane)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data ${PROJECT_SOURCE_DIR}/resources
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane)
# The settings' Manual button opens this beside the resources.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/NOTICE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvane)

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
# Named by the game's reverse-DNS id, as software centres look them up.
install(FILES ${packaging}/org.kelvane.Kelvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/org.kelvane.Kelvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/kelvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
    install(FILES ${packaging}/kelvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME kelvane.png)
endforeach()

# The man pages: what packaging/man/ says of each program, with the options from the
# programs' own definitions, built with them.
set(man ${PROJECT_BINARY_DIR}/man)
set(pages ${PROJECT_SOURCE_DIR}/packaging/man)
add_custom_command(
    OUTPUT ${man}/kelvane.6
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/help-to-man $<TARGET_FILE:kelvane> 6
            "a story played through a simulated smartphone" ${PROJECT_VERSION}
            ${pages}/kelvane.6.in ${man}/kelvane.6
    DEPENDS kelvane ${PROJECT_SOURCE_DIR}/cmake/help-to-man ${pages}/kelvane.6.in
    COMMENT "Writing the man page of kelvane")
add_custom_command(
    OUTPUT ${man}/kelvane-story.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/help-to-man $<TARGET_FILE:kelvane-story> 1
            "check and play Kelvane stories" ${PROJECT_VERSION} ${pages}/kelvane-story.1.in
            ${man}/kelvane-story.1 lint commands play
    DEPENDS kelvane-story ${PROJECT_SOURCE_DIR}/cmake/help-to-man ${pages}/kelvane-story.1.in
    COMMENT "Writing the man page of kelvane-story")
add_custom_target(kelvane_man ALL DEPENDS ${man}/kelvane.6 ${man}/kelvane-story.1)
install(FILES ${man}/kelvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${man}/kelvane-story.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
