// Attach points and crews, called from compiled scripts: point kinds, the heading tolerance, the
// crew poses by engine kind, releasing one point or all, crewmen that are gone, reservations, points
// far apart, indexes outside the engine's points, follow distances, the control flag and a siege
// tower mounting a wall.
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "items/item_array.h"
#include "items/path_item.h"
#include "tests/script/unit_functions_fixture.h"
#include "units/action_codes.h"
#include "units/unit_crew.h"

namespace {

// One crew place in the engine's own frame, with the angle in degrees. A tool of 0 means that none
// is handed out.
struct Point {
  float x, y, angle;
  uint8_t role;
  int16_t tool = 0;
};

// Engines are built from a list of points, crewmen are plain idle units, and the script functions
// join the two. The tests then look at both sides of the link: crew on the engine, and
// manned_engine with engine_slot on the man.
class CrewFunctions : public UnitFunctionsTest {
 protected:
  // The item arrays are globals filled by these tests, so they are emptied here, before the base
  // class clears its own part.
  void TearDown() override {
    item_array.deinit();
    item_res.deinit();
    UnitFunctionsTest::TearDown();
  }
  // Points become crew slots in the order given, so an index into the list is also the point index
  // that scripts use and the index into the engine's crew.
  int16_t engine_type(int16_t kind, const std::vector<Point>& points) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "ENGINE_%d_%zu", int(kind), points.size());
    t.unit_class = UNIT_SIEGE_WEAPON;
    t.kind = kind;
    t.hit_points = 100;
    for (const Point& p : points) {
      CrewSlot s;
      s.pos[0] = p.x;
      s.pos[1] = p.y;
      s.facing = p.angle;
      s.role = p.role;
      s.item = p.tool;
      t.crew.push_back(s);
    }
    return int16_t(unit_res.add(std::move(t)));
  }
  // Each engine gets a unit type of its own. The tests keep the returned reference while they add
  // more units, which relies on unit_array leaving its units where they are.
  Unit& engine(int16_t kind, const std::vector<Point>& points, D3DVECTOR at = {}) {
    Unit& e = *unit_array[unit_array.add(engine_type(kind, points))];
    e.set_nation(FRENCH);
    e.position = at;
    return e;
  }
  // The unit is made idle because attaching refuses one that is doing something else, as the
  // walking unit in the first test shows.
  Unit& crewman(D3DVECTOR at = {}, float facing_degrees = 0.0f) {
    Unit& u = make(FRENCH, at);
    u.action = act::IDLE;
    // Degrees to radians: 90 becomes about 1.5708.
    u.facing = facing_degrees * 0.017453292f;
    return u;
  }
  static std::string f(const char* name, const std::string& args) {
    return std::string("FUNC(\"") + name + "\", " + args + ")";
  }
  // args({3, 7}) gives "3, 7", ready to be followed by further arguments.
  static std::string args(std::initializer_list<int32_t> values) {
    std::string s;
    for (const int32_t v : values) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
  }
};

// Tells three kinds of answer apart: -1 mostly for an absent unit or an unknown point kind, 0 for
// a refusal, 1 for yes. Some functions answer 0 for an absent unit too, and the table pins down
// which. Point kinds are case sensitive: "f" is unknown although "F" is not.
TEST_F(CrewFunctions, AbsentUnitsAndUnknownKindsAnswerMinusOne) {
  Unit& e = engine(UNIT_KIND_CANNON, {{0, 0, 0, CREW_M}});
  Unit& busy = crewman();
  busy.action = act::WALK;
  const std::string c = n(busy.recno), en = n(e.recno);
  struct Case {
    std::string script;
    int32_t answer;
  } cases[] = {
      {f("attach_unit", c + ", " + en + ", \"X\", 100"), -1},
      {f("attach_unit", c + ", 99, \"M\", 100"), -1},
      {f("attach_unit", c + ", " + en + ", \"M\", 100"), 0},      // not idle
      {f("move_and_attach_unit", c + ", " + en + ", \"F\""), 0},  // not idle
      {f("move_and_attach_unit", c + ", " + en + ", \"f\""), -1},
      {f("get_nearest_attach_point", c + ", " + en + ", \"X\""), -1},
      {f("get_attaching_unit_recno", "99"), -1},
      {f("detach_unit", "99, -1"), -1},
      {f("can_attach", "99"), -1},
      {f("can_attach", en), 1},
      {f("can_attach", c), 0},
      {f("is_all_attached", "99, \"M\""), -1},
      {f("get_nearest_attach_point_x", "99, 0"), -1},
      {f("set_control_flag", "99, 1"), -1},
      {f("get_control_flag", "99"), -1},
      {f("get_follow_unit_distance", "0"), 0},
      {f("get_two_unit_distance", c + ", 99"), -1},
      {f("set_idle", "99"), 0},
      {f("get_attaching_index", "99"), 0},
      {f("mount_siege_tower_to_wall", "99, 1, 1"), 0},
  };
  // No row attaches anybody, so every row meets the engine with its point free.
  for (const Case& k : cases) EXPECT_EQ(call(k.script), k.answer) << k.script;
  // An absent unit gives 0 here, while a live unit whose engine or point is wrong gives -1.
  EXPECT_EQ(dist_to_attaching_point(99), 0.0f);
}

