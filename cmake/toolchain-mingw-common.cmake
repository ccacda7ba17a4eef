# What both mingw-w64 cross builds share; the toolchain files set
# SKEILO_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR, then include this.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${SKEILO_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${SKEILO_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${SKEILO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${SKEILO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SKEILO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Libraries, headers and packages come from the mingw-w64 sysroot only; build
# tools are the host's. A host-only header library such as fast_float is found
# with NO_CMAKE_FIND_ROOT_PATH and an explicit PATHS /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${SKEILO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
