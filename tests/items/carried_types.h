// Item types for the tests of what units carry: a fresh item table with types of chosen class,
// type code, size and stack maximum.
#pragma once

#include <gtest/gtest.h>

#include "data/item_res.h"

class CarriedTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { item_res.deinit(); }
  void TearDown() override { item_res.deinit(); }

  static int16_t add_type(const char* name, int16_t class_code, int16_t type_code, int16_t width,
                          int16_t height, int16_t stack_max) {
    ItemInfo t;
    t.name = name;
    t.class_code = class_code;
    t.type_code = type_code;
    t.width = width;
    t.height = height;
    t.stack_max = stack_max;
    t.min_level = 1;
    t.max_level = 10;
    return item_res.add(t);
  }
  // An accessory (class 9) with a main effect of base + (level - 1) x step.
  static int16_t add_accessory(const char* name, int32_t effect, int32_t base, int32_t step = 0) {
    ItemInfo t;
    t.name = name;
    t.class_code = 9;
    t.type_code = 21;
    t.width = t.height = 1;
    t.stack_max = 1;
    t.min_level = 1;
    t.max_level = 10;
    t.main_effect = effect;
    t.main_effect_base = base;
    t.main_effect_step = step;
    return item_res.add(t);
  }
};
