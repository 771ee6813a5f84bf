set(KELVANE_JPEG_SOURCES
  formats/jpeg_codec.cpp
  formats/jpeg_load.cpp
  formats/jpeg_save.cpp
  formats/jpeg_lossless.cpp
  formats/jpeg_marker_copy.cpp
  formats/jpeg_transform.cpp
)
