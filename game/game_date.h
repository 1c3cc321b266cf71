// The game calendar (global `game_info`): the campaign's date, the minute of the day and the cycles
// counted from them. Every logic pass of play advances it; a day passes in one hour of game clock.
// A saved game stores it as its first section, one 80-byte record (GameInfoRecord below).
#pragma once

#include <cstddef>
#include <cstdint>

class SaveWriter;
class SaveReader;

// The time of day in minutes and the day's first and last minute.
struct DayClock {
  float time = 0.0f;
  float day_start = 0.0f;
  float day_end = 1440.0f;
};

// The steps of the campaign that an advance made due, run by the game in this order: daily, then
// monthly, then yearly.
struct CalendarSteps {
  bool daily = false;
  bool monthly = false;
  bool yearly = false;
};

#pragma pack(push, 1)
// The layout of the calendar in a saved game.
struct GameInfoRecord {
  int32_t start_day;
  int32_t start_year;
  int32_t current_day;
  float minute;
  int32_t day;
  int32_t month;
  int32_t year;
  float day_start;
  float minutes_per_day;
  int32_t daily_cycle;
  int32_t monthly_cycle_30;
  int32_t yearly_cycle_30;
  int32_t yearly_cycle_10;
  int32_t monthly_cycle_6;
  int32_t monthly_cycle_12;
  uint32_t wall_clock_mark;
  uint32_t play_seconds;
  int32_t weekday;
  int32_t day_of_year;
  int32_t years_passed;
};
#pragma pack(pop)

static_assert(sizeof(GameInfoRecord) == 80);
static_assert(offsetof(GameInfoRecord, minute) == 12);
static_assert(offsetof(GameInfoRecord, wall_clock_mark) == 60);
static_assert(offsetof(GameInfoRecord, years_passed) == 76);

class GameInfoBlock {
 public:
  static constexpr uint32_t RECORD_SIZE = sizeof(GameInfoRecord);
  // The minute at which the day changes, whatever the minutes per day.
  static constexpr float DAY_END = 1440.0f;
  // Game minutes per game-clock millisecond: a day in an hour.
  static constexpr float MINUTES_PER_MS = 24.0f / 60.0f / 1000.0f;

  // Clears the calendar and starts it on the date at minute 0. An impossible date changes
  // nothing and answers false. The day of the month counts to 30 at most, so the 31st reads 30.
  bool init(int year, int month, int day);
  // The step of one logic pass: `frame_game_ms` of game clock at `game_speed` (0: paused, nothing
  // moves). A calendar never started does not run. Answers the steps that became due.
  CalendarSteps advance(int32_t frame_game_ms, float game_speed);
  // The change of day; answers the steps that became due.
  CalendarSteps next_day();
  // The time of day passed since minute m, across midnight.
  float minutes_since(float m) const;
  bool started() const { return current_day != 0; }

  DayClock day_clock() const { return DayClock{time_of_day, day_start, minutes_per_day}; }

  // The saved-game section: the record, field by field. Writing adds the real time since the wall-
  // clock mark to the play time; reading starts that count again at the load.
  int write(SaveWriter& w);
  // A read calendar that could not run (a day number outside the calendar, a minute that is not
  // one) is refused.
  int read(SaveReader& r);

  int32_t start_day = 0;  // day numbers as the calendar class gives them
  int32_t start_year = 0;
  int32_t current_day = 0;
  float time_of_day = 0.0f;  // the minute of the day
  int32_t day = 0;           // 1..30
  int32_t month = 0;
  int32_t year = 0;
  float day_start = 0.0f;
  float minutes_per_day = 0.0f;
  int32_t daily_cycle = 0;
  int32_t monthly_cycle_30 = 0;
  int32_t yearly_cycle_30 = 0;
  int32_t yearly_cycle_10 = 0;
  int32_t monthly_cycle_6 = 0;
  int32_t monthly_cycle_12 = 0;
  // The real time (seconds since 1970) from which play time is counted, and the real seconds played.
  uint32_t last_save_time = 0;
  uint32_t play_seconds = 0;
  int32_t weekday = 0;  // the day number modulo 7
  int32_t day_of_year = 0;
  int32_t years_passed = 0;

 private:
  // Why a read calendar cannot run, or null.
  const char* damage() const;
};

extern GameInfoBlock game_info;
