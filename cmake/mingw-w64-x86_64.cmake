# Cross-building for 64-bit Windows with Debian's mingw-w64 toolchain.
# The -posix compilers: the plain names are the win32-thread ones, which lack std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORDA_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORDA_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORDA_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${VORDA_MINGW_HOST}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)
# Appended, so the library prefixes a build passes with -DCMAKE_FIND_ROOT_PATH stay searched.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${VORDA_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
