# Runs over several files at once: parallel_batch.sh times kelvane-batch with
# -j 1, 2, 4, 8 and one per processor on photo JPEGs and PNGs.
add_executable(make_photo_ppm make_photo_ppm.cpp)
