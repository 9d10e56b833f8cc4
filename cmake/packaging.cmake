# Installation and packaging: `cmake --install` puts the binary in bin/, the manual page
# (compressed) in share/man/man1/, the bash completion in share/bash-completion/completions/ and
# the documents (README, copyright, changelog) in share/doc/quorvan/; `cpack -G DEB` in a release
# build makes a Debian package of the same tree.
include(GNUInstallDirs)

set(QUORVAN_MAINTAINER "quorvan maintainers <quorvan@example.org>")

# The manual page and the changelog go compressed, as Debian installs them: gzip at its best,
# without the file's name and time (so a rebuild gives the same bytes).
find_program(QUORVAN_GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/quorvan.1.in ${CMAKE_CURRENT_BINARY_DIR}/quorvan.1 @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog COPYONLY)
set(QUORVAN_COMPRESSED)
foreach(doc quorvan.1 changelog)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz
    COMMAND ${QUORVAN_GZIP} -9nkf ${doc}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${doc}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    VERBATIM)
  list(APPEND QUORVAN_COMPRESSED ${CMAKE_CURRENT_BINARY_DIR}/${doc}.gz)
endforeach()
add_custom_target(quorvan_documents ALL DEPENDS ${QUORVAN_COMPRESSED})

# The copyright file in Debian's machine-readable form, its licence text taken from LICENSE: the
# holder from the copyright line, then the permission and the disclaimer, each line indented by
# one space and blank lines written as " .".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE QUORVAN_LICENSE)
if(NOT QUORVAN_LICENSE MATCHES "Copyright \\(c\\) ([^\n]+)\n+(Permission .*)$")
  message(FATAL_ERROR "LICENSE: no copyright line followed by the permission text")
endif()
set(QUORVAN_COPYRIGHT ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" QUORVAN_LICENSE_TEXT)
string(REGEX REPLACE "\n\n+" "\n.\n" QUORVAN_LICENSE_TEXT "${QUORVAN_LICENSE_TEXT}")
string(REPLACE "\n" "\n " QUORVAN_LICENSE_TEXT " ${QUORVAN_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)

install(TARGETS quorvan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped installation (`cmake --install --strip`, and the package) also loses the compilers'
# version strings, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvan\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/quorvan.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME quorvan)
install(FILES README.md ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(QUORVAN_TESTS)
  target_compile_definitions(quorvan_tests PRIVATE
    QUORVAN_MANUAL_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/man/quorvan.1.in"
    QUORVAN_COMPLETION_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/completion/quorvan.bash")
  # groff reports warnings on standard error but exits 0: any output at all fails the test.
  find_program(QUORVAN_GROFF groff)
  if(QUORVAN_GROFF)
    add_test(NAME ManualPage.RendersWithoutWarnings
             COMMAND sh -c "out=$(\"$0\" -ww -man -Tutf8 -z \"$1\" 2>&1) && [ -z \"$out\" ] || { printf '%s\\n' \"$out\"; exit 1; }"
                     ${QUORVAN_GROFF} ${CMAKE_CURRENT_BINARY_DIR}/quorvan.1)
  else()
    message(WARNING "groff not found: the manual page is not checked (scripts/install-deps.sh installs it)")
  endif()
endif()

set(CPACK_PACKAGE_NAME quorvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen terminal client for a Chinese-language forum site")
set(CPACK_PACKAGE_DESCRIPTION
    "Browses the site's topic lists, reads topics floor by floor, replies,
starts topics, sends private messages, shows the user's activity and
does the daily check-in, logged in as the user's browser session.")
set(CPACK_PACKAGE_CONTACT "${QUORVAN_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries (the picture libraries among them: libchafa and the JPEG, PNG, WebP and
# GIF decoders) come from dpkg-shlibdeps. libcurl is loaded with dlopen on the first
# request, so the scan does not see it: it is named here, at the version that
# src/client/curl_loader.h checks for (kCurlVersionNeeded).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wl-clipboard | xclip | xsel")
include(CPack)
