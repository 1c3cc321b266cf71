// Background file reads. An `AsyncReadRequest` is one read (a file, an offset and a size, into a
// buffer); `AsyncReader` (global `async_reader`) carries the requests out in the mode its probe
// chose at the first `init`:
//   mode 1, worker thread: one thread reads the queued requests one after another, by priority;
//   mode 0, synchronous: the read happens at once inside `AsyncReadRequest::submit`.
// (Mode 2, the overlapped reads with completion routines of the original platform, has no
// counterpart here; the probe never picks it.)
// In mode 1 a finished read is handed to the main thread as a completion routine that runs only in
// its alertable waits (the main loop's wait, os::sleep_alertable): only then does the request turn
// done. Callers submit, test `is_done` each frame (or sleep alertably until it is), then use the
// buffer. The callback and context stored with a request are never called by the reader; its owner
// calls them when it finds the request done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

using AsyncReadCallback = void (*)(void* context, void* buffer, int32_t bytes_read);

class AsyncReadRequest {
 public:
  static constexpr int PATH_SIZE = 261;
  static constexpr int32_t DEFAULT_PRIORITY = 100;
  enum State : uint8_t { IDLE = 0, PATH_SET = 1, WAITING = 2, READING = 3, FINISHED = 4 };
  enum Result : uint8_t { OK = 0, NOT_FOUND = 1, FAILED = 2 };

  AsyncReadRequest();
  ~AsyncReadRequest();
  AsyncReadRequest(const AsyncReadRequest&) = delete;
  AsyncReadRequest& operator=(const AsyncReadRequest&) = delete;

  // Copies the path (a data name); a file that does not exist is fatal ("Cannot open %s").
  int set_path(const char* name);
  // A host file outside the data folder (a cache), taken as given; answers 0 and sets nothing when
  // it does not exist or its name does not fit `path`.
  int set_host_path(const char* native);
  // Reads `size` bytes (-1: up to the end of the file) from `offset` into `buffer`, or into a
  // buffer of the request when `buffer` is null.
  int submit(void* buffer, int32_t offset, int32_t size, AsyncReadCallback cb = nullptr, void* ctx = nullptr);
  int is_done() const { return done; }
  int succeeded() const { return result == OK; }
  // Smaller values are served first; re-sorts a waiting request.
  void set_priority(int32_t value);
  // Withdraws the request and frees its buffer; state 0.
  void cancel();
  // Allocates the owned buffer (plain heap), or replaces it when the size differs.
  void own_buffer(uint32_t bytes);
  void finish(uint8_t result_code);

  char path[PATH_SIZE] = {};
  // Written by the worker too (waiting -> reading), hence atomic.
  std::atomic<uint8_t> state{IDLE};
  uint8_t done = 0;
  uint8_t result = OK;
  uint8_t owns_buffer = 0;
  void* buffer = nullptr;
  int32_t offset = 0;
  int32_t size = 0;
  int32_t bytes_read = 0;
  int32_t priority = DEFAULT_PRIORITY;
  AsyncReadCallback callback = nullptr;
  void* context = nullptr;
  // Queue links, toward the tail and the head.
  AsyncReadRequest* next = nullptr;
  AsyncReadRequest* prev = nullptr;
  int32_t queued = 0;

 private:
  friend class AsyncReader;
  void free_owned();
  // Opens, sizes and reads the file (any thread); answers the result code.
  uint8_t read_now(os::FileHandle& file);

  os::Path resolved_;
  // Set by the worker when it finished the read; delivered on the main thread.
  uint8_t finished_result_ = OK;
  AsyncReadRequest* finished_next_ = nullptr;
  bool in_finished_ = false;
};

class AsyncReader {
 public:
  static constexpr int MAX_IN_FLIGHT = 16;
  static constexpr uint32_t WAIT_LIMIT_MS = 10000;

  AsyncReader() = default;
  ~AsyncReader();
  AsyncReader(const AsyncReader&) = delete;
  AsyncReader& operator=(const AsyncReader&) = delete;

  // Probes the mode the first time (while `mode` is -1), then starts the worker in mode 1.
  void init();
  // Withdraws every waiting request and stops the worker.
  void shutdown();

  void queue_for_worker(AsyncReadRequest* request);
  void remove_from_worker(AsyncReadRequest* request);
  void reprioritise(AsyncReadRequest* request, int32_t value);
  // Main thread, from a completion routine: the requests the worker finished become done.
  void deliver_finished();

  int32_t initialised = 0;
  int32_t mode = -1;
  AsyncReadRequest* head = nullptr;
  AsyncReadRequest* tail = nullptr;
  AsyncReadRequest* current = nullptr;
  int32_t stopping = 0;

 private:
  void worker_loop();
  void finish_current(uint8_t result_code);
  void next_request();
  void unlink(AsyncReadRequest* request);
  void insert_by_priority(AsyncReadRequest* request);
  void withdraw_locked(AsyncReadRequest* request);

  // Signals of the worker: `work` (a request became current) and `stop`, auto-reset.
  enum Signal : uint8_t { WORK = 1, STOP = 2, ENDED = 4 };
  void raise(uint8_t signal);
  uint8_t wait_for(uint8_t signals, uint32_t timeout_ms);

  std::mutex lock_;
  // The request the worker reads outside the lock, null between reads; read_ended_ tells its end.
  AsyncReadRequest* reading_ = nullptr;
  std::condition_variable read_ended_;
  std::mutex signal_lock_;
  std::condition_variable signal_cv_;
  uint8_t signals_ = 0;
  std::thread worker_;
  AsyncReadRequest* finished_head_ = nullptr;
};

extern AsyncReader async_reader;
