kelvane_test(kelvane_batch_tests
  batch/batch_process.cpp
  batch/batch_runner.cpp
  batch/batch_cli_test.cpp
  batch/batch_options_test.cpp
  batch/batch_writers_test.cpp
  batch/all_frames_test.cpp
  batch/batch_inputs_test.cpp
  batch/failure_reasons_test.cpp
  batch/row_text_test.cpp
  batch/batch_safety_test.cpp
  batch/name_pattern_run_test.cpp
  formats/png_test_files.cpp
  batch/files_from_test.cpp
  batch/progress_meter_test.cpp
  batch/report_summary_test.cpp
  batch/shard_choice_test.cpp
)
target_link_libraries(kelvane_batch_tests PRIVATE kelvane_batch)
add_dependencies(kelvane_batch_tests kelvane-batch kelvane_catalogs kelvane_test_locale)

# A Japanese locale of the tests' own (LOCPATH), so that the Japanese
# messages are tested on a machine that has generated no locale.
find_program(KELVANE_LOCALEDEF localedef REQUIRED)
if(NOT EXISTS /usr/share/i18n/locales/ja_JP)
  message(FATAL_ERROR "/usr/share/i18n/locales/ja_JP is missing: install the Debian package locales (scripts/install-deps.sh)")
endif()
set(KELVANE_TEST_LOCALES ${CMAKE_BINARY_DIR}/test-locales)
add_custom_command(OUTPUT ${KELVANE_TEST_LOCALES}/ja_JP.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KELVANE_TEST_LOCALES}
  # localedef exits 1 on warnings about the source files that do not touch the result.
  COMMAND ${KELVANE_LOCALEDEF} -i ja_JP -f UTF-8 ${KELVANE_TEST_LOCALES}/ja_JP.UTF-8 || test -f ${KELVANE_TEST_LOCALES}/ja_JP.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES
  COMMENT "Making the tests' ja_JP.UTF-8 locale")
add_custom_target(kelvane_test_locale DEPENDS ${KELVANE_TEST_LOCALES}/ja_JP.UTF-8/LC_MESSAGES/SYS_LC_MESSAGES)
target_compile_definitions(kelvane_batch_tests PRIVATE KELVANE_TEST_LOCALES="${KELVANE_TEST_LOCALES}"
  KELVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# Every message of the sources has its Japanese text.
add_test(NAME kelvane_catalog_complete
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/batch/check_catalog.sh ${PROJECT_SOURCE_DIR}/po/ja.po
    ${CMAKE_BINARY_DIR}/catalog-check ${KELVANE_XGETTEXT} ${KELVANE_XGETTEXT_ARGUMENTS} ${KELVANE_MESSAGE_SOURCES})

# A run killed, stopped or run twice, then run again with its report, gives
# one run's folder; the progress view follows growing reports.
add_test(NAME batch_report_resume
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/report_resume_test.sh $<TARGET_FILE:kelvane-batch>)
set_tests_properties(batch_report_resume PROPERTIES TIMEOUT 300)
