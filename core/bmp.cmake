set(KELVANE_BMP_SOURCES
  core/bmp_pending.cpp
)
