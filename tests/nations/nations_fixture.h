// Four nations from a "NATION" table written for the test (FRENCH, ENGLISH, MERCS and SCOTS, in that
// order), on a calendar that stands on a known day, with a fixed random seed.
#pragma once

#include <gtest/gtest.h>

#include "data/nation_res.h"
#include "data/race_res.h"
#include "foundation/misc.h"
#include "game/game_date.h"
#include "nations/nation_array.h"
#include "tests/data/std_set_fixture.h"

class NationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using build_data::DbField;
    set_.open({{"RACE", db_table({{"CODE", 'C', 8, 0}, {"NAME", 'C', 20, 0}, {"SECOND", 'C', 20, 0}},
                                 {{"HUMAN", "Human", "Men"}, {"ORC", "Orc", "Orcs"}})},
               {"NATION", db_table({{"CODE", 'C', 8, 0}, {"NAME", 'C', 64, 0}, {"RACE", 'C', 8, 0}},
                                   {{"FRENCH", "French", "HUMAN"},
                                    {"ENGLISH", "English", "HUMAN"},
                                    {"MERCS", "Mercenaries", "ORC"},
                                    {"SCOTS", "Scots", "HUMAN"}})}});
    race_res.init();
    nation_res.init();
    ASSERT_TRUE(game_info.init(1415, 4, 10));
    misc.set_seed(12345);
    nation_array.init();
  }
  void TearDown() override {
    nation_array.deinit();
    nation_res.deinit();
    race_res.deinit();
    set_.close();
  }
  // Moves the calendar on by whole days, without running any daily step.
  static void pass_days(int days) { game_info.current_day += days; }
  static Nation& nation(int n) { return *nation_array[n]; }

  StdSetFolder set_;
};
