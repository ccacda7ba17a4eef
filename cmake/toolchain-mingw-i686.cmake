# Cross build for i686 Windows with mingw-w64 (Debian's g++-mingw-w64-i686).
#   cmake --preset win32
set(SKEILO_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)

# All i386 code does its double arithmetic in SSE2 registers rather than on the
# 80-bit x87 stack, so that it rounds exactly as the x86-64 and native builds do.
set(SKEILO_TARGET_FLAGS -msse2 -mfpmath=sse)
string(JOIN " " CMAKE_CXX_FLAGS_INIT ${SKEILO_TARGET_FLAGS})
set(CMAKE_C_FLAGS_INIT "${CMAKE_CXX_FLAGS_INIT}")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
