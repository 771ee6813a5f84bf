# One target per shipped plug-in, all the plug-in's sources built in (a
# reading part linked, not loaded), with a lower bitmap limit so that a few
# bytes claiming a huge picture are refused before they exhaust the
# fuzzer's memory.
function(kelvane_plugin_fuzz_target name)
  if(NOT TARGET plugin_${name})
    return()
  endif()
  get_target_property(plugin_sources plugin_${name} KELVANE_PLUGIN_SOURCES)
  list(TRANSFORM plugin_sources PREPEND ${PROJECT_SOURCE_DIR}/plugins/)
  set(sources spi_plugin_fuzz.cpp fuzz_input.cpp ${plugin_sources})
  set(targets ${name}_plugin_replay)
  add_executable(${name}_plugin_replay ${sources} replay_main.cpp)
  add_test(NAME ${name}_plugin_corpus
           COMMAND ${name}_plugin_replay ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}_plugin)
  if(KELVANE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${name}_plugin_fuzz ${sources})
    target_compile_options(${name}_plugin_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name}_plugin_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
    list(APPEND targets ${name}_plugin_fuzz)
  endif()
  foreach(target IN LISTS targets)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE SPI_BITMAP_MAX_BYTES=0x1000000ull SPI_FILE_MAX_BYTES=0x1000000ull
                               SPI_READER_LINKED=1)
    target_link_libraries(${target} PRIVATE kelvane_records)
    if(TARGET PkgConfig::KELVANE_PLUGIN_${name})
      target_link_libraries(${target} PRIVATE PkgConfig::KELVANE_PLUGIN_${name})
    endif()
  endforeach()
endfunction()

foreach(plugin IN ITEMS heif webp tiff gif jxl pnm tga psd jp2 raw)
  kelvane_plugin_fuzz_target(${plugin})
endforeach()
