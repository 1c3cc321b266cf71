// The basic text table "RESOURCE\T_BASIC.TXR": dates and the AM/PM suffixes.
#pragma once

#include "foundation/txt_res.h"

class TextBasic : public TxtRes {
 public:
  static constexpr const char* FILE_NAME = "RESOURCE\\T_BASIC.TXR";

  using TxtRes::load;
  void load();

  // DATE 1 (short) and DATE 2 (long) with day, month and year.
  const char* date_1(int day, int month, int year) { return get_text("DATE", 1, day, month, year); }
  const char* date_2(int day, int month, int year) { return get_text("DATE", 2, day, month, year); }
  // DATE 5 when the flag is set, else DATE 6, with the weekday 1 (Monday) to 7.
  const char* date_5_or_6(int weekday, int flag) { return get_text("DATE", flag ? 5 : 6, weekday); }
  const char* ampm_1() { return get_text("AMPM", 1); }
  const char* ampm_2() { return get_text("AMPM", 2); }
};

extern TextBasic text_basic;
