# Cross build for Debian's i386: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386.cmake
set(wantools_triplet i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
