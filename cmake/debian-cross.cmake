# The part of a toolchain file that every Debian cross compiler shares:
# set ZORP_CROSS_TRIPLE (such as aarch64-linux-gnu) and Debian's name of the
# architecture, ZORP_DEBIAN_ARCHITECTURE (such as arm64), for a processor
# this machine cannot run ZORP_EMULATED, and include this file.
set(CMAKE_C_COMPILER ${ZORP_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZORP_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZORP_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A processor this machine cannot run is emulated by qemu-user, Debian's
# qemu-user-static: the tests, and the checks of the packages, run every
# program of the build through it, as the Windows build's run under wine.
if(ZORP_EMULATED)
    set(ZORP_QEMU /usr/bin/qemu-${CMAKE_SYSTEM_PROCESSOR}-static CACHE FILEPATH "qemu-user for the programs of this build")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORP_QEMU})
endif()
