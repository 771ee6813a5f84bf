set(KELVANE_IMAGING_SOURCES
  imaging/expand.cpp
  imaging/steps_pending.cpp
)
