kelvane_test(kelvane_bmp_tests
  core/bmp_load_test.cpp
  core/bmp_save_test.cpp
)
