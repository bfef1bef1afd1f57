# Cross build for 64-bit ARM Linux with Debian's aarch64 cross compiler; the
# tests run the statically linked programs under qemu-user, as the Windows
# build's run under wine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZORP_CROSS_TRIPLE aarch64-linux-gnu)
set(ZORP_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(ZORP_QEMU /usr/bin/qemu-aarch64-static CACHE FILEPATH "qemu-user for 64-bit ARM programs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZORP_QEMU})
