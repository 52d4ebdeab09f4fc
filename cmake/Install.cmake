# cmake --install and the Debian package. The tree is relocatable: the game
# finds its share folder relative to its own executable, so a DESTDIR-staged
# or moved installation runs where it lies.
#
#   <prefix>/games/korvane                       the game (Debian's place for games)
#   <prefix>/share/games/korvane/data/           textures and sounds, only read
#   <prefix>/share/games/korvane/korvane.config  copied to the player's folder on the first start
#   <prefix>/share/games/korvane/auto            likewise
#   <prefix>/share/applications/korvane.desktop
#   <prefix>/share/icons/hicolor/NxN/apps/korvane.png
#   <prefix>/share/man/man6/korvane.6
#   <prefix>/share/metainfo/korvane.metainfo.xml

# STRING, not PATH: a relative -DCMAKE_INSTALL_BINDIR=bin must stay relative.
set(CMAKE_INSTALL_BINDIR games CACHE STRING "Executables (Debian keeps games in games/)")
include(GNUInstallDirs)

set(KORVANE_INSTALL_SHAREDIR ${CMAKE_INSTALL_DATADIR}/games/korvane)
file(RELATIVE_PATH KORVANE_SHARE_FROM_EXE ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KORVANE_INSTALL_SHAREDIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/Folders.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             KORVANE_SHARE_FROM_EXE="${KORVANE_SHARE_FROM_EXE}")

configure_file(${CMAKE_SOURCE_DIR}/dist/korvane.6.in ${CMAKE_BINARY_DIR}/dist/korvane.6 @ONLY)

install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The game only reads these; the player's own copies of korvane.config and
# auto are made on the first start.
install(DIRECTORY ${KORVANE_GAME_DIR}/data/ DESTINATION ${KORVANE_INSTALL_SHAREDIR}/data)
install(FILES ${CMAKE_SOURCE_DIR}/config/korvane.config ${CMAKE_SOURCE_DIR}/config/auto
        DESTINATION ${KORVANE_INSTALL_SHAREDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/korvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${KORVANE_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_BINARY_DIR}/dist/korvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/dist/korvane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# cpack -G DEB in the build folder: korvane_1.01_amd64.deb.
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first-person arena shooter against bouncing balls")
# Lines of the long description as dpkg shows them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "You stand on the floor of a round arena under a dome and shoot the balls\n"
    "that bounce around you. Hostile balls hurt on contact, pickup balls give\n"
    "health or ammunition, and a cleared level brings more and faster balls.\n"
    "Two weapons, four difficulty grades, a top-10 table, and a console with\n"
    "its own little command language.")
set(CPACK_PACKAGE_CONTACT "Korvane developers <korvane@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the fonts are found at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_GENERATOR DEB)
include(CPack)
