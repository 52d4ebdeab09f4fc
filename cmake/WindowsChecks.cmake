# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build as part of the Linux test run (tests/CMakeLists.txt
# includes this): the zip made and checked, then the cross-built unit tests
# run under wine. Both in <build>/windows; the library cache keeps the second
# and later runs short (scripts/build_windows.sh).
set(KORVANE_WINDOWS_JOBS 4)
add_test(NAME WindowsZip
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/test_windows.sh zip ${CMAKE_BINARY_DIR} ${KORVANE_WINDOWS_JOBS})
# The build wants its cores; started first, as the longest test.
set_tests_properties(WindowsZip PROPERTIES LABELS windows TIMEOUT 3000 PROCESSORS ${KORVANE_WINDOWS_JOBS}
                     COST 2000 SKIP_RETURN_CODE 77 FIXTURES_SETUP windows_build)
add_test(NAME WindowsUnitTests
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/test_windows.sh units ${CMAKE_BINARY_DIR} ${KORVANE_WINDOWS_JOBS})
set_tests_properties(WindowsUnitTests PROPERTIES LABELS windows TIMEOUT 1800 PROCESSORS ${KORVANE_WINDOWS_JOBS}
                     COST 2000 SKIP_RETURN_CODE 77 FIXTURES_REQUIRED windows_build)
