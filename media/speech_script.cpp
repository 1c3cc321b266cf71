/*
 * Plays a text track against the game clock while working one row ahead. update() reads rows until
 * it meets one that lies in the future, holds that row's subtitle words in `pending`, starts
 * blending the face toward its morphs and then waits for its time. read_header() must come first:
 * it takes over the reader and sets up the columns and the subtitle buffer, all of which free()
 * gives back. Once the state is DONE, play() and pause() no longer change it.
 */
#include "media/speech_script.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "foundation/text_format.h"
#include "media/media_imports.h"

namespace {

// Splits a line at its commas; empty fields count. Answers the number of fields.
std::vector<std::string> split_fields(const char* line) {
  // Starting with one field means an empty line yields a single empty field, so update() can look
  // at fields[0] without a check. "a,,b" yields three.
  std::vector<std::string> fields(1);
  for (const char* p = line; *p; ++p) {
    if (*p == ',') {
      fields.emplace_back();
    } else {
      fields.back() += *p;
    }
  }
  return fields;
}

// Cuts the value to 255 characters so that the terminator fits.
void copy_value(char* dst, const std::string& src) {
  const size_t n = src.size() < SpeechScript::VALUE_SIZE - 1 ? src.size() : SpeechScript::VALUE_SIZE - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// A row's time: the field without its last character, in seconds, as whole milliseconds.
int32_t row_time(const std::string& field) {
  // "1.5s" becomes "1.5" and then 1500. The caller has already ruled out an empty field.
  std::string number = field.substr(0, field.size() - 1);
  const double seconds = std::strtod(number.c_str(), nullptr);
  const double ms = seconds * 1000.0;
  // Written as a negated comparison so that NaN lands here as well as negative times.
  if (!(ms >= 0.0)) return 0;
  // The cap stays below the int32_t maximum, which keeps the conversion defined.
  if (ms > 2000000000.0) return 2000000000;
  return static_cast<int32_t>(ms);
}

// One row as it stands, empty fields included (the reader's own line reading skips leading
// separators); at most `max` characters are kept. False at the end of the text.
bool read_row(FileTxt& f, char* buffer, int max) {
  if (f.is_eof()) return false;
  int n = 0;
  // Characters beyond `max` are still consumed, so the next call starts at a new row and not in
  // the middle of this one. The buffer needs max + 1 bytes.
  while (*f.cursor != '\r' && *f.cursor != '\n' && *f.cursor != FileTxt::END_MARK) {
    if (n < max) buffer[n++] = static_cast<char>(*f.cursor);
    ++f.cursor;
  }
  buffer[n] = 0;
  if (*f.cursor == '\r') ++f.cursor;
  if (*f.cursor == '\n') ++f.cursor;
  return true;
}

}  // namespace

SpeechScript::~SpeechScript() {
  free();
}

// The reader belongs to the script from here on. It must not be the one already held, because
// free() deletes that first. The model is kept across scripts, while the rate goes back to 1.
void SpeechScript::read_header(FileTxt* reader) {
  free();
  file = reader;
  char line[HEADER_LINE + 1] = {};
  read_row(*file, line, HEADER_LINE);
  const std::vector<std::string> fields = split_fields(line);
  // Field 0 heads the time column, so field i becomes column i - 1; update() adds the 1 back when
  // it reads rows.
  for (size_t i = 1; i < fields.size(); ++i) {
    if (column_count == column_capacity) {
      column_capacity += 5;
      columns = static_cast<char(*)[NAME_SIZE]>(
          columns ? mem_resize(columns, sizeof(*columns) * static_cast<size_t>(column_capacity))
                  : mem_get(sizeof(*columns) * static_cast<size_t>(column_capacity)));
    }
    char* name = columns[column_count];
    const size_t n = fields[i].size() < NAME_SIZE - 1 ? fields[i].size() : NAME_SIZE - 1;
    std::memcpy(name, fields[i].data(), n);
    name[n] = 0;
    if (Misc::equal_nocase(name, "text")) text_column = column_count;
    ++column_count;
  }
  capacity = TEXT_STEP;
  subtitle = static_cast<char*>(mem_get_zero(static_cast<size_t>(capacity)));
  length = 0;
  state = READY;
  rate = 1.0f;
}

void SpeechScript::load(const char* directory, const char* file_name) {
  const std::string path = std::string(directory ? directory : "") + (file_name ? file_name : "");
  if (!Misc::file_exists(path.c_str()))
    error_reporter.fatal("%s", txt_format("Error loading Speech Script : %1s", path.c_str()));
  read_header(new FileTxt(path.c_str()));
}

bool SpeechScript::load_text(const char* text, int32_t size) {
  // Null text or a size of zero or less gives an empty reader, which leaves the script without a
  // text column.
  read_header(new FileTxt(text ? text : "", static_cast<uint32_t>(text && size > 0 ? size : 0)));
  return text_column >= 0;
}

void SpeechScript::play() {
  if (state != DONE) state = PLAYING;
}

void SpeechScript::pause() {
  if (state != DONE) state = FINISHING;
}

void SpeechScript::append(const char* words) {
  std::string w = words;
  // Fields are cut at commas, so a subtitle writes a marker where it wants one; 7 is the length of
  // that marker.
  if (const size_t at = w.find("<comma>"); at != std::string::npos)
    w = w.substr(0, at) + "," + w.substr(at + 7);
  // Counts the joining space and the terminator. With 390 characters held and 20 to add, 412 bytes
  // are needed and the buffer grows from 400 to 800.
  const int32_t needed = length + 1 + static_cast<int32_t>(w.size()) + 1;
  if (needed > capacity) {
    const int32_t old = capacity;
    while (capacity < needed) capacity += TEXT_STEP;
    subtitle = static_cast<char*>(mem_resize(subtitle, static_cast<size_t>(capacity)));
    std::memset(subtitle + old, 0, static_cast<size_t>(capacity - old));
  }
  if (length > 0) subtitle[length++] = ' ';
  std::memcpy(subtitle + length, w.data(), w.size());
  length += static_cast<int32_t>(w.size());
  subtitle[length] = 0;
}

// Sets or blends the morph of each column that has a value; an empty value leaves its morph alone.
// Columns the model has no morph for are skipped.
void SpeechScript::apply_morphs(const std::vector<std::array<char, VALUE_SIZE>>& values, bool animate,
                                int32_t previous_row_time, uint32_t clock) {
  const MediaImports& h = media_imports;
  for (int32_t c = 0; c < column_count; ++c) {
    if (c == text_column || !values[static_cast<size_t>(c)][0]) continue;
    Morph* morph = h.find_morph(model, columns[c]);
    if (!morph) continue;
    const int32_t n = h.morph_target_count(morph);
    if (n < 1) continue;
    std::vector<float> weights(static_cast<size_t>(n), 0.0f);
    float given = 0.0f;
    for (const std::string& item : [&] {
           std::vector<std::string> items(1);
           for (const char* p = values[static_cast<size_t>(c)].data(); *p; ++p) {
             if (*p == '|') {
               items.emplace_back();
             } else {
               items.back() += *p;
             }
           }
           return items;
         }()) {
      std::string name = item;
      float w = 1.0f;
      if (const size_t open = item.find('['); open != std::string::npos) {
        name = item.substr(0, open);
        // Weights are written as percentages in brackets, and a name without brackets counts in
        // full.
        w = static_cast<float>(std::atoi(item.c_str() + open + 1)) / 100.0f;
      }
      const int32_t t = h.find_morph_target(morph, name.c_str());
      if (t < 1 || t > n) continue;
      weights[static_cast<size_t>(t - 1)] = w;
      given += w;
    }
    // The first target takes what the named ones leave over. With 40 and 30 given to two other
    // targets, it gets 1 - 0.7 = 0.3, and the weights add up to 1.
    weights[0] += 1.0f - given;
    if (!animate) {
      h.set_morph_weights(morph, weights.data());
    } else {
      // Places the blend on the game clock. With clock 10000, track time 2100, the last row at
      // 2000 and the next at 2500, it passes 9900 and a length of 500. A negative difference wraps
      // in the unsigned sum and still comes out right.
      h.blend_morph_weights(morph, weights.data(),
                            clock + static_cast<uint32_t>(previous_row_time - current_time),
                            next_row_time - previous_row_time);
    }
  }
}

void SpeechScript::update() {
  if (state != PLAYING && state != FINISHING) return;
  const uint32_t clock = frame_clock.game_ms;
  // Zero means no update has run yet. The first one just notes the clock, so time that passed
  // before playback is not counted.
  if (last_game_time) {
    track_time += static_cast<float>(clock - last_game_time) * rate;
    current_time = static_cast<int32_t>(track_time);
  } else {
    track_time = 0;
    current_time = 0;
  }
  last_game_time = clock;
  // If rows stand at 500 and 1000, the first update stores the row at 500 and later calls return
  // here until the track reaches 500. Then its words appear and the row at 1000 is read.
  if (state == PLAYING && next_row_time != -1 && next_row_time > current_time) return;
  if (pending[0]) {
    append(pending);
    pending[0] = 0;
  }
  int32_t previous_row_time = next_row_time;
  // While this is -1 there is no row to wait for, so the next update reads on at once.
  next_row_time = -1;
  const size_t columns_n = static_cast<size_t>(column_count > 0 ? column_count : 1);
  std::vector<std::array<char, VALUE_SIZE>> current(columns_n), coming(columns_n);
  for (size_t i = 0; i < columns_n; ++i) current[i][0] = coming[i][0] = 0;
  int rows = 0;
  std::vector<char> line(ROW_LINE + 1);
  for (;;) {
    if (!file || !read_row(*file, line.data(), ROW_LINE)) {
      state = DONE;
      break;
    }
    const std::vector<std::string> fields = split_fields(line.data());
    if (fields[0].empty()) {
      state = DONE;
      break;
    }
    ++rows;
    const int32_t t = row_time(fields[0]);
    if (state == FINISHING) {
      // Moves the track just past the row: a row at 3000 sets 3001. The row is then due, and the
      // test for an exact hit below does not end the loop, so it runs on to the end of the script.
      current_time = t + 1;
      track_time = static_cast<float>(current_time);
    }
    const bool due = t <= current_time;
    std::vector<std::array<char, VALUE_SIZE>>& values = due ? current : coming;
    for (int32_t c = 0; c < column_count; ++c) {
      const size_t f = static_cast<size_t>(c) + 1;
      // A row may have fewer fields than the header; the remaining columns keep their empty
      // values.
      if (f >= fields.size()) break;
      if (c == text_column) {
        if (fields[f].empty()) continue;
        if (due) {
          append(fields[f].c_str());
        } else {
          copy_value(pending, fields[f]);
        }
      } else if (!fields[f].empty()) {
        copy_value(values[static_cast<size_t>(c)].data(), fields[f]);
      }
    }
    if (!due) {
      next_row_time = t;
      break;
    }
    previous_row_time = t;
    if (t == current_time) break;
  }
  // Due rows are set first and the row ahead is blended from there. If several rows were due, the
  // last value given for a column wins.
  if (model && rows > 0) {
    apply_morphs(current, false, previous_row_time, clock);
    if (next_row_time != -1) apply_morphs(coming, true, previous_row_time, clock);
  }
}

// Puts the script back to EMPTY so that another can be read. The destructor and read_header() both
// rely on it accepting a script that holds nothing.
void SpeechScript::free() {
  delete file;
  file = nullptr;
  if (subtitle) mem_del(subtitle);
  subtitle = nullptr;
  if (columns) mem_del(columns);
  columns = nullptr;
  column_capacity = 0;
  length = capacity = 0;
  state = EMPTY;
  track_time = 0;
  current_time = 0;
  next_row_time = -1;
  last_game_time = 0;
  text_column = -1;
  column_count = 0;
  pending[0] = 0;
}
