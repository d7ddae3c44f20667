# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model).
#
#   apt-get install g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DULVANTO_EDITOR=OFF -DULVANTO_BENCH=OFF
#
# The posix thread model gives std::thread and std::mutex through winpthread,
# which the module links statically. With wine installed, test executables run
# through it (CMAKE_CROSSCOMPILING_EMULATOR), so ctest works on the cross build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ULVANTO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ULVANTO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ULVANTO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ULVANTO_MINGW_TRIPLE}-windres)

# Headers and libraries of the target only; programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ULVANTO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Keeps pkg-config from handing out the build machine's Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${ULVANTO_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Executables need no MinGW DLLs beside them: the C++ runtime, libgcc and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(ULVANTO_WINE NAMES wine wine64)
if(ULVANTO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ULVANTO_WINE})
endif()