TEST_F(CrewFunctions, AWalkOnAttachNeedsTheHeadingWithinTwoDegrees) {
  // Point 0 at (100, 0) facing 90 degrees from the engine, point 1 at (-100, 0) facing 0.
  Unit& e = engine(UNIT_KIND_CANNON, {{100, 0, 90, CREW_M}, {-100, 0, 0, CREW_M}});
  struct Case {
    const char* name;
    float facing;
    int32_t answer;
    float move_angle;
  } cases[] = {
      {"3 degrees off both points: turned toward each in turn", 93.0f, 0, 0.0f},
      {"1.5 degrees off point 0: taken", 91.5f, 1, 90.0f},
  };
  // From (50, 0) the points are 50 and 150 away, both within the reach of 200, so the heading
  // alone decides. At 93 degrees the man is refused but left turned to 0, the heading of the last
  // point tried; at 91.5 he is taken and set to exactly 90.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Unit& u = crewman({50, 0, 0}, c.facing);
    EXPECT_EQ(call(f("attach_unit", args({u.recno, e.recno}) + ", \"M\", 200")), c.answer);
    EXPECT_FLOAT_EQ(u.get_move_angle(), c.move_angle);
    EXPECT_EQ(u.manned_engine, c.answer ? e.recno : 0);
  }
  // The crewman of the second row was the last unit made and none has been deleted, so the array's
  // size is his number.
  EXPECT_EQ(e.crew[0], unit_array.size());
  EXPECT_EQ(call(f("get_attaching_unit_recno", n(e.crew[0]))), e.recno);
  EXPECT_EQ(call(f("get_attaching_index", n(e.crew[0]))), 0);
  EXPECT_EQ(unit_array[e.crew[0]]->mood, 5) << "a cannon's pose";
}

TEST_F(CrewFunctions, TheToolOfThePointGoesIntoHandZero) {
  ItemInfo rope;
  rope.name = item_res.keep_text("ROPE", 4);
  const int16_t tool = int16_t(item_res.add(rope));
  Unit& e = engine(UNIT_KIND_BATTERING_RAM, {{0, 50, 0, CREW_M, tool}});
  Unit& u = crewman({0, 40, 0});
  // The man stands 10 from the point, inside the reach of 30.
  EXPECT_EQ(call(f("attach_unit", args({u.recno, e.recno}) + ", \"M\", 30")), 1);
  ASSERT_NE(item_array[u.right_hand_item], nullptr);
  EXPECT_EQ(item_array[u.right_hand_item]->item_type, tool);
  EXPECT_EQ(u.mood, 13);
  // Out of reach: nothing is taken.
  Unit& far = crewman({0, -500, 0});
  EXPECT_EQ(call(f("attach_unit", args({far.recno, e.recno}) + ", \"M\", 30")), 0);
}

