# The core's interface for other programs, and the example program on it.
kelvane_test(kelvane_api_tests
  api/convert_files_test.cpp
)
target_link_libraries(kelvane_api_tests PRIVATE kelvane_api)
add_dependencies(kelvane_api_tests kelvane-convert-folder)
target_compile_definitions(kelvane_api_tests PRIVATE
  KELVANE_CONVERT_FOLDER="$<TARGET_FILE:kelvane-convert-folder>")
