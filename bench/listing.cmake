# listing_scaling.sh: time per file of listing and runs for 1,000 and 10,000 files
