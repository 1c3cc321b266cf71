// The file reader: synchronous mode and worker mode, whose reads turn done only on the main thread
// at its alertable waits; the waiting queue by priority; cancelling; the worker's reads never hold
// up the main thread's queueing, and a request withdrawn while it is read is dropped after the read.
#include "foundation/async_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

namespace {

// The multiplier is odd, so the bytes repeat only after 256 places, and a read from a slightly
// wrong offset shows up in the comparison. Byte 100, for instance, is 1301 mod 256 = 21.
std::string numbered(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 + 1);
  return s;
}

// Runs each test once per reader mode, 0 synchronous and 1 worker. The reader is a global, so the
// fixture stops it, sets the mode and starts it again around every test.
class AsyncReaderTest : public ::testing::TestWithParam<int> {
 protected:
  AsyncReaderTest() : cwd_(dir_.path()) {
    write_file(dir_ / "DATA.BIN", numbered(1000));
    write_file(dir_ / "EMPTY.BIN", "");
    // Directory listings are remembered, so they are dropped once the files are written; otherwise
    // set_path could miss the new names.
    os::Path::forget_listings();
    async_reader.shutdown();
    async_reader.mode = GetParam();
    async_reader.init();
  }
  ~AsyncReaderTest() override {
    async_reader.shutdown();
    // Completions the worker handed over before it stopped are run here, so that none is left for
    // the next test. Mode -1 then lets a later init choose for itself.
    os::run_completions();
    async_reader.mode = -1;
    os::Path::forget_listings();
  }
  // The waiting point of code that waits for a load: 5 ms alertable sleeps.
  static bool wait_done(AsyncReadRequest& r) {
    // Gives up after 2000 rounds, about ten seconds. The sleep must be alertable, because a
    // worker's read turns done only when its completion runs in such a wait.
    for (int i = 0; i < 2000 && !r.is_done(); ++i) os::sleep_alertable(5);
    return r.is_done();
  }
  // Goes by bytes_read and not by the size asked for, since a read that meets the end of the file
  // brings fewer bytes.
  std::string got(const AsyncReadRequest& r) {
    return std::string(static_cast<const char*>(r.buffer), static_cast<size_t>(r.bytes_read));
  }

  // Members are destroyed in reverse order, so cwd_ ends before the directory it points into.
  TempDir dir_;
  ScopedCwd cwd_;
};

INSTANTIATE_TEST_SUITE_P(Modes, AsyncReaderTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "worker" : "synchronous"; });

// A size of -1 asks for the rest of the file. A short read still succeeds: 50 bytes from offset
// 990 give 10. Reading at or past the end of a file with data gives result 2, whereas an empty
// file read whole from 0 succeeds with no bytes.
TEST_P(AsyncReaderTest, ReadsRangesWholeFilesAndFailures) {
  struct Case {
    const char* label;
    const char* file;
    int32_t offset, size;
    bool caller_buffer;
    uint8_t result;
    std::string bytes;
  } cases[] = {
      {"range into the caller's buffer", "DATA.BIN", 100, 50, true, 0, numbered(1000).substr(100, 50)},
      {"range into an own buffer", "DATA.BIN", 0, 10, false, 0, numbered(10)},
      {"rest of the file", "DATA.BIN", 100, -1, false, 0, numbered(1000).substr(100)},
      {"more than the file holds", "DATA.BIN", 990, 50, true, 0, numbered(1000).substr(990)},
      {"nothing at the end", "DATA.BIN", 1000, 10, true, 2, ""},
      {"offset past the end, rest", "DATA.BIN", 2000, -1, false, 2, ""},
      {"empty file from 0", "EMPTY.BIN", 0, -1, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Must hold the largest range read into a caller's buffer, 50 bytes.
    char buffer[64] = {};
    AsyncReadRequest r;
    EXPECT_EQ(r.set_path(c.file), 1);
    EXPECT_EQ(r.state, AsyncReadRequest::PATH_SET);
    EXPECT_EQ(r.submit(c.caller_buffer ? buffer : nullptr, c.offset, c.size), 1);
    ASSERT_TRUE(wait_done(r));
    EXPECT_EQ(r.state, AsyncReadRequest::FINISHED);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.succeeded(), c.result == 0);
    if (c.result == 0) {
      EXPECT_EQ(got(r), c.bytes);
      if (c.caller_buffer) {
        EXPECT_EQ(r.buffer, buffer);
      }
      // The -1 is replaced by the real length, 900 for the rest from offset 100.
      if (c.size == -1) {
        EXPECT_EQ(r.size, static_cast<int32_t>(c.bytes.size()));
      }
    }
  }
}

