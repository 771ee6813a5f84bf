kelvane_test(kelvane_jpeg_tests
  formats/jpeg_fixture.cpp
  formats/jpeg_load_test.cpp
  formats/jpeg_save_test.cpp
  formats/jpeg_transform_test.cpp
  formats/jpeg_corrupt_test.cpp
  formats/writer_stop_test.cpp
)
