# Each folder includes only its own files and those of the floors below it
# (docs/architecture.md): the platform layer at the bottom, then the
# applier, the patch set and the run; the front ends on top, none of them
# including another's files. Run as cmake -DROOT=<checkout> -P check_layers.cmake.

# A folder, then the folders its files may include from.
set(floors
  "platform:platform"
  "patcher:platform,patcher"
  "patchset:platform,patcher,patchset"
  "run:platform,patcher,patchset,run"
  "cli:platform,patcher,patchset,run,cli"
  "ui:platform,patcher,patchset,run,ui"
  "ui/qt:platform,patcher,patchset,run,ui,ui/qt"
  "ui/win32:platform,patcher,patchset,run,ui,ui/win32"
  "ui/web:platform,patcher,patchset,run,ui,ui/web")

set(faults "")
foreach(floor IN LISTS floors)
  string(REPLACE ":" ";" parts "${floor}")
  list(GET parts 0 folder)
  list(GET parts 1 allowed)
  string(REPLACE "," ";" allowed "${allowed}")
  file(GLOB sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  if(NOT sources)
    list(APPEND faults "${folder}/ holds no sources")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      get_filename_component(from "${included}" DIRECTORY)
      if(from STREQUAL "" OR from STREQUAL "resources")
        continue()  # Beside the file itself, or a header the build makes (the version).
      endif()
      list(FIND allowed "${from}" at)
      if(at EQUAL -1)
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        list(APPEND faults "${name} includes ${included}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes across the floors:\n  ${text}")
endif()