// A name that cannot be found stops the program at set_path, before anything is submitted, with
// the name as it was passed in the message.
TEST_P(AsyncReaderTest, AMissingFileIsFatalAtSetPath) {
  AsyncReadRequest r;
  EXPECT_FATAL(r.set_path("NOFILE.BIN"), "Cannot open NOFILE.BIN");
  EXPECT_FATAL(r.set_path("../DATA.BIN"), "Cannot open ../DATA.BIN");
}

// A host file outside the data folder (a cache) is read by its own path; one that is missing, or
// whose name does not fit, is answered 0 with nothing set and nothing reported.
TEST_P(AsyncReaderTest, AHostFileIsReadByItsPathAndAMissingOneIsRefusedQuietly) {
  TempDir elsewhere;
  write_file(elsewhere / "CACHE.BIN", numbered(300));
  const std::string host = (elsewhere / "CACHE.BIN").string();
  AsyncReadRequest r;
  ASSERT_EQ(r.set_host_path(host.c_str()), 1);
  EXPECT_EQ(r.state, AsyncReadRequest::PATH_SET);
  r.submit(nullptr, 0, -1);
  ASSERT_TRUE(wait_done(r));
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(got(r), numbered(300));

  // The name alone already has PATH_SIZE characters, so it is too long whatever the directory in
  // front of it.
  const std::string too_long = (elsewhere / std::string(AsyncReadRequest::PATH_SIZE, 'x')).string();
  for (const std::string& refused : {(elsewhere / "NONE.BIN").string(), too_long, std::string()}) {
    SCOPED_TRACE(refused.size() > 60 ? "a name longer than a path holds" : refused);
    AsyncReadRequest q;
    // Emptied in each round, so that a box found afterwards can only come from this call.
    captured_boxes().clear();
    EXPECT_EQ(q.set_host_path(refused.c_str()), 0);
    EXPECT_EQ(q.state, AsyncReadRequest::IDLE);
    EXPECT_TRUE(captured_boxes().empty());
  }
}

TEST_P(AsyncReaderTest, AFileRemovedAfterSetPathFinishesNotFound) {
  write_file(dir_ / "GONE.BIN", "x");
  os::Path::forget_listings();
  AsyncReadRequest r;
  r.set_path("GONE.BIN");
  // The file has to exist for set_path and be gone before submit. NOT_FOUND then shows that
  // set_path keeps no open file, since a removed file could still be read through one.
  std::filesystem::remove(dir_ / "GONE.BIN");
  r.submit(nullptr, 0, 1);
  ASSERT_TRUE(wait_done(r));
  EXPECT_EQ(r.result, AsyncReadRequest::NOT_FOUND);
}

TEST_P(AsyncReaderTest, TheCallbackIsStoredAndNeverCalled) {
  // The callback is a plain function pointer, so the lambda can capture nothing and counts in a
  // static. That static outlives the test, which runs once per mode, hence the reset.
  static int calls;
  calls = 0;
  AsyncReadRequest r;
  r.set_path("DATA.BIN");
  int context = 7;
  r.submit(
      nullptr, 0, 4, [](void*, void*, int32_t) { ++calls; }, &context);
  ASSERT_TRUE(wait_done(r));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(r.context, &context);
  // The owner calls it when it finds the request done.
  r.callback(r.context, r.buffer, r.bytes_read);
  EXPECT_EQ(calls, 1);
}

TEST_P(AsyncReaderTest, ARequestIsSubmittedAgainAfterItFinished) {
  AsyncReadRequest r;
  r.set_path("DATA.BIN");
  r.submit(nullptr, 0, 5);
  ASSERT_TRUE(wait_done(r));
  // No second set_path: the path stays with the request after a finished read.
  r.submit(nullptr, 10, 5);
  ASSERT_TRUE(wait_done(r));
  EXPECT_EQ(got(r), numbered(1000).substr(10, 5));
  // Cancelling a finished request also lets go of its buffer, so the bytes have to be compared
  // before this.
  r.cancel();
  EXPECT_EQ(r.state, AsyncReadRequest::IDLE);
  EXPECT_EQ(r.buffer, nullptr);
}

