# Cross build of zorp.exe with Debian's mingw-w64; the tests run it under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A private wine prefix inside the build folder, so that the tests neither
# depend on nor change the user's own wine set-up.
set(ZORP_WINE /usr/lib/wine/wine64 CACHE FILEPATH "wine for 64-bit Windows programs")
set(ZORP_WINESERVER /usr/lib/wine/wineserver64 CACHE FILEPATH "the wineserver that goes with ZORP_WINE")
set(ZORP_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "wine prefix for the test run")
# Of wine's own messages only its errors show: by them the tests tell a
# failure of wine's from one of the program's.
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env WINEPREFIX=${ZORP_WINEPREFIX} WINEDEBUG=-all,err+all ${ZORP_WINE})
