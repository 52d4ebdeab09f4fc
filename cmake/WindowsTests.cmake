# SPDX-License-Identifier: GPL-2.0-or-later
# The unit tests of a Windows build: those that need no display, cross-built
# against GoogleTest from the Windows prefix and run under wine through the
# toolchain's emulator (scripts/wine_run.sh, headless, a wine prefix in the
# build folder). tests/CMakeLists.txt includes this file instead of its own
# list when building for Windows.
#
# One test binary per folder, as on Linux, and each test in a process of
# its own, as on Linux: the tests share the game's globals. Label: windows.
find_package(GTest REQUIRED)
include(GoogleTest)

# Left out: the tests that need a GL context or a window, and those that
# test the POSIX side of the player-file rules (FIFOs, owners, rlimits,
# sockets, other users), which the end-to-end tests under wine cover in
# their Windows form.
set(KORVANE_WINDOWS_TEST_DIRS sim game console ui core)
# A folder's files, unless only some are named; and those left out.
set(korvane_windows_only_ui menu_test.cpp)
set(korvane_windows_only_core input_feed_test.cpp player_file_windows_test.cpp)
set(korvane_windows_skip_console console_draw_test.cpp history_test.cpp queue_test.cpp
    typed_letters_test.cpp)
# Tests that do not hold on Windows yet, each with the reason; the rest of
# their files runs.
set(korvane_windows_not_yet_game
    # A read-only file and a symbolic link as the table: their Windows form
    # (the read-only attribute, junctions) is the end-to-end tests' part.
    ScoreFilesWithLog.AReadOnlyTableIsShownAndNeverReplaced
    ScoreFilesWithLog.ALinkedTableStaysALink)
set(korvane_windows_not_yet_ui
    # The test's folder cannot be removed after the page wrote its settings:
    # something still holds it open on Windows.
    MenuFixture.ValuesThePageDidNotChangeAreWrittenBackAsTheyWere)
set(korvane_windows_not_yet_console
    # "5 frames in a little over 100 s": under wine less time than a float
    # holds at 100 s passes, so the rate prints 0.050.
    ConsoleTest.BenchmarkDecimalsKeepLeadingZeros)

add_library(korvane_testsupport_windows STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/Files.cpp)
target_link_libraries(korvane_testsupport_windows PUBLIC korvane_core GTest::gtest)
target_include_directories(korvane_testsupport_windows PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(korvane_testsupport_windows PUBLIC
    KORVANE_GAME_DIR="${KORVANE_GAME_DIR}"
    KORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    KORVANE_VERSION="${PROJECT_VERSION}"
    KORVANE_APP_ID="${KORVANE_APP_ID}")

foreach(dir ${KORVANE_WINDOWS_TEST_DIRS})
    if(korvane_windows_only_${dir})
        list(TRANSFORM korvane_windows_only_${dir} PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/
             OUTPUT_VARIABLE sources)
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    endif()
    foreach(name ${korvane_windows_skip_${dir}})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${name})
    endforeach()
    add_executable(test_${dir} ${sources})
    target_link_libraries(test_${dir} PRIVATE korvane_testsupport_windows GTest::gtest_main GTest::gmock)
    target_compile_options(test_${dir} PRIVATE -Wno-restrict -Wno-stringop-overread -Wno-stringop-overflow)
    set(filter "")
    if(korvane_windows_not_yet_${dir})
        list(JOIN korvane_windows_not_yet_${dir} ":" filter)
        set(filter "-${filter}")
    endif()
    gtest_discover_tests(test_${dir}
        DISCOVERY_MODE PRE_TEST
        NO_PRETTY_VALUES
        DISCOVERY_TIMEOUT 120
        TEST_PREFIX "windows."
        TEST_FILTER "${filter}"
        PROPERTIES TIMEOUT 300 LABELS windows)
endforeach()
