# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# thread model, which std::thread and std::mutex need).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# The libraries built by scripts/build-windows.sh are found through
# QUILVAN_WINDOWS_DEPS (their prefix) as well as the MinGW sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILVAN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILVAN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILVAN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILVAN_MINGW}-windres)
set(CMAKE_AR ${QUILVAN_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUILVAN_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(QUILVAN_WINDOWS_DEPS "" CACHE PATH "The prefix of the static libraries scripts/build-windows.sh builds")
set(CMAKE_FIND_ROOT_PATH /usr/${QUILVAN_MINGW} ${QUILVAN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: the programs are copied out of the build as they are.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# pkg-config looks only at the cross libraries, never at the build machine's.
# (The compiler checks read this file again without the cache, so an empty
# QUILVAN_WINDOWS_DEPS leaves what the first reading set.)
if(QUILVAN_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${QUILVAN_WINDOWS_DEPS}/lib/pkgconfig:/usr/${QUILVAN_MINGW}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# Tests run through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine CACHE STRING "")
# The programs stand alone: the C++ runtime and the thread library linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
