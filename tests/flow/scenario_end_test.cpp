// The campaign's carry-over at the end of a scenario: continue writes the party, the copies of the
// fallen heroes, both item lists, the gold, the play time and the command points into the current
// profile, which reads back equal from its file; without a profile nothing is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "game/game_file.h"
#include "game/profile.h"
#include "game/profile_array.h"
#include "game/stored_unit.h"
#include "screens/ending_interface.h"
#include "screens/objective_menu_interface.h"
#include "screens/scenario_end_interface.h"
#include "screens/screen_imports.h"
#include "screens/vict_interface.h"
#include "tests/flow/battle_folder_test.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

class ScenarioEndProfile : public BattleFolderTest {
 protected:
  ~ScenarioEndProfile() override {
    unit_array.clear();
    game.scenario.reset();
    for (int16_t** list : {&game.unique_items, &game.known_items}) {
      if (*list) mem_del(*list);
      *list = nullptr;
    }
    game.unique_count = game.unique_capacity = game.known_count = game.known_capacity = 0;
    game.gold = 0;
    game.total_play_time = 0;
    player_controller.command_points = 0;
  }
  Unit& hero(const char* type, int16_t level) {
    Unit& u = *unit_array[unit_array.add(int16_t(unit_res.find(type)))];
    u.rank = RANK_GENERAL;
    u.level = level;
    return u;
  }
};

TEST_F(ScenarioEndProfile, ContinueCarriesThePartyAndTheFallenIntoTheProfileFile) {
  Profile* profile = profile_array.current();
  ASSERT_NE(profile, nullptr);
  std::snprintf(profile->name, sizeof profile->name, "%s", "Tester");
  hero("ZERA_OF_VOL", 4);
  // Brul fell in this scenario: the scenario keeps his copy.
  Unit& fallen = hero("BRUL_DE_KOVS", 3);
  auto copy = std::make_unique<StoredUnit>();
  fallen.store_record(*copy);
  unit_array.del(unit_array.find_by_type(fallen.unit_type));
  game.scenario.fallen_generals.push_back(std::move(copy));
  for (int16_t t : {7, 9}) game.add_unique_item_given(t);
  for (int16_t t : {3, 4, 5}) game.add_known_item(t);
  game.gold = 1234;
  game.total_play_time = 987654;
  player_controller.command_points = 17;

  game.store_campaign_in_profile();

  for (const Profile* p : {static_cast<const Profile*>(profile), static_cast<const Profile*>(nullptr)}) {
    Profile read;
    if (!p) {
      read.init("Tester");
      ASSERT_EQ(read.load(), 1) << "the profile was saved";
      p = &read;
    }
    SCOPED_TRACE(p == profile ? "in memory" : "read back");
    EXPECT_EQ(p->unique_items, (std::vector<int16_t>{7, 9}));
    EXPECT_EQ(p->known_items, (std::vector<int16_t>{3, 4, 5}));
    EXPECT_EQ(p->gold, 1234);
    EXPECT_EQ(p->play_time, 987654u);
    EXPECT_EQ(p->command_points, 17);
    for (const char* name : {"ZERA_OF_VOL", "BRUL_DE_KOVS"}) {
      const HeroEntry* e = const_cast<Profile*>(p)->find_entry(name);
      ASSERT_NE(e, nullptr) << name;
      ASSERT_NE(e->hero, nullptr) << name;
      EXPECT_EQ(e->hero->fields().i16(unit_image::UNIT_TYPE), unit_res.find(name)) << name;
    }
    EXPECT_EQ(const_cast<Profile*>(p)->find_entry("BRUL_DE_KOVS")->hero->fields().i16(unit_image::LEVEL), 3);
  }
}

TEST_F(ScenarioEndProfile, WithoutAProfileNothingIsWritten) {
  profile_array.discard();
  hero("ZERA_OF_VOL", 4);
  game.gold = 5;
  game.store_campaign_in_profile();
  EXPECT_EQ(profile_array.current(), nullptr);
  profile_array.init(0);
}

// Continue counts up from the next number to the first scenario whose file the data holds.
TEST_F(ScenarioEndProfile, TheNextScenarioIsTheNextOneTheDataHolds) {
  EXPECT_EQ(ObjectiveMenuInterface::next_scenario(1), 5) << "the sample holds scenarios 1 and 5";
  EXPECT_EQ(ObjectiveMenuInterface::next_scenario(5), 0);
  put("SCENARIO/scenario_03.SCR", {'x'});
  EXPECT_EQ(ObjectiveMenuInterface::next_scenario(1), 3);
  EXPECT_EQ(ObjectiveMenuInterface::next_scenario(3), 5);
  EXPECT_EQ(ObjectiveMenuInterface::next_scenario(8), 0);
  static std::vector<int> started;
  started.clear();
  screen_imports.start_battle = [](int scenario, int part, int continuing) {
    started.insert(started.end(), {scenario, part, continuing});
  };
  screen_imports.scenario_number = [] { return int32_t{1}; };
  scenario_end_interface.input();
  EXPECT_EQ(started, (std::vector<int>{3, 1, 1}));
  wire_services();
}

// A game saved after its part was won shows the victory notice again when it is resumed.
TEST_F(ScenarioEndProfile, ResumingAWonPartRaisesTheNoticeAgain) {
  put("no_save_preview_pict.sys", {});
  for (int8_t won : {1, 0}) {
    SCOPED_TRACE(won);
    vict_interface.close();
    battle.start(1, 2, 0);
    ASSERT_EQ(battle.enter_part(), 1) << battle.error;
    game.end_state = won;
    GameFile slot;
    slot.set_path("SAVE\\won.SAV");
    ASSERT_EQ(slot.save(), 1);
    battle.end(0);
    EXPECT_FALSE(vict_interface.is_active());
    ASSERT_EQ(battle.resume(&slot), 1) << battle.error;
    EXPECT_EQ(vict_interface.is_active() != 0, won == 1);
    battle.end(0);
  }
  vict_interface.close();
  game.end_state = 0;
}

// An ending opened over the main menu (no part runs) still ends with the credits.
TEST_F(ScenarioEndProfile, AnEndingOverTheMainMenuLeadsToTheCredits) {
  ending_interface.build();
  ASSERT_FALSE(battle.is_running());
  ending_interface.open(EndingInterface::BAD);
  frame_clock.elapsed_ms = 100;
  for (int i = 0; i < 100000 && ending_interface.is_active(); ++i) {
    ending_interface.animate();
    ending_interface.draw();
  }
  EXPECT_FALSE(ending_interface.is_active());
  EXPECT_EQ(sys.requested_state, AppState::credits);
  EXPECT_FALSE(battle.is_running());
  ending_interface.free();
  sys.requested_state = sys.current_state;
  frame_clock = FrameClock{};
}

}  // namespace
