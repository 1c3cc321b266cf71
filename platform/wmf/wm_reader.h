// The Windows Media reader stand-in: a movie or music file (WMV, WMA or anything FFmpeg reads)
// read sample by sample in file order. Pictures of the first video stream come out as RGB565,
// width x 2 bytes per row, bottom row first; sound of the first audio stream as interleaved 16-bit
// PCM of one or two channels at the stream's rate. Stream numbers count from 1; times are in
// 100-nanosecond units. Picture sizes, channel counts and rates are checked when the file opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wmf {

enum class StreamKind : uint8_t { video, audio, other };

struct Sample {
  uint16_t stream = 0;
  StreamKind kind = StreamKind::other;
  uint64_t time = 0;  // 100 ns
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

class SyncReader {
 public:
  static constexpr int MAX_SIZE = 4096;  // largest picture side

  SyncReader();
  ~SyncReader();
  SyncReader(const SyncReader&) = delete;
  SyncReader& operator=(const SyncReader&) = delete;

  // Opens a file by its native path; false with `error` saying why when it cannot be read.
  bool open(const char* path, std::string* error);
  void close();
  bool is_open() const;

  int stream_count() const;
  // Stream i (0-based) of the file: its number and kind.
  uint16_t stream_number(int i) const;
  StreamKind stream_kind(int i) const;
  // Only the first video and the first audio stream are decoded.
  bool picture_size(int* width, int* height) const;
  bool sound_format(int* channels, int* rate, int* bits) const;
  // Length of the file in 100 ns, 0 when unknown.
  uint64_t duration() const;

  // Reading from `start_ms` to the end of the file.
  bool set_range(uint32_t start_ms);
  // The next sample of any stream; false at the end of the file or on an error. The data stays
  // valid until the next call.
  bool next_sample(Sample& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace wmf
