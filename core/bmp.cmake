set(KELVANE_BMP_SOURCES
  core/bitfields.cpp
  core/bmp_load.cpp
  core/bmp_save.cpp
)