// The engine's kind picks the pose. On a trebuchet the point index matters too: points 0 to 2 give
// 10 to 12, and point 3 leaves the pose alone. On a battering ram, "F" gives 14 at a local y of 0
// and 15 at -20, while "M" gives 13.
TEST_F(CrewFunctions, ThePoseFollowsTheEngineKindThePointAndTheSide) {
  struct Case {
    int16_t kind;
    const char* point_kind;
    int point;
    float local_y;
    int16_t mood;
  } cases[] = {
      {UNIT_KIND_CANNON, "M", 0, 0, 5},         {UNIT_KIND_FAUCONNEAU, "F", 0, 0, 6},
      {UNIT_KIND_CROSSBOW, "F", 0, 0, 8},       {UNIT_KIND_SEIGE_TOWER, "M", 0, 0, 9},
      {UNIT_KIND_BOMBARD, "F", 0, 0, 7},        {UNIT_KIND_TREBUCHET, "M", 0, 0, 10},
      {UNIT_KIND_TREBUCHET, "M", 1, 0, 11},     {UNIT_KIND_TREBUCHET, "M", 2, 0, 12},
      {UNIT_KIND_TREBUCHET, "M", 3, 0, 3},      {UNIT_KIND_BATTERING_RAM, "M", 0, -20, 13},
      {UNIT_KIND_BATTERING_RAM, "F", 0, 0, 14}, {UNIT_KIND_BATTERING_RAM, "F", 0, -20, 15},
      {UNIT_KIND_CART, "M", 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.point_kind + " point " + std::to_string(c.point));
    std::vector<Point> points;
    // The earlier points are taken already; the point under test is the first free one.
    for (int i = 0; i <= c.point; ++i) points.push_back({float(10 * i), c.local_y, 0, CREW_B});
    Unit& e = engine(c.kind, points, {1000, 1000, 0});
    // No unit has the number 999, yet attaching treats any number in the slot as taken; it is
    // is_all_attached that clears out men who are gone.
    for (int i = 0; i < c.point; ++i) e.crew[size_t(i)] = 999;
    // He starts at the origin, far from the engine at (1000, 1000): this call takes no reach and
    // puts him on the point directly.
    Unit& u = crewman();
    // A known starting pose, so that the rows expecting 3 show that it was left untouched.
    u.mood = 3;
    EXPECT_EQ(call(f("move_and_attach_unit", args({u.recno, e.recno}) + ", " + q(c.point_kind))), 1);
    EXPECT_EQ(u.mood, c.mood);
    EXPECT_EQ(u.engine_slot, c.point);
    EXPECT_FLOAT_EQ(u.position.x, 1000.0f + 10.0f * float(c.point)) << "placed on the point";
    EXPECT_FLOAT_EQ(u.position.y, 1000.0f + c.local_y);
  }
}

TEST_F(CrewFunctions, DetachingReleasesTheCrewAndSkipsFreePoints) {
  Unit& e = engine(UNIT_KIND_CANNON, {{0, 0, 0, CREW_M}, {10, 0, 0, CREW_M}, {20, 0, 0, CREW_F}});
  // The points' angles are 0, so the engine's own heading is all that the released men are
  // expected to show: 1 radian, about 57.3 degrees.
  e.facing = 1.0f;
  Unit& a = crewman();
  Unit& b = crewman();
  ASSERT_EQ(call(f("move_and_attach_unit", args({a.recno, e.recno}) + ", \"M\"")), 1);
  // "F" passes over point 1, which is free but serves "M", and takes point 2.
  ASSERT_EQ(call(f("move_and_attach_unit", args({b.recno, e.recno}) + ", \"F\"")), 1);
  ASSERT_EQ(e.crew[0], a.recno);
  ASSERT_EQ(e.crew[1], 0) << "the second point stays free";
  EXPECT_EQ(call(f("detach_unit", n(e.recno) + ", 3")), 0) << "an index equal to the point count";
  // -1 stands for every point; the free one between the two men must not stop the release.
  EXPECT_EQ(call(f("detach_unit", n(e.recno) + ", -1")), 1);
  for (Unit* u : {&a, &b}) {
    EXPECT_EQ(u->manned_engine, 0);
    EXPECT_EQ(u->engine_slot, 0);
    EXPECT_EQ(u->crew_position, -1);
    EXPECT_EQ(u->mood, 0);
    EXPECT_NEAR(u->get_move_angle(), 1.0f / 0.017453292f, 1e-3);
  }
  EXPECT_EQ(e.crew, (std::vector<int32_t>{0, 0, 0}));
}

