// The geometric questions about an item: its footprint, a unit's attack reach with and without the
// sweep, use by a unit (strangers only from behind a gate) and the angle of a point from its facing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "data/item_res.h"
#include "items/item.h"
#include "items/items_imports.h"
#include "nations/nation_array.h"

namespace {

// As a float this is slightly more than the true value, so an angle computed from it may land just
// past a half turn; the last test checks its bounds with that in play.
constexpr float PI = 3.14159265f;

// Unit views by unit number, shared by the tests and the unit_view hook. The hook captures
// nothing, so it reaches the table through this function instead of the fixture.
std::map<int32_t, ItemUnitView>& units() {
  static std::map<int32_t, ItemUnitView> table;
  return table;
}

class ItemHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    units().clear();
    // Nations 1 and 2 at war.
    nation_array.create_empty(1)->set_hostile(2, true);
    // Hostility is entered once for each side, so the result does not depend on which nation is
    // asked about the other.
    nation_array.create_empty(2)->set_hostile(1, true);
    // Hands out a copy of the stored view, and false with `out` untouched for a number not in the
    // table. A test that changes its own view must store it in units() again before the next
    // question.
    items_imports.unit_view = [](int32_t unit, int32_t, ItemUnitView& out) {
      auto it = units().find(unit);
      if (it == units().end()) return false;
      out = it->second;
      return true;
    };
  }
  // The types and nations live in globals, so they are emptied after each test. The items are
  // locals of the test bodies and are already gone by then.
  ~ItemHitTest() override {
    item_res.deinit();
    nation_array.deinit();
  }

  // A footprint of 100 across by 41 long (half sizes 50 and 20) at (1000, 2000, 0).
  static void place(Item& item, int16_t class_code = 8, float heading = 0.0f) {
    // Adds a new type on each call, so a loop over cases leaves one type per case until the
    // fixture is destroyed. The odd height gives the rounding case: 41 / 2 is 20 in whole numbers.
    ItemInfo t;
    t.class_code = class_code;
    t.width = 100;
    t.height = 41;
    t.hit_points = 100;
    item.init(item_res.add(t));
    item.heading = heading;
    item.position = D3DVECTOR{1000, 2000, 0};
  }
  static ItemUnitView unit_at(float x, float y, int16_t nation = 2) {
    ItemUnitView u;
    u.in_world = true;
    u.nation = nation;
    u.position = D3DVECTOR{x, y, 0};
    return u;
  }
};

