kelvane_test(kelvane_png_tests
  formats/png_batch_test.cpp
  formats/png_hostile_test.cpp
  formats/png_inflate_route_test.cpp
  formats/png_read_test.cpp
  formats/png_suite_test.cpp
  formats/png_test_files.cpp
  formats/png_unfilter_test.cpp
  formats/png_write_test.cpp
)
add_dependencies(kelvane_png_tests kelvane-batch)
