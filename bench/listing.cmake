# listing_scaling.sh: time per file of listing and runs for 1,000 and 10,000 files.
# window_listing: the window's file list beside ls -l.
if(KELVANE_BUILD_UI)
  add_executable(window_listing window_listing.cpp)
  target_link_libraries(window_listing PRIVATE kelvane_ui)
endif()
