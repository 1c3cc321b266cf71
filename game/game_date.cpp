#include "game/game_date.h"

#include <vector>

#include "foundation/byte_io.h"
#include "game/save_file.h"
#include "game/save_stream.h"

GameInfoBlock game_info;

int GameInfoBlock::write(SaveWriter& w) {
  const uint32_t now = save_file::now_unix_seconds();
  if (last_save_time && now >= last_save_time) play_seconds += now - last_save_time;
  last_save_time = now;
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  b.i32(year);
  b.i32(month);
  b.i32(day);
  b.f32(minutes_per_day);
  b.f32(time_of_day);
  b.u32(last_save_time);
  b.u32(play_seconds);
  b.zeros(RECORD_SIZE - out.size());
  return w.record(out);
}

int GameInfoBlock::read(SaveReader& r) {
  uint8_t rec[RECORD_SIZE];
  if (!r.record(rec, RECORD_SIZE)) return 0;
  bytes::Reader b(rec, RECORD_SIZE);
  year = b.i32();
  month = b.i32();
  day = b.i32();
  minutes_per_day = b.f32();
  time_of_day = b.f32();
  b.u32();
  play_seconds = b.u32();
  // Time spent outside the game between the save and this load does not count as play.
  last_save_time = save_file::now_unix_seconds();
  return 1;
}
