/*
 * Converts between calendar dates and consecutive day numbers, and words dates and times for
 * display. julian adds the day of the year to the days of the earlier years; split reverses this,
 * and add_months and text take their year, month and day from it. Impossible dates come back as
 * -1, or as an empty text. The results of text and hhmm_digits lie in static storage that later
 * calls overwrite.
 */
#include "foundation/date.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/misc.h"
#include "foundation/string.h"
#include "foundation/text_basic.h"

Date date;

namespace {

// Days before each month and through December, in a common year.
constexpr int month_ends[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// Beyond this year day numbers no longer fit in 32 bits.
constexpr int YEAR_LIMIT = 5000000;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t FILETIME_EPOCH_SECONDS = 11644473600LL;

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
int year_length(int year) {
  return is_leap(year) ? 366 : 365;
}

String date_text;
const char* const empty_text = "";

bool local_time(int64_t seconds, tm& out) {
  time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, &out) != nullptr;
}

// Hours, minutes and seconds of minutes of the day.
void split_minutes(float minutes, int& h, int& mm, int& ss) {
  // Each step truncates: 754.5 gives 12 hours with 34.5 left over, then 34 minutes and 30 seconds.
  h = static_cast<int>(minutes / 60);
  float rest = minutes - 60.0f * static_cast<float>(h);
  mm = static_cast<int>(rest);
  ss = static_cast<int>((rest - static_cast<float>(mm)) * 60);
}

}  // namespace

