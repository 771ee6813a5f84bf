set(KELVANE_CORE_SOURCES
  core/bmp_pending.cpp
  core/load_image.cpp
)