// With mode -1, init finds the mode itself and settles on the worker. Shutdown clears only the
// initialised flag, so the next init starts from the mode already found.
TEST(AsyncReaderProbe, PicksTheWorkerThread) {
  async_reader.shutdown();
  async_reader.mode = -1;
  async_reader.init();
  EXPECT_EQ(async_reader.mode, 1);
  EXPECT_EQ(async_reader.initialised, 1);
  async_reader.shutdown();
  EXPECT_EQ(async_reader.initialised, 0);
  async_reader.init();  // the mode found is kept
  EXPECT_EQ(async_reader.mode, 1);
  async_reader.shutdown();
  async_reader.mode = -1;
}

// Fixes the reader to worker mode and adds ways to stop at moments that normally pass too quickly
// to check: a read finished but not delivered, and requests held in the queue.
class WorkerTest : public ::testing::Test {
 protected:
  WorkerTest() : cwd_(dir_.path()) {
    write_file(dir_ / "DATA.BIN", numbered(1000));
    os::Path::forget_listings();
    async_reader.shutdown();
    async_reader.mode = 1;
    async_reader.init();
  }
  ~WorkerTest() override {
    async_reader.shutdown();
    os::run_completions();
    async_reader.mode = -1;
    os::Path::forget_listings();
  }
  // Waits, without running completions, until the worker has handed over a finished read.
  static bool worker_finished() {
    // An ordinary sleep is used on purpose: an alertable one would run the completion and so end
    // the very state the callers want to look at.
    for (int i = 0; i < 2000 && !os::has_completions(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return os::has_completions();
  }
  static bool wait(AsyncReadRequest& r) {
    for (int i = 0; i < 2000 && !r.is_done(); ++i) os::sleep_alertable(5);
    return r.is_done();
  }
  // Makes the worker look busy so that submitted requests wait in the queue.
  void hold_worker() { async_reader.current = &busy_; }
  // Cancelling the placeholder takes it out of the reader's current place, and the waiting
  // requests are then served.
  void release_worker() { busy_.cancel(); }
  // Lists the waiting requests in the order they will be served. The one being read is in current
  // and does not appear here.
  std::vector<AsyncReadRequest*> queue() const {
    std::vector<AsyncReadRequest*> order;
    for (AsyncReadRequest* r = async_reader.head; r; r = r->next) order.push_back(r);
    return order;
  }

  TempDir dir_;
  ScopedCwd cwd_;
  // Never submitted; it only fills the reader's current place. As a member it lives until the
  // fixture's destructor has shut the reader down, so current does not point to a dead object.
  AsyncReadRequest busy_;
};

// A named pipe: the worker's read of it lasts until the test writes and closes it.
class Pipe {
 public:
  // The new name must be visible to set_path, so the remembered listings are dropped after the
  // pipe is made.
  explicit Pipe(std::filesystem::path path) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    os::Path::forget_listings();
  }
  ~Pipe() {
    if (!opened_) {
      // A reader still waiting to open it gets an empty pipe.
      const int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      // Opening for reading and writing counts as a writer, which lets a blocked open for reading
      // go through. Closing at once then gives that reader end of file.
      if (fd >= 0) ::close(fd);
    }
    // Closes the writing end when a test left early without finishing; after an earlier finish it
    // does nothing.
    finish("");
    std::filesystem::remove(path_);
    os::Path::forget_listings();
  }
  // Waits until the worker has opened the pipe; its read then waits for data.
  bool wait_for_reader() {
    int fd = -1;
    for (int i = 0; i < 10000 && fd < 0; ++i) {
      // With O_NONBLOCK, opening a pipe for writing fails as long as nobody has it open for
      // reading. The first success therefore proves that the worker has arrived; after 10000
      // failed tries the wait gives up.
      fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    fd_ = fd;
    opened_ = fd >= 0;
    return opened_;
  }
  // Writes the data and closes the pipe: the read ends. Any thread; the first call counts.
  void finish(const std::string& data) {
    // The exchange hands the descriptor to one caller only. When the watchdog and the main thread
    // both call this, the second gets -1 and returns, so nothing is written or closed twice.
    const int fd = fd_.exchange(-1);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
  }

 private:
  std::filesystem::path path_;
  std::atomic<int> fd_{-1};
  bool opened_ = false;
};

TEST_F(WorkerTest, AReadTurnsDoneOnlyAtAnAlertableWait) {
  AsyncReadRequest r;
  r.set_path("DATA.BIN");
  r.submit(nullptr, 0, 100);
  // The worker is through with the read, yet the request must not look done until the main thread
  // waits alertably.
  ASSERT_TRUE(worker_finished());
  EXPECT_EQ(r.is_done(), 0);
  EXPECT_NE(r.state, AsyncReadRequest::FINISHED);
  // Even a wait of zero length delivers the completion.
  os::sleep_alertable(0);
  EXPECT_EQ(r.is_done(), 1);
  EXPECT_EQ(r.state, AsyncReadRequest::FINISHED);
  EXPECT_EQ(r.bytes_read, 100);
}

TEST_F(WorkerTest, WaitingRequestsAreServedByPriority) {
  // With the worker held, the order of the queue can be checked before anything is served.
  hold_worker();
  AsyncReadRequest first, second, third;
  for (auto* r : {&first, &second, &third}) {
    r->set_path("DATA.BIN");
    r->submit(nullptr, 0, 10);
    EXPECT_EQ(r->state, AsyncReadRequest::WAITING);
    EXPECT_EQ(r->priority, 100);
  }
  EXPECT_EQ(queue(), (std::vector<AsyncReadRequest*>{&first, &second, &third}));
  // A lower number is served earlier, so 50 moves ahead of the default 100.
  second.set_priority(50);
  EXPECT_EQ(queue(), (std::vector<AsyncReadRequest*>{&second, &first, &third}));
  // The same priority again puts a request ahead of its equals.
  third.set_priority(100);
  EXPECT_EQ(queue(), (std::vector<AsyncReadRequest*>{&second, &third, &first}));
  // Already last, so a priority of 200 leaves the order as it was.
  first.set_priority(200);
  EXPECT_EQ(queue(), (std::vector<AsyncReadRequest*>{&second, &third, &first}));
  second.cancel();
  EXPECT_EQ(second.state, AsyncReadRequest::IDLE);
  EXPECT_EQ(queue(), (std::vector<AsyncReadRequest*>{&third, &first}));

  release_worker();
  EXPECT_TRUE(wait(first) && wait(third));
  EXPECT_FALSE(second.is_done());
  EXPECT_TRUE(queue().empty());
}

TEST_F(WorkerTest, CancellingAFinishedButUndeliveredReadDropsIt) {
  AsyncReadRequest r;
  r.set_path("DATA.BIN");
  r.submit(nullptr, 0, 10);
  ASSERT_TRUE(worker_finished());
  r.cancel();
  // The completion was queued before the cancel and still runs here; it must leave the withdrawn
  // request idle rather than mark it finished.
  os::run_completions();
  EXPECT_EQ(r.is_done(), 0);
  EXPECT_EQ(r.state, AsyncReadRequest::IDLE);
}

TEST_F(WorkerTest, DestroyingRequestsInEveryStateIsSafe) {
  hold_worker();
  {
    AsyncReadRequest waiting;
    waiting.set_path("DATA.BIN");
    waiting.submit(nullptr, 0, 10);
  }
  // The destructor has to take a waiting request out of the list, or head would point to an object
  // that no longer exists.
  EXPECT_TRUE(queue().empty());
  release_worker();
  {
    AsyncReadRequest reading;
    reading.set_path("DATA.BIN");
    reading.submit(nullptr, 0, -1);
  }
  // The second request may be destroyed before, during or after its read. A completion left behind
  // by it runs here and must not reach the dead request.
  os::run_completions();
}

TEST_F(WorkerTest, ShutdownWithdrawsWaitingRequests) {
  hold_worker();
  AsyncReadRequest a, b;
  for (auto* r : {&a, &b}) {
    r->set_path("DATA.BIN");
    r->submit(nullptr, 0, 10);
  }
  // Both the queue and the current place must be cleared, the latter holding the busy placeholder
  // here.
  async_reader.shutdown();
  EXPECT_EQ(a.state, AsyncReadRequest::IDLE);
  EXPECT_EQ(b.state, AsyncReadRequest::IDLE);
  EXPECT_EQ(async_reader.head, nullptr);
  EXPECT_EQ(async_reader.current, nullptr);
  os::run_completions();
  EXPECT_FALSE(a.is_done());
}

TEST_F(WorkerTest, QueueingDoesNotWaitForAReadInProgress) {
  Pipe pipe(dir_ / "PIPE");
  AsyncReadRequest slow, other;
  slow.set_path("PIPE");
  slow.submit(nullptr, 0, 4);
  ASSERT_TRUE(pipe.wait_for_reader());
  // Were the main thread held up by the read, the watchdog would end the read after a long while.
  std::atomic<bool> queued{false}, watchdog_ended_read{false};
  // The main thread itself ends the read further down, so if queueing waited for that read the
  // test would hang for good. After 10000 rounds of 1 ms the watchdog ends it instead, and the
  // test fails.
  std::thread watchdog([&] {
    for (int i = 0; i < 10000 && !queued; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (queued) return;
    watchdog_ended_read = true;
    pipe.finish("LATE");
  });
  other.set_path("DATA.BIN");
  other.submit(nullptr, 0, 10);
  other.set_priority(50);
  queued = true;
  watchdog.join();
  EXPECT_FALSE(watchdog_ended_read) << "queueing waited for the read in progress";
  EXPECT_EQ(other.state, AsyncReadRequest::WAITING);
  EXPECT_EQ(queue(), std::vector<AsyncReadRequest*>{&other});
  EXPECT_EQ(slow.is_done(), 0);

  pipe.finish("PIPE");
  ASSERT_TRUE(wait(slow) && wait(other));
  // The text tells who ended the read: PIPE from the main thread, LATE from the watchdog.
  EXPECT_EQ(std::string(static_cast<const char*>(slow.buffer), size_t(slow.bytes_read)), "PIPE");
  EXPECT_EQ(other.bytes_read, 10);
  EXPECT_EQ(std::memcmp(other.buffer, numbered(10).data(), 10), 0);
}

TEST_F(WorkerTest, ARequestWithdrawnWhileItIsReadIsDroppedAfterTheRead) {
  enum class How { cancel, destroy, shutdown };
  for (How how : {How::cancel, How::destroy, How::shutdown}) {
    SCOPED_TRACE("withdrawn by " + std::string(how == How::cancel    ? "cancel"
                                               : how == How::destroy ? "destroy"
                                                                     : "shutdown"));
    if (!async_reader.initialised) async_reader.init();
    Pipe pipe(dir_ / "PIPE");
    // Held by pointer so that the destroy round can end the request's life in the middle of the
    // read; afterwards the pointer is null.
    auto slow = std::make_unique<AsyncReadRequest>();
    slow->set_path("PIPE");
    slow->submit(nullptr, 0, 4);
    ASSERT_TRUE(pipe.wait_for_reader());
    // The read ends only after the withdrawal began: the buffer must outlive it.
    std::atomic<bool> withdrawing{false};
    // The data comes from a second thread because the withdrawing call may hold the main thread
    // until the read has ended.
    std::thread writer([&] {
      while (!withdrawing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // The flag is set just before the withdrawal, so this pause gives the main thread time to
      // get into the call while the read is still open.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      pipe.finish("LATE");
    });
    withdrawing = true;
    if (how == How::cancel) slow->cancel();
    if (how == How::destroy) slow.reset();
    if (how == How::shutdown) async_reader.shutdown();
    writer.join();
    // Runs whatever the ended read left behind; the request must stay withdrawn and the reader's
    // current place empty.
    os::run_completions();
    EXPECT_EQ(async_reader.current, nullptr);
    if (slow) {
      EXPECT_EQ(slow->state, AsyncReadRequest::IDLE);
      EXPECT_EQ(slow->is_done(), 0);
      EXPECT_EQ(slow->buffer, nullptr);
    }
    // The worker goes on serving requests.
    if (async_reader.initialised) {
      // Skipped after the shutdown round, which leaves the reader stopped.
      AsyncReadRequest next;
      next.set_path("DATA.BIN");
      next.submit(nullptr, 0, 10);
      EXPECT_TRUE(wait(next));
    }
  }
}

}  // namespace
