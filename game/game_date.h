// The game calendar (global `game_info`): the campaign's date and time of day.
// Until the calendar runs, it only keeps the start date it is given.
#pragma once

#include <cstdint>

class SaveWriter;
class SaveReader;

// The time of day in minutes and the day's first and last minute.
struct DayClock {
  float time = 0.0f;
  float day_start = 0.0f;
  float day_end = 1440.0f;
};

class GameDate {
 public:
  // Clears the calendar and sets its date.
  void init(int year, int month, int day) {
    *this = GameDate();
    this->year = year;
    this->month = month;
    this->day = day;
  }

  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  float minutes_per_day = 1440.0f;
  float time_of_day = 0.0f;  // minutes since midnight
  // Saved games: the real time (seconds since 1970) of the last save or load, and the real play
  // time in seconds accumulated by the saves.
  uint32_t last_save_time = 0;
  uint32_t play_seconds = 0;

  DayClock day_clock() const { return DayClock{time_of_day, 0.0f, minutes_per_day}; }
};

class GameInfoBlock : public GameDate {
 public:
  static constexpr uint32_t RECORD_SIZE = 80;

  // The saved-game section: the calendar in one record. Writing adds the real time since the last
  // save or load to the play time; reading starts that count again at the load.
  int write(SaveWriter& w);
  int read(SaveReader& r);
};

extern GameInfoBlock game_info;
