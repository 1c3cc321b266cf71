// The map's units made through the program's services: a unit of a known nation code joins that
// nation, one without a nation stands alone, and one whose nation code the data does not know is
// refused with a message naming the map entry.
#include "flow/unit_services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "data/nation_res.h"
#include "data/race_res.h"
#include "foundation/game_set.h"
#include "nations/nation_array.h"
#include "platform/os/os_path.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/world_scene.h"
#include "world/world_scene_objects.h"

namespace {

// Runs create_map_unit against the sample data's STD set, with one captain type registered in
// code. SetUp builds the tables the call reads, desc() fills a map entry that varies only in its
// nation code, and the test reads the result from unit_array and any refusal from
// captured_boxes(). Units made by the cases stay in unit_array until TearDown, which clears them
// before the types and nations they refer to.
class MapUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured_boxes().clear();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    // Directory listings remembered from before the change of working directory would not match
    // the sample data, so they are dropped here and again once the directory is given back.
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    race_res.init();
    nation_res.init();
    nation_array.init();
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "GUARD");
    t.hit_points = 100;
    t.rank = RANK_CAPTAIN;
    type = static_cast<int16_t>(unit_res.add(std::move(t)));
    std::snprintf(scene.name, sizeof scene.name, "s11");
  }
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    nation_array.deinit();
    nation_res.deinit();
    race_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    use_test_imports();
  }
  MapUnitDesc desc(const char* nation) const {
    MapUnitDesc d;
    d.name = "Guard Bren";
    d.type = type;
    // In this const method the scene member is const, while the descriptor takes a mutable
    // pointer.
    d.scene = const_cast<WorldScene*>(&scene);
    d.nation = nation;
    d.position = D3DVECTOR{10, 20, 30};
    d.facing = 1.5f;
    return d;
  }

  std::unique_ptr<ScopedCwd> cwd_;
  int16_t type = 0;
  WorldScene scene;
};

TEST_F(MapUnitTest, TheNationCodeOfAMapUnitDecidesWhetherItIsMade) {
  const int french = nation_array.find_by_res_id(nation_res.find("FRENCH"));
  // Above 0, so that joining this nation cannot be mistaken for the 0 of a unit that stands alone.
  ASSERT_GT(french, 0);
  struct Case {
    const char* nation;
    bool made;
    int nation_recno;
  };
  // The lower-case code must find the same nation as the upper-case one.
  const Case cases[] = {{"FRENCH", true, french},
                        {"french", true, french},
                        {"-", true, 0},
                        {"", true, 0},
                        {"NOWHERE", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nation);
    // A refusal's box must not count against the next case.
    captured_boxes().clear();
    const int recno = create_map_unit(desc(c.nation));
    EXPECT_EQ(recno != 0, c.made);
    if (!c.made) {
      ASSERT_EQ(captured_boxes().size(), 1u);
      EXPECT_EQ(captured_boxes()[0].text,
                "Unit Guard Bren in scene s11: the nation NOWHERE does not exist; the unit is not made.");
      continue;
    }
    EXPECT_TRUE(captured_boxes().empty());
    const Unit* u = unit_array[recno];
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->name, "Guard Bren");
    EXPECT_EQ(u->nation_recno, c.nation_recno);
    EXPECT_EQ(u->rank, RANK_CAPTAIN);
    EXPECT_TRUE(u->is_troop_leader());
    EXPECT_EQ(u->ai_controlled, 1);
    EXPECT_EQ(u->position.z, 30.0f);
    EXPECT_EQ(u->facing, 1.5f);
  }
  // A known nation that the running game does not hold (the test world has none): no nation.
  nation_array.deinit();
  // nation_res is still loaded, so the code is known and the unit is made with nation 0, where
  // NOWHERE was refused.
  const int recno = create_map_unit(desc("ENGLISH"));
  ASSERT_NE(unit_array[recno], nullptr);
  EXPECT_EQ(unit_array[recno]->nation_recno, 0);
}

}  // namespace
