# Windows on 32-bit x86: Quillane's home.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(QUILLANE_MINGW_TRIPLE i686-w64-mingw32)
set(QUILLANE_WINE_LOADER wine)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
