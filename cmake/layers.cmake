# Each layer is a static library whose headers are reached as
# "<folder>/<header>.h" through an include folder of its own in the build
# tree. That folder holds one link, to the layer's source folder, and only
# libraries that link the layer see it, so a layer that includes a header of
# a layer above it does not build.
set(KELVANE_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

function(kelvane_layer target folder)
  add_library(${target} STATIC ${ARGN})
  set(include_dir ${KELVANE_LAYER_ROOT}/${folder})
  file(MAKE_DIRECTORY ${include_dir})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${include_dir}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_dir})
  set_property(TARGET ${target} PROPERTY KELVANE_LAYER_FOLDER ${folder})
endfunction()
