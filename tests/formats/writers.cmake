# The WebP, AVIF and JPEG XL writers, their outputs decoded by each format's own tool.
find_package(PNG REQUIRED)
kelvane_test(kelvane_writer_tests
  formats/alpha_output_test.cpp
  formats/jpeg_fixture.cpp
  formats/tool_decode.cpp
  formats/writers_test.cpp
)
target_link_libraries(kelvane_writer_tests PRIVATE PNG::PNG PkgConfig::LCMS2)
add_dependencies(kelvane_writer_tests kelvane-batch ${KELVANE_SHIPPED_PLUGINS})
