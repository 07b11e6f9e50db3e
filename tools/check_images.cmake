# Writes the stand-in image with and without its copier header and checks
# that IMAGES lists each: the SHA-1 of the cartridge data (the headerless
# file's whole content), each file's size and the data's CRC-32. Then patches both with
# quillane-cli --output in the modes "All available fixes" and "No
# additional fixes" and checks that IMAGES lists each result too, its
# description saying which it is ("all fixes applied", "translation only"),
# and that quillane-cli --check names each file so.
#
#   cmake -DGENERATOR=<make_image> -DCLI=<quillane-cli> -DOUT=<folder> -DIMAGES=<IMAGES>
#         -P check_images.cmake
foreach(var GENERATOR CLI OUT IMAGES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_images.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
foreach(args "${OUT}/headered.smc" "--headerless;${OUT}/bare.smc")
  execute_process(COMMAND "${GENERATOR}" ${args} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${GENERATOR} ${args} failed: ${status}")
  endif()
endforeach()

file(READ "${IMAGES}" listed)

# Fails unless IMAGES has a line for the pair `headered`/`bare` (the same
# cartridge with and without its header) whose description contains `what`.
function(check_listed headered bare what)
  file(SIZE "${headered}" headered_size)
  file(SIZE "${bare}" bare_size)
  math(EXPR header "${headered_size} - ${bare_size}")
  if(NOT header EQUAL 512)
    message(FATAL_ERROR "${headered} is ${header} bytes larger than ${bare}, not 512")
  endif()
  file(SHA1 "${bare}" sha1)
  # The CRC-32 of the same data, as --check reports it (CMake computes none).
  execute_process(COMMAND "${CLI}" --check "${bare}" OUTPUT_VARIABLE report RESULT_VARIABLE status)
  string(REGEX MATCH "\ncrc32: ([0-9A-F]+)\n" crc_line "${report}")
  if(NOT status EQUAL 0 OR NOT crc_line)
    message(FATAL_ERROR "quillane-cli --check ${bare} gives no crc32: ${report}")
  endif()
  set(crc32 "${CMAKE_MATCH_1}")
  foreach(size ${headered_size} ${bare_size})
    string(REGEX MATCH "(^|\n)${sha1} ${size} ${crc32} [^\n]*${what}" line "${listed}")
    if(NOT line)
      message(FATAL_ERROR
              "${IMAGES} does not list ${what} (${size} bytes): ${sha1} ${size} ${crc32}")
    endif()
  endforeach()
  # quillane-cli --check finds the same cartridge data in both files and
  # names them.
  foreach(file "${headered}" "${bare}")
    execute_process(COMMAND "${CLI}" --check "${file}" OUTPUT_VARIABLE report RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT report MATCHES "\nsha1: ${sha1}\nimage: [^\n]*${what}")
      message(FATAL_ERROR "quillane-cli --check ${file} does not name ${what} (${sha1}): ${report}")
    endif()
  endforeach()
endfunction()

check_listed("${OUT}/headered.smc" "${OUT}/bare.smc" "Quillane stand-in image")
foreach(mode "all;all fixes applied" "no-fixes;translation only")
  list(GET mode 0 option)
  list(GET mode 1 what)
  foreach(name headered bare)
    execute_process(COMMAND "${CLI}" --${option} --output "${OUT}/${name}-${option}.smc"
                            "${OUT}/${name}.smc"
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${CLI} --${option} --output of ${name}.smc failed: ${status}")
    endif()
  endforeach()
  check_listed("${OUT}/headered-${option}.smc" "${OUT}/bare-${option}.smc" "${what}")
endforeach()
file(REMOVE_RECURSE "${OUT}")
