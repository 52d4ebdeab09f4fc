# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build for 64-bit Windows with Debian's MinGW-w64, posix threads
# (g++-mingw-w64-x86-64-posix), against the libraries that
# scripts/build_windows.sh builds into a prefix:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKORVANE_WINDOWS_PREFIX=<prefix> -DCMAKE_BUILD_TYPE=Release
#
# KORVANE_WINDOWS_PREFIX may come from the environment instead. GL and GLU
# are Windows' own opengl32.dll and glu32.dll, through the import libraries
# MinGW-w64 ships (libopengl32.a, libglu32.a).
#
# Executables link the GCC runtime (libgcc, libstdc++, winpthread)
# statically, so the game needs no runtime DLLs of the compiler. Built
# programs run through wine (scripts/wine_run.sh) where CMake needs to run
# one: test discovery, ctest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KORVANE_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${KORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KORVANE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVANE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${KORVANE_MINGW_TRIPLE}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP ${KORVANE_MINGW_TRIPLE}-strip CACHE FILEPATH "")

if(NOT KORVANE_WINDOWS_PREFIX AND DEFINED ENV{KORVANE_WINDOWS_PREFIX})
    set(KORVANE_WINDOWS_PREFIX "$ENV{KORVANE_WINDOWS_PREFIX}")
endif()
if(NOT KORVANE_WINDOWS_PREFIX)
    message(FATAL_ERROR "Set KORVANE_WINDOWS_PREFIX to the Windows libraries' prefix "
                        "(scripts/build_windows.sh --deps-only prints it)")
endif()
set(KORVANE_WINDOWS_PREFIX "${KORVANE_WINDOWS_PREFIX}" CACHE PATH "The Windows libraries' prefix")
# CMake's own test projects need it too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVANE_WINDOWS_PREFIX)

# Headers, libraries and packages from MinGW-w64 and the prefix alone, never
# the host's; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVANE_MINGW_TRIPLE} ${KORVANE_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${KORVANE_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files and no others.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVANE_WINDOWS_PREFIX}/lib/pkgconfig:${KORVANE_WINDOWS_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# The same binaries from every build: no build folder in them (assert and
# log texts use __FILE__) and no time stamp in the PE headers. Debian's
# binutils make deterministic archives already; D says so anyway. The file
# is read more than once per configure: set, never append.
# A folder whose name has blanks cannot be named in a flags string; its
# builds go without the map (the zip's check still looks for build paths).
set(korvane_prefix_maps "")
foreach(dir "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    if(NOT dir MATCHES "[ \t]")
        string(APPEND korvane_prefix_maps " -ffile-prefix-map=${dir}=.")
    endif()
endforeach()
foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_INIT "${korvane_prefix_maps}")
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()

# The compiler's runtime linked in. libstdc++ and the compiler's own specs
# ask for -lpthread after every other library, where the import library of
# libwinpthread-1.dll would win: a folder holding winpthread's static
# archive alone, searched first, keeps the DLL out.
# The folder lies in the prefix: a build folder's name may have blanks,
# which a flags string cannot hold.
if(KORVANE_WINDOWS_PREFIX MATCHES "[ \t]")
    message(FATAL_ERROR "KORVANE_WINDOWS_PREFIX must not have blanks: ${KORVANE_WINDOWS_PREFIX}")
endif()
set(KORVANE_STATIC_RUNTIME_DIR "${KORVANE_WINDOWS_PREFIX}/lib/static-runtime")
if(NOT EXISTS "${KORVANE_STATIC_RUNTIME_DIR}/libpthread.a")
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libwinpthread.a
                    OUTPUT_VARIABLE korvane_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${korvane_winpthread}")
        message(FATAL_ERROR "${CMAKE_C_COMPILER} has no libwinpthread.a (mingw-w64-x86-64-dev)")
    endif()
    file(MAKE_DIRECTORY "${KORVANE_STATIC_RUNTIME_DIR}")
    foreach(name libpthread.a libwinpthread.a)
        file(CREATE_LINK "${korvane_winpthread}" "${KORVANE_STATIC_RUNTIME_DIR}/${name}" COPY_ON_ERROR SYMBOLIC)
    endforeach()
endif()
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT
        "-Wl,--no-insert-timestamp -static-libgcc -static-libstdc++ -L${KORVANE_STATIC_RUNTIME_DIR}")
endforeach()

# Built programs run under wine, with the prefix's DLLs.
get_filename_component(korvane_wine_run "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${korvane_wine_run};--dlls;${KORVANE_WINDOWS_PREFIX}/bin")
