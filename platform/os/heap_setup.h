// The process's heap. The software rasteriser allocates and frees blocks of megabytes on every draw;
// a heap that hands that memory back to the system at once maps, faults in and unmaps it again on
// every frame.
#pragma once

#include <string>

// Keeps freed memory with the process, for whichever allocator serves malloc: mimalloc does not
// return it to the system; the C library's allocator maps no block below its largest mapping
// threshold and trims its heap only past a large threshold. Runs before main in the programs that
// link platform/os/heap_init (tess_link_heap), before any thread starts.
void heap_setup();

// The allocator serving malloc and what heap_setup set, on one line.
std::string heap_description();
