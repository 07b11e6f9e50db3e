# Cross-compiling for Windows with Debian's mingw-w64, shared by the two
# toolchain files, which set QUILLANE_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR
# first. The posix threading variant is used because GoogleTest needs
# std::mutex, which the win32 variant of GCC 12 lacks. Programs are linked
# statically (threads library included), so they need only the DLLs that
# Windows itself ships, and run here under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QUILLANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run through Wine's loader for their word size; their tests
# are listed when CTest runs, so building needs no Wine.
find_program(QUILLANE_WINE NAMES ${QUILLANE_WINE_LOADER} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(QUILLANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUILLANE_WINE}")
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
