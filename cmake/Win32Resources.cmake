# Windows programs carry the icon MAINICON and the application manifest,
# compiled from resources/quillane.rc, beside the patches and the list of
# known images (cmake/EmbedResources.cmake). Every executable that links
# quillane_patches gets them.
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
add_library(quillane_patches OBJECT "${_quillane_resource_dir}/quillane.rc")
target_link_libraries(quillane_patches PUBLIC quillane_core)
# windres looks for the files that the script names in its include folders.
target_include_directories(quillane_patches PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/manifest"
                                                    "${_quillane_resource_dir}")
set_source_files_properties("${_quillane_resource_dir}/quillane.rc" PROPERTIES
                            OBJECT_DEPENDS "${_quillane_resource_inputs}")
# The compiler warnings set for C++ mean nothing to the resource compiler.
set_property(TARGET quillane_patches PROPERTY COMPILE_OPTIONS "")

# The version details: a VERSIONINFO resource for each program, beside the
# resources above, with the project's version, the program's own file name
# and description, and the copyright line of LICENSE.
file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE" QUILLANE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(_quillane_version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
    ${PROJECT_VERSION_PATCH} ${PROJECT_VERSION_TWEAK})
set(QUILLANE_VERSION_COMMAS "")
foreach(index RANGE 3)
  list(LENGTH _quillane_version_parts _count)
  set(_part 0)
  if(index LESS _count)
    list(GET _quillane_version_parts ${index} _part)
  endif()
  list(APPEND QUILLANE_VERSION_COMMAS "${_part}")
endforeach()
list(JOIN QUILLANE_VERSION_COMMAS "," QUILLANE_VERSION_COMMAS)

# quillane_version_resource(TARGET DESCRIPTION): gives the program TARGET its
# version details, described as DESCRIPTION.
function(quillane_version_resource target description)
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()
  set(QUILLANE_INTERNAL_NAME "${_name}")
  set(QUILLANE_ORIGINAL_FILENAME "${_name}.exe")
  set(QUILLANE_FILE_DESCRIPTION "${description}")
  set(_rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-version.rc")
  configure_file("${_quillane_resource_dir}/version.rc.in" "${_rc}" @ONLY)
  # A library of its own, which the compiler options of C++ don't reach.
  add_library(${target}_version OBJECT "${_rc}")
  set_property(TARGET ${target}_version PROPERTY COMPILE_OPTIONS "")
  target_link_libraries(${target} PRIVATE ${target}_version)
endfunction()
