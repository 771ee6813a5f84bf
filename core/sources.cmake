include(core/bmp.cmake)
set(KELVANE_CORE_SOURCES
  ${KELVANE_BMP_SOURCES}
  core/load_image.cpp
)
