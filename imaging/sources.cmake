set(KELVANE_IMAGING_SOURCES
  imaging/expand.cpp
  imaging/rotate_180.cpp
  imaging/rotate_image.cpp
  imaging/rotate_quarter.cpp
  imaging/sharpen_image.cpp
  imaging/shrink_image.cpp
)