// is_all_attached does more than look: on finding a man who no longer belongs to the point, it
// empties the slot and answers 0.
TEST_F(CrewFunctions, ACrewmanThatIsGoneIsClearedFromHisPoint) {
  Unit& e = engine(UNIT_KIND_CANNON, {{0, 0, 0, CREW_M}, {10, 0, 0, CREW_F}});
  Unit& a = crewman();
  Unit& b = crewman();
  ASSERT_EQ(call(f("move_and_attach_unit", args({a.recno, e.recno}) + ", \"M\"")), 1);
  ASSERT_EQ(call(f("move_and_attach_unit", args({b.recno, e.recno}) + ", \"F\"")), 1);
  const std::string en = n(e.recno);
  EXPECT_EQ(call(f("is_all_attached", en + ", \"M\"")), 1);
  EXPECT_EQ(call(f("is_all_attached", en + ", \"X\"")), 1) << "no point serves the kind";
  // Gives the reservation a value, so that clearing it along with the crew slot can be seen.
  e.crew_b[0] = 77;
  unit_array.del(a.recno);
  EXPECT_EQ(call(f("is_all_attached", en + ", \"M\"")), 0);
  EXPECT_EQ(e.crew[0], 0);
  EXPECT_EQ(e.crew_b[0], 0);
  // A crewman now attached elsewhere does not hold the point either.
  b.manned_engine = 999;
  EXPECT_EQ(call(f("is_all_attached", en + ", \"F\"")), 0);
  EXPECT_EQ(e.crew[1], 0);
}

// crew_b holds the reservations. A search writes the finder into the best point, and a point
// reserved by another unit is passed over, so the second man gets the one at 300 although 100 is
// nearer.
TEST_F(CrewFunctions, NearestPointsAreReservedAndMeasuredBeyondThirtyTwoBits) {
  // 50,000 units away the squared distance no longer fits 32 bits.
  Unit& e = engine(UNIT_KIND_CANNON, {{50000, 0, 0, CREW_M}, {100, 0, 0, CREW_M}, {300, 0, 0, CREW_M}});
  Unit& a = crewman();
  Unit& b = crewman();
  const std::string en = n(e.recno);
  // The far point comes first in the list. Its squared distance, 2,500,000,000, would wrap to a
  // negative number in signed 32 bits and so look nearest.
  EXPECT_EQ(call(f("get_nearest_attach_point", n(a.recno) + ", " + en + ", \"M\"")), 1);
  EXPECT_EQ(e.crew_b, (std::vector<int32_t>{0, a.recno, 0})) << "only the best stays reserved";
  EXPECT_EQ(call(f("get_nearest_attach_point", n(b.recno) + ", " + en + ", \"M\"")), 2);
  EXPECT_EQ(call(f("get_nearest_attach_point_x", en + ", 0")), 50000);
  EXPECT_EQ(call(f("get_nearest_attach_point_y", en + ", 2")), 0);
  // One index equal to the point count, one below zero and one too large for 16 bits.
  for (const int32_t index : {3, -1, 70000}) {
    EXPECT_EQ(call(f("get_nearest_attach_point_x", en + ", " + n(index))), -1) << index;
    EXPECT_EQ(call(f("get_nearest_attach_point_y", en + ", " + n(index))), -1) << index;
    EXPECT_EQ(call(f("get_nearest_attach_point_z", en + ", " + n(index))), -1) << index;
  }
}

TEST_F(CrewFunctions, DistanceToThePointNeedsAPointOfALiveEngine) {
  Unit& e = engine(UNIT_KIND_CANNON, {{30, 40, 0, CREW_M}}, {100, 0, 0});
  e.facing = 0.0f;
  Unit& u = crewman();
  u.manned_engine = e.recno;
  u.engine_slot = 0;
  // With the engine facing 0 nothing is rotated, so the point lies at (100 + 30, 40) and the man
  // stands at the origin.
  EXPECT_FLOAT_EQ(dist_to_attaching_point(u.recno), std::hypot(130.0f, 40.0f));
  u.engine_slot = 1;
  EXPECT_EQ(dist_to_attaching_point(u.recno), -1.0f) << "an index equal to the point count";
  u.engine_slot = 0;
  u.manned_engine = 99;
  EXPECT_EQ(dist_to_attaching_point(u.recno), -1.0f);
}