// Counts from 1 for 1 January. 29 February passes the length test in leap years only, and the
// later months then shift by one: 1 March is 60, or 61 in a leap year.
int Date::day_of_year(int year, int month, int day) {
  if (year < 0 || year > YEAR_LIMIT || month < 1 || month > 12 || day < 1) return -1;
  int length = month_ends[month] - month_ends[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  if (day > length) return -1;
  return month_ends[month - 1] + day + (month > 2 && is_leap(year) ? 1 : 0);
}

// Year 1 gives 0 and year 5 gives 4 * 365 + 1 = 1461. The result is narrowed to 32 bits, so
// callers must keep the year within YEAR_LIMIT.
int32_t Date::days_before_year(int year) {
  int64_t y = static_cast<int64_t>(year) - 1;
  return static_cast<int32_t>(y * 365 + y / 4 - y / 100 + y / 400);
}

int32_t Date::julian(int year, int month, int day) {
  int doy = day_of_year(year, month, day);
  if (doy < 0) return -1;
  return doy + days_before_year(year) + FIRST_DAY;
}

int Date::month_and_day(int year, int day_of_year, int* month, int* day) {
  *month = 0;
  *day = 0;
  if (day_of_year < 1 || day_of_year > year_length(year)) return -1;
  // Day 60 of a leap year is 29 February: the end of February moves to 60 while its start stays at
  // 31, so the subtraction below takes the extra day off from March on only.
  bool leap_shift = is_leap(year) && day_of_year > 59;
  for (int m = 1; m <= 12; ++m) {
    int end = month_ends[m] + (leap_shift && m >= 2 ? 1 : 0);
    if (end >= day_of_year) {
      *month = m;
      *day = day_of_year - month_ends[m - 1] - (leap_shift && m > 2 ? 1 : 0);
      return 0;
    }
  }
  return -1;
}

int Date::split(int32_t j, char part) {
  if (j > LAST_DAY || j < FIRST_DAY) return -1;
  int32_t n = j - FIRST_DAY;
  // The mean year length gives only an estimate, which can miss by one year in either direction
  // near New Year; the two tests below correct it.
  int b = static_cast<int>(n / 365.2425);
  int y = b + 1;
  int32_t d = n - days_before_year(y);
  // Estimate too high: 31 December of year 4 has n = 1461, which gives y = 5 and d = 0; counted
  // from year 4 it is day 366.
  if (d <= 0) {
    d = n - days_before_year(b);
    y = b;
  }
  // Estimate too low: 1 January 1904 has n = 695056, which gives y = 1903 and d = 366, one more
  // than that year holds, so it becomes day 1 of 1904.
  if (d > year_length(y)) {
    d -= year_length(y);
    ++y;
  }
  int m = 0, dd = 0;
  month_and_day(y, d, &m, &dd);
  switch (part) {
    case 'Y':
      return y;
    case 'M':
      return m;
    case 'D':
      return dd;
    default:
      return 0;
  }
}

int Date::days_in_month(int month) {
  if (month < 1 || month > 12) return 0;
  return month_ends[month] - month_ends[month - 1];
}

// Day numbers divisible by 7 are Mondays. 2451545, 1 January 2000, leaves 5 and gives 6, a
// Saturday.
int Date::weekday(int32_t j) {
  return j % 7 + 1;
}

int32_t Date::add_months(int32_t j, int months) {
  int y = year(j), m = month(j), d = day(j);
  if (y < 0) return -1;
  int64_t total = static_cast<int64_t>(m) - 1 + months;
  // Rounds down for negative totals too, so the month stays in 1..12: January less one month has
  // total -1, years -1 and month 12.
  int64_t years = total >= 0 ? total / 12 : -((-total + 11) / 12);
  int64_t target_year = y + years;
  m = static_cast<int>(total - years * 12) + 1;
  if (target_year < 0 || target_year > YEAR_LIMIT) return -1;
  if (d > days_in_month(m)) d = days_in_month(m);
  return julian(static_cast<int>(target_year), m, d);
}

const char* Date::text(int32_t j, int long_form, int weekday_mode) {
  if (j > LAST_DAY || j < FIRST_DAY) return empty_text;
  int y = year(j), m = month(j), d = day(j);
  date_text = long_form ? text_basic.date_2(d, m, y) : text_basic.date_1(d, m, y);
  if (weekday_mode) {
    date_text += " (";
    date_text += text_basic.date_5_or_6(weekday(j), weekday_mode != 1);
    date_text += ")";
  }
  return date_text.c_str();
}

int32_t Date::julian_from_dbf(const char* yyyymmdd) {
  // The field is 8 bytes; a shorter text is read as if padded with blanks.
  char field[8];
  memset(field, ' ', sizeof field);
  // Stops at a terminator, so a short text is not read past its end and a full field needs none.
  memcpy(field, yyyymmdd, strnlen(yyyymmdd, sizeof field));
  char buffer[Misc::FIELD_LIMIT + 1];
  int y = Misc::atoi_n(buffer, field, 4);
  int m = Misc::atoi_n(buffer, field + 4, 2);
  int d = Misc::atoi_n(buffer, field + 6, 2);
  return julian(y, m, d);
}

int32_t Date::julian_from_filetime(uint64_t filetime) {
  tm t{};
  // The origin moves from 1601 to 1970 before the time zone is applied, so the day can differ from
  // the UTC day.
  if (!local_time(static_cast<int64_t>(filetime / 10000000) - FILETIME_EPOCH_SECONDS, t)) return -1;
  return julian(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

float Date::minutes_from_filetime(uint64_t filetime) {
  // The remainder is the second of the day: 3725 gives 60 + 2 minutes and 5 / 60, about 62.08.
  int64_t seconds = static_cast<int64_t>((filetime / 10000000) % 86400);
  return static_cast<float>(seconds / 3600 * 60 + seconds / 60 % 60) +
         static_cast<float>(seconds % 60) / 60.0f;
}

int32_t Date::today() {
  tm t{};
  if (!local_time(time(nullptr), t)) return -1;
  return julian(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

float Date::now_minutes() {
  tm t{};
  if (!local_time(time(nullptr), t)) return 0;
  return static_cast<float>(t.tm_hour * 60 + t.tm_min) + static_cast<float>(t.tm_sec) / 60.0f;
}

char* Date::time_text(char* buffer, size_t size, float minutes, int with_seconds, int twelve_hour) {
  if (!buffer || size == 0) return buffer;
  int h, mm, ss;
  split_minutes(minutes, h, mm, ss);
  if (twelve_hour) {
    int shown = h <= 12 ? h : h - 12;
    // Hour 0 shows as 12 with the first suffix, hour 12 as 12 with the second, and hour 13 as 1.
    if (shown == 0) shown = 12;
    const char* suffix = h > 11 ? text_basic.ampm_2() : text_basic.ampm_1();
    if (with_seconds)
      snprintf(buffer, size, "%d:%.2d:%.2d %s", shown, mm, ss, suffix);
    else
      snprintf(buffer, size, "%d:%.2d %s", shown, mm, suffix);
  } else if (with_seconds) {
    snprintf(buffer, size, "%d:%.2d:%.2d", h, mm, ss);
  } else {
    snprintf(buffer, size, "%d:%.2d", h, mm);
  }
  return buffer;
}

char* Date::hhmm_text(char* buffer, size_t size, float minutes) {
  if (!buffer || size == 0) return buffer;
  int h, mm, ss;
  split_minutes(minutes, h, mm, ss);
  snprintf(buffer, size, "%.2d%.2d", h, mm);
  return buffer;
}

// Only the last four decimal digits count, and the sign is dropped; the colon at index 2 is never
// overwritten.
const char* Date::hhmm_digits(int number) {
  static char text[] = "00:00";
  auto digit = [](int n) { return static_cast<char>('0' + std::abs(n % 10)); };
  text[0] = digit(number / 1000);
  text[1] = digit(number / 100);
  text[3] = digit(number / 10);
  text[4] = digit(number);
  return text;
}
