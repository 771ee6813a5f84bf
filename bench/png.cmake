# PNG decoding and encoding against libpng (libpng-dev, for this benchmark only).
find_package(PNG REQUIRED)
add_executable(png_bench png_bench.cpp png_libpng_reference.cpp)
target_include_directories(png_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(png_bench PRIVATE kelvane_run PNG::PNG)
