# BMP to BMP batch runs against a plain copy of the same bytes: bmp_batch.sh.
add_executable(make_bmp_batch make_bmp_batch.cpp)
target_link_libraries(make_bmp_batch PRIVATE kelvane_run)

add_executable(bmp_copy_floor bmp_copy_floor.cpp)
target_link_libraries(bmp_copy_floor PRIVATE kelvane_platform)

# The cost of durable outputs: the same outputs written with and without syncing them.
add_executable(durable_outputs durable_outputs.cpp)
target_link_libraries(durable_outputs PRIVATE kelvane_platform)
