# Camera raw files: developing against the embedded preview.
add_executable(make_raw_dng make_raw_dng.cpp ${PROJECT_SOURCE_DIR}/tests/plugins/dng_writer.cpp)
target_include_directories(make_raw_dng PRIVATE ${PROJECT_SOURCE_DIR})
