# Test plug-ins: shared objects named *.spi, built with the project's flags
# (the sanitizers included) so that they run inside the instrumented tests,
# and with hidden visibility, so that only what the public header exports is
# found.
set(KELVANE_TEST_PLUGIN_DIR ${CMAKE_CURRENT_BINARY_DIR}/spi_plugins)
set(KELVANE_TEST_PLUGINS)
function(kelvane_test_plugin name)
  add_library(spi_plugin_${name} MODULE ${ARGN})
  set_target_properties(spi_plugin_${name} PROPERTIES
    OUTPUT_NAME ${name} PREFIX "" SUFFIX ".spi"
    LIBRARY_OUTPUT_DIRECTORY ${KELVANE_TEST_PLUGIN_DIR}
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    C_VISIBILITY_PRESET hidden)
  target_include_directories(spi_plugin_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set(KELVANE_TEST_PLUGINS ${KELVANE_TEST_PLUGINS} spi_plugin_${name} PARENT_SCOPE)
endfunction()

kelvane_test_plugin(kvx_reader formats/plugins/kvx_reader.c formats/plugins/probe.c)
kelvane_test_plugin(raw_bitmap formats/plugins/raw_bitmap.c)
kelvane_test_plugin(raw_picture formats/plugins/raw_picture.c formats/plugins/probe.c)
kelvane_test_plugin(archive formats/plugins/archive.c formats/plugins/probe.c)
kelvane_test_plugin(pic formats/plugins/pic.c formats/plugins/probe.c)
kelvane_test_plugin(pic_again formats/plugins/pic_again.c formats/plugins/probe.c)
kelvane_test_plugin(jpg_mag formats/plugins/jpg_mag.c formats/plugins/probe.c)
kelvane_test_plugin(gap formats/plugins/gap.c formats/plugins/probe.c)
kelvane_test_plugin(failing formats/plugins/failing.c formats/plugins/probe.c)
kelvane_test_plugin(refusing formats/plugins/refusing.c)
kelvane_test_plugin(endless_info formats/plugins/endless_info.c)
kelvane_test_plugin(overlong_info formats/plugins/overlong_info.c)
kelvane_test_plugin(no_plugin_info formats/plugins/no_plugin_info.c formats/plugins/probe.c)
kelvane_test_plugin(crashing formats/plugins/crashing.c)
kelvane_test_plugin(one_at_a_time formats/plugins/one_at_a_time.c)

kelvane_test(kelvane_spi_tests
  formats/spi_fixture.cpp
  formats/spi_scan_test.cpp
  formats/spi_load_test.cpp
  formats/spi_run_test.cpp
)
target_compile_definitions(kelvane_spi_tests PRIVATE KELVANE_TEST_PLUGIN_DIR="${KELVANE_TEST_PLUGIN_DIR}")
add_dependencies(kelvane_spi_tests ${KELVANE_TEST_PLUGINS} kelvane-batch)
