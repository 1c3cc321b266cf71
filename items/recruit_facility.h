// A recruiting office: the unit types its place offers (two recruit lists) and a queue of recruit
// orders that it hands to its barrack one unit at a time, while the barrack has no member orders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "items/facility.h"

class RecruitFacility : public Facility {
 public:
  // The troop number of an order that forms no troop.
  static constexpr int32_t NO_TROOP = 9999;
  // The opening order of a handed-over recruit: walk to the office.
  static constexpr int32_t MOVE_TO_TARGET = 7;

  struct ListEntry {
    int16_t unit_type = 0;
    float value = 0.0f;
    int32_t count = 0;
  };
  struct RecruitOrder {
    int16_t unit_type = 0;
    int32_t troop = NO_TROOP;
    int32_t left = 0;  // units still to hand over
  };

  RecruitFacility* as_recruit() override { return this; }
  void process() override;

  // Fills the lists from two `recruit_res` records; the first's Level and Population apply.
  void set_recruit_list(int32_t first, int32_t second);
  void add_recruit(int16_t unit_type, int32_t troop_number, int32_t count);
  void pop_order();
  // The owner's flags on the place's map items.
  void update_flag();

  std::unique_ptr<std::vector<ListEntry>> first_list, second_list;
  int32_t first_record = 0, second_record = 0;
  std::vector<RecruitOrder> orders;
  float value = 0.0f;
  int16_t barrack_recno = 0;
  int32_t population_margin = 0;
  uint8_t can_recruit = 1;
  int8_t recruit_level = 1;
};
