# Installation and packaging: `cmake --install` puts the binary in bin/ and the manual page in
# share/man/man1/; `cpack -G DEB` in a release build makes a Debian package of the same tree.
include(GNUInstallDirs)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/quorvan.1.in ${CMAKE_CURRENT_BINARY_DIR}/quorvan.1 @ONLY)
install(TARGETS quorvan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quorvan.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(QUORVAN_TESTS)
  target_compile_definitions(quorvan_tests PRIVATE QUORVAN_MANUAL_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/man/quorvan.1.in")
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
set(CPACK_PACKAGE_CONTACT "quorvan maintainers <quorvan@localhost>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The linked libraries come from dpkg-shlibdeps. libcurl is loaded with dlopen on the first
# request, so the scan does not see it: it is named here, at the version that
# src/client/curl_loader.h checks for (kCurlVersionNeeded).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wl-clipboard | xclip | xsel")
include(CPack)
