/*
 * Reads the monotonic clock for elapsed time, which setting the wall clock does not disturb, and
 * the thread's own clock for processor time.
 */
#include "platform/os/os_time.h"

#include <time.h>

namespace os {

namespace {
uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL + static_cast<uint64_t>(ts.tv_nsec);
}
}  // namespace

uint32_t now_ms() {
  return static_cast<uint32_t>(monotonic_ns() / 1000000ULL);
}

uint64_t perf_frequency() {
  return 1000000000ULL;
}

uint64_t perf_counter() {
  return monotonic_ns();
}

void sleep_ms(uint32_t ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted nanosleep stores the time left in ts, so the next round sleeps just the
  // remainder.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

int64_t thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + static_cast<int64_t>(ts.tv_nsec) / 1000;
}

}  // namespace os
