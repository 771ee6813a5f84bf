# The install as a user gets it: staged under DESTDIR, and as a Debian package.
add_test(NAME install_staged
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/staged_install_test.sh ${CMAKE_BINARY_DIR} ${KELVANE_TEST_LOCALES}
    ${PROJECT_VERSION})
add_test(NAME install_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/package_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(install_staged install_package PROPERTIES TIMEOUT 300)
