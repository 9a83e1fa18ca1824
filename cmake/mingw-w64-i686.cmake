# Cross-builds tarvex.dll for 32-bit Windows with the MinGW-w64 compilers:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# The exports use the default C calling convention (cdecl), whose only
# decoration is the leading underscore that the linker drops when it exports
# the .def names, so the 32-bit DLL has the same plain names as the 64-bit one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TARVEX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
