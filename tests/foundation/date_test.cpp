/*
 * Checks calendar arithmetic built on Julian day numbers, where a day is one int32_t and -1 stands
 * for an invalid date. Dates are turned into day numbers, split back into year, month and day, and
 * moved by months within the years 1 to 9999. The formatting tests need the global text_basic
 * table, which supplies the layouts, names and AM/PM marks, so their fixture loads a small one
 * first and frees it afterwards.
 */
#include "foundation/date.h"

#include <cstring>
#include <string>

#include "foundation/file_txt.h"
#include "foundation/text_basic.h"
#include "tests/support/test_support.h"

namespace {

TEST(Date, DayNumbers) {
  // 29 February is refused for 1900 and accepted for 2000, since a century is a leap year only
  // when divisible by 400.
  struct Case {
    int y, m, d;
    int32_t j;
  } cases[] = {
      {2000, 1, 1, 2451545},  {1, 1, 1, 1721426}, {9999, 12, 31, 5373484}, {1900, 2, 29, -1},
      {2000, 2, 29, 2451604}, {2004, 13, 1, -1},  {2004, 0, 1, -1},        {2004, 4, 31, -1},
      {-1, 1, 1, -1},         {2004, 1, 0, -1},   {1970, 1, 1, 2440588},
  };
  for (const Case& c : cases) EXPECT_EQ(date.julian(c.y, c.m, c.d), c.j) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_EQ(date.weekday(2451545), 6);  // a Saturday
  EXPECT_EQ(date.weekday(date.julian(2024, 1, 1)), 1);
  // 31 + 29 + 1 = 61, as 2004 is a leap year.
  EXPECT_EQ(date.day_of_year(2004, 3, 1), 61);
  EXPECT_EQ(date.day_of_year(2003, 12, 31), 365);
  EXPECT_EQ(date.days_in_month(2), 28);
  EXPECT_EQ(date.days_in_month(12), 31);
}

// The counter advances by one for each date, so a gap or a repeated day number shows up as well as
// a wrong split. ASSERT stops at the first mismatch; otherwise one fault could be reported for
// millions of dates.
TEST(Date, SplitIsTheInverseOfJulianForEveryDate) {
  int32_t expected = date.julian(1, 1, 1);
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      // days_in_month is not given a year and answers 28 for February, so the leap day is added
      // here as 0 or 1.
      int length = date.days_in_month(m) + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
      for (int d = 1; d <= length; ++d) {
        int32_t j = date.julian(y, m, d);
        ASSERT_EQ(j, expected) << y << "-" << m << "-" << d;
        ASSERT_EQ(date.year(j), y) << j;
        ASSERT_EQ(date.month(j), m) << j;
        ASSERT_EQ(date.day(j), d) << j;
        ++expected;
      }
    }
  }
}

TEST(Date, SplitRange) {
  // One day after 31 December 9999, the last day that can be split.
  EXPECT_EQ(date.split(5373485, 'Y'), -1);
  EXPECT_EQ(date.split(1721424, 'D'), -1);
  EXPECT_EQ(date.split(1721425, 'Y'), 0);
  EXPECT_EQ(date.split(1721425, 'M'), 12);
  EXPECT_EQ(date.split(1721425, 'D'), 30);
  EXPECT_EQ(date.split(2451545, 'X'), 0);
  // Preset to -5 to show that a failing call writes zeros to both outputs.
  int m = -5, d = -5;
  EXPECT_EQ(date.month_and_day(2003, 366, &m, &d), -1);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(date.month_and_day(2004, 366, &m, &d), 0);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 31);
  // Day 60 of a leap year is 29 February: 31 + 29.
  EXPECT_EQ(date.month_and_day(2004, 60, &m, &d), 0);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(d, 29);
}

TEST(Date, AddMonths) {
  EXPECT_EQ(date.add_months(date.julian(2004, 1, 31), 1), date.julian(2004, 2, 28));
  EXPECT_EQ(date.add_months(date.julian(2004, 1, 15), -1), date.julian(2003, 12, 15));
  // 25 months are two years and one month, so May 2004 becomes June 2006; -29 crosses two year
  // ends and lands in December 2001.
  EXPECT_EQ(date.add_months(date.julian(2004, 5, 10), 25), date.julian(2006, 6, 10));
  EXPECT_EQ(date.add_months(date.julian(2004, 5, 10), -29), date.julian(2001, 12, 10));
  EXPECT_EQ(date.add_months(date.julian(2004, 5, 10), -12), date.julian(2003, 5, 10));
  // Far beyond the calendar: no endless loop, no overflow.
  EXPECT_EQ(date.add_months(date.julian(2004, 5, 10), INT32_MAX), -1);
  EXPECT_EQ(date.add_months(date.julian(2004, 5, 10), INT32_MIN), -1);
  EXPECT_EQ(date.add_months(0, 1), -1);
}

