// The play HUD's state without a device: the target display's fill and time-out, the hero bars'
// easing and health bands, the experience queue rolling its digits, the level-up banner, the combo
// counter, the party list and its portrait test, and the unit icon keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "game/display_mode.h"
#include "screens/main_game_interface.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"

namespace {

using M = MainGameInterface;

class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    saved_w_ = display_mode.width;
    saved_h_ = display_mode.height;
    display_mode.width = 1024;
    display_mode.height = 768;
    frame_clock.game_ms = 1000;
    player_controller = PlayerController{};
    for (int t = 0; t < 8; ++t) hud_hero_types[t] = 0;
    for (const char* name : {"ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM", "ENGLISH_LIGHT_INFANTRY"}) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "%s", name);
      t.hit_points = 100;
      types_.push_back(int16_t(unit_res.add(std::move(t))));
    }
    for (int t = 0; t < 3; ++t) hud_hero_types[t] = types_[size_t(t)];
  }
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    player_controller = PlayerController{};
    for (int t = 0; t < 8; ++t) hud_hero_types[t] = 0;
    display_mode.width = saved_w_;
    display_mode.height = saved_h_;
  }
  // A unit of type index t of nation 1 with h of m hit points.
  Unit& make(int t, int32_t h = 100, int32_t m = 100, int32_t rank = 4) {
    Unit& u = *unit_array[unit_array.add(types_[size_t(t)])];
    u.nation_recno = 1;
    u.rank = rank;
    u.max_hit_point_base = m;
    u.hit_point = h;
    return u;
  }
  void control(const Unit& u) { player_controller.unit_recno = uint32_t(u.recno); }

  M hud;
  std::vector<int16_t> types_;
  int saved_w_ = 0, saved_h_ = 0;
};

TEST(HudBars, FillsAndHealthBands) {
  struct Fill {
    int32_t s, m;
    int width, fill;
  };
  // A sliver of life still shows a column; a dead target and a zero maximum show none.
  for (const Fill& f : {Fill{1, 400, 94, 1}, Fill{0, 400, 94, 0}, Fill{400, 400, 94, 94},
                        Fill{200, 400, 78, 39}, Fill{5, 0, 94, 0}})
    EXPECT_EQ(M::bar_fill(f.s, f.m, f.width), f.fill) << f.s << "/" << f.m;
  struct Band {
    int32_t h, m;
    uint8_t band;
  };
  for (const Band& b : {Band{67, 100, 0}, Band{66, 100, 0}, Band{65, 100, 3}, Band{33, 100, 3},
                        Band{32, 100, 5}, Band{0, 0, 0}})
    EXPECT_EQ(M::health_band(b.h, b.m), b.band) << b.h << "/" << b.m;
}

TEST_F(HudTest, TargetTimesOutAfter3000ms) {
  Unit& hero = make(0);
  Unit& enemy = make(3, 400, 400, 0);
  control(hero);
  hud.set_player_unit(hero.recno);
  hud.set_target_unit(enemy.recno);
  EXPECT_EQ(hud.target_recno, enemy.recno);
  EXPECT_EQ(hud.target_hp_shown, 400);
  // A hit lowers the points: the bar eases by 40; hitting again keeps the shown value and restarts
  // the time.
  enemy.hit_point = 300;
  frame_clock.game_ms = 2000;
  hud.animate();
  EXPECT_EQ(hud.target_hp_shown, 360);
  hud.set_target_unit(enemy.recno);
  EXPECT_EQ(hud.target_hp_shown, 360);
  EXPECT_EQ(hud.target_time, 2000u);
  frame_clock.game_ms = 5000;
  hud.animate();
  EXPECT_EQ(hud.target_recno, enemy.recno) << "3000 ms is not yet enough";
  frame_clock.game_ms = 5001;
  hud.animate();
  EXPECT_EQ(hud.target_recno, 0);
  // A dead target's bar drops at once.
  hud.set_target_unit(enemy.recno);
  enemy.hit_point = 0;
  hud.animate();
  EXPECT_EQ(hud.target_hp_shown, 0);
}

TEST_F(HudTest, HeroBarsEaseAndExperienceDropsAtOnce) {
  Unit& hero = make(0, 100, 100);
  hero.experience = 100;
  control(hero);
  hud.set_player_unit(hero.recno);
  EXPECT_EQ(hud.hero_hp_shown, 100);
  hero.hit_point = 60;
  hero.experience = 1300;
  hud.animate();
  EXPECT_EQ(hud.hero_hp_shown, 91);
  EXPECT_EQ(hud.hero_exp_shown, 600);
  for (int i = 0; i < 4; ++i) hud.animate();
  EXPECT_EQ(hud.hero_hp_shown, 60);
  EXPECT_EQ(hud.health_state, 3);
  EXPECT_EQ(hud.hero_exp_shown, 1300);
  hero.experience = 200;
  hud.animate();
  EXPECT_EQ(hud.hero_exp_shown, 200);
}

