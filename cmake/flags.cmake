# Compiler and linker flags shared by every target of the tree.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wformat=2
                    -fno-exceptions -fno-rtti -fno-threadsafe-statics)
if(WANTOOLS_WERROR)
  add_compile_options(-Werror)
endif()

# 64-bit file offsets and inode numbers on 32-bit targets too: without them readdir() and
# stat() fail with EOVERFLOW on a file system whose numbers do not fit 32 bits.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# Hardening: fortified libc calls, stack protector, PIE, full RELRO. Control-flow protection
# and stack clash protection exist for some targets only: the compiler is asked.
add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "WANTOOLS_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(-pie -Wl,-z,relro -Wl,-z,now -Wl,--as-needed)

# wantools_program(TARGET): a shipped program's link. With -DWANTOOLS_STATIC=ON it is static,
# for images without a shared C library: a static PIE where the C library has one.
if(WANTOOLS_STATIC)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-pie WANTOOLS_HAS_STATIC_PIE)
  if(WANTOOLS_HAS_STATIC_PIE)
    set(wantools_static_link -static-pie)
  else()
    set(wantools_static_link -static -no-pie)
  endif()
endif()
function(wantools_program target)
  if(WANTOOLS_STATIC)
    target_link_options(${target} PRIVATE ${wantools_static_link})
  endif()
endfunction()

if(WANTOOLS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The shipped programs must need nothing but the C library: --as-needed drops libstdc++,
# libm and libgcc_s as long as the code uses nothing of theirs, and a test checks that.

# The version that --version and the usage texts show.
add_compile_definitions(WANTOOLS_VERSION="${PROJECT_VERSION}")