TEST(Date, DbfAndTimeValues) {
  EXPECT_EQ(date.julian_from_dbf("20040704"), date.julian(2004, 7, 4));
  EXPECT_EQ(date.julian_from_dbf("        "), -1);
  EXPECT_EQ(date.julian_from_dbf("2004"), -1);  // a short text reads as blanks
  // 2000-01-01 12:30:30 UTC as a file time.
  uint64_t ft = (946729830ULL + 11644473600ULL) * 10000000ULL;
  // 11644473600 is the number of seconds from 1601 to 1970, and a file time counts units of 100
  // ns. 12:30:30 is 12 * 60 + 30 + 0.5 = 750.5 minutes.
  EXPECT_FLOAT_EQ(date.minutes_from_filetime(ft), 750.5f);
  int32_t j = date.julian_from_filetime(ft);
  EXPECT_GE(j, 2451544);
  EXPECT_LE(j, 2451546);
  EXPECT_GT(date.today(), date.julian(2020, 1, 1));
  float now = date.now_minutes();
  EXPECT_GE(now, 0.0f);
  EXPECT_LT(now, 1440.0f);
}

TEST(Date, DigitTexts) {
  EXPECT_STREQ(date.hhmm_digits(1234), "12:34");
  EXPECT_STREQ(date.hhmm_digits(5), "00:05");
  // Only the last four decimal digits are used, and they are not checked as a time of day.
  EXPECT_STREQ(date.hhmm_digits(98765), "87:65");
  char buf[16];
  // The half minute is dropped, not rounded up.
  EXPECT_STREQ(date.hhmm_text(buf, 750.5f), "1230");
  EXPECT_STREQ(date.hhmm_text(buf, 65.0f), "0105");
}

class DateTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string table =
        "T_BASIC\r\n6\r\n#\r\n"
        "1|DATE|1|%1d.%2d.%3,4d\r\n"
        "2|DATE|2|%1d %2j{Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec} %3,4d\r\n"
        "5|DATE|5|%1j{Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday}\r\n"
        "6|DATE|6|%1j{Mo|Tu|We|Th|Fr|Sa|Su}\r\n"
        "7|AMPM|1|AM\r\n"
        "8|AMPM|2|PM\r\n";
    FileTxt file(table.data(), static_cast<uint32_t>(table.size()));
    text_basic.load(file, "T_BASIC.TXR");
  }
  void TearDown() override { text_basic.free(); }
};

TEST_F(DateTexts, DateText) {
  int32_t j = date.julian(2000, 1, 1);
  // The second argument picks the layout, row 1 or 2 of the table. The third adds the weekday: 0
  // none, 1 the short name, 2 the long one.
  EXPECT_STREQ(date.text(j, 0, 0), "1.1.2000");
  EXPECT_STREQ(date.text(j, 1, 0), "1 Jan 2000");
  EXPECT_STREQ(date.text(j, 1, 2), "1 Jan 2000 (Saturday)");
  EXPECT_STREQ(date.text(j, 0, 1), "1.1.2000 (Sa)");
  EXPECT_STREQ(date.text(5373485, 1, 1), "");
  EXPECT_STREQ(date.text(-1, 0, 0), "");
}

TEST_F(DateTexts, TimeText) {
  // On the 12-hour clock hours 0 and 12 both print as 12. Seconds come from the fraction of the
  // minute: 61.25 is 1:01 and 0.25 * 60 = 15.
  struct Case {
    float minutes;
    int seconds, twelve;
    const char* expected;
  } cases[] = {
      {0, 0, 1, "12:00 AM"},       {720, 0, 1, "12:00 PM"},    {780, 0, 1, "1:00 PM"},
      {659, 0, 1, "10:59 AM"},     {750.5f, 1, 0, "12:30:30"}, {750.5f, 0, 0, "12:30"},
      {1439, 1, 1, "11:59:00 PM"}, {61.25f, 1, 0, "1:01:15"},
  };
  for (const Case& c : cases) {
    char buf[32];
    EXPECT_STREQ(date.time_text(buf, c.minutes, c.seconds, c.twelve), c.expected) << c.minutes;
  }
  // The text is cut to the buffer.
  char small[5];
  // Four characters and the terminator fill the five bytes, so the PM mark is lost.
  EXPECT_STREQ(date.time_text(small, 780, 0, 1), "1:00");
}

}  // namespace
