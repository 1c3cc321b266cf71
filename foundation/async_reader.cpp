/*
 * Carries a read from submit to completion, either at once or through one worker thread. In worker
 * mode a request becomes current or joins the list sorted by priority, the worker reads it without
 * holding the lock, and it then sits on the finished list until deliver_finished marks it done.
 * lock_ covers the list, current, reading_ and the finished list, while signal_lock_ covers only
 * the signal bits. Withdrawing a request takes it off all of these and waits for a read in
 * progress, so its buffer can then be released.
 */
#include "foundation/async_reader.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/error_reporter.h"
#include "platform/os/os_completion.h"

AsyncReader async_reader;

// ---- AsyncReadRequest ----

AsyncReadRequest::AsyncReadRequest() = default;

AsyncReadRequest::~AsyncReadRequest() {
  cancel();
}

int AsyncReadRequest::set_path(const char* name) {
  std::strncpy(path, name, PATH_SIZE - 1);
  path[PATH_SIZE - 1] = 0;
  resolved_ = os::Path::data(path);
  // The length is tested on the name given, because path may hold a cut copy: 260 characters fit,
  // 261 do not.
  if (std::strlen(name) >= PATH_SIZE || !resolved_.ok() || !os::file_exists(resolved_)) {
    error_reporter.fatal("Cannot open %s", path);
    return 1;
  }
  state = PATH_SET;
  return 1;
}

int AsyncReadRequest::set_host_path(const char* native) {
  const os::Path resolved = os::Path::host(native ? native : "");
  if (!native || std::strlen(native) >= PATH_SIZE || !resolved.ok() || !os::file_exists(resolved)) return 0;
  std::strncpy(path, native, PATH_SIZE - 1);
  path[PATH_SIZE - 1] = 0;
  resolved_ = resolved;
  state = PATH_SET;
  return 1;
}

void AsyncReadRequest::own_buffer(uint32_t bytes) {
  // size stands for the length of the buffer held. read_now sets size just before calling, so
  // there it is the null buffer left by cancel that leads to the allocation.
  if (owns_buffer && buffer && static_cast<uint32_t>(size) == bytes) return;
  free_owned();
  // malloc may answer null for zero bytes, so at least one is asked for and null can only mean
  // that memory ran out.
  buffer = std::malloc(bytes ? bytes : 1);
  if (!buffer) error_reporter.out_of_memory();
  owns_buffer = 1;
}

void AsyncReadRequest::free_owned() {
  if (owns_buffer) std::free(buffer);
  if (owns_buffer) buffer = nullptr;
  owns_buffer = 0;
}

void AsyncReadRequest::finish(uint8_t result_code) {
  done = 1;
  result = result_code;
  state = FINISHED;
}

// The handle goes back through `file` even when the read fails, and the caller closes it on every
// path.
uint8_t AsyncReadRequest::read_now(os::FileHandle& file) {
  bytes_read = 0;
  if (offset < 0) return FAILED;
  file = os::file_open(resolved_, os::OpenMode::read);
  if (file == os::INVALID_FILE) return errno == ENOENT ? NOT_FOUND : FAILED;
  if (size == -1) {
    int64_t file_size = os::file_size(file);
    // With size -1 the rest of the file is read: 1000 bytes at offset 200 give a size of 800. An
    // offset beyond the end fails here.
    if (file_size < 0 || file_size < offset || file_size - offset > INT32_MAX) return FAILED;
    if (owns_buffer || !buffer) {
      size = static_cast<int32_t>(file_size - offset);
      own_buffer(static_cast<uint32_t>(size));
    } else {
      // A caller's buffer is not resized, so it must hold everything from the offset to the end of
      // the file.
      size = static_cast<int32_t>(file_size - offset);
    }
  }
  if (size < 0) return FAILED;
  if (offset != 0 && os::file_seek(file, offset, 0) < 0) return FAILED;
  size_t got = 0;
  if (!os::file_read(file, buffer, static_cast<size_t>(size), &got)) return FAILED;
  // Nothing read at a non-zero offset (the offset at or past the end) is a failure.
  if (got == 0 && offset != 0) return FAILED;
  // Fewer bytes than asked for still count as OK, so users of the buffer must go by bytes_read.
  bytes_read = static_cast<int32_t>(got);
  return OK;
}

int AsyncReadRequest::submit(void* dest, int32_t at, int32_t bytes, AsyncReadCallback cb, void* ctx) {
  cancel();  // a request still queued or reading is withdrawn first
  if (dest) {
    free_owned();
    buffer = dest;
  } else if (bytes != -1) {
    // A negative size other than -1 gets a minimal buffer here and is then refused by read_now.
    own_buffer(static_cast<uint32_t>(bytes < 0 ? 0 : bytes));
  } else {
    owns_buffer = 1;  // allocated once the file size is known
  }
  offset = at;
  size = bytes;
  callback = cb;
  context = ctx;
  bytes_read = 0;
  done = 0;
  result = OK;
  // Each submit resets the priority, so set_priority has an effect on a read only when called
  // after it.
  priority = DEFAULT_PRIORITY;
  if (async_reader.mode == 1 && async_reader.initialised) {
    // Every field must be set before this call, since the worker may start reading the request at
    // once.
    async_reader.queue_for_worker(this);
    return 1;
  }
  // Synchronous (mode 0, or the reader not started).
  os::FileHandle file = os::INVALID_FILE;
  uint8_t code = read_now(file);
  os::file_close(file);
  finish(code);
  return 1;
}

