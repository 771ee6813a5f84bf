# Checks made at configure time that keep the layers honest:
# - the core (every layer below the front ends) and the window's side of a
#   run link no Qt and include no Qt header;
# - no source reaches another folder through "..", which would go around the
#   include folders;
# - with the include folders its links give it, each layer compiles an
#   include of its own header and fails on one of the layer above.

# The include folders of a layer and of every layer it links, directly or not.
function(kelvane_layer_folders target result)
  set(folders "")
  get_target_property(folder ${target} KELVANE_LAYER_FOLDER)
  list(APPEND folders ${KELVANE_LAYER_ROOT}/${folder})
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(TARGET ${lib})
      get_target_property(lib_folder ${lib} KELVANE_LAYER_FOLDER)
      if(lib_folder)
        kelvane_layer_folders(${lib} below)
        list(APPEND folders ${below})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${result} ${folders} PARENT_SCOPE)
endfunction()

set(core_layers kelvane_platform kelvane_records kelvane_imaging kelvane_formats kelvane_run kelvane_api kelvane_window)
foreach(target IN LISTS core_layers)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "Qt")
      message(FATAL_ERROR "${target} must not link Qt (found ${lib})")
    endif()
  endforeach()
  get_target_property(folder ${target} KELVANE_LAYER_FOLDER)
  file(GLOB layer_files ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS layer_files)
    file(STRINGS ${file} qt_includes REGEX "#[ \t]*include[ \t]*[<\"]Q")
    if(qt_includes)
      message(FATAL_ERROR "${file} includes Qt: ${qt_includes}")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE project_sources
  ${CMAKE_SOURCE_DIR}/platform/* ${CMAKE_SOURCE_DIR}/records/* ${CMAKE_SOURCE_DIR}/imaging/*
  ${CMAKE_SOURCE_DIR}/formats/* ${CMAKE_SOURCE_DIR}/run/* ${CMAKE_SOURCE_DIR}/api/* ${CMAKE_SOURCE_DIR}/window/*
  ${CMAKE_SOURCE_DIR}/batch/*
  ${CMAKE_SOURCE_DIR}/ui/*)
list(FILTER project_sources INCLUDE REGEX "\\.(h|cpp|c)$")
foreach(file IN LISTS project_sources)
  file(STRINGS ${file} parent_includes REGEX "#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
  if(parent_includes)
    message(FATAL_ERROR "${file} includes through \"..\": ${parent_includes}")
  endif()
endforeach()

# Each layer, one of its own headers and one header of the layer above.
set(layer_checks
  "kelvane_platform|platform/file.h|records/settings.h"
  "kelvane_records|records/settings.h|imaging/rotate.h"
  "kelvane_imaging|imaging/rotate.h|formats/bmp.h"
  "kelvane_formats|formats/bmp.h|run/run.h"
  "kelvane_run|run/run.h|api/kelvane.h"
  "kelvane_run|run/run.h|window/window_run.h"
  "kelvane_api|api/kelvane.h|batch/options.h")
foreach(check IN LISTS layer_checks)
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 target)
  list(GET check 1 own)
  list(GET check 2 above)
  kelvane_layer_folders(${target} include_dirs)
  foreach(header IN ITEMS ${own} ${above})
    string(MAKE_C_IDENTIFIER ${header} probe_name)
    set(probe ${CMAKE_BINARY_DIR}/layer_probe/${target}_${probe_name}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\nint main() { return 0; }\n")
    try_compile(compiled ${CMAKE_BINARY_DIR}/layer_probe/${target}_${probe_name}
      SOURCES ${probe}
      CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${include_dirs}"
      CXX_STANDARD 20
      OUTPUT_VARIABLE probe_output)
    if(header STREQUAL own AND NOT compiled)
      message(FATAL_ERROR "${target} cannot include its own ${header}:\n${probe_output}")
    elseif(header STREQUAL above AND compiled)
      message(FATAL_ERROR "${target} can include ${header} of the layer above it")
    endif()
  endforeach()
endforeach()
message(STATUS "Layers checked: each refuses the headers of the layer above it")
