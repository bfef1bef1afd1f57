# Cross build for 32-bit x86 Linux with Debian's i686 cross compiler. The
# result runs on this x86-64 machine as it is, so the tests need no emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZORP_CROSS_TRIPLE i686-linux-gnu)
set(ZORP_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
