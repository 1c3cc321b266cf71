/*
 * Hands routines from any thread to the caller of run_completions through one mutex-guarded queue.
 * Queuing wakes sleepers through the condition variable, and other waits through the wake
 * function.
 */
#include "platform/os/os_completion.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace os {

namespace {
struct CompletionQueue {
  std::mutex lock;
  std::condition_variable queued;
  std::deque<std::function<void()>> routines;
  std::atomic<void (*)()> wake{nullptr};
};

// Never destroyed: worker threads may still queue while static objects are torn down.
CompletionQueue& queue() {
  static CompletionQueue* the_queue = new CompletionQueue;
  return *the_queue;
}
}  // namespace

void queue_completion(std::function<void()> routine) {
  CompletionQueue& q = queue();
  {
    std::lock_guard<std::mutex> guard(q.lock);
    q.routines.push_back(std::move(routine));
  }
  q.queued.notify_all();
  // Called with the lock released, so the wake function may use the queue itself.
  if (auto wake = q.wake.load()) wake();
}

int run_completions() {
  CompletionQueue& q = queue();
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> guard(q.lock);
    // Routines run unlocked and may queue more; those wait for the next call.
    ready.swap(q.routines);
  }
  for (auto& routine : ready) routine();
  return static_cast<int>(ready.size());
}

bool has_completions() {
  CompletionQueue& q = queue();
  std::lock_guard<std::mutex> guard(q.lock);
  return !q.routines.empty();
}

bool sleep_alertable(uint32_t ms) {
  CompletionQueue& q = queue();
  {
    std::unique_lock<std::mutex> guard(q.lock);
    // The test ends the wait at once when a routine is already queued.
    q.queued.wait_for(guard, std::chrono::milliseconds(ms), [&] { return !q.routines.empty(); });
  }
  return run_completions() > 0;
}

void set_completion_wake(void (*wake)()) {
  queue().wake.store(wake);
}

}  // namespace os
