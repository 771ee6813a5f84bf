# PNG decoding and encoding against libpng (libpng-dev, for this benchmark
# only), and the deflate level table of zlib beside libdeflate.
find_package(PNG REQUIRED)
add_library(png_bench_images STATIC png_bench_images.cpp)
target_include_directories(png_bench_images PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(png_bench_images PUBLIC kelvane_formats)

add_executable(png_bench png_bench.cpp png_libpng_reference.cpp)
target_include_directories(png_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(png_bench PRIVATE png_bench_images kelvane_run PNG::PNG)

add_executable(png_deflate_levels png_deflate_levels.cpp)
target_link_libraries(png_deflate_levels PRIVATE png_bench_images PkgConfig::LIBDEFLATE ZLIB::ZLIB)

add_executable(png_crc png_crc.cpp)
target_link_libraries(png_crc PRIVATE PkgConfig::LIBDEFLATE ZLIB::ZLIB)

# PNG to PNG batch runs against the libpng reference program: png_batch.sh.
add_executable(make_png_batch make_png_batch.cpp png_libpng_reference.cpp)
target_link_libraries(make_png_batch PRIVATE png_bench_images PNG::PNG)

add_executable(png_libpng_folder png_libpng_folder.cpp png_libpng_reference.cpp)
target_include_directories(png_libpng_folder PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(png_libpng_folder PRIVATE kelvane_platform PNG::PNG)

add_executable(png_level_sizes png_level_sizes.cpp png_libpng_reference.cpp)
target_link_libraries(png_level_sizes PRIVATE png_bench_images PNG::PNG PkgConfig::LIBDEFLATE ZLIB::ZLIB)
