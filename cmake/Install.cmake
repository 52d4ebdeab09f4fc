# SPDX-License-Identifier: GPL-2.0-or-later
# cmake --install, which the Debian package (debian/) uses too. The tree is
# relocatable: the game finds its share folder relative to its own
# executable, so a DESTDIR-staged or moved installation runs where it lies.
#
#   <prefix>/games/korvane                       the game (Debian's place for games)
#   <prefix>/share/games/korvane/data/           textures, sounds and window icons, only read
#                                                (the window icons link to the hicolor ones)
#   <prefix>/share/games/korvane/korvane.config  copied to the player's folder on the first start
#   <prefix>/share/games/korvane/auto            likewise
#   <prefix>/share/applications/<id>.desktop
#   <prefix>/share/icons/hicolor/NxN/apps/<id>.png   16 to 512 pixels
#   <prefix>/share/man/man6/korvane.6
#   <prefix>/share/metainfo/<id>.metainfo.xml
#
# <id> is KORVANE_APP_ID, the desktop's name of the game.

# STRING, not PATH: a relative -DCMAKE_INSTALL_BINDIR=bin must stay relative.
set(CMAKE_INSTALL_BINDIR games CACHE STRING "Executables (Debian keeps games in games/)")
include(GNUInstallDirs)

set(KORVANE_INSTALL_SHAREDIR ${CMAKE_INSTALL_DATADIR}/games/korvane)
file(RELATIVE_PATH KORVANE_SHARE_FROM_EXE ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${KORVANE_INSTALL_SHAREDIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/core/Folders.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             KORVANE_SHARE_FROM_EXE="${KORVANE_SHARE_FROM_EXE}")

configure_file(${CMAKE_SOURCE_DIR}/dist/korvane.6.in ${CMAKE_BINARY_DIR}/dist/korvane.6 @ONLY)

install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cmake --install --strip) drops the compiler's .comment
# as well, as Debian's dh_strip does.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(KORVANE_INSTALLED_EXE "\$ENV{DESTDIR}${CMAKE_INSTALL_BINDIR}/korvane")
else()
    set(KORVANE_INSTALLED_EXE "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvane")
endif()
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"${KORVANE_INSTALLED_EXE}\")
    endif()")
# The game only reads these; the player's own copies of korvane.config and
# auto are made on the first start.
install(DIRECTORY ${KORVANE_GAME_DIR}/data/ DESTINATION ${KORVANE_INSTALL_SHAREDIR}/data
        PATTERN icons EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/config/korvane.config ${CMAKE_SOURCE_DIR}/config/auto
        DESTINATION ${KORVANE_INSTALL_SHAREDIR})
install(FILES ${CMAKE_SOURCE_DIR}/dist/${KORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256 512)
    install(FILES ${KORVANE_ICON_DIR}/${size}x${size}/apps/${KORVANE_APP_ID}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# The window's icons are the application icon's pictures (the generator draws
# both the same): relative links into hicolor, so the tree ships them once and
# stays relocatable.
set(KORVANE_WINDOW_ICON_SIZES 16 24 32 48 64 128 256)
set(korvane_icon_links "")
foreach(size ${KORVANE_WINDOW_ICON_SIZES})
    file(RELATIVE_PATH target ${CMAKE_INSTALL_PREFIX}/${KORVANE_INSTALL_SHAREDIR}/data/icons
         ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps/${KORVANE_APP_ID}.png)
    string(APPEND korvane_icon_links "
        file(CREATE_LINK \"${target}\" \"\${icons}/${size}.png\" SYMBOLIC)")
endforeach()
install(CODE "
    set(icons \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${KORVANE_INSTALL_SHAREDIR}/data/icons\")
    file(MAKE_DIRECTORY \"\${icons}\")${korvane_icon_links}")
install(FILES ${CMAKE_BINARY_DIR}/dist/korvane.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${KORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
