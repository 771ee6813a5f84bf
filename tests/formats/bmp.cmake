kelvane_test(kelvane_bmp_tests
  formats/bmp_load_test.cpp
  formats/bmp_save_test.cpp
)
