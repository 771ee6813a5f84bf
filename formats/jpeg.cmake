set(KELVANE_JPEG_SOURCES
  formats/jpeg_pending.cpp
)