TEST_F(CrewFunctions, FollowDistancesAndTheControlFlag) {
  Unit& leader = make_troop(9);
  const std::string l = n(leader.recno), m = n(member(leader, 0).recno);
  EXPECT_EQ(call(f("get_follow_unit_distance", l)), 500);
  EXPECT_EQ(call(f("get_follow_unit_distance", m)), 500) << "a member's troop is its leader's";
  // Formation kind 0 overrides the distance by size: the same nine members now give 200, as a unit
  // without a troop does.
  leader.troop->formation_kind = 0;
  EXPECT_EQ(call(f("get_follow_unit_distance", l)), 200);
  Unit& loner = make();
  EXPECT_EQ(call(f("get_follow_unit_distance", n(loner.recno))), 200);

  // The stored flag is the reverse of the script's: 0 is kept as control_flag 1, and the getter
  // turns it back to 0. The answer tells whether the unit is in a troop, not whether the flag was
  // set.
  EXPECT_EQ(call(f("set_control_flag", n(loner.recno) + ", 0")), 0) << "outside a troop";
  EXPECT_EQ(loner.control_flag, 1) << "set all the same";
  EXPECT_EQ(call(f("get_control_flag", n(loner.recno))), 0);
  // Called on the leader, the flag goes to all nine members; the call on a member further down
  // changes that member alone.
  EXPECT_EQ(call(f("set_control_flag", l + ", 0")), 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(member(leader, i).control_flag, 1);
  EXPECT_EQ(call(f("set_control_flag", m + ", 1")), 1);
  EXPECT_EQ(member(leader, 0).control_flag, 0);
  EXPECT_EQ(member(leader, 1).control_flag, 1) << "a member passes it to nobody";
}

TEST_F(CrewFunctions, FollowDistancesByTroopSize) {
  struct Case {
    int members;
    int32_t distance;
  } cases[] = {{0, 300}, {1, 300}, {2, 400}, {4, 400}, {5, 500}, {10, 600}, {16, 600}, {17, 700}, {20, 700}};
  for (const Case& c : cases) {
    Unit& leader = make_troop(c.members);
    EXPECT_EQ(get_follow_unit_distance(leader.recno), c.distance) << c.members;
  }
}

TEST_F(CrewFunctions, ASiegeTowerMountsOnlyALivePathBlocker) {
  ItemInfo box, blocker;
  box.name = item_res.keep_text("BOX", 3);
  box.class_code = 10;
  blocker.name = item_res.keep_text("BLOCKER", 7);
  blocker.class_code = 14;
  const int32_t not_a_blocker = item_array.create(int16_t(item_res.add(box)));
  auto made = std::make_unique<PathItem>();
  made->init(int16_t(item_res.add(blocker)));
  // The array takes ownership and made is empty afterwards, so the item is fetched again by its
  // number from here on.
  const int32_t path = item_array.adopt(std::move(made));
  ASSERT_NE(item_array[path]->as_path_item(), nullptr);
  Unit& tower = engine(UNIT_KIND_SEIGE_TOWER, {});
  const std::string t = n(tower.recno);
  EXPECT_EQ(call(f("mount_siege_tower_to_wall", t + ", " + n(not_a_blocker) + ", 1")), 0);
  EXPECT_EQ(call(f("mount_siege_tower_to_wall", t + ", 999, 1")), 0);
  EXPECT_EQ(tower.tower_wall, 0);
  // Flag 1 turns 0 into 1 and 3 into 2, and leaves 1 as it is. Flag 0 turns 1 into 0 and 2 into 3,
  // and leaves 0 as it is.
  struct Step {
    int flag;
    int32_t before, after;
  } steps[] = {{1, 0, 1}, {1, 1, 1}, {0, 1, 0}, {1, 3, 2}, {0, 2, 3}, {0, 0, 0}};
  for (const Step& s : steps) {
    // Written directly so that each row starts from its own state and not from the result of the
    // row before.
    tower.tower_wall = s.before;
    EXPECT_EQ(call(f("mount_siege_tower_to_wall", t + ", " + n(path) + ", " + n(s.flag))), 1);
    EXPECT_EQ(tower.tower_wall, s.after) << s.before << " with flag " << s.flag;
  }
  // Looked at after the last step, whose flag is 0: the path item still names the tower as its
  // owner.
  const auto* p = static_cast<const PathItem*>(item_array[path]->as_path_item());
  EXPECT_EQ(p->owner, tower.recno);
  EXPECT_EQ(p->owner_kind, PathItem::OWNER_SIEGE_TOWER);
}

// Height counts: the square root of 300² + 400² + 1200² is 1300, where the ground distance alone
// would be 500.
TEST_F(CrewFunctions, TwoUnitDistanceAndIdle) {
  Unit& a = make(FRENCH, {0, 0, 0});
  Unit& b = make(FRENCH, {300, 400, 1200});
  EXPECT_EQ(call(f("get_two_unit_distance", args({a.recno, b.recno}))), 1300);
  EXPECT_EQ(call(f("set_idle", n(a.recno))), 1);
}

}  // namespace
