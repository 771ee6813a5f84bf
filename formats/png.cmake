set(KELVANE_PNG_SOURCES
  formats/png_pending.cpp
)
