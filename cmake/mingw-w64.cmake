# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix thread model, so that
# std::thread works), against the static libraries that scripts/windows-deps.sh builds.
# BRASKEN_WINDOWS_PREFIX (cache variable or environment) names that prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
# No DLL beside the executable: the C and C++ runtimes and winpthreads are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT BRASKEN_WINDOWS_PREFIX AND DEFINED ENV{BRASKEN_WINDOWS_PREFIX})
  set(BRASKEN_WINDOWS_PREFIX "$ENV{BRASKEN_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${BRASKEN_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(BRASKEN_WINDOWS_PREFIX)
  list(APPEND CMAKE_PREFIX_PATH ${BRASKEN_WINDOWS_PREFIX})
  # pkg-config must see only the Windows libraries, never the build machine's own.
  set(ENV{PKG_CONFIG_LIBDIR} "${BRASKEN_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${triple}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# Everything is linked statically, so pkg-config must name the libraries' own dependencies.
set(PKG_CONFIG_ARGN --static)

# Test programs run under Wine on the build machine, through a script that starts one again
# where Wine failed to start it at all.
find_program(BRASKEN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BRASKEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/emulator.sh ${BRASKEN_WINE})
endif()
