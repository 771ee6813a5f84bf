# The core must stay usable without a desktop: refuse to configure when it
# links Qt or one of its sources includes a Qt header.
foreach(target kelvane_platform kelvane_core)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "Qt")
      message(FATAL_ERROR "${target} must not link Qt (found ${lib})")
    endif()
  endforeach()
endforeach()
file(GLOB_RECURSE core_files
  ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.h ${CMAKE_CURRENT_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/core/*.h ${CMAKE_CURRENT_SOURCE_DIR}/core/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/imaging/*.h ${CMAKE_CURRENT_SOURCE_DIR}/imaging/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/formats/*.h ${CMAKE_CURRENT_SOURCE_DIR}/formats/*.cpp)
foreach(file IN LISTS core_files)
  file(STRINGS ${file} qt_includes REGEX "#[ \t]*include[ \t]*[<\"]Q")
  if(qt_includes)
    message(FATAL_ERROR "${file} includes Qt: ${qt_includes}")
  endif()
endforeach()