TEST_F(ItemHitTest, TheFootprintIsGrownByTheMarginWithInclusiveBounds) {
  struct Case {
    const char* what;
    float heading;
    float x, y;
    int margin;
    bool inside;
  };
  // At heading 0 the width lies along x and the height along y. A margin of 10 moves the edges to
  // 50 + 10 = 60 and 20 + 10 = 30, so y = 2030 is in and 2031 is out. The point (1060, 2030) is
  // the corner of the grown rectangle, about 14 from the old corner: the margin grows a rectangle
  // and does not round its corners.
  const Case cases[] = {
      {"the centre", 0, 1000, 2000, 0, true},
      {"on the edge across", 0, 1050, 2000, 0, true},
      {"just past it", 0, 1050.5f, 2000, 0, false},
      {"on the grown edge", 0, 1060, 2020 + 10, 10, true},
      {"past the grown edge along", 0, 1000, 2031, 10, false},
      {"the half length is rounded down", 0, 1000, 2020.5f, 0, false},
      {"turned a quarter: across becomes along", PI / 2, 1000, 2050, 0, true},
      {"turned a quarter: the old length is short now", PI / 2, 1040, 2000, 0, false},
      {"height plays no part", 0, 1000, 2000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item item;
    place(item, 8, c.heading);
    // Every case asks at a height of 5000 while the item stands at 0, so any check of height would
    // fail all the rows that expect true.
    EXPECT_EQ(item.footprint_contains(c.x, c.y, 5000.0f, c.margin), c.inside);
  }
}

TEST_F(ItemHitTest, SegmentsCrossTheFootprintEdges) {
  Item item;
  place(item);
  struct Case {
    float sx, sy, ex, ey;
    bool crosses;
  };
  // The points are relative to the item's centre, although the item stands at (1000, 2000). The
  // edges are therefore at x = ±50 and y = ±20.
  const Case cases[] = {
      {-100, 0, -40, 0, true},     // through the left edge
      {0, -100, 0, 100, true},     // through both long edges
      {-100, 30, 100, 30, false},  // beside it
      {-10, 0, 10, 0, false},      // wholly inside: no edge is crossed
      {60, -30, 60, 30, false},    // parallel, outside
      {50, 0, 80, 0, true},        // starting on an edge
  };
  for (const Case& c : cases)
    EXPECT_EQ(item.segment_crosses_footprint(c.sx, c.sy, c.ex, c.ey), c.crosses)
        << c.sx << "," << c.sy << " -> " << c.ex << "," << c.ey;
}

TEST_F(ItemHitTest, AttackReachNeedsHostilityRangeAndHeight) {
  struct Case {
    const char* what;
    int16_t item_nation, unit_nation;
    D3DVECTOR at;
    int32_t range;
    int16_t hand;  // a hand item with reach 25
    bool in_world;
    bool reached;
  };
  // Along y the reach is the half length plus the range, 20 + 40 = 60, so 2060 is reached and 2061
  // is not. The hand item adds 25, which moves the limit to 2085. The height row fails at 41 above
  // the item with a range of 40.
  const Case cases[] = {
      {"a stranger on the grown edge", 1, 2, {1000, 2060, 0}, 40, 0, true, true},
      {"one unit further", 1, 2, {1000, 2061, 0}, 40, 0, true, false},
      {"the hand item's reach helps", 1, 2, {1000, 2061, 0}, 40, 1, true, true},
      {"own nation never", 2, 2, {1000, 2000, 0}, 40, 0, true, false},
      {"nation 0 is everybody's enemy", 0, 2, {1000, 2000, 0}, 40, 0, true, true},
      {"too high above it", 1, 2, {1000, 2000, 41}, 40, 0, true, false},
      {"not in the world", 1, 2, {1000, 2000, 0}, 40, 0, false, false},
  };
  ItemInfo sword;
  sword.reach = 25;
  const int16_t sword_type = item_res.add(sword);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item item;
    place(item);
    item.nation = c.item_nation;
    ItemUnitView u = unit_at(c.at.x, c.at.y, c.unit_nation);
    u.position.z = c.at.z;
    u.attack_range = c.range;
    u.in_world = c.in_world;
    // Type 0 stands for an empty hand. The bearing of 0 set below lies between the swings of -30
    // and 30, so direction never decides a row here.
    u.hand_item_types[0] = c.hand ? sword_type : 0;
    u.swing_1 = -30;
    u.swing_2 = 30;
    u.bearing_to_item = 0;
    units()[7] = u;
    EXPECT_EQ(item.in_attack_reach(7, false), c.reached);
  }
  EXPECT_FALSE(Item().in_attack_reach(99, false));  // no such unit
}

