# tests of imaging
kelvane_test(kelvane_imaging_tests
  imaging/test_image.cpp
  imaging/colour_matrix_test.cpp
  imaging/rotate_test.cpp
  imaging/shrink_test.cpp
  imaging/shrink_from_top_test.cpp
  imaging/sharpen_test.cpp
)
