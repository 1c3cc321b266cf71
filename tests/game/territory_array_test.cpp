// Territories: points in each shape kind with their edges, names, the saved record, the player's
// territory with the notice throttle, and the round robin of the occupation check.
#include "game/territory_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Makes a territory with one shape of kind 0, whose first four values are the low corner and then
// the high corner. The owner is nation 1 unless another is given.
Territory rectangle(const char* name, int x1, int y1, int x2, int y2, int32_t nation = 1) {
  Territory t;
  std::snprintf(t.name, sizeof t.name, "%s", name);
  t.nation = nation;
  t.shape_count = 1;
  t.shapes[0].kind = 0;
  const int32_t v[4] = {x1, y1, x2, y2};
  std::memcpy(t.shapes[0].values, v, sizeof v);
  return t;
}

int add(TerritoryArray& a, const Territory& t) {
  const int n = a.add();
  *a[n] = t;
  // Copying the whole territory also overwrites the number, so it is set again afterwards. Numbers
  // start at 1.
  a[n]->recno = n;
  return n;
}

TEST(Territory, PointsInEachShapeWithTheirEdges) {
  Territory circle;
  circle.shape_count = 1;
  circle.shapes[0].kind = 1;
  circle.shapes[0].values[0] = 100;
  circle.shapes[0].values[1] = 100;
  circle.shapes[0].radius = 50;
  Territory quad;
  quad.shape_count = 1;
  quad.shapes[0].kind = 2;
  // Counter-clockwise in x east, y north: the inside is on the negative side of every edge.
  const int32_t q[8] = {0, 0, 100, 0, 100, 100, 0, 100};
  std::memcpy(quad.shapes[0].values, q, sizeof q);
  // The same square with its corners in the opposite order holds no point, not even its middle,
  // because the side test then fails for the inside.
  Territory reversed = quad;
  const int32_t r[8] = {0, 0, 0, 100, 100, 100, 100, 0};
  std::memcpy(reversed.shapes[0].values, r, sizeof r);
  // A circle whose squared radius does not fit in 32 bits.
  Territory wide = circle;
  // 50000 squared is 2,500,000,000, above the signed 32-bit limit of 2,147,483,647. The points at
  // distances 49999 and 50001 show that the comparison is still exact to one unit.
  wide.shapes[0].radius = 50000;
  const Territory rect = rectangle("r", 0, 0, 100, 50);

  // The kinds treat their borders differently. A rectangle includes its edges and corners, while a
  // circle leaves out points at exactly its radius, such as (150, 100), and a quad leaves out
  // points on its edges.
  const struct {
    const Territory* t;
    float x, y;
    bool inside;
  } cases[] = {
      {&rect, 50, 25, true},      {&rect, 0, 0, true},        {&rect, 100, 50, true},
      {&rect, 100.5f, 25, false}, {&rect, 50, -0.1f, false},  {&circle, 100, 100, true},
      {&circle, 149, 100, true},  {&circle, 150, 100, false}, {&circle, 100, 51, true},
      {&quad, 50, 50, true},      {&quad, 0, 50, false},      {&quad, 100, 100, false},
      {&quad, 150, 50, false},    {&reversed, 50, 50, false}, {&reversed, 1, 1, false},
      {&wide, 40000, 100, true},  {&wide, 100, 50099, true},  {&wide, 100, 50101, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.t->contains(c.x, c.y), c.inside) << c.x << ", " << c.y;

  // Shapes are tried in order; any hit counts. An unknown shape holds nothing.
  Territory two = rect;
  two.shape_count = 2;
  two.shapes[1] = circle.shapes[0];
  // The point lies outside the 100 by 50 rectangle but 20 from the circle's centre, so the second
  // shape decides.
  EXPECT_TRUE(two.contains(120, 100));
  // The unknown kind gives no hit and does not end the search: (50, 25) is lost with the
  // rectangle, while (120, 100) is still found in the circle.
  two.shapes[0].kind = -1;
  EXPECT_FALSE(two.contains(50, 25));
  EXPECT_TRUE(two.contains(120, 100));
}

TEST(Territory, TheSavedRecordKeepsEveryField) {
  Territory t = rectangle("Northern Keep", 1, 2, 3, 4, -1);
  t.settlement = 3;
  t.type = 4;
  t.shape_count = 2;
  t.shapes[1].kind = 2;
  for (int k = 0; k < 8; ++k) t.shapes[1].values[k] = 1000 * k - 3;
  t.shapes[1].radius = 77;
  for (int i = 0; i < 4; ++i) t.positions[i] = 10 * i + 1;
  // Eight characters are copied without a terminator, so the full width is used; the string
  // comparison after reading needs a zero behind them.
  std::memcpy(t.script_name, "KEEPSCR8", 8);
  t.disable_being_attacked = 1;
  t.occupied = 1;
  t.player_inside = 1;
  t.occupied_since = 0xDEADBEEF;
  t.recno = 7;
  uint8_t bytes[Territory::RECORD_SIZE];
  t.write_record(bytes);
  // A few fields at their fixed places.
  EXPECT_EQ(bytes[37], 3);
  EXPECT_EQ(bytes[38], 4);
  EXPECT_EQ(bytes[39], 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 60), 8), "KEEPSCR8");
  EXPECT_EQ(bytes[69], 1);
  EXPECT_EQ(bytes[73], 2);
  int32_t y4_of_second;
  // The fourth corner of the second shape starts at byte 188 with x, so its y, values[7], is 4
  // bytes further on.
  std::memcpy(&y4_of_second, bytes + 188 + 4, 4);
  EXPECT_EQ(y4_of_second, 7 * 1000 - 3);
  Territory back;
  ASSERT_TRUE(back.read_record(bytes));
  uint8_t again[Territory::RECORD_SIZE];
  back.write_record(again);
  // Writing the record that was read must give the same bytes, which also covers the fields not
  // checked singly, such as the nation of -1 and the positions.
  EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
  EXPECT_STREQ(back.script_name, "KEEPSCR8");
  EXPECT_STREQ(back.name, "Northern Keep");
  // Byte 39 is the shape count; 5 is refused, where the record with 2 was accepted.
  bytes[39] = 5;
  EXPECT_FALSE(back.read_record(bytes));
}

