include(formats/png.cmake)
include(formats/jpeg.cmake)
set(KELVANE_FORMATS_SOURCES
  ${KELVANE_PNG_SOURCES}
  ${KELVANE_JPEG_SOURCES}
  formats/spi_pending.cpp
)
