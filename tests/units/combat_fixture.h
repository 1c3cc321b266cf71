// Units that fight on open ground without bodies: nations 1 and 2 at war and nation 3 at peace with
// both, one soldier type, an animation group whose records carry the damage and the event script of
// each blow, and tuning values that make the damage easy to reckon by hand (a weapon's damage is its
// record's damage, defence counts in full from the front, normal morale is 50). The imports of the
// player controller and the HUD are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/game_settings.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/unit_equipment.h"
#include "media/sound_res.h"
#include "nations/nation_array.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace combat_fixture {

// Equipment that answers chosen item bonuses.
class BonusEquipment final : public UnitEquipment {
 public:
  int32_t stat_bonus(int32_t code, int32_t) const override {
    for (const auto& [c, v] : bonuses)
      if (c == code) return v;
    return 0;
  }
  std::vector<std::pair<int32_t, int32_t>> bonuses;
};

struct Recorded {
  int32_t controlled = 0;
  int32_t scenario = 0;
  int32_t chain = 1;
  int32_t hit_count = 0;
  int32_t hit_count_shown = 0;  // how often the HUD was told to show the count
  int32_t target = 0;
  int32_t kill_banners = 0;
  const char* voice_key = nullptr;
};

inline Recorded rec;

class CombatTest : public ::testing::Test {
 protected:
  static constexpr uint32_t START_MS = 100000;
  static constexpr int32_t IDLE_DAMAGE = 60, SWING_DAMAGE = 66, STAB_DAMAGE = 22, THROW_DAMAGE = 40;

  void SetUp() override {
    use_test_imports();
    namespace uc = unit_constants;
    saved_ = Saved{uc::def_rat, uc::amr_def, uc::mor_nor,  uc::f_attack, uc::f_defend, uc::fall_s,
                   uc::fall_e,  uc::dist_p,  uc::amrexdef, uc::sie_udam, uc::blockang, uc::t_fallf,
                   uc::v_fallf, uc::f_fallr, uc::arr_fall, uc::str_dam,  uc::wp_damg,  uc::dex_dam};
    uc::def_rat = 100;
    uc::amr_def = 10;
    uc::mor_nor = 50;
    uc::f_attack = 100;
    uc::f_defend = 100;
    uc::fall_s = 1000;
    uc::fall_e = 3000;
    uc::dist_p = 0.5f;
    uc::amrexdef = 0.5f;
    uc::sie_udam = 0.3f;
    uc::blockang = 60;
    uc::t_fallf = 8000;
    uc::v_fallf = 4000;
    uc::f_fallr = 100;
    uc::arr_fall = 20;
    uc::str_dam = 0;
    uc::wp_damg = 0;
    uc::dex_dam = 0;
    // Blows of the player's enemies keep their damage at every difficulty.
    for (int i = 0; i < DIFFICULTY_COUNT; ++i)
      saved_damage_factor_[i] = damage_factor[i], damage_factor[i] = 1.0f;

    // No sound table: an earlier test that started the sound leaves its rows, whose waves are not here.
    sound_res.deinit();
    frame_clock = FrameClock{};
    frame_clock.game_ms = START_MS;
    misc.set_seed(4242);
    trigger_system.clear();
    rec = Recorded{};
    units_imports.controlled_unit = [] { return rec.controlled; };
    units_imports.scenario_number = [] { return rec.scenario; };
    units_imports.chain_count = [] { return rec.chain; };
    units_imports.raise_hit_count = [] { return ++rec.hit_count; };
    units_imports.show_hit_count = [] { ++rec.hit_count_shown; };
    units_imports.set_target_unit = [](int32_t u) { rec.target = u; };
    units_imports.start_kill_banner = [] { ++rec.kill_banners; };
    units_imports.rts_voice_key = [](int32_t) { return rec.voice_key; };

    for (int n = 1; n <= 3; ++n) ASSERT_NE(nation_array.create_empty(n), nullptr);
    nation_array[1]->set_hostile(2, true);
    nation_array[2]->set_hostile(1, true);

    swing_ = add_script("SWING", 250, -60, 60);
    stab_ = add_script("STAB", 100, -30, 30);
    AnimGroupEntry e;
    e.stance = 0;
    e.mood = 0;
    for (const auto& [code, damage, script] :
         std::vector<std::tuple<int16_t, int32_t, int32_t>>{{act::IDLE, IDLE_DAMAGE, swing_},
                                                            {act::ATTACK, SWING_DAMAGE, swing_},
                                                            {act::DOWNATK, STAB_DAMAGE, stab_},
                                                            {act::THROW, THROW_DAMAGE, stab_},
                                                            {act::GUARD1, 0, 0},
                                                            {act::GUARD2, 0, 0},
                                                            {act::GUARDR, 0, 0},
                                                            {act::ATTACKED, 0, 0},
                                                            {act::LATTKED, 0, 0},
                                                            {act::RATTKED, 0, 0},
                                                            {act::BATTKED, 0, 0},
                                                            {act::KNOCKDN, 0, 0},
                                                            {act::DNATKED, 0, 0},
                                                            {act::THROWN, 0, 0},
                                                            {act::DIE, 0, 0}}) {
      e.action = code;
      e.damage = damage;
      e.event_script = script;
      group_.records.push_back(e);
    }

    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 1000;
    t.trigger_mask = 0xFFFFFFFFu;  // reacts to every trigger
    soldier_ = int16_t(unit_res.add(std::move(t)));
    UnitType siege;
    std::snprintf(siege.name, sizeof siege.name, "CATAPULT");
    siege.hit_points = 1000;
    siege.unit_class = UNIT_SIEGE_WEAPON;
    siege_ = int16_t(unit_res.add(std::move(siege)));
  }

