/*
 * Keeps a thread-local pointer to a stop flag, set and cleared by a guard object.
 */
#include "records/file_stop.h"

namespace kelvane {

namespace {

thread_local const std::atomic<bool>* watched = nullptr;

}  // namespace

// Only the address is kept: the flag must outlive the watch.
t_stop_watch::t_stop_watch(const std::atomic<bool>& stop) { watched = &stop; }

t_stop_watch::~t_stop_watch() { watched = nullptr; }

bool stop_requested() { return watched && watched->load(std::memory_order_relaxed); }

}  // namespace kelvane