void AsyncReadRequest::set_priority(int32_t value) {
  if (queued)
    async_reader.reprioritise(this, value);
  else
    priority = value;
}

void AsyncReadRequest::cancel() {
  // Must come before the buffer is freed: it returns only when the worker no longer reads into
  // this request.
  if (async_reader.initialised && async_reader.mode == 1) async_reader.remove_from_worker(this);
  free_owned();
  buffer = nullptr;
  state = IDLE;
}

// ---- AsyncReader ----

AsyncReader::~AsyncReader() {
  // Destroying a std::thread that is still joinable ends the program, so the worker is joined or
  // detached first.
  shutdown();
}

void AsyncReader::raise(uint8_t signal) {
  {
    std::lock_guard<std::mutex> guard(signal_lock_);
    // Signals are bits, not counts: WORK raised twice before a wait wakes the worker once, which
    // suffices because it looks at current.
    signals_ |= signal;
  }
  signal_cv_.notify_all();
}

uint8_t AsyncReader::wait_for(uint8_t wanted, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> guard(signal_lock_);
  auto ready = [&] { return (signals_ & wanted) != 0; };
  if (timeout_ms == UINT32_MAX)
    signal_cv_.wait(guard, ready);
  else if (!signal_cv_.wait_for(guard, std::chrono::milliseconds(timeout_ms), ready))
    return 0;
  // Auto-reset: the first raised signal of those waited for is consumed.
  uint8_t got = (signals_ & wanted & WORK) ? WORK : (signals_ & wanted & STOP) ? STOP : ENDED;
  // Only one signal is taken per call. With WORK and STOP both raised (3), WORK is answered and
  // STOP (2) stays for the next wait.
  signals_ &= static_cast<uint8_t>(~got);
  return got;
}

void AsyncReader::init() {
  if (initialised) shutdown();
  if (mode == -1) {
    // No overlapped reads here: worker mode when a thread can start, else synchronous.
    try {
      std::thread probe([] {});
      probe.join();
      mode = 1;
    } catch (const std::system_error&) {
      mode = 0;
    }
  }
  head = tail = current = nullptr;
  finished_head_ = nullptr;
  stopping = 0;
  signals_ = 0;
  if (mode == 1) {
    try {
      worker_ = std::thread([this] { worker_loop(); });
    } catch (const std::system_error&) {
      mode = 0;
    }
  }
  initialised = 1;
}

void AsyncReader::shutdown() {
  if (!initialised) return;
  if (mode == 1) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      while (tail) {
        AsyncReadRequest* r = tail;
        withdraw_locked(r);
        r->free_owned();
        r->buffer = nullptr;
        r->state = AsyncReadRequest::IDLE;
      }
      // With the list empty and current cleared, the worker finds nothing to take up and leaves
      // its loop on STOP.
      if (current) {
        AsyncReadRequest* r = current;
        withdraw_locked(r);
        // A read in progress still writes into the buffer: it is dropped once it ends.
        read_ended_.wait(guard, [&] { return reading_ != r; });
        r->free_owned();
        r->buffer = nullptr;
        r->state = AsyncReadRequest::IDLE;
      }
    }
    raise(STOP);
    if (worker_.joinable()) {
      if (wait_for(ENDED, WAIT_LIMIT_MS))
        worker_.join();
      else
        worker_.detach();
    }
    // Reads that ended before the shutdown but were not yet delivered still become done.
    deliver_finished();
  }
  initialised = 0;
}

void AsyncReader::unlink(AsyncReadRequest* r) {
  // The links cannot tell this: a request alone in the list has two null links, just like one
  // outside it.
  if (!r->queued) return;
  (r->prev ? r->prev->next : head) = r->next;
  (r->next ? r->next->prev : tail) = r->prev;
  r->next = r->prev = nullptr;
  r->queued = 0;
}

// Needs lock_ held and the request off the list. Among priorities 50, 100 and 200, a new 100 goes
// between 100 and 200.
void AsyncReader::insert_by_priority(AsyncReadRequest* r) {
  // From the tail: after the last request whose priority is not greater (equal ones keep their order).
  AsyncReadRequest* after = tail;
  while (after && after->priority > r->priority) after = after->prev;
  r->prev = after;
  r->next = after ? after->next : head;
  (r->next ? r->next->prev : tail) = r;
  (after ? after->next : head) = r;
  r->queued = 1;
}

