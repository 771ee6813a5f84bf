# JPEG decode, encode and lossless rotation beside djpeg, cjpeg and jpegtran.
add_executable(jpeg_bench jpeg_bench.cpp)
target_link_libraries(jpeg_bench PRIVATE kelvane_run kelvane_test_support)
