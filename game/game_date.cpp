/*
 * Runs the campaign calendar: game-clock milliseconds add to the minute of the day, and reaching
 * the day's end moves the date and its cycles on by one day. The caller receives the daily,
 * monthly and yearly steps that became due and has to run them itself. Saving and loading go
 * through one record whose fields are written and read in the same order, and a loaded calendar is
 * checked before it replaces the live one.
 */
#include "game/game_date.h"

#include <cmath>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/date.h"
#include "game/save_file.h"
#include "game/save_stream.h"

GameInfoBlock game_info;

namespace {

constexpr int32_t MAX_DAY_OF_MONTH = 30;

}  // namespace

bool GameInfoBlock::init(int y, int m, int d) {
  const int32_t j = Date::julian(y, m, d);
  // Checked before the reset, so a refused date leaves the running calendar untouched.
  if (j < 0) return false;
  *this = GameInfoBlock();
  // Only the shown day is capped; start_day and current_day keep the true day number.
  day = d < MAX_DAY_OF_MONTH ? d : MAX_DAY_OF_MONTH;
  month = m;
  year = y;
  start_day = current_day = j;
  start_year = y;
  // The weekday is set here too, not only at the first change of day.
  weekday = j % 7;
  day_of_year = Date::day_of_year(year, month, day);
  minutes_per_day = DAY_END;
  last_save_time = save_file::now_unix_seconds();
  return true;
}

CalendarSteps GameInfoBlock::advance(int32_t frame_game_ms, float game_speed) {
  // The speed is only tested for zero and does not scale the step.
  if (game_speed == 0.0f || !started() || frame_game_ms <= 0) return {};
  // 40 ms add 0.016 minutes, and 3,600,000 ms make the full 1440. One call changes the day at most
  // once, however long the frame.
  time_of_day += static_cast<float>(frame_game_ms) * MINUTES_PER_MS;
  if (time_of_day < DAY_END) return {};
  // The minutes beyond the day's end are dropped.
  time_of_day = day_start;
  return next_day();
}

CalendarSteps GameInfoBlock::next_day() {
  CalendarSteps due;
  due.daily = true;
  if (day < MAX_DAY_OF_MONTH) ++day;
  ++current_day;
  weekday = current_day % 7;
  daily_cycle = (daily_cycle + 1) % 30;
  // The month comes from the day number, not from the capped day. After 30 January comes a day
  // that still reads 30 with only the daily step due; the next one is 1 February, with the monthly
  // step too.
  const int m = Date::month(current_day);
  if (m != month) {
    day = 1;
    month = m;
    monthly_cycle_30 = (monthly_cycle_30 + 1) % 30;
    monthly_cycle_6 = (monthly_cycle_6 + 1) % 6;
    monthly_cycle_12 = (monthly_cycle_12 + 1) % 12;
  }
  const int y = Date::year(current_day);
  if (y != year) {
    month = 1;
    year = y;
    ++years_passed;
    yearly_cycle_30 = (yearly_cycle_30 + 1) % 30;
    yearly_cycle_10 = (yearly_cycle_10 + 1) % 10;
  }
  day_of_year = Date::day_of_year(year, month, day);
  if (day == 1) {
    due.monthly = true;
    // From 31 December to 1 January the day goes from 30 to 1 and the month to 1, so all three
    // steps are due.
    due.yearly = month == 1;
  }
  return due;
}

float GameInfoBlock::minutes_since(float m) const {
  const float passed = time_of_day - m;
  // With a day of 0 to 1440, minute 1410 seen from minute 20 gives -1390 + 1440 = 50. Spans of a
  // full day or more cannot be told apart from shorter ones.
  return passed < 0.0f ? passed + (minutes_per_day - day_start) : passed;
}

int GameInfoBlock::write(SaveWriter& w) {
  const uint32_t now = save_file::now_unix_seconds();
  // A missing mark or a wall clock set back adds nothing; the unsigned subtraction would otherwise
  // wrap to a huge play time.
  if (last_save_time && now >= last_save_time) play_seconds += now - last_save_time;
  last_save_time = now;
  std::vector<uint8_t> out;
  bytes::Writer b(out);
  b.i32(start_day);
  b.i32(start_year);
  b.i32(current_day);
  b.f32(time_of_day);
  b.i32(day);
  b.i32(month);
  b.i32(year);
  b.f32(day_start);
  b.f32(minutes_per_day);
  for (int32_t cycle :
       {daily_cycle, monthly_cycle_30, yearly_cycle_30, yearly_cycle_10, monthly_cycle_6, monthly_cycle_12})
    b.i32(cycle);
  b.u32(last_save_time);
  b.u32(play_seconds);
  b.i32(weekday);
  b.i32(day_of_year);
  b.i32(years_passed);
  return w.record(out);
}

const char* GameInfoBlock::damage() const {
  // Day number 0 is accepted, since it means a calendar that was never started.
  if (current_day != 0 && (current_day < Date::FIRST_DAY || current_day > Date::LAST_DAY))
    return "the calendar's day number is outside the calendar";
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
  // well.
  if (!(time_of_day >= 0.0f && time_of_day <= DAY_END) || !std::isfinite(day_start) ||
      !std::isfinite(minutes_per_day))
    return "the calendar's minute of the day is outside 0 to 1440";
  if (years_passed < 0 || years_passed > Date::LAST_DAY)
    return "the calendar's count of years passed is out of range";
  return nullptr;
}

int GameInfoBlock::read(SaveReader& r) {
  uint8_t rec[RECORD_SIZE];
  if (!r.record(rec, RECORD_SIZE)) return 0;
  bytes::Reader b(rec, RECORD_SIZE);
  // Filled apart from the live calendar, so a refused record changes nothing.
  GameInfoBlock c;
  c.start_day = b.i32();
  c.start_year = b.i32();
  c.current_day = b.i32();
  c.time_of_day = b.f32();
  c.day = b.i32();
  c.month = b.i32();
  c.year = b.i32();
  c.day_start = b.f32();
  c.minutes_per_day = b.f32();
  for (int32_t* cycle : {&c.daily_cycle, &c.monthly_cycle_30, &c.yearly_cycle_30, &c.yearly_cycle_10,
                         &c.monthly_cycle_6, &c.monthly_cycle_12})
    *cycle = b.i32();
  c.last_save_time = b.u32();
  c.play_seconds = b.u32();
  c.weekday = b.i32();
  c.day_of_year = b.i32();
  c.years_passed = b.i32();
  if (const char* why = c.damage()) return r.fail(why);
  *this = c;
  // Time spent outside the game between the save and this load does not count as play.
  last_save_time = save_file::now_unix_seconds();
  return 1;
}
