kelvane_test(kelvane_core_tests
  core/folder_list_test.cpp
  core/name_preview_test.cpp
  core/naming_test.cpp
  core/paths_test.cpp
  core/run_test.cpp
  core/settings_test.cpp
)