void AsyncReader::queue_for_worker(AsyncReadRequest* r) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    unlink(r);
    // An idle worker gets the request directly. Otherwise no signal is needed, as the worker calls
    // next_request after each read.
    if (!current && !stopping) {
      current = r;
      r->state = AsyncReadRequest::READING;
    } else {
      insert_by_priority(r);
      r->state = AsyncReadRequest::WAITING;
      return;
    }
  }
  raise(WORK);
}

void AsyncReader::reprioritise(AsyncReadRequest* r, int32_t value) {
  std::lock_guard<std::mutex> guard(lock_);
  int32_t old = r->priority;
  r->priority = value;
  // The worker may have taken the request off the list since set_priority tested it; the new value
  // is then just stored.
  if (!r->queued) return;
  unlink(r);
  // Setting the same value again moves a request forward: in 50, 100a, 100b, giving b 100 once
  // more yields 50, 100b, 100a.
  if (value == old) {
    // Ahead of the requests of equal priority.
    AsyncReadRequest* before = head;
    while (before && before->priority < value) before = before->next;
    r->next = before;
    r->prev = before ? before->prev : tail;
    (r->prev ? r->prev->next : head) = r;
    (before ? before->prev : tail) = r;
    r->queued = 1;
  } else {
    insert_by_priority(r);
  }
}

void AsyncReader::withdraw_locked(AsyncReadRequest* r) {
  unlink(r);
  if (current == r) current = nullptr;
  // Without this, a cancelled request would later be marked done, or the list would point to a
  // destroyed one.
  if (r->in_finished_) {
    for (AsyncReadRequest** p = &finished_head_; *p; p = &(*p)->finished_next_)
      if (*p == r) {
        *p = r->finished_next_;
        break;
      }
    r->finished_next_ = nullptr;
    r->in_finished_ = false;
  }
}

void AsyncReader::remove_from_worker(AsyncReadRequest* r) {
  bool was_current;
  {
    std::unique_lock<std::mutex> guard(lock_);
    was_current = current == r;
    withdraw_locked(r);
    // The worker may be reading into this request right now: its buffer and fields stay untouched
    // until that read ends, and the worker then drops it.
    read_ended_.wait(guard, [&] { return reading_ != r; });
  }
  // The withdrawn request held the worker's only place, so the next waiting one is moved up here.
  if (was_current) next_request();
}

void AsyncReader::next_request() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping || current || !head) return;
    current = head;
    unlink(current);
    current->state = AsyncReadRequest::READING;
  }
  raise(WORK);
}

void AsyncReader::finish_current(uint8_t result_code) {
  // Under the lock, on the worker thread.
  AsyncReadRequest* r = current;
  if (!r) return;
  current = nullptr;
  // The result is parked here because done and result change only on delivery, not on the worker
  // thread.
  r->finished_result_ = result_code;
  r->in_finished_ = true;
  AsyncReadRequest** p = &finished_head_;
  while (*p) p = &(*p)->finished_next_;
  *p = r;
  // The routine captures no request, so a later withdrawal leaves it no stale pointer. One run
  // delivers the whole list, and further runs may find it empty.
  os::queue_completion([] { async_reader.deliver_finished(); });
  // The worker used up the first STOP while a request was current, so it is raised again to end
  // the loop.
  if (stopping) raise(STOP);
}

void AsyncReader::deliver_finished() {
  std::lock_guard<std::mutex> guard(lock_);
  while (AsyncReadRequest* r = finished_head_) {
    finished_head_ = r->finished_next_;
    r->finished_next_ = nullptr;
    r->in_finished_ = false;
    r->finish(r->finished_result_);
  }
}

void AsyncReader::worker_loop() {
  for (;;) {
    uint8_t got = wait_for(WORK | STOP, UINT32_MAX);
    if (got == WORK) {
      AsyncReadRequest* r;
      {
        std::lock_guard<std::mutex> guard(lock_);
        r = current;
        // Set under the same lock as the look at current, so a withdrawal either clears current
        // first or sees the read and waits. current may already be null here.
        reading_ = r;
      }
      if (r) {
        // The read runs without the lock, so that the main thread can queue, sort and withdraw
        // other requests meanwhile.
        os::FileHandle file = os::INVALID_FILE;
        uint8_t code = r->read_now(file);
        os::file_close(file);
        {
          std::lock_guard<std::mutex> guard(lock_);
          reading_ = nullptr;
          // A request withdrawn while it was read is dropped.
          if (current == r) finish_current(code);
        }
        read_ended_.notify_all();
      }
      next_request();
    } else {
      std::lock_guard<std::mutex> guard(lock_);
      if (!current) break;
      // From now on next_request starts nothing more, and finish_current raises STOP again after
      // the last read.
      stopping = 1;
    }
  }
  // Lets shutdown wait with a time limit, which std::thread::join does not offer.
  raise(ENDED);
}
