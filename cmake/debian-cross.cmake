# The part of a toolchain file that every Debian cross compiler shares:
# set ZORP_CROSS_TRIPLE (such as aarch64-linux-gnu) and Debian's name of the
# architecture, ZORP_DEBIAN_ARCHITECTURE (such as arm64), and include this
# file.
set(CMAKE_C_COMPILER ${ZORP_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ZORP_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ZORP_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