// The edge is 60 away, so a reach of 70 touches it when a tried direction points along -x. With a
// facing of 180 - 120 = 60 degrees, the +120 swing gives 180 and hits. The last row faces about
// 146.5 degrees past -x; its nearest try, -120, is still 26.5 degrees off and passes about 30 to
// the side at the edge, beyond the half length of 20.
TEST_F(ItemHitTest, TheSweepTriesFiveDirectionsForWideSwings) {
  // The unit stands 60 to the side of the item's edge, facing away from it along +y; its swing
  // angles are 120 and -120, and a reach of 70 touches the footprint only in the direction tried.
  struct Case {
    const char* what;
    float facing;
    bool reached;
  };
  // The item lies at -x from the unit.
  const Case cases[] = {
      {"facing it", PI, true},
      {"facing it after +120", PI - 120 * PI / 180, true},
      {"facing it after -120", PI + 120 * PI / 180, true},
      {"facing it after +90", PI - PI / 2, true},
      {"facing it after -90", PI + PI / 2, true},
      {"no tried direction points at it", PI + 3 * PI / 4 + 0.2f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Item item;
    place(item);
    item.nation = 1;
    ItemUnitView u = unit_at(1050 + 60, 2000);
    u.heading = c.facing;
    u.attack_range = 70;
    u.swing_1 = 120;
    u.swing_2 = -120;
    units()[3] = u;
    EXPECT_EQ(item.in_attack_reach(3, true), c.reached);
  }
  // Without the sweep the bearing decides, between the smaller and the larger swing angle.
  Item item;
  place(item);
  item.nation = 1;
  ItemUnitView u = unit_at(1050 + 60, 2000);
  u.attack_range = 70;
  u.swing_1 = 30;
  u.swing_2 = -10;
  // The larger swing angle is given first, so the two must be put in order before comparing. Both
  // ends count as inside. The reach of 70 covers the gap of 60, which leaves the bearing alone to
  // decide.
  for (float bearing : {-10.0f, 30.0f, -10.5f, 31.0f}) {
    u.bearing_to_item = bearing;
    units()[3] = u;
    EXPECT_EQ(item.in_attack_reach(3, false), bearing >= -10.0f && bearing <= 30.0f) << bearing;
  }
}

TEST_F(ItemHitTest, StrangersUseAGateOnlyFromBehind) {
  struct Case {
    const char* what;
    int16_t class_code;
    int16_t item_nation, unit_nation;
    float x, y;  // the gate faces +x
    int32_t structure_kind;
    int32_t hit_points;
    bool usable;
    // Rows that stop after `usable` keep both of these true; only the last two rows set them.
    bool unit_exists = true, unit_in_world = true;
  };
  // "Behind" starts at 90 degrees inclusive, so a stranger level with the gate may use it. The
  // rows behind it that fail differ from the passing one in a single value: structure kind 5
  // instead of 3, or 0 hit points, which marks the gate as indestructible.
  const Case cases[] = {
      {"own nation in front", 1, 2, 2, 1100, 2000, 3, 100, true},
      {"a stranger in front", 1, 1, 2, 1100, 2000, 3, 100, false},
      {"a stranger behind", 1, 1, 2, 900, 2000, 3, 100, true},
      {"a stranger exactly beside (90 degrees)", 1, 1, 2, 1000, 2100, 3, 100, true},
      {"behind a wooden door", 1, 1, 2, 900, 2000, 5, 100, false},
      {"behind an indestructible gate", 1, 1, 2, 900, 2000, 3, 0, false},
      {"a stranger at another item", 8, 1, 2, 900, 2000, 0, 100, false},
      {"an item without nation", 8, 0, 2, 900, 2000, 0, 100, true},
      {"too far (just over 200)", 8, 0, 2, 1000, 2200.5f, 0, 100, false},
      {"at 200 exactly", 8, 0, 2, 1000, 2200, 0, 100, true},
      {"a unit out of the world", 8, 0, 2, 1000, 2100, 0, 100, false, true, false},
      {"no such unit", 8, 0, 2, 1000, 2100, 0, 100, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ItemInfo t;
    t.class_code = c.class_code;
    t.structure_kind = c.structure_kind;
    t.hit_points = c.hit_points;
    Item item;
    item.init(item_res.add(t));
    item.position = D3DVECTOR{1000, 2000, 0};
    item.nation = c.item_nation;
    // Without this, the row with no unit would still find unit 4 from the row before.
    units().clear();
    if (c.unit_exists) {
      units()[4] = unit_at(c.x, c.y, c.unit_nation);
      units()[4].in_world = c.unit_in_world;
    }
    EXPECT_EQ(item.can_be_used_by(4), c.usable);
  }
}

// Angles grow from +x towards -y: for an item facing +x, a point at +y gives -90 and one at -y
// gives 90. A point at the item's own place has no direction and gives 0.
TEST_F(ItemHitTest, AngleToIsZeroAheadAndOneEightyBehind) {
  struct Case {
    float heading;
    D3DVECTOR point;
    float angle;
  };
  const Case cases[] = {
      {0, {1100, 2000, 0}, 0},  {0, {900, 2000, 0}, 180}, {0, {1000, 2100, 0}, -90},
      {0, {1000, 1900, 0}, 90}, {PI, {900, 2000, 0}, 0},  {PI, {1100, 2000, 0}, 180},
      {0, {1000, 2000, 0}, 0},  // the item's own place
  };
  for (const Case& c : cases) {
    Item item;
    item.position = D3DVECTOR{1000, 2000, 0};
    item.heading = c.heading;
    const float a = item.angle_to(c.point);
    EXPECT_NEAR(a, c.angle, 0.01f) << c.heading << " " << c.point.x << "," << c.point.y;
    // The range is open at -180 and closed at 180, so straight behind has one value. The tolerance
    // above would let 180.005 through; these bounds do not.
    EXPECT_GT(a, -180.0f);
    EXPECT_LE(a, 180.0f);
  }
}

}  // namespace
