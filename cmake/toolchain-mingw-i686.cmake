# Cross build for i686 Windows with mingw-w64 (Debian's g++-mingw-w64-i686).
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SKEILO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SKEILO_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SKEILO_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${SKEILO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${SKEILO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SKEILO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# All i386 code does its double arithmetic in SSE2 registers rather than on the
# 80-bit x87 stack, so that it rounds exactly as the x86-64 and native builds do.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Libraries, headers and packages come from the mingw-w64 sysroot only; build
# tools are the host's. A host-only header library such as fast_float is found
# with NO_CMAKE_FIND_ROOT_PATH and an explicit PATHS /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${SKEILO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
