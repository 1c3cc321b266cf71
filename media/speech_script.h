// A speech script: the timed track of a spoken line. As the game clock runs it reveals the subtitle
// word group by word group and moves the speaker's face through the morphs of the speaking actor.
// The script is comma-separated text read row by row as time passes: a header naming the columns
// ("text" for the subtitle, any other name a morph of the actor), then rows of a time in seconds
// (with one trailing character) and one field per column.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

class Actor;
class Morph;
class FileTxt;

class SpeechScript {
 public:
  static constexpr int NAME_SIZE = 80;
  static constexpr int VALUE_SIZE = 256;
  static constexpr int HEADER_LINE = 255;
  static constexpr int ROW_LINE = 1023;
  static constexpr int32_t TEXT_STEP = 400;

  enum State : int32_t { EMPTY = 0, READY = 1, PLAYING = 2, FINISHING = 3, DONE = 4 };

  SpeechScript() = default;
  ~SpeechScript();
  SpeechScript(const SpeechScript&) = delete;
  SpeechScript& operator=(const SpeechScript&) = delete;

  // Takes the reader and reads the header row.
  void read_header(FileTxt* reader);
  // The same from `directory` + `file_name` on disk; a missing file is fatal.
  void load(const char* directory, const char* file_name);
  // The same from `size` bytes of text (copied). Answers whether the header names a "text" column:
  // a text without one is no speech script.
  bool load_text(const char* text, int32_t size);
  void set_model(Actor* actor) { model = actor; }
  void play();
  // Finishes the script: the next update runs through every remaining row at once.
  void pause();
  bool is_active() const { return state == PLAYING || state == FINISHING; }
  bool is_done() const { return state == DONE; }
  void update();
  const char* text() const { return subtitle ? subtitle : ""; }
  void set_rate(float r) { rate = r; }
  void free();

  FileTxt* file = nullptr;
  Actor* model = nullptr;
  char* subtitle = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
  int32_t current_time = 0;
  uint32_t last_game_time = 0;
  float track_time = 0;
  int32_t next_row_time = -1;
  char (*columns)[NAME_SIZE] = nullptr;
  int32_t column_capacity = 0;
  int32_t text_column = -1;
  int32_t column_count = 0;
  char pending[VALUE_SIZE] = {};
  int32_t state = EMPTY;
  float rate = 1.0f;

 private:
  void append(const char* words);
  void apply_morphs(const std::vector<std::array<char, VALUE_SIZE>>& values, bool animate,
                    int32_t previous_row_time, uint32_t clock);
};
