# Runs the patch set generator into a fresh folder and checks that it writes
# exactly the named files, each byte for byte equal to the committed one.
#
#   cmake -DGENERATOR=<make_patchset> -DOUT=<folder> -DEXPECTED=<data/patches>
#         -DNAMES=<MAIN,ALL,...> -P compare_patchset.cmake
foreach(var GENERATOR OUT EXPECTED NAMES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compare_patchset.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "," ";" names "${NAMES}")

file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${GENERATOR}" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} ${OUT} failed: ${status}")
endif()

file(GLOB written RELATIVE "${OUT}" "${OUT}/*")
list(SORT written)
set(wanted ${names})
list(SORT wanted)
if(NOT written STREQUAL wanted)
  message(FATAL_ERROR "The generator wrote [${written}], not [${wanted}]")
endif()

set(differing "")
foreach(name IN LISTS names)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${name}" "${EXPECTED}/${name}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND differing "${name}")
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "${EXPECTED} differs from the generator's output in: ${differing}. "
                      "Regenerate it with: make_patchset ${EXPECTED}")
endif()
