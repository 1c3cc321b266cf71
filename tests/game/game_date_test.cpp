// The game calendar: a day per hour of game clock, the change of day with its monthly and yearly
// steps, the time since a minute across midnight, and the saved record field by field.
#include "game/game_date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/date.h"
#include "game/save_stream.h"

namespace {

GameInfoBlock started_on(int year, int month, int day) {
  GameInfoBlock g;
  EXPECT_TRUE(g.init(year, month, day));
  return g;
}

TEST(GameCalendar, InitStartsTheDateAtMidnight) {
  const GameInfoBlock g = started_on(2004, 3, 1);
  const int32_t j = Date::julian(2004, 3, 1);
  EXPECT_EQ(g.start_day, j);
  EXPECT_EQ(g.current_day, j);
  EXPECT_EQ(g.start_year, 2004);
  EXPECT_EQ(g.day, 1);
  EXPECT_EQ(g.month, 3);
  EXPECT_EQ(g.year, 2004);
  EXPECT_EQ(g.day_of_year, 61);
  EXPECT_EQ(g.weekday, j % 7);
  EXPECT_EQ(g.time_of_day, 0.0f);
  EXPECT_EQ(g.day_start, 0.0f);
  EXPECT_EQ(g.minutes_per_day, 1440.0f);
  EXPECT_EQ(g.play_seconds, 0u);
  EXPECT_NE(g.last_save_time, 0u);

  // The 31st reads 30, its day of the year that of the 30th.
  const GameInfoBlock late = started_on(2003, 1, 31);
  EXPECT_EQ(late.day, 30);
  EXPECT_EQ(late.day_of_year, 30);
  EXPECT_EQ(late.current_day, Date::julian(2003, 1, 31));
}

TEST(GameCalendar, AnImpossibleDateChangesNothing) {
  GameInfoBlock g = started_on(2002, 5, 6);
  g.time_of_day = 100.0f;
  const struct {
    int y, m, d;
  } bad[] = {{2002, 13, 1}, {2002, 0, 1}, {2003, 2, 29}, {2002, 4, 31}, {2002, 1, 0}, {-5, 1, 1}};
  for (const auto& b : bad) {
    EXPECT_FALSE(g.init(b.y, b.m, b.d)) << b.y << "-" << b.m << "-" << b.d;
    EXPECT_EQ(g.current_day, Date::julian(2002, 5, 6));
    EXPECT_EQ(g.time_of_day, 100.0f);
  }
}

TEST(GameCalendar, AnHourOfGameClockIsOneDay) {
  GameInfoBlock g = started_on(2002, 5, 6);
  int days = 0;
  // 1440 frames of 2.5 s: one minute each, 3,600,000 ms in all.
  for (int i = 0; i < 1440; ++i) {
    const CalendarSteps due = g.advance(2500, 1.0f);
    if (due.daily) {
      ++days;
      EXPECT_EQ(i, 1439) << "the day changed early";
    }
  }
  EXPECT_EQ(days, 1);
  EXPECT_EQ(g.day, 7);
  EXPECT_EQ(g.current_day, Date::julian(2002, 5, 7));
  EXPECT_EQ(g.time_of_day, 0.0f);

  // In short frames the day changes once too: the minute is a 32-bit real, so the sum of many
  // small steps may run a little ahead, well within half a percent of the hour.
  GameInfoBlock f = started_on(2002, 5, 6);
  days = 0;
  int changed_at = 0;
  for (int ms = 20; ms <= 3'600'000; ms += 20)
    if (f.advance(20, 1.0f).daily) ++days, changed_at = ms;
  EXPECT_EQ(days, 1);
  EXPECT_NEAR(changed_at, 3'600'000, 18'000);
}

TEST(GameCalendar, NothingMovesWhilePausedOrNeverStarted) {
  GameInfoBlock g = started_on(2002, 5, 6);
  g.time_of_day = 1439.0f;
  EXPECT_FALSE(g.advance(100'000, 0.0f).daily);
  EXPECT_EQ(g.time_of_day, 1439.0f);
  EXPECT_FALSE(g.advance(-100'000, 1.0f).daily);
  EXPECT_EQ(g.time_of_day, 1439.0f);

  GameInfoBlock zero;
  EXPECT_FALSE(zero.advance(10'000'000, 1.0f).daily);
  EXPECT_EQ(zero.time_of_day, 0.0f);
  EXPECT_EQ(zero.month, 0);
}

TEST(GameCalendar, TheNewDayStartsAtTheDayStartWithTheMinutesBeyondDropped) {
  struct Case {
    float day_start;
    float from;
    int32_t ms;
    bool new_day;
    float minute;
  } cases[] = {
      {0.0f, 1439.9f, 1000, true, 0.0f},      // 1439.9 + 0.4 = 1440.3
      {360.0f, 1439.9f, 1000, true, 360.0f},  // a later day start
      {0.0f, 1439.5f, 1000, false, 1439.9f},  // not yet
      {0.0f, 100.0f, 5'000'000, true, 0.0f},  // a long frame changes one day only
  };
  for (const Case& c : cases) {
    GameInfoBlock g = started_on(2002, 5, 6);
    g.day_start = c.day_start;
    g.time_of_day = c.from;
    EXPECT_EQ(g.advance(c.ms, 1.0f).daily, c.new_day) << c.from;
    EXPECT_NEAR(g.time_of_day, c.minute, 1e-3f) << c.from;
    EXPECT_EQ(g.day, c.new_day ? 7 : 6) << c.from;
  }
}

TEST(GameCalendar, MonthsAndYearsTurnAfterTheDailyStep) {
  // From 30 January: the 31st reads 30, 1 February reads 1 and the monthly step is due.
  GameInfoBlock g = started_on(2003, 1, 30);
  CalendarSteps due = g.next_day();
  EXPECT_TRUE(due.daily);
  EXPECT_FALSE(due.monthly);
  EXPECT_EQ(g.day, 30);
  EXPECT_EQ(g.month, 1);
  EXPECT_EQ(g.day_of_year, 30);
  EXPECT_EQ(g.current_day, Date::julian(2003, 1, 31));
  due = g.next_day();
  EXPECT_TRUE(due.daily);
  EXPECT_TRUE(due.monthly);
  EXPECT_FALSE(due.yearly);
  EXPECT_EQ(g.day, 1);
  EXPECT_EQ(g.month, 2);
  EXPECT_EQ(g.day_of_year, 32);
  EXPECT_EQ(g.monthly_cycle_30, 1);
  EXPECT_EQ(g.monthly_cycle_6, 1);
  EXPECT_EQ(g.monthly_cycle_12, 1);
  EXPECT_EQ(g.yearly_cycle_30, 0);
  EXPECT_EQ(g.daily_cycle, 2);
  EXPECT_EQ(g.weekday, Date::julian(2003, 2, 1) % 7);

  // From 31 December to 1 January: daily, monthly and yearly steps all due.
  GameInfoBlock y = started_on(2003, 12, 31);
  due = y.next_day();
  EXPECT_TRUE(due.daily && due.monthly && due.yearly);
  EXPECT_EQ(y.day, 1);
  EXPECT_EQ(y.month, 1);
  EXPECT_EQ(y.year, 2004);
  EXPECT_EQ(y.day_of_year, 1);
  EXPECT_EQ(y.years_passed, 1);
  EXPECT_EQ(y.yearly_cycle_30, 1);
  EXPECT_EQ(y.yearly_cycle_10, 1);
  EXPECT_EQ(y.monthly_cycle_12, 1);
  EXPECT_EQ(y.start_year, 2003);
}

TEST(GameCalendar, CyclesWrapAtTheirLengths) {
  GameInfoBlock g = started_on(2002, 1, 1);
  int months = 0, years = 0;
  for (int i = 0; i < 4000; ++i) {
    const CalendarSteps due = g.next_day();
    months += due.monthly;
    years += due.yearly;
  }
  EXPECT_EQ(g.current_day, Date::julian(2002, 1, 1) + 4000);
  EXPECT_EQ(g.daily_cycle, 4000 % 30);
  EXPECT_EQ(g.monthly_cycle_30, months % 30);
  EXPECT_EQ(g.monthly_cycle_6, months % 6);
  EXPECT_EQ(g.monthly_cycle_12, months % 12);
  EXPECT_EQ(g.yearly_cycle_30, years % 30);
  EXPECT_EQ(g.yearly_cycle_10, years % 10);
  EXPECT_EQ(g.years_passed, years);
  EXPECT_EQ(g.year, Date::year(g.current_day));
  EXPECT_EQ(g.month, Date::month(g.current_day));
  EXPECT_EQ(years, 10);  // 2002 .. 2012
}

TEST(GameCalendar, MinutesSinceCountsAcrossMidnight) {
  GameInfoBlock g = started_on(2002, 1, 1);
  g.time_of_day = 20.0f;
  EXPECT_FLOAT_EQ(g.minutes_since(1400.0f), 60.0f);
  EXPECT_FLOAT_EQ(g.minutes_since(5.0f), 15.0f);
  EXPECT_FLOAT_EQ(g.minutes_since(20.0f), 0.0f);
  // A shorter day: the time that passes between the day's end and its start does not count.
  g.day_start = 360.0f;
  g.minutes_per_day = 1200.0f;
  g.time_of_day = 400.0f;
  EXPECT_FLOAT_EQ(g.minutes_since(1100.0f), 140.0f);
}

// The record as the section's table lays it out: twenty 4-byte fields.
std::vector<uint8_t> expected_record(uint32_t mark, uint32_t played) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  w.i32(2452292);                                    // start day: 17 January 2002
  w.i32(2002);                                       // start year
  w.i32(2452700);                                    // current day
  w.f32(630.5f);                                     // minute
  w.i32(30);                                         // day
  w.i32(2);                                          // month
  w.i32(2003);                                       // year
  w.f32(360.0f);                                     // day start
  w.f32(1200.0f);                                    // minutes per day
  for (int32_t v : {11, 12, 13, 4, 5, 6}) w.i32(v);  // daily, monthly 30, yearly 30, yearly 10, monthly 6, 12
  w.u32(mark);
  w.u32(played);
  w.i32(3);   // weekday
  w.i32(58);  // day of year
  w.i32(1);   // years passed
  return out;
}

GameInfoBlock record_state() {
  GameInfoBlock g;
  g.start_day = 2452292;
  g.start_year = 2002;
  g.current_day = 2452700;
  g.time_of_day = 630.5f;
  g.day = 30;
  g.month = 2;
  g.year = 2003;
  g.day_start = 360.0f;
  g.minutes_per_day = 1200.0f;
  g.daily_cycle = 11;
  g.monthly_cycle_30 = 12;
  g.yearly_cycle_30 = 13;
  g.yearly_cycle_10 = 4;
  g.monthly_cycle_6 = 5;
  g.monthly_cycle_12 = 6;
  g.play_seconds = 77;
  g.weekday = 3;
  g.day_of_year = 58;
  g.years_passed = 1;
  return g;
}

TEST(GameCalendar, TheSavedRecordIsEveryFieldInOrderAndReadsBackTheSame) {
  GameInfoBlock g = record_state();
  SaveWriter w(true);
  ASSERT_TRUE(g.write(w));
  const std::vector<uint8_t>& bytes_out = w.bytes();
  ASSERT_EQ(bytes_out.size(), 2u + 80u);
  EXPECT_EQ(bytes::get_u16(bytes_out.data()), 80u);
  const uint32_t mark = bytes::get_u32(&bytes_out[2 + 60]);
  EXPECT_NE(mark, 0u);
  const std::vector<uint8_t> expect = expected_record(mark, 77);
  EXPECT_EQ(std::vector<uint8_t>(bytes_out.begin() + 2, bytes_out.end()), expect);

  GameInfoBlock back;
  SaveReader r(bytes_out.data(), bytes_out.size(), true);
  ASSERT_TRUE(back.read(r)) << r.error();
  SaveWriter again(true);
  back.write(again);
  std::vector<uint8_t> second = again.bytes();
  // The second save stamps its own mark and may count a second of play.
  EXPECT_LE(bytes::get_u32(&second[2 + 64]) - 77u, 1u);
  std::memcpy(&second[2 + 60], &bytes_out[2 + 60], 8);
  EXPECT_EQ(second, bytes_out);
}

TEST(GameCalendar, ADamagedRecordIsRefusedAndLeavesTheCalendar) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    size_t offset;
    bool real;
    int32_t whole;
    float value;
    const char* reason;
  } cases[] = {
      {"day number past the calendar", 8, false, Date::LAST_DAY + 1, 0, "day number is outside"},
      {"negative day number", 8, false, -7, 0, "day number is outside"},
      {"minute not a number", 12, true, 0, nan, "minute of the day is outside"},
      {"minute past the day", 12, true, 0, 5000.0f, "minute of the day is outside"},
      {"day start not a number", 28, true, 0, nan, "minute of the day is outside"},
      {"years passed negative", 76, false, -1, 0, "years passed"},
  };
  GameInfoBlock g = record_state();
  SaveWriter w(true);
  g.write(w);
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = w.bytes();
    if (c.real)
      bytes::put_f32(&bad[2 + c.offset], c.value);
    else
      bytes::put_u32(&bad[2 + c.offset], static_cast<uint32_t>(c.whole));
    GameInfoBlock kept = started_on(2002, 1, 1);
    SaveReader r(bad.data(), bad.size(), true);
    EXPECT_FALSE(kept.read(r)) << c.what;
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << c.what << ": " << r.error();
    EXPECT_EQ(kept.current_day, Date::julian(2002, 1, 1)) << c.what;
  }
}

}  // namespace
