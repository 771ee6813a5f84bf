# Peak memory of the plug-in conversions at many files at once, and the
# floors of a bare libheif and libjxl decode beside them
# (bench/memory_batch.sh).
if(TARGET PkgConfig::KELVANE_PLUGIN_heif)
  add_executable(heif_decode_floor heif_decode_floor.c)
  target_link_libraries(heif_decode_floor PRIVATE PkgConfig::KELVANE_PLUGIN_heif)
endif()
if(TARGET PkgConfig::KELVANE_PLUGIN_jxl)
  add_executable(jxl_decode_floor jxl_decode_floor.c)
  target_link_libraries(jxl_decode_floor PRIVATE PkgConfig::KELVANE_PLUGIN_jxl)
endif()
add_executable(make_bomb make_bomb.cpp ${PROJECT_SOURCE_DIR}/tests/plugins/bomb_files.cpp)
target_include_directories(make_bomb PRIVATE ${PROJECT_SOURCE_DIR})

# The bomb writers are the tests' own: built here with the tests' answer to g++ 12's false
# reports inside libstdc++ (see tests/CMakeLists.txt).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(make_bomb PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds -Wno-stringop-overread)
endif()
