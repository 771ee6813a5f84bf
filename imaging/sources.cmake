set(KELVANE_IMAGING_SOURCES
  imaging/expand.cpp
  imaging/rotate_180.cpp
  imaging/rotate_image.cpp
  imaging/rotate_quarter.cpp
  imaging/sharpen_image.cpp
  imaging/shrink_image.cpp
  imaging/shrink_lanes.cpp
)
# The pixel loops are written to vectorise; -O2 alone only vectorises loops
# whose trip count needs no remainder. The option is g++'s; clang
# vectorises these loops at -O2 as they are.
set_source_files_properties(
  imaging/rotate_180.cpp imaging/rotate_quarter.cpp imaging/sharpen_image.cpp imaging/shrink_image.cpp
  imaging/shrink_lanes.cpp
  PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>")
