// Clocks: milliseconds since an arbitrary start (wrapping at 2^32), a high-resolution counter and the
// calling thread's processor time.
#pragma once

#include <cstdint>

namespace os {

uint32_t now_ms();
uint64_t perf_frequency();
uint64_t perf_counter();
void sleep_ms(uint32_t ms);
// The calling thread's processor time in microseconds: on a loaded machine wall time also counts
// the time the thread waited for a processor.
int64_t thread_cpu_us();

}  // namespace os
