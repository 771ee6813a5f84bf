kelvane_fuzz_target(jpeg jpeg_fuzz.cpp)
# The transformation reports through a window; the tests' recorder serves.
target_link_libraries(jpeg_replay PRIVATE kelvane_test_support)
if(TARGET jpeg_fuzz)
  target_link_libraries(jpeg_fuzz PRIVATE kelvane_test_support)
endif()
