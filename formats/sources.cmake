include(formats/png.cmake)
include(formats/jpeg.cmake)
set(KELVANE_FORMATS_SOURCES
  ${KELVANE_PNG_SOURCES}
  ${KELVANE_JPEG_SOURCES}
  formats/spi_find.cpp formats/spi_handle.cpp formats/spi_library.cpp formats/spi_list_rows.cpp formats/spi_load.cpp formats/spi_patterns.cpp formats/spi_scan.cpp
)
