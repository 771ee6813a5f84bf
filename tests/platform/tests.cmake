kelvane_test(kelvane_platform_tests
  platform/dir_search_test.cpp
  platform/dynamic_library_test.cpp
  platform/file_system_test.cpp
  platform/file_test.cpp
  platform/lead_byte_test.cpp
  platform/profile_test.cpp
)
