# What Quillane ships, made with CPack:
#   a native build: a Debian package (cpack -G DEB) with both programs, the
#     desktop entry, icon, AppStream metainfo, manual pages, the bash
#     completion of quillane-cli, copyright and changelog;
#   a Windows build: a portable zip (cpack -G ZIP), one folder Quillane-<version>/
#     with Quillane.exe, quillane-cli.exe, readme.txt and LICENSE.txt.
# The version is the project's; scripts/package makes both. Every folder and
# file in them has its standard mode whatever the builder's umask: folders
# 0755 (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, set before the first
# install rule), programs 0755, other files 0644.

set(QUILLANE_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(QUILLANE_APPSTREAM_ID "org.quillane.Quillane")

set(CPACK_PACKAGE_NAME quillane)
set(CPACK_PACKAGE_VENDOR "the Quillane developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "update a ROM image in place with built-in translation patches")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/dist")

# Compresses FILE (a path in the build tree) for the package as FILE.gz, the
# way Debian wants its documentation: best compression, no name or time stamp.
function(quillane_gzip file)
  add_custom_command(OUTPUT "${file}.gz"
    COMMAND gzip -9 -n -f -k "${file}"
    DEPENDS "${file}" VERBATIM)
endfunction()

# readme.txt, which the window's Help button names, told for the system it
# is built for.
if(WIN32)
  set(README_SYSTEM "Windows")
  set(README_WINDOW "Quillane.exe")
  set(README_CLI "quillane-cli.exe")
  set(README_INSTALL "Nothing needs installing: keep this folder anywhere and run
Quillane.exe. Both programs need only what Windows itself provides.")
  set(README_TERMINAL "a Command Prompt or PowerShell")
  set(README_FOLDER "folder")
  set(README_LICENSE "LICENSE.txt")
else()
  set(README_SYSTEM "Linux")
  set(README_WINDOW "quillane")
  set(README_CLI "quillane-cli")
  set(README_INSTALL "The package installs the window, quillane, in the
desktop's menu under Utilities, and the command line, quillane-cli, with
their manual pages quillane(1) and quillane-cli(1). This file is installed
as /usr/share/doc/quillane/readme.txt.")
  set(README_TERMINAL "a terminal")
  set(README_FOLDER "working directory")
  set(README_LICENSE "/usr/share/doc/quillane/copyright")
endif()

# Sets VAR to `text` and VAR_RULE to a line of `character` as long, which
# underlines it in the readme.
function(quillane_readme_heading var text character)
  string(LENGTH "${text}" length)
  string(REPEAT "${character}" ${length} rule)
  set(${var} "${text}" PARENT_SCOPE)
  set(${var}_RULE "${rule}" PARENT_SCOPE)
endfunction()
quillane_readme_heading(README_TITLE "Quillane ${PROJECT_VERSION} for ${README_SYSTEM}" "=")
quillane_readme_heading(README_WINDOW "${README_WINDOW}, the window" "-")
quillane_readme_heading(README_CLI "${README_CLI}, the command line" "-")

if(WIN32)
  set(_folder "Quillane-${PROJECT_VERSION}")
  # Text files for Windows users: Windows line endings, also within the text
  # put in (configure_file ends only the template's own lines so).
  string(REPLACE "\n" "\r\n" README_INSTALL "${README_INSTALL}")
  configure_file("${QUILLANE_PACKAGING_DIR}/readme.txt.in" "${PROJECT_BINARY_DIR}/readme.txt"
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/LICENSE.txt"
                 @ONLY NEWLINE_STYLE CRLF)
  # Only the component "portable" goes into the zip, in its one folder.
  install(TARGETS quillane-cli RUNTIME DESTINATION "${_folder}" COMPONENT portable EXCLUDE_FROM_ALL)
  if(TARGET Quillane)
    install(TARGETS Quillane RUNTIME DESTINATION "${_folder}" COMPONENT portable EXCLUDE_FROM_ALL)
  endif()
  install(FILES "${PROJECT_BINARY_DIR}/readme.txt" "${PROJECT_BINARY_DIR}/LICENSE.txt"
          DESTINATION "${_folder}" COMPONENT portable EXCLUDE_FROM_ALL)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Quillane;portable;/")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "Quillane-${PROJECT_VERSION}-win32")
  else()
    set(CPACK_PACKAGE_FILE_NAME "Quillane-${PROJECT_VERSION}-win64")
  endif()
else()
  include(GNUInstallDirs)
  set(_doc "${CMAKE_INSTALL_DATADIR}/doc/quillane")
  set(_man "${CMAKE_INSTALL_MANDIR}/man1")

  configure_file("${QUILLANE_PACKAGING_DIR}/readme.txt.in" "${PROJECT_BINARY_DIR}/readme.txt"
                 @ONLY NEWLINE_STYLE UNIX)

  # Manual pages: quillane-cli(1) from the program's own --help, with the
  # sections --help has no room for; quillane(1) written by hand.
  find_program(QUILLANE_HELP2MAN help2man)
  set(_pages "${PROJECT_BINARY_DIR}/quillane.1")
  configure_file("${QUILLANE_PACKAGING_DIR}/quillane.1.in" "${PROJECT_BINARY_DIR}/quillane.1" @ONLY)
  if(QUILLANE_HELP2MAN AND EXISTS "${QUILLANE_HELP2MAN}")
    # help2man reads --help (the synopsis, options and exit statuses) and
    # --version (name, version, copyright) as GNU programs print them.
    set(_cli_page "${PROJECT_BINARY_DIR}/quillane-cli.1")
    add_custom_command(OUTPUT "${_cli_page}"
      COMMAND "${QUILLANE_HELP2MAN}" --no-info --section 1
              --include "${QUILLANE_PACKAGING_DIR}/quillane-cli.h2m"
              --output "${_cli_page}" "$<TARGET_FILE:quillane-cli>"
      DEPENDS quillane-cli "${QUILLANE_PACKAGING_DIR}/quillane-cli.h2m"
      VERBATIM)
    list(APPEND _pages "${_cli_page}")
  else()
    # A build still works without it; installing or packaging stops with
    # this message rather than leave the page out.
    set(_cli_page_missing "quillane-cli(1) is made by help2man, which this build did not find: \
install it (apt-get install help2man, or scripts/install-deps package) and configure again")
    message(STATUS "help2man not found: installing and packaging will fail (quillane-cli(1) can't be made)")
    install(CODE "message(FATAL_ERROR \"${_cli_page_missing}\")")
  endif()

  # The changelog's entries and the metainfo's releases are written per
  # release; the package tests check their newest version against the project's.
  configure_file("${QUILLANE_PACKAGING_DIR}/changelog.Debian"
                 "${PROJECT_BINARY_DIR}/changelog.Debian" COPYONLY)

  set(_compressed "")
  foreach(file IN LISTS _pages ITEMS "${PROJECT_BINARY_DIR}/changelog.Debian")
    quillane_gzip("${file}")
    list(APPEND _compressed "${file}.gz")
  endforeach()
  add_custom_target(quillane_package_docs ALL DEPENDS ${_compressed})

  list(TRANSFORM _pages APPEND .gz)
  install(FILES ${_pages} DESTINATION "${_man}")
  install(FILES "${PROJECT_BINARY_DIR}/changelog.Debian.gz" "${PROJECT_BINARY_DIR}/readme.txt"
                "${QUILLANE_PACKAGING_DIR}/copyright" DESTINATION "${_doc}")
  install(FILES "${QUILLANE_PACKAGING_DIR}/${QUILLANE_APPSTREAM_ID}.metainfo.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
  # Loaded by bash-completion when quillane-cli is first completed.
  install(FILES "${QUILLANE_PACKAGING_DIR}/quillane-cli.bash-completion"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/bash-completion/completions" RENAME quillane-cli)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  # The architecture is the building system's, as dpkg names it.
  find_program(QUILLANE_DPKG dpkg)
  if(QUILLANE_DPKG)
    execute_process(COMMAND "${QUILLANE_DPKG}" --print-architecture
                    OUTPUT_VARIABLE QUILLANE_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${QUILLANE_DEB_ARCHITECTURE}")
    # The file is named by the version users know; its Debian revision is inside.
    set(CPACK_DEBIAN_FILE_NAME "quillane_${PROJECT_VERSION}_${QUILLANE_DEB_ARCHITECTURE}.deb")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillane developers <quillane@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Loaded by name where a SHA-1 is asked, so not among the libraries the
  # programs link, which is all the shared libraries' rule finds.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libnettle8 (>= 3.6)")
  file(READ "${QUILLANE_PACKAGING_DIR}/description.txt" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
  string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
endif()

include(CPack)
