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

# Under Wine, through cmake/wine_emulator.sh.in, in a Wine prefix of the
# build's own: a folder made once in the temporary directory and kept in
# the cache, VSDIAG_WINE_PREFIX, to be removed with the build. A WINEPREFIX
# set when the tests run wins.
find_program(VSDIAG_WINE NAMES wine64 wine)
get_property(vsdiag_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(VSDIAG_WINE AND NOT vsdiag_in_try_compile)
  if(NOT VSDIAG_WINE_PREFIX)
    execute_process(COMMAND mktemp -d -t vsdiag-wine.XXXXXX OUTPUT_VARIABLE vsdiag_wine_prefix
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    set(VSDIAG_WINE_PREFIX ${vsdiag_wine_prefix} CACHE PATH "The Wine prefix that this build's tests run in")
  endif()
  set(vsdiag_wine_prefix ${VSDIAG_WINE_PREFIX})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_emulator.sh.in ${CMAKE_BINARY_DIR}/wine_emulator.sh @ONLY)
  file(CHMOD ${CMAKE_BINARY_DIR}/wine_emulator.sh PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine_emulator.sh)
endif()
