# The shipped plug-ins against their formats' own tools. Every plug-in must
# be there: a missing library is a failed configure here, not a skipped test.
foreach(plugin IN LISTS KELVANE_SHIPPED_PLUGIN_NAMES)
  if(NOT TARGET plugin_${plugin})
    message(FATAL_ERROR "The plug-in ${plugin}.spi is not built (its library is missing): run scripts/install-deps.sh, or configure with -DKELVANE_BUILD_TESTS=OFF")
  endif()
endforeach()
kelvane_test(kelvane_plugin_tests
  plugins/plugin_fixture.cpp
  plugins/plugin_read_test.cpp
  plugins/plugin_batch_test.cpp
  plugins/own_reader_test.cpp
  plugins/dng_writer.cpp
  plugins/raw_read_test.cpp
  plugins/bomb_files.cpp
  plugins/plugin_memory_test.cpp
  plugins/scaled_webp_test.cpp
  plugins/scaled_heif_test.cpp
  plugins/gif_frames_test.cpp
)
target_link_libraries(kelvane_plugin_tests PRIVATE ${CMAKE_DL_LIBS})
# libheif writes the fixture with a rotation box.
target_link_libraries(kelvane_plugin_tests PRIVATE PkgConfig::KELVANE_PLUGIN_heif)
# The GIF frames test writes its files through giflib.
target_link_libraries(kelvane_plugin_tests PRIVATE PkgConfig::KELVANE_PLUGIN_gif)
target_compile_definitions(kelvane_plugin_tests PRIVATE KELVANE_SHIPPED_PLUGIN_DIR="${KELVANE_PLUGIN_BUILD_DIR}")
add_dependencies(kelvane_plugin_tests ${KELVANE_SHIPPED_PLUGINS} kelvane-batch)
