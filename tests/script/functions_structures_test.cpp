// The gate and wall functions over the item array, the weather starters and the snow level.
#include <gtest/gtest.h>

#include <string>

#include "data/item_res.h"
#include "game/game_date.h"
#include "game/trigger_system.h"
#include "items/gate.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/wall.h"
#include "tests/script/unit_functions_fixture.h"
#include "world/light_system.h"
#include "world/weather_system.h"

namespace {

// Puts gates and walls into the global item arrays and calls the script functions on them by item
// number. The arrays, the triggers and the light system outlive a test, so what a test adds must
// be cleared again.
class StructureFunctions : public UnitFunctionsTest {
 protected:
  // The structures' own globals are emptied first and the shared fixture is taken down last.
  void TearDown() override {
    trigger_system.clear();
    item_array.deinit();
    modify_item_array.deinit();
    item_res.deinit();
    light_system.rain_start = light_system.snow_start = 0.0f;
    UnitFunctionsTest::TearDown();
  }
  // Adds a new item type for each call and creates one item of it, returning the item's number in
  // `item_array`. That number is what the script functions take. It is not the update number,
  // which can differ.
  static int32_t make_item(int16_t class_code, int32_t hit_points = 300) {
    ItemInfo t;
    t.class_code = class_code;
    t.name = class_code == ItemArray::CLASS_GATE ? "ITEM\\GATE" : "ITEM\\THING";
    t.hit_points = hit_points;
    return item_array.create(item_res.add(t));
  }
  // For items known to be gates. The result of `as_gate` is dereferenced unchecked, so a wall's or
  // deleted item's number must not be passed; `wall` has the same condition.
  static Gate& gate(int32_t n) { return *static_cast<Gate*>(item_array[n]->as_gate()); }
  static Wall& wall(int32_t n) { return *static_cast<Wall*>(item_array[n]->as_wall()); }
  static std::string f(const char* name, int32_t a) { return "FUNC(" + q(name) + ", " + n(a) + ")"; }
  static std::string f(const char* name, int32_t a, int32_t b) {
    return "FUNC(" + q(name) + ", " + n(a) + ", " + n(b) + ")";
  }
};

TEST_F(StructureFunctions, GateFunctionsAnswerForGatesAloneAndKeepTheLowByteOfFlags) {
  const int32_t wall_n = make_item(ItemArray::CLASS_WALL, 500);
  const int32_t g = make_item(ItemArray::CLASS_GATE);
  // Created and then deleted, so its number was once valid. The number 999 used below was not
  // handed out here.
  const int32_t deleted = make_item(ItemArray::CLASS_GATE);
  item_array.del(deleted);
  // The answer for a non-gate differs by function: 0 for hit points, but -1 for state, key and
  // attacked, where 0 is a real value.
  struct Case {
    const char* name;
    int32_t gate_answer, other_answer;  // a gate's, and a wall's or deleted record's
  };
  gate(g).attacked = 1;
  gate(g).state = Gate::OPENING;
  const Case reads[] = {
      {"get_gate_hp", 300, 0},      {"get_gate_max_hp", 300, 0},  {"get_gate_state", Gate::OPENING, -1},
      {"get_gate_need_key", 0, -1}, {"get_gate_attacked", 1, -1},
  };
  for (const Case& c : reads) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(f(c.name, g)), c.gate_answer);
    EXPECT_EQ(call(f(c.name, wall_n)), c.other_answer);
    EXPECT_EQ(call(f(c.name, deleted)), c.other_answer);
    EXPECT_EQ(call(f(c.name, 999)), c.other_answer);
  }
  // The answer is the stored byte read as signed. 257 is 0x101, so 1 is stored and 1 answered; 255
  // is stored as 255 but answered as -1, the same answer that a wall gets.
  struct Flag {
    const char* name;
    int32_t value;
    int32_t answer;
    uint8_t stored;
  };
  const Flag flags[] = {
      {"set_gate_need_key", 257, 1, 1},
      {"set_gate_need_key", 0, 0, 0},
      {"set_gate_invincible", 255, -1, 255},
      {"set_gate_invincible", 1, 1, 1},
  };
  for (const Flag& c : flags) {
    SCOPED_TRACE(std::string(c.name) + " " + n(c.value));
    EXPECT_EQ(call(f(c.name, g, c.value)), c.answer);
    // The two setters write different fields, so the name decides which one is compared.
    const bool key = std::string(c.name) == "set_gate_need_key";
    EXPECT_EQ(key ? gate(g).needs_key : gate(g).invincible, c.stored);
    EXPECT_EQ(call(f(c.name, wall_n, c.value)), -1);
  }
  // The hit point setters answer 0 for a gate and for a wall alike, so the fields have to be read
  // to see whether a write took place.
  EXPECT_EQ(call(f("set_gate_hp", g, 120)), 0);
  EXPECT_EQ(call(f("set_gate_max_hp", g, 900)), 0);
  EXPECT_EQ(gate(g).hit_points, 120);
  EXPECT_EQ(gate(g).max_hit_points, 900);
  // A write to a wall changes nothing.
  EXPECT_EQ(call(f("set_gate_hp", wall_n, 1)), 0);
  EXPECT_EQ(wall(wall_n).hit_points, 500);
}

