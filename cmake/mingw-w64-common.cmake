# Shared part of the MinGW-w64 toolchain files: finds the cross tools for
# TARVEX_MINGW_TRIPLE and keeps package lookups inside the target's sysroot.
foreach(tool IN ITEMS gcc g++)
  find_program(tarvex_mingw_${tool}
    NAMES ${TARVEX_MINGW_TRIPLE}-${tool}-win32 ${TARVEX_MINGW_TRIPLE}-${tool}
    REQUIRED)
endforeach()
set(CMAKE_C_COMPILER ${tarvex_mingw_gcc})
set(CMAKE_CXX_COMPILER ${tarvex_mingw_g++})
find_program(CMAKE_RC_COMPILER NAMES ${TARVEX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
