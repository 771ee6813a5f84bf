# Runs over several files at once, compared with one file at a time; they
# need the plug-ins and the PNG and JPEG fixtures.
kelvane_test(kelvane_parallel_run_tests
  formats/jpeg_fixture.cpp
  formats/png_test_files.cpp
  formats/spi_fixture.cpp
  plugins/plugin_fixture.cpp
  run/parallel_run_test.cpp
  support/japanese_window.cpp
  run/stop_while_naming_test.cpp
  run/stop_in_flight_test.cpp
  run/frames_run_test.cpp
)
target_compile_definitions(kelvane_parallel_run_tests PRIVATE KELVANE_TEST_PLUGIN_DIR="${KELVANE_TEST_PLUGIN_DIR}"
                           KELVANE_SHIPPED_PLUGIN_DIR="${KELVANE_PLUGIN_BUILD_DIR}")
add_dependencies(kelvane_parallel_run_tests ${KELVANE_TEST_PLUGINS} ${KELVANE_SHIPPED_PLUGINS})
# The window's texts in Japanese (support/japanese_window.cpp).
add_dependencies(kelvane_parallel_run_tests kelvane_catalogs)
