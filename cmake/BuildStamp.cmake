# SPDX-License-Identifier: GPL-2.0-or-later
# The build's date and time, for the log header and the console banner:
# KORVANE_BUILD_DATE ("Mmm dd yyyy", a one-digit day padded with a blank) and
# KORVANE_BUILD_TIME ("hh:mm:ss"), in UTC, and the date as KORVANE_BUILD_DAY
# ("yyyy-mm-dd", the manual page's). They are SOURCE_DATE_EPOCH's when
# it holds a number (a Debian build sets it from debian/changelog), else the
# time of the checked-out commit when the source is a git checkout, else the
# epoch itself: no build carries the time it was made, so two builds of one
# source give the same game.
#
# cmake -P cmake/BuildStamp.cmake prints "<date>|<time>".
set(korvane_stamp "$ENV{SOURCE_DATE_EPOCH}")
if(NOT korvane_stamp MATCHES "^[0-9]+$")
    get_filename_component(korvane_top "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
    find_program(KORVANE_GIT git)
    if(KORVANE_GIT AND EXISTS "${korvane_top}/.git")
        execute_process(COMMAND "${KORVANE_GIT}" -C "${korvane_top}" log -1 --format=%ct
                        OUTPUT_VARIABLE korvane_stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                        ERROR_QUIET)
    endif()
endif()
if(korvane_stamp MATCHES "^[0-9]+$")
    set(korvane_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} "${korvane_stamp}")
    string(TIMESTAMP KORVANE_BUILD_DATE "%b %d %Y" UTC)
    string(TIMESTAMP KORVANE_BUILD_TIME "%H:%M:%S" UTC)
    string(TIMESTAMP KORVANE_BUILD_DAY "%Y-%m-%d" UTC)
    set(ENV{SOURCE_DATE_EPOCH} "${korvane_saved_epoch}")
else()
    set(KORVANE_BUILD_DATE "Jan 01 1970")
    set(KORVANE_BUILD_TIME "00:00:00")
    set(KORVANE_BUILD_DAY "1970-01-01")
endif()
string(REGEX REPLACE "^([A-Z][a-z][a-z]) 0" "\\1  " KORVANE_BUILD_DATE "${KORVANE_BUILD_DATE}")
if(CMAKE_SCRIPT_MODE_FILE)
    message("${KORVANE_BUILD_DATE}|${KORVANE_BUILD_TIME}")
endif()