TEST_F(StructureFunctions, WallFunctionsAnswerForWallsAlone) {
  const int32_t w = make_item(ItemArray::CLASS_WALL, 500);
  const int32_t g = make_item(ItemArray::CLASS_GATE);
  EXPECT_EQ(call(f("get_wall_hp", w)), 500);
  EXPECT_EQ(call(f("get_wall_max_hp", w)), 500);
  EXPECT_EQ(call(f("get_wall_hp", g)), 0);
  // No item has number 77; it is answered like the gate above, with 0.
  EXPECT_EQ(call(f("get_wall_max_hp", 77)), 0);
  EXPECT_EQ(call(f("set_wall_hp", w, 42)), 0);
  EXPECT_EQ(wall(w).hit_points, 42);
  EXPECT_EQ(call(f("set_wall_hp", g, 1)), 0);
  EXPECT_EQ(gate(g).hit_points, 300);
  // 0x1FF keeps its low byte 0xFF, which is -1 as a signed byte. The gate below answers -1 too,
  // and its unchanged field shows that this one was a refusal.
  EXPECT_EQ(call(f("set_wall_invincible", w, 0x1FF)), -1);
  EXPECT_EQ(wall(w).invincible, 0xFF);
  EXPECT_EQ(call(f("set_wall_invincible", g, 1)), -1);
  EXPECT_EQ(gate(g).invincible, 0);
}

// `gate_open` takes no item number. It answers for whatever stands first in `modify_item_array`,
// so the order in which items are created decides the result.
TEST_F(StructureFunctions, GateOpenReadsTheHeadOfTheUpdateList) {
  EXPECT_EQ(call("FUNC(\"gate_open\")"), -1);  // an empty list
  const int32_t w = make_item(ItemArray::CLASS_WALL);
  EXPECT_EQ(call("FUNC(\"gate_open\")"), -1);  // a wall at its head
  item_array.del(w);
  // The update list is emptied as well as the wall deleted, so that the gate created next stands
  // at its head.
  modify_item_array.deinit();
  const int32_t g = make_item(ItemArray::CLASS_GATE);
  gate(g).state = Gate::OPEN;
  EXPECT_EQ(call("FUNC(\"gate_open\")"), Gate::OPEN);
}

TEST_F(StructureFunctions, BreakWallAimsOneStoneAtTheItemsUpdateNumber) {
  // Two items off the update list ahead of the wall: its numbers differ.
  make_item(5);
  make_item(5);
  const int32_t w = make_item(ItemArray::CLASS_WALL);
  wall(w).position = D3DVECTOR{10, 20, 30};
  // If the two numbers were equal, the check of `victim` below could not tell which of them the
  // trigger carries.
  ASSERT_NE(wall(w).update_number, w);
  Unit& u = make();
  frame_clock.game_ms = 4000;
  EXPECT_EQ(call(f("break_wall", w, u.recno)), 0);
  ASSERT_EQ(trigger_system.count(), 1);
  const Trigger& t = *trigger_system[1];
  EXPECT_EQ(t.type, TriggerSystem::STONE_ATTACK);
  EXPECT_EQ(t.victim, wall(w).update_number);
  // Looks the victim up in the update list and must arrive at the same object as the item number
  // does.
  EXPECT_EQ(modify_item_array[t.victim], item_array[w]);
  EXPECT_EQ(t.source_kind, TriggerSystem::FROM_UNIT);
  EXPECT_EQ(t.source, u.recno);
  EXPECT_EQ(t.position[0], 10.0f);
  EXPECT_EQ(t.position[2], 30.0f);
  EXPECT_EQ(t.radius, 1000.0f);
  EXPECT_EQ(t.start_time, 4000u);
  // A deleted unit, a deleted item: no trigger.
  trigger_system.clear();
  EXPECT_EQ(call(f("break_wall", w, 99)), 0);
  EXPECT_EQ(call(f("break_wall", 1, u.recno)), 0);
  EXPECT_EQ(trigger_system.count(), 0);
}

TEST_F(StructureFunctions, WeatherStartsAtTheTimeOfDayUnlessItFallsAlready) {
  // A value other than 0, so a start time written by the call can be told from the cleared fields.
  game_info.time_of_day = 615.0f;
  struct Case {
    int32_t kind;
    float rain, snow;
  };
  // Kind 1 starts rain and kind 2 snow. Kinds 3 and 0 start neither, yet the call still answers 1.
  const Case cases[] = {{1, 615.0f, 0.0f}, {2, 0.0f, 615.0f}, {3, 0.0f, 0.0f}, {0, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    light_system.rain_start = light_system.snow_start = 0.0f;
    EXPECT_EQ(call(f("start_weather_effect", c.kind)), 1);
    EXPECT_EQ(light_system.rain_start, c.rain);
    EXPECT_EQ(light_system.snow_start, c.snow);
  }
  // Rain while it rains changes nothing; snow may still start.
  weather_system.start(WeatherSystem::RAIN);
  // Cleared again so that a 0 at the end proves the rain call wrote nothing. The snow field is
  // already 0 from the last round, so its 615 must come from the second call.
  light_system.rain_start = 0.0f;
  EXPECT_EQ(call(f("start_weather_effect", 1)), 1);
  EXPECT_EQ(call(f("start_weather_effect", 2)), 1);
  weather_system.stop(WeatherSystem::RAIN);
  EXPECT_EQ(light_system.rain_start, 0.0f);
  EXPECT_EQ(light_system.snow_start, 615.0f);

  // The level is kept as a signed 16-bit number: 0x10007 loses its upper part and leaves 7, while
  // -3 stays -3.
  EXPECT_EQ(call(f("set_snow_level", 0x10007)), 1);
  EXPECT_EQ(weather_system.snow_level, 7);
  EXPECT_EQ(call(f("set_snow_level", -3)), 1);
  EXPECT_EQ(weather_system.snow_level, -3);
}

}  // namespace
