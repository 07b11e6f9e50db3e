# cmake -DTEMPLATE=<page.html.in> -DSTYLE=<css> -DSCRIPTS=<js>|... -DWASM=<wasm>
#       -DNODE=<node> -DOUT=<html> -P make_page.cmake
#
# Writes the page as one file: the template with the style, the program's
# wasm gzipped, as base64, and every script put inside it, the scripts in the order
# given; then the hashes of its inline scripts into its policy
# (page_policy.mjs), which lets no other script run.
cmake_policy(VERSION 3.25)
file(READ "${STYLE}" style)
execute_process(
  COMMAND "${NODE}" -e "process.stdout.write(require('zlib').gzipSync(require('fs').readFileSync(process.argv[1]), {level: 9}).toString('base64'))"
          "${WASM}"
  OUTPUT_VARIABLE wasm COMMAND_ERROR_IS_FATAL ANY)
set(scripts "")
string(REPLACE "|" ";" scripts_in "${SCRIPTS}")
foreach(script IN LISTS scripts_in)
  file(READ "${script}" text)
  string(FIND "${text}" "</script" closing)
  if(NOT closing EQUAL -1)
    message(FATAL_ERROR "${script} holds </script, which would end the page's script early")
  endif()
  string(APPEND scripts "<script>\n${text}\n</script>\n")
endforeach()
file(READ "${TEMPLATE}" page)
string(REPLACE "@STYLE@" "${style}" page "${page}")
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
