kelvane_test(kelvane_photo_tests
  formats/jpeg_fixture.cpp
  formats/png_test_files.cpp
  photos/photo_fixture.cpp
  photos/orientation_test.cpp
  photos/colour_test.cpp
  photos/exif_test.cpp
  photos/metadata_test.cpp
  photos/alpha_test.cpp
  photos/shrink_on_load_test.cpp
  photos/scaled_load_test.cpp
  photos/jpeg_recode_test.cpp
  imaging/test_image.cpp
)

# Every format's colour through the whole conversion, against LittleCMS'
# tificc on the pixels each format's own decoder makes.
kelvane_test(kelvane_format_colour_tests
  formats/jpeg_fixture.cpp
  formats/png_test_files.cpp
  photos/photo_fixture.cpp
  photos/format_colour_test.cpp
  imaging/test_image.cpp
)
target_compile_definitions(kelvane_format_colour_tests PRIVATE KELVANE_SHIPPED_PLUGIN_DIR="${KELVANE_PLUGIN_BUILD_DIR}")
target_link_libraries(kelvane_format_colour_tests PRIVATE PkgConfig::KELVANE_PLUGIN_heif)
add_dependencies(kelvane_format_colour_tests ${KELVANE_SHIPPED_PLUGINS})
