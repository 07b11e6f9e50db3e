# What the system enforces on the two Windows programs, set in their image
# headers. Both are placed at a random address (ASLR: --dynamicbase, with
# the relocations that takes) and their data is never run as code (DEP:
# --nxcompat); these are the linker's defaults, named here so that no
# change of toolchain drops them. The 32-bit programs also say that they
# register no exception handler of their own (--no-seh: GCC's exceptions
# unwind by tables there, so a handler the system finds in their image
# can only be a forged one). Their load configuration
# (platform/library_search-win32.cpp) keeps the DLLs they import to the
# system's folder; no code refers to it, so it is named to the linker,
# and cmake/set-load-config then points the header's entry at it.

# quillane_hardened_program(TARGET): links the Windows program TARGET so.
function(quillane_hardened_program target)
  target_link_options(${target} PRIVATE -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Symbols of 32-bit x86 code take a leading underscore.
    target_link_options(${target} PRIVATE -Wl,--no-seh -Wl,--undefined=__load_config_used)
  else()
    target_link_options(${target} PRIVATE -Wl,--undefined=_load_config_used)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND "${CMAKE_SOURCE_DIR}/cmake/set-load-config" "${CMAKE_OBJDUMP}"
                             "$<TARGET_FILE:${target}>"
                     VERBATIM)
endfunction()
