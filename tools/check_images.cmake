# Writes the stand-in image with and without its copier header and checks
# that IMAGES lists each: the SHA-1 of the cartridge data (the headerless
# file's whole content) and each file's size.
#
#   cmake -DGENERATOR=<make_image> -DOUT=<folder> -DIMAGES=<IMAGES> -P check_images.cmake
foreach(var GENERATOR OUT IMAGES)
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

file(SHA1 "${OUT}/bare.smc" sha1)
file(READ "${IMAGES}" listed)
foreach(name headered bare)
  file(SIZE "${OUT}/${name}.smc" size)
  string(FIND "${listed}" "${sha1} ${size} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${IMAGES} does not list the stand-in image (${name}): ${sha1} ${size}")
  endif()
endforeach()
file(REMOVE_RECURSE "${OUT}")
