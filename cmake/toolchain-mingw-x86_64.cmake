# Cross build for x86-64 Windows with mingw-w64 (Debian's g++-mingw-w64-x86-64).
#   cmake --preset win64
set(SKEILO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
