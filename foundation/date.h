// Calendar dates as Julian day numbers (proleptic Gregorian calendar) and the date and time
// texts of the interface, worded by the basic text table.
#pragma once

#include <cstddef>
#include <cstdint>

class Date {
 public:
  static constexpr int32_t FIRST_DAY = 1721425;  // 30 December of year 0
  static constexpr int32_t LAST_DAY = 5373484;   // 31 December 9999

  // The day number of a date, or -1 for an invalid date.
  static int32_t julian(int year, int month, int day);
  // 1..366, or -1 unless year >= 0, month 1..12 and the day exists.
  static int day_of_year(int year, int month, int day);
  static int32_t days_before_year(int year);
  // The year ('Y'), month ('M') or day ('D') of a day number; 0 for another letter; -1 when the
  // day number is out of range.
  static int split(int32_t j, char part);
  static int year(int32_t j) { return split(j, 'Y'); }
  static int month(int32_t j) { return split(j, 'M'); }
  static int day(int32_t j) { return split(j, 'D'); }
  // Month and day of a day of the year; -1 (both 0) when the year is shorter.
  static int month_and_day(int year, int day_of_year, int* month, int* day);
  // Length in a common year.
  static int days_in_month(int month);
  // 1 Monday .. 7 Sunday.
  static int weekday(int32_t j);
  // The same day so many months later, cut to the target month's common-year length.
  static int32_t add_months(int32_t j, int months);
  // DATE 2 (long form) or DATE 1 with day, month, year; a weekday mode other than 0 appends the
  // weekday in brackets (DATE 6 for mode 1, DATE 5 otherwise). Empty when out of range. The text
  // stays valid until the next call.
  static const char* text(int32_t j, int long_form, int weekday_mode);
  // A dBASE date field "YYYYMMDD".
  static int32_t julian_from_dbf(const char* yyyymmdd);
  // A file time in 100 ns units since 1601 (UTC), taken to local time.
  static int32_t julian_from_filetime(uint64_t filetime);
  // Minutes of the day of a file time taken as it is.
  static float minutes_from_filetime(uint64_t filetime);
  static int32_t today();
  static float now_minutes();
  // "h:mm", "h:mm:ss", or in twelve-hour form with the AM/PM text behind; cut to the buffer.
  static char* time_text(char* buffer, size_t size, float minutes, int with_seconds, int twelve_hour);
  template <size_t N>
  static char* time_text(char (&buffer)[N], float minutes, int with_seconds, int twelve_hour) {
    return time_text(buffer, N, minutes, with_seconds, twelve_hour);
  }
  // "hhmm" of the minutes of the day; cut to the buffer.
  static char* hhmm_text(char* buffer, size_t size, float minutes);
  template <size_t N>
  static char* hhmm_text(char (&buffer)[N], float minutes) {
    return hhmm_text(buffer, N, minutes);
  }
  // "12:34" from 1234.
  static const char* hhmm_digits(int number);
};

extern Date date;
