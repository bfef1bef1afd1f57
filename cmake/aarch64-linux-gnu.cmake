# Cross build for 64-bit ARM Linux with Debian's aarch64 cross compiler; the
# tests run the statically linked programs under qemu-user, as the Windows
# build's run under wine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ZORP_QEMU /usr/bin/qemu-aarch64-static CACHE FILEPATH "qemu-user for 64-bit ARM programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORP_QEMU})
