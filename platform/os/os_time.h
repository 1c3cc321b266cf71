// Clocks: milliseconds since an arbitrary start (wrapping at 2^32) and a high-resolution counter.
#pragma once

#include <cstdint>

namespace os {

uint32_t now_ms();
uint64_t perf_frequency();
uint64_t perf_counter();
void sleep_ms(uint32_t ms);

}  // namespace os