TEST_F(HudTest, ExperienceQueueRollsTheDigits) {
  Unit& hero = make(0);
  control(hero);
  hud.add_experience_gain(0);
  hud.add_experience_gain(-5);
  EXPECT_EQ(hud.exp_count, 0) << "nothing to roll";
  for (int i = 0; i < 10; ++i) hud.add_experience_gain(57 + i);
  EXPECT_EQ(hud.exp_count, 9) << "the tenth gain is dropped";
  EXPECT_EQ(hud.exp_value[8], 65);
  // The ones settle first in steps of 2 while the gap exceeds 1, then the tens.
  std::vector<int32_t> shown;
  while (hud.exp_stage[0] == 0 && shown.size() < 20) {
    hud.draw_experience_gains();
    shown.push_back(hud.exp_shown[0]);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{2, 4, 6, 7, 27, 47, 57, 57}));
  EXPECT_EQ(hud.exp_stage[0], 1);
  // Held 1500 ms, then it leaves over 300 ms and the next one moves up.
  hud.draw_experience_gains();
  hud.draw_experience_gains();
  EXPECT_EQ(hud.exp_stage[0], 2);
  frame_clock.game_ms += 1500;
  hud.draw_experience_gains();
  hud.draw_experience_gains();
  EXPECT_EQ(hud.exp_stage[0], 4);
  frame_clock.game_ms += 300;
  hud.draw_experience_gains();
  EXPECT_EQ(hud.exp_count, 8);
  EXPECT_EQ(hud.exp_value[0], 58);
}

TEST_F(HudTest, LevelUpRestartsAndComboEndsInCommandMode) {
  Unit& hero = make(0);
  hero.level = 3;
  control(hero);
  hud.show_level_up();
  frame_clock.game_ms += 500;
  hud.draw_level_up();
  hud.draw_level_up();
  EXPECT_EQ(hud.level_up_stage, 3);
  hero.level = 4;
  hud.show_level_up();
  EXPECT_EQ(hud.level_up_stage, 1);
  EXPECT_EQ(hud.level_up_level, 4);

  player_controller.hit_count = 2;
  hud.show_combo_counter();
  EXPECT_EQ(hud.combo_count, 2);
  player_controller.mode = PlayerController::COMMAND_MODE;
  hud.draw_combo_counter();
  EXPECT_EQ(hud.combo_active, 0);
  EXPECT_EQ(player_controller.hit_count, 0);
}

TEST_F(HudTest, PartyListAndPortraitTest) {
  Unit& zera = make(0);
  make(1);                 // Brul
  make(2, 100, 100, 3);    // a captain: no portrait
  Unit& hidden = make(2);  // hidden in the command interface
  hidden.hide_in_command_interface = 1;
  Unit& other = make(1);  // a second Brul: the lower number keeps the place
  other.nation_recno = 1;
  control(zera);
  hud.rebuild_party();
  ASSERT_EQ(hud.party_count, 2);
  EXPECT_EQ(hud.party_units[0], zera.recno);
  EXPECT_EQ(hud.party_units[1], 2);
  // Two members sit in slots 6 and 7: slot 6's portrait centre is (W - 685 + 552, H - 58).
  const int cx = 1024 - 685 + 92 * 6, cy = 768 - 58;
  EXPECT_EQ(hud.party_member_at(cx + 36, cy), zera.recno);
  EXPECT_EQ(hud.party_member_at(cx + 36, cy + 1), 0) << "36.01 px away";
  EXPECT_EQ(hud.party_member_at(cx + 92, cy), 2);
  EXPECT_EQ(M::slot_x(5), 69 + 92 * 5 + 224);
}

TEST_F(HudTest, MarkersBlinkWithTheLevelUpMarkAndStandWithoutAStep) {
  Unit& zera = make(0);
  control(zera);
  hud.rebuild_party();
  ASSERT_EQ(hud.party_count, 1);
  const int32_t saved = unit_constants::levstep;
  // With the mark the slot's blinking starts; without it the time is forgotten.
  unit_constants::levstep = 250;
  zera.level_up_shown = 1;
  hud.draw_party_markers();
  EXPECT_EQ(hud.marker_time[7], frame_clock.game_ms);
  // A step of 0 ms does not divide by zero: the arrows stand.
  unit_constants::levstep = 0;
  frame_clock.game_ms += 600;
  hud.draw_party_markers();
  zera.level_up_shown = 0;
  hud.draw_party_markers();
  EXPECT_EQ(hud.marker_time[7], 0u);
  unit_constants::levstep = saved;
}

TEST(HudIcons, KeysByTypeName) {
  struct Case {
    const char* name;
    const char* key;
  };
  for (const Case& c :
       {Case{"cannon", "canon"}, Case{"CaNnOn", "canon"}, Case{"AUTOBOW2", "CROSSBOW"},
        Case{"autobow", "CROSSBOW"}, Case{"mer_ex_archer_captain", "M_ARCC"}, Case{"ODEL_WICKERN", "WICKERN"},
        Case{"ENGLISH_SPY", nullptr}, Case{"FRENCH_ARCHER", nullptr}, Case{"ZERA_OF_VOL", nullptr}}) {
    const char* key = M::unit_icon_key(c.name);
    if (c.key)
      EXPECT_STREQ(key, c.key) << c.name;
    else
      EXPECT_EQ(key, nullptr) << c.name;
  }
  struct Armour {
    const char* short_name;
    const char* armour;
    const char* portrait;
  };
  for (const Armour& a :
       {Armour{"Zera", "ZERA_ARMOR_LV1", "ZERAC2"}, Armour{"ZERA", "zera_armor_lv2", "ZERAC1"},
        Armour{"Brul", "BRUL_ARMOR_LV1", "BRULC1"}, Armour{"Mirvald", "MIRVALD_ARMOR_LV3", "MIRVALC3"},
        Armour{"Quilm", nullptr, "QUILM"}, Armour{"Zera", "SHIELD", nullptr},
        Armour{"Captain", nullptr, nullptr}}) {
    const char* p = M::armour_portrait(a.short_name, a.armour);
    if (a.portrait)
      EXPECT_STREQ(p, a.portrait) << a.short_name;
    else
      EXPECT_EQ(p, nullptr) << a.short_name;
  }
}

}  // namespace
