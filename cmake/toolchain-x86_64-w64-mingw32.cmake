# Windows on x86-64: a twin of the 32-bit build from the same sources, for
# running the Windows tests under Wine on machines that can't execute 32-bit
# x86 code (a kernel without IA-32 emulation).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(QUILLANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(QUILLANE_WINE_LOADER wine64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake")
