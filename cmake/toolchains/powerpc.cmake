# Cross build for Debian's powerpc: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc.cmake
set(wantools_triplet powerpc-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
