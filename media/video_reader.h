// Plays a movie or music file: its picture decoded as RGB565 into a texture, its sound as PCM into
// buffers queued on a stream source the caller lends, advanced by the elapsed time. `update`
// answers 0 not open, 1 playing without a picture to show, 2 playing with a picture in the texture,
// 3 ended, 4 ended with the last picture in the texture. The sound is kept queued ahead of the
// clock (300 ms for a movie, 200 ms for a track) on every update, and the source starts only once
// that much is queued; pictures read on the way wait for their time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class Sound3dSource;
class Texture2D;

namespace wmf {
class SyncReader;
}

class VideoReader {
 public:
  static constexpr uint32_t TEXTURE_CAPS_POW2 = 0x2;
  static constexpr uint32_t TEXTURE_CAPS_SQUARE_ONLY = 0x20;

  // Answers of `update`.
  static constexpr int NOT_OPEN = 0;
  static constexpr int PLAYING = 1;
  static constexpr int NEW_PICTURE = 2;
  static constexpr int ENDED = 3;
  static constexpr int ENDED_WITH_PICTURE = 4;

  // Sound queued ahead of the clock, with and without a picture.
  static constexpr uint32_t MOVIE_LEAD_MS = 300;
  static constexpr uint32_t TRACK_LEAD_MS = 200;
  // Pictures held while reading the sound ahead; past this the sound waits.
  static constexpr size_t MAX_HELD_BYTES = size_t{32} << 20;

  VideoReader() = default;
  ~VideoReader();
  VideoReader(const VideoReader&) = delete;
  VideoReader& operator=(const VideoReader&) = delete;

  // Opens a data file ("MOVIE\INTRO.WMV"); its sound goes to `source` (may be null). A file that
  // exists but cannot be played gets a warning naming it, once.
  void open(const char* path, Sound3dSource* source);
  int update(uint32_t elapsed_ms);
  // 1 a video sample, 2 an audio sample, -1 another stream's, 0 the end or an error. Pictures
  // held by `update` come first.
  int read_sample(uint32_t* time, bool copy_picture);
  void seek(uint32_t ms);
  void close();
  // A sound-only file that loops starts again as soon as its end has been read, so the next play
  // is queued behind the current one and the clock runs on; `update` then never answers ENDED.
  void set_looping(bool on) { looping_ = on; }

  bool is_open_with_video() const { return is_open && video_stream != 0; }
  bool has_audio() const { return is_open && audio_stream != 0; }
  bool has_texture() const { return is_open && texture != nullptr; }
  bool has_sound_source() const { return is_open && source != nullptr; }
  // Length of the open file in ms, 0 when unknown.
  uint32_t duration_ms() const;

  int32_t is_open = 0;
  Texture2D* texture = nullptr;
  Sound3dSource* source = nullptr;
  uint16_t video_stream = 0, audio_stream = 0;
  int32_t width = 0, height = 0;
  int32_t texture_width = 0, texture_height = 0;
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  int32_t start = 0;  // the sound clock (Sound3d::clock_ms) at playback time 0; 0 not started
  wmf::SyncReader* reader = nullptr;
  uint32_t video_time = 0, audio_time = 0;

 private:
  struct HeldPicture {
    uint32_t time = 0;
    std::vector<uint8_t> rows;  // empty without a texture
  };
  enum class PictureUse : uint8_t { drop, copy, hold };

  void fail();
  // The next sample in file order; 0 at the end, which is then remembered.
  int read_file_sample(uint32_t* time, PictureUse use);
  void copy_picture(const uint8_t* rows, size_t length);

  std::deque<HeldPicture> held_;
  size_t held_bytes_ = 0;
  bool file_ended_ = false;
  bool looping_ = false;
  // Where the current play starts on the clock (ms), and the bytes of sound read in it.
  uint32_t play_offset_ = 0;
  uint64_t play_bytes_ = 0;
};

// The movie screens' reader, and the real-clock ms its movie started at (0: not started).
extern VideoReader video_player;
extern uint32_t movie_start_time;
