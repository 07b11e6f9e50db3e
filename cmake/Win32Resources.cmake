# Windows programs carry the patches as resources of type "IPS", together
# with the icon MAINICON and the application manifest, all compiled from
# resources/quillane.rc. Every executable that links quillane_patches gets
# them.
enable_language(RC)

set(_quillane_resource_dir "${CMAKE_CURRENT_SOURCE_DIR}/resources")

# The manifest names the processor the program is built for: "X86" as
# written, "amd64" in the 64-bit twin that the Wine tests use where 32-bit
# code can't run. Windows refuses a manifest for another processor.
set(_quillane_manifest_source "${_quillane_resource_dir}/quillane.manifest")
set(QUILLANE_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/manifest/quillane.manifest")
file(READ "${_quillane_manifest_source}" _quillane_manifest)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  string(REPLACE "processorArchitecture=\"X86\"" "processorArchitecture=\"amd64\""
         _quillane_manifest "${_quillane_manifest}")
endif()
file(CONFIGURE OUTPUT "${QUILLANE_MANIFEST}" CONTENT "${_quillane_manifest}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_quillane_manifest_source}")

set(_quillane_resource_inputs "${QUILLANE_MANIFEST}" "${_quillane_resource_dir}/quillane.ico")
foreach(name IN LISTS QUILLANE_PATCH_NAMES)
  if(NOT EXISTS "${QUILLANE_PATCH_DIR}/${name}")
    message(FATAL_ERROR "Patch file ${QUILLANE_PATCH_DIR}/${name} is missing")
  endif()
  list(APPEND _quillane_resource_inputs "${QUILLANE_PATCH_DIR}/${name}")
endforeach()

add_library(quillane_patches OBJECT "${_quillane_resource_dir}/quillane.rc")
target_link_libraries(quillane_patches PUBLIC quillane_core)
# windres looks for the files that the script names in its include folders.
target_include_directories(quillane_patches PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/manifest"
                                                    "${_quillane_resource_dir}"
                                                    "${QUILLANE_PATCH_DIR}")
set_source_files_properties("${_quillane_resource_dir}/quillane.rc" PROPERTIES
                            OBJECT_DEPENDS "${_quillane_resource_inputs}")
# The compiler warnings set for C++ mean nothing to the resource compiler.
set_property(TARGET quillane_patches PROPERTY COMPILE_OPTIONS "")
