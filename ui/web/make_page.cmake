# cmake -DTEMPLATE=<page.html.in> -DSTYLE=<css> -DSCRIPTS=<js>|... -DWASM=<wasm>
#       -DNODE=<node> -DZOPFLI=<zopfli> -DFRAME=<frame program's js>
#       -DFRAME_SCRIPT=<js> -DOUT=<html> -P make_page.cmake
#
# Writes the page as one file: the template with the style, the frame's
# figures (printed by the frame program under node) and the script that
# draws them, the program's wasm gzipped, as base64, and every script put
# inside it, the scripts in the order given; then the hashes of its inline
# scripts into its policy (page_policy.mjs), which lets no other script run.
cmake_policy(VERSION 3.25)
file(READ "${STYLE}" style)
# zopfli's gzip, a little smaller than zlib's best, which the browser's
# DecompressionStream unpacks all the same.
execute_process(COMMAND "${ZOPFLI}" -c "${WASM}" OUTPUT_FILE "${OUT}.wasm.gz" COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND "${NODE}" -e "process.stdout.write(require('fs').readFileSync(process.argv[1]).toString('base64'))"
          "${OUT}.wasm.gz"
  OUTPUT_VARIABLE wasm COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${OUT}.wasm.gz")
# Reads `file` into `var`, which must not hold `</script`: that would end
# the page's script early.
function(read_script file var)
  file(READ "${file}" text)
  string(FIND "${text}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${file} holds </script, which would end the page's script early")
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
set(scripts "")
string(REPLACE "|" ";" scripts_in "${SCRIPTS}")
foreach(script IN LISTS scripts_in)
  read_script("${script}" text)
  string(APPEND scripts "<script>\n${text}\n</script>\n")
endforeach()
read_script("${FRAME_SCRIPT}" frame_script)
execute_process(COMMAND "${NODE}" "${FRAME}" OUTPUT_VARIABLE frame OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
string(FIND "${frame}" "<" markup)
if(NOT markup EQUAL -1)
  message(FATAL_ERROR "The frame's figures hold <, which the page can't hold as they are: ${frame}")
endif()
file(READ "${TEMPLATE}" page)
string(REPLACE "@STYLE@" "${style}" page "${page}")
string(REPLACE "@FRAME@" "${frame}" page "${page}")
string(REPLACE "@FRAME_SCRIPT@" "${frame_script}" page "${page}")
string(REPLACE "@WASM@" "${wasm}" page "${page}")
string(REPLACE "@SCRIPTS@" "${scripts}" page "${page}")
file(WRITE "${OUT}.new" "${page}")
execute_process(
  COMMAND "${NODE}" "${CMAKE_CURRENT_LIST_DIR}/page_policy.mjs" "${OUT}.new" COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${OUT}.new" "${OUT}")
file(SIZE "${OUT}" size)
math(EXPR limit "2 * 1024 * 1024")
if(size GREATER limit)
  message(FATAL_ERROR "${OUT} is ${size} bytes, more than the page may weigh (${limit})")
endif()