  void TearDown() override {
    namespace uc = unit_constants;
    const Saved& s = saved_;
    uc::def_rat = s.def_rat, uc::amr_def = s.amr_def, uc::mor_nor = s.mor_nor, uc::f_attack = s.f_attack;
    uc::f_defend = s.f_defend, uc::fall_s = s.fall_s, uc::fall_e = s.fall_e, uc::dist_p = s.dist_p;
    uc::amrexdef = s.amrexdef, uc::sie_udam = s.sie_udam, uc::blockang = s.blockang, uc::t_fallf = s.t_fallf;
    uc::v_fallf = s.v_fallf, uc::f_fallr = s.f_fallr, uc::arr_fall = s.arr_fall, uc::str_dam = s.str_dam;
    uc::wp_damg = s.wp_damg, uc::dex_dam = s.dex_dam;
    for (int i = 0; i < DIFFICULTY_COUNT; ++i) damage_factor[i] = saved_damage_factor_[i];
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->anim_group = nullptr;
    unit_array.clear();
    unit_res.deinit();
    item_array.deinit();
    item_res.deinit();
    animation_script_res.deinit();
    nation_array.deinit();
    trigger_system.clear();
    use_test_imports();
  }

  static int32_t add_script(const char* code, int range, int from, int to) {
    const std::string text = std::string("EventScript 1\r\nCode: ") + code +
                             "\r\nStartTime: 0\r\nRange: " + std::to_string(range) +
                             "\r\nStartHorizontalAngle: " + std::to_string(from) +
                             "\r\nEndHorizontalAngle: " + std::to_string(to) + "\r\nEND\r\n";
    return animation_script_res.add(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  }

  // A shown soldier of the nation at (x, y) facing `degrees`, idle, with normal morale and no defence.
  Unit& make(int16_t nation, float x, float y, float degrees, int16_t type = 0) {
    Unit& u = *unit_array[unit_array.add(type ? type : soldier_)];
    u.nation_recno = nation;
    u.position = D3DVECTOR{x, y, 0.0f};
    u.facing = degrees * float(std::numbers::pi / 180.0);
    u.move_angle = degrees;
    u.in_scene = 1;
    u.ai_controlled = 1;
    u.morale = 50;
    u.defense_base = 0;
    u.armour = 0;
    u.accuracy = 0;
    u.balance = 100;
    u.anim_group = &group_;
    pose(u, act::IDLE);
    return u;
  }

  // The unit's action and the record of that action.
  void pose(Unit& u, int16_t code) {
    u.action = code;
    u.anim_entry = group_.find_action(code);
  }

  struct Saved {
    int16_t def_rat;
    int32_t amr_def, mor_nor, f_attack, f_defend, fall_s, fall_e;
    float dist_p, amrexdef, sie_udam;
    int32_t blockang, t_fallf, v_fallf, f_fallr, arr_fall;
    int16_t str_dam;
    int32_t wp_damg;
    int16_t dex_dam;
  };
  Saved saved_{};
  float saved_damage_factor_[DIFFICULTY_COUNT] = {};
  AnimGroup group_;
  int32_t swing_ = 0, stab_ = 0;
  int16_t soldier_ = 0, siege_ = 0;
};

// The damage of attack value a against defence d: half the attack, plus half of what the defence
// does not meet.
inline float shaped(float a, float d) {
  return a / 2.0f + std::max(0.0f, (a - d) / 2.0f);
}

}  // namespace combat_fixture
