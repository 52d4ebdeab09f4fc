# SPDX-License-Identifier: GPL-2.0-or-later
# cmake -DSRC=... -DDST=... -P copy_if_absent.cmake
if(NOT EXISTS "${DST}")
    configure_file("${SRC}" "${DST}" COPYONLY)
endif()