TEST(TerritoryArray, NamesFindTheHighestAndDeletingRenumbers) {
  TerritoryArray a;
  add(a, rectangle("Valley", 0, 0, 1, 1));
  add(a, rectangle("keep", 0, 0, 1, 1));
  add(a, rectangle("VALLEY", 0, 0, 1, 1));
  // Case is ignored, and of territories 1 and 3, which both match, the higher number wins.
  EXPECT_EQ(a.find_by_name("valley"), 3);
  EXPECT_EQ(a.find_by_name("nowhere"), 0);
  // The later territories move down one and get new numbers, so VALLEY goes from 3 to 2. A number
  // kept from before the deletion may then mean another territory.
  a.del(1);
  EXPECT_EQ(a.count(), 2);
  EXPECT_EQ(a[2]->recno, 2);
  EXPECT_EQ(a.find_by_name("valley"), 2);
  // A number outside the array deletes nothing.
  a.del(9);
  EXPECT_EQ(a.count(), 2);
}

TEST(TerritoryArray, ThePlayersTerritoryAndTheNoticeThrottle) {
  TerritoryArray a;
  add(a, rectangle("outer", 0, 0, 1000, 1000));
  add(a, rectangle("inner", 100, 100, 200, 200));
  // process writes the territory number through a pointer to this variable, as it would into the
  // controlled unit.
  int16_t word = 0;
  TerritoryUnits u;
  u.has_controlled = true;
  u.controlled_territory = &word;
  u.controlled_x = u.controlled_y = 150;
  a.process(u, 10000);
  // Nested: the lowest number that holds the unit is written last.
  EXPECT_EQ(word, 1);
  EXPECT_TRUE(a[1]->player_inside && a[2]->player_inside);
  EXPECT_EQ(a.last_notice_time(), 10000u);
  // Leaving the inner one 1 s later: the flag follows at once, the notice waits.
  u.controlled_x = u.controlled_y = 500;
  a.process(u, 11000);
  EXPECT_FALSE(a[2]->player_inside);
  EXPECT_TRUE(a[1]->player_inside);
  EXPECT_EQ(a.last_notice_time(), 10000u);
  // Standing still is no notice; leaving everything keeps the word.
  a.process(u, 20000);
  // The notice held back at 11000 is not made up later, since nothing changed on this tick.
  EXPECT_EQ(a.last_notice_time(), 10000u);
  u.controlled_x = 5000;
  a.process(u, 20500);
  // Leaving the outer territory comes 10.5 s after the last notice, long enough for a new one.
  EXPECT_EQ(a.last_notice_time(), 20500u);
  EXPECT_EQ(word, 1);
}

