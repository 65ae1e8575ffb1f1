# What every toolchain file here shares: Debian's cross compilers for TRIPLET
# (g++-TRIPLET), and the target's libraries and headers from its multiarch paths.
# A toolchain file sets wantools_triplet and CMAKE_SYSTEM_PROCESSOR, then includes this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${wantools_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${wantools_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${wantools_triplet})
# Programs come from the build host; libraries and headers from the target's paths.
set(CMAKE_FIND_ROOT_PATH /usr/${wantools_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
