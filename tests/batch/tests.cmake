kelvane_test(kelvane_batch_tests
  batch/batch_cli_test.cpp
  batch/files_from_test.cpp
  batch/shard_choice_test.cpp
)
target_link_libraries(kelvane_batch_tests PRIVATE kelvane_batch)
add_dependencies(kelvane_batch_tests kelvane-batch)
