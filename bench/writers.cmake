# WebP, AVIF and JPEG XL output against cwebp, avifenc and cjxl: writers_batch.sh.
add_executable(ssim_png ssim_png.cpp)
target_link_libraries(ssim_png PRIVATE PNG::PNG)
add_executable(ppm_to_png ppm_to_png.cpp)
target_link_libraries(ppm_to_png PRIVATE PNG::PNG)
