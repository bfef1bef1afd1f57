# Cross build for Linux on IBM Z with Debian's s390x cross compiler: a
# big-endian processor, on which the tests show that a file's byte order,
# not the processor's, decides how its text is read. The statically linked
# programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZORP_CROSS_TRIPLE s390x-linux-gnu)
set(ZORP_DEBIAN_ARCHITECTURE s390x)
set(ZORP_EMULATED ON)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
