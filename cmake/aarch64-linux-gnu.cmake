# Cross build for 64-bit ARM Linux with Debian's aarch64 cross compiler; the
# statically linked programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZORP_CROSS_TRIPLE aarch64-linux-gnu)
set(ZORP_DEBIAN_ARCHITECTURE arm64)
set(ZORP_EMULATED ON)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
