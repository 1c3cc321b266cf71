// Linked into the programs that draw frames (the game and the benchmarks, see tess_link_heap): sets
// the heap up before main runs, so that each of them draws on the same heap.
#include "platform/os/heap_setup.h"

namespace {

[[maybe_unused]] const bool heap_ready = (heap_setup(), true);

}  // namespace
