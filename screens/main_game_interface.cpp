#include "screens/main_game_interface.h"

#include <cstddef>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"

MainGameInterface main_game_interface;

void MainGameInterface::add_experience_text(int32_t amount) {
  const uint32_t now = frame_clock.game_ms;
  std::erase_if(experience_texts,
                [now](const ExperienceText& t) { return now - t.start >= EXPERIENCE_TEXT_MS; });
  if (experience_texts.size() >= EXPERIENCE_TEXT_MAX) return;
  experience_texts.push_back({amount, now});
}

void MainGameInterface::show_level_up() {
  level_up_banner = 1;
  level_up_start = frame_clock.game_ms;
}

namespace {

// An array of 2- or 4-byte numbers as one record.
template <class T, size_t N>
int write_values(SaveWriter& w, const T (&values)[N]) {
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  for (T v : values) {
    if constexpr (sizeof(T) == 2)
      b.u16(static_cast<uint16_t>(v));
    else
      b.u32(static_cast<uint32_t>(v));
  }
  return w.record(out);
}

template <class T, size_t N>
int read_values(SaveReader& r, T (&values)[N]) {
  uint8_t raw[sizeof(T) * N];
  if (!r.record(raw, sizeof raw)) return 0;
  for (size_t i = 0; i < N; ++i) {
    if constexpr (sizeof(T) == 2)
      values[i] = static_cast<T>(bytes::get_u16(raw + i * 2));
    else
      values[i] = static_cast<T>(bytes::get_u32(raw + i * 4));
  }
  return 1;
}

}  // namespace

int MainGameInterface::write(SaveWriter& w) const {
  const ObjectiveList& o = objectives;
  const int32_t anim[1] = {o.animation_state}, start[1] = {o.start_time};
  const int16_t rows[1] = {o.row_count};
  return w.record(&o.shown, 1) && w.record(&o.second_flag, 1) && write_values(w, anim) &&
         write_values(w, start) && write_values(w, o.text_lengths) && write_values(w, o.row_states) &&
         write_values(w, rows) && write_values(w, o.row_start_times) && write_values(w, o.objective_ids);
}

int MainGameInterface::read(SaveReader& r) {
  ObjectiveList o;
  int32_t anim[1] = {}, start[1] = {};
  int16_t rows[1] = {};
  if (!(r.record(&o.shown, 1) && r.record(&o.second_flag, 1) && read_values(r, anim) &&
        read_values(r, start) && read_values(r, o.text_lengths) && read_values(r, o.row_states) &&
        read_values(r, rows) && read_values(r, o.row_start_times) && read_values(r, o.objective_ids)))
    return 0;
  o.animation_state = anim[0];
  o.start_time = start[0];
  o.row_count = rows[0];
  if (o.row_count < 0 || o.row_count > 20) return r.fail("the objective row count is outside 0 to 20");
  objectives = o;
  return 1;
}

namespace {

constexpr int16_t MAX_ROWS = 20;

}  // namespace

int MainGameInterface::row_of(int32_t a) const {
  for (int i = 0; i < objectives.row_count; ++i)
    if (objectives.objective_ids[i] == a + 1) return i;
  return -1;
}

void MainGameInterface::show_objectives() {
  objectives.shown = 1;
  if (objectives.animation_state == 0 || objectives.animation_state == 2) objectives.animation_state = 1;
}

void MainGameInterface::add_objective(int32_t a) {
  ObjectiveList& o = objectives;
  if (o.row_count >= MAX_ROWS) return;
  o.objective_ids[o.row_count] = a + 1;
  o.row_states[o.row_count] = LABEL_NONE;
  ++o.row_count;
}

void MainGameInterface::push_objective(int32_t a) {
  ObjectiveList& o = objectives;
  if (row_of(a) >= 0 || o.row_count >= MAX_ROWS) return;
  for (int i = o.row_count; i > 0; --i) {
    o.objective_ids[i] = o.objective_ids[i - 1];
    o.row_states[i] = o.row_states[i - 1];
  }
  o.objective_ids[0] = a + 1;
  o.row_states[0] = LABEL_NEW;
  ++o.row_count;
  show_objectives();
}

void MainGameInterface::remove_objective(int32_t a) {
  ObjectiveList& o = objectives;
  const int row = row_of(a);
  if (row < 0) return;
  for (int i = row; i + 1 < o.row_count; ++i) {
    o.objective_ids[i] = o.objective_ids[i + 1];
    o.row_states[i] = o.row_states[i + 1];
  }
  --o.row_count;
  o.objective_ids[o.row_count] = 0;
}

void MainGameInterface::update_objective(int32_t a) {
  const int row = row_of(a);
  if (row < 0) return;
  objectives.row_states[row] = LABEL_NEW;
  show_objectives();
}

void MainGameInterface::complete_objective(int32_t a) {
  const int row = row_of(a);
  if (row >= 0) objectives.row_states[row] = LABEL_COMPLETED;
  show_objectives();
}

void MainGameInterface::fail_objective(int32_t a) {
  const int row = row_of(a);
  if (row >= 0) objectives.row_states[row] = LABEL_FAILED;
  show_objectives();
}
