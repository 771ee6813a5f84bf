# The picture corrections (orientation and colour profile) against decoding.
add_executable(photo_bench photo_bench.cpp ${PROJECT_SOURCE_DIR}/tests/photos/photo_fixture.cpp
               ${PROJECT_SOURCE_DIR}/tests/formats/jpeg_fixture.cpp)
target_link_libraries(photo_bench PRIVATE kelvane_run kelvane_test_support)
