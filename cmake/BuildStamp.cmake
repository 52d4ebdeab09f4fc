# SPDX-License-Identifier: GPL-2.0-or-later
# The build's date and time, for the log header and the console banner:
# KORVANE_BUILD_DATE ("Mmm dd yyyy", a one-digit day padded with a blank) and
# KORVANE_BUILD_TIME ("hh:mm:ss"), in UTC. They are SOURCE_DATE_EPOCH's when
# it holds a number (a Debian build sets it from debian/changelog), else the
# epoch itself: no build carries the time it was made, so two builds of one
# source give the same game.
#
# cmake -P cmake/BuildStamp.cmake prints "<date>|<time>".
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    string(TIMESTAMP KORVANE_BUILD_DATE "%b %d %Y" UTC)
    string(TIMESTAMP KORVANE_BUILD_TIME "%H:%M:%S" UTC)
else()
    set(KORVANE_BUILD_DATE "Jan 01 1970")
    set(KORVANE_BUILD_TIME "00:00:00")
endif()
string(REGEX REPLACE "^([A-Z][a-z][a-z]) 0" "\\1  " KORVANE_BUILD_DATE "${KORVANE_BUILD_DATE}")
if(CMAKE_SCRIPT_MODE_FILE)
    message("${KORVANE_BUILD_DATE}|${KORVANE_BUILD_TIME}")
endif()
