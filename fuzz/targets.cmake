include(${CMAKE_CURRENT_LIST_DIR}/targets/bmp.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/targets/png.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/targets/jpeg.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/targets/plugins.cmake)
