// Completion routines queued by any thread and run on the main thread inside alertable waits.
#pragma once

#include <cstdint>
#include <functional>

namespace os {

// Thread-safe: queues a routine for the main thread and wakes its alertable wait.
void queue_completion(std::function<void()> routine);
// Runs the queued routines on the calling (main) thread; answers how many ran.
int run_completions();
bool has_completions();
// Sleeps up to ms milliseconds, ending early when a routine is queued; runs the queued
// routines and answers true when any ran.
bool sleep_alertable(uint32_t ms);
// Called (from the queuing thread) after a routine is queued, so that another kind of wait
// (the window's message wait) wakes as well.
void set_completion_wake(void (*wake)());

}  // namespace os
