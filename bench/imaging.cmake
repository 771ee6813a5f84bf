# imaging benchmarks: the image steps on a 4000 × 3000 photo-like picture,
# beside libjpeg-turbo decoding the same picture in the same run.
find_package(benchmark REQUIRED)
add_executable(kelvane_imaging_bench ${CMAKE_CURRENT_SOURCE_DIR}/imaging_bench.cpp)
target_link_libraries(kelvane_imaging_bench PRIVATE kelvane_run benchmark::benchmark JPEG::JPEG)
