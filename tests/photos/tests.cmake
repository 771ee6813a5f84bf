kelvane_test(kelvane_photo_tests
  formats/jpeg_fixture.cpp
  photos/photo_fixture.cpp
  photos/orientation_test.cpp
  photos/colour_test.cpp
  photos/exif_test.cpp
  photos/alpha_test.cpp
)