TEST(TerritoryArray, TheOccupationCheckGoesRoundOneTerritoryATick) {
  TerritoryArray a;
  add(a, rectangle("a", 0, 0, 100, 100, 1));
  add(a, rectangle("neutral", 0, 0, 100, 100, -1));
  Territory shielded = rectangle("shielded", 0, 0, 100, 100, 1);
  shielded.disable_being_attacked = 1;
  add(a, shielded);
  add(a, rectangle("d", 0, 0, 100, 100, 2));
  TerritoryUnits u;
  // Nations 3 and 1 get relation 4, which keeps the ally in the table below from occupying; other
  // pairs get -1.
  u.relation = [](int32_t a_nation, int32_t b_nation) { return a_nation == 3 && b_nation == 1 ? 4 : -1; };
  TerritoryUnits::Unit foe;
  foe.x = foe.y = 50;
  foe.nation = 2;
  foe.type_class = 1;
  u.units.push_back(foe);

  // The checks start at 1, then 2 (skipping to 4), 3 (to 4), 4, then 1 again.
  const int checked[] = {1, 4, 4, 4, 1};
  // The next start is one after the last start, not one after the territory checked. Starting at 2
  // passes the neutral and the shielded one and checks 4, yet the next start is 3, so 4 is checked
  // three ticks in a row.
  const int next[] = {2, 3, 4, 1, 2};
  for (int i = 0; i < 5; ++i) {
    // Both flags are cleared before each tick, so a flag that is set comes from this tick's check.
    a[1]->occupied = a[4]->occupied = 0;
    a.process(u, 1000 + uint32_t(i));
    EXPECT_EQ(a[1]->occupied != 0, checked[i] == 1) << i;
    EXPECT_EQ(a.next_check(), next[i]) << i;
  }
  EXPECT_FALSE(a[2]->occupied || a[3]->occupied);
  EXPECT_FALSE(a[4]->occupied);  // nation 2's own unit

  // Who occupies territory 1 (nation 1): each row changes one thing about the foe.
  struct Case {
    const char* what;
    void (*change)(TerritoryUnits::Unit&);
    bool occupies;
  };
  const Case cases[] = {
      {"a foe", [](TerritoryUnits::Unit&) {}, true},
      {"an ally", [](TerritoryUnits::Unit& x) { x.nation = 3; }, false},
      {"nation 0", [](TerritoryUnits::Unit& x) { x.nation = 0; }, true},
      {"far away", [](TerritoryUnits::Unit& x) { x.update_tier = 4; }, false},
      {"tier 3", [](TerritoryUnits::Unit& x) { x.update_tier = 3; }, true},
      {"a horse", [](TerritoryUnits::Unit& x) { x.type_kind = 2; }, false},
      {"an animal", [](TerritoryUnits::Unit& x) { x.type_kind = 7; }, false},
      {"a citizen", [](TerritoryUnits::Unit& x) { x.type_class = 0; }, false},
      {"a siege weapon", [](TerritoryUnits::Unit& x) { x.type_class = 8; }, false},
      {"a cart", [](TerritoryUnits::Unit& x) { x.type_class = 9; }, false},
      {"a prisoner", [](TerritoryUnits::Unit& x) { x.prisoner = true; }, false},
      {"dead", [](TerritoryUnits::Unit& x) { x.dead = true; }, false},
      {"outside", [](TerritoryUnits::Unit& x) { x.x = 500; }, false},
      {"its own", [](TerritoryUnits::Unit& x) { x.nation = 1; }, false},
  };
  for (const Case& c : cases) {
    // With a single territory in the array, the first tick is certain to check it.
    TerritoryArray one;
    add(one, rectangle("a", 0, 0, 100, 100, 1));
    // Each row changes its own copy of the units, so no change carries over to the next row.
    TerritoryUnits v = u;
    c.change(v.units[0]);
    one.process(v, 5000);
    EXPECT_EQ(one[1]->occupied != 0, c.occupies) << c.what;
    EXPECT_EQ(one[1]->occupied_since, c.occupies ? 5000u : 0u) << c.what;
  }

  // The time of occupation stays while it lasts.
  TerritoryArray one;
  add(one, rectangle("a", 0, 0, 100, 100, 1));
  one.process(u, 5000);
  // This tick checks the same territory again and finds it still occupied, so the start time must
  // stay 5000 and not become 9000.
  one.process(u, 9000);
  EXPECT_EQ(one[1]->occupied_since, 5000u);
}

}  // namespace
