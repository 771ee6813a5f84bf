# window tests (Qt Test, offscreen)
find_package(Qt6 REQUIRED COMPONENTS Widgets Network Test)

add_library(kelvane_ui_test_support STATIC ui/window_fixture.cpp)
target_link_libraries(kelvane_ui_test_support PUBLIC kelvane_ui kelvane_test_support Qt6::Test)

# One program per group of window tests, each one CTest test.
function(kelvane_ui_test name)
  add_executable(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE kelvane_ui_test_support)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()

kelvane_ui_test(ui_settings_tests ui/settings_tests.cpp)
kelvane_ui_test(ui_rule_tests ui/rule_tests.cpp)
kelvane_ui_test(ui_comment_tests ui/comment_tests.cpp)
kelvane_ui_test(ui_listing_tests ui/listing_tests.cpp)
kelvane_ui_test(ui_run_tests ui/run_tests.cpp)
kelvane_ui_test(ui_instance_tests ui/instance_tests.cpp)
target_compile_definitions(ui_instance_tests PRIVATE KELVANE_PROGRAM="$<TARGET_FILE:kelvane>")
add_dependencies(ui_instance_tests kelvane)
kelvane_ui_test(ui_preview_tests ui/preview_tests.cpp)
kelvane_ui_test(ui_version_help_tests ui/version_help_tests.cpp)
# The help pages as the build puts them beside the program.
target_compile_definitions(ui_version_help_tests PRIVATE KELVANE_HELP_DIR="$<TARGET_FILE_DIR:kelvane>/help")
kelvane_ui_test(ui_page_tests ui/page_tests.cpp)
kelvane_ui_test(ui_naming_tests ui/naming_tests.cpp)
kelvane_ui_test(ui_option_tests ui/option_tests.cpp)
kelvane_ui_test(ui_drop_tests ui/drop_tests.cpp)
target_compile_definitions(ui_option_tests PRIVATE KELVANE_TEST_PLUGIN_DIR="${KELVANE_TEST_PLUGIN_DIR}")
add_dependencies(ui_option_tests spi_plugin_kvx_reader)
kelvane_ui_test(ui_typed_folder_tests ui/typed_folder_tests.cpp)
kelvane_ui_test(ui_polish_tests ui/polish_tests.cpp)
# The window in each of its languages.
foreach(language IN ITEMS japanese english)
  kelvane_ui_test(ui_${language}_tests ui/language_tests.cpp)
  target_compile_definitions(ui_${language}_tests PRIVATE KELVANE_HELP_DIR="$<TARGET_FILE_DIR:kelvane>/help"
    KELVANE_TEST_JAPANESE=$<STREQUAL:${language},japanese>)
  add_dependencies(ui_${language}_tests kelvane kelvane_catalogs)
  # A screen reader's walk through the window.
  add_test(NAME ui_${language}_accessible_tree
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ui/accessibility_test.sh $<TARGET_FILE:kelvane> $<IF:$<STREQUAL:${language},japanese>,ja,en>)
  set_tests_properties(ui_${language}_accessible_tree PROPERTIES TIMEOUT 180)
  # And at 200 %.
  add_test(NAME ui_${language}_tests_at_200 COMMAND ui_${language}_tests)
  set_tests_properties(ui_${language}_tests_at_200 PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2" TIMEOUT 120)
endforeach()
kelvane_ui_test(ui_command_line_tests ui/command_line_tests.cpp)
target_compile_definitions(ui_command_line_tests PRIVATE KELVANE_PROGRAM="$<TARGET_FILE:kelvane>"
  KELVANE_HELP_DIR="$<TARGET_FILE_DIR:kelvane>/help"
  KELVANE_PLUGINS_SEEN="$<TARGET_FILE_DIR:kelvane>/${KELVANE_PLUGINS_FROM_BIN}")
add_dependencies(ui_command_line_tests kelvane)
kelvane_ui_test(ui_shipped_plugin_tests ui/shipped_plugin_tests.cpp plugins/plugin_fixture.cpp)
target_compile_definitions(ui_shipped_plugin_tests PRIVATE KELVANE_SHIPPED_PLUGIN_DIR="${KELVANE_PLUGIN_BUILD_DIR}")
add_dependencies(ui_shipped_plugin_tests ${KELVANE_SHIPPED_PLUGINS})
# libheif and its decoders stay loaded for the whole test: unloaded with the
# plug-in, one of them leaves a block of its start-up behind each time.
target_link_libraries(ui_shipped_plugin_tests PRIVATE PkgConfig::KELVANE_PLUGIN_heif)
kelvane_ui_test(ui_correction_tests ui/correction_tests.cpp formats/jpeg_fixture.cpp)
