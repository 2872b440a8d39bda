# Cross-compiles the Windows programs on Debian with MinGW-w64 (the -posix
# compilers, whose C++ library supports std::thread), and runs what it builds
# under wine: CTest uses CMAKE_CROSSCOMPILING_EMULATOR for every test.
#
#   cmake --preset windows      (or -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
# The -posix suffix hides the tool prefix from CMake's own search.
find_program(CMAKE_OBJDUMP ${MINGW_TRIPLET}-objdump REQUIRED)
find_program(CMAKE_AR ${MINGW_TRIPLET}-ar REQUIRED)
find_program(CMAKE_RANLIB ${MINGW_TRIPLET}-ranlib REQUIRED)
find_program(CMAKE_STRIP ${MINGW_TRIPLET}-strip REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in: the programs need only the
# DLLs that come with Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(WINE_PROGRAM wine)
if(WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_PROGRAM})
endif()
