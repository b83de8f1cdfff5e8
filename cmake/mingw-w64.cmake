# Cross-builds vsdiag.exe for 64-bit Windows with MinGW-w64, and runs what
# it builds (the tests too) under Wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 one
# lacks in GCC 12.
find_program(CMAKE_C_COMPILER NAMES ${triplet}-gcc-posix ${triplet}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${triplet}-g++-posix ${triplet}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static runtime, so that vsdiag.exe runs on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Under Wine, through cmake/wine_emulator.sh.in: in a Wine prefix of the
# build's own, made in the temporary directory on the first run and named
# in the build's wine_prefix.txt, unless WINEPREFIX names one.
find_program(VSDIAG_WINE NAMES wine64 wine)
if(VSDIAG_WINE)
  set(vsdiag_wine_record ${CMAKE_BINARY_DIR}/wine_prefix.txt)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_emulator.sh.in ${CMAKE_BINARY_DIR}/wine_emulator.sh @ONLY)
  file(CHMOD ${CMAKE_BINARY_DIR}/wine_emulator.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_emulator.sh)
endif()
