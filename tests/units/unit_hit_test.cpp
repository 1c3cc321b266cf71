// Triggers reaching units: whether a blow lands (the guard, the swing sector and reach, the side it
// comes from), what a landed blow does (targets, events, the player's hit counter, the reaction and
// the knock-back), down attacks, throws, prisoners, the shots that pass a unit, and the cues of a
// badly hurt general.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/mem.h"
#include "items/item.h"
#include "media/sound_3d.h"
#include "media/sound_3d_buffer.h"
#include "media/sound_channel.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "tests/units/combat_fixture.h"

namespace {

using namespace combat_fixture;
using namespace act;

// Tests call take_melee_hit for the damage of one blow, or send a trigger through hit_by_trigger
// and check its answer. Seen here are 0 from a prisoner who ignores it, 1 from a unit that has
// dealt with it, landed or not, and 2 when a throw or down attack is used up on the unit.
class UnitHitTest : public CombatTest {
 protected:
  // A trigger of the type from the unit, as the attacking action adds it.
  static int16_t trigger_from(uint32_t type, const Unit& source, int16_t victim = 0) {
    // Number and position are read from the source now, so place it before calling.
    return int16_t(trigger_system.add(type, TriggerSystem::TO_UNITS, victim, TriggerSystem::FROM_UNIT,
                                      source.recno, 1, source.position.x, source.position.y,
                                      source.position.z, 300.0f, 0, START_MS, START_MS, 1, nullptr, 0));
  }
  // An attacker of nation 2 at the origin facing +x, swinging (its blow's attack value is 60).
  Unit& swinger() {
    Unit& a = make(2, 0, 0, 0);
    pose(a, ATTACK);
    return a;
  }
  // A defender of nation 1 on the x axis, facing `degrees`.
  Unit& defender(float x, float degrees) { return make(1, x, 0, degrees); }
};

// Facing 180 looks straight at the attacker at the origin. 239 is 59 degrees off and still blocks,
// 241 is 61 off and does not, so the limit lies between. A block takes no hit points and turns
// GUARD1 into GUARDR; a failed guard leaves the action alone in this direct call.
TEST_F(UnitHitTest, AGuardFacingTheAttackerBlocks) {
  struct Case {
    const char* what;
    int16_t action;
    float facing;  // the attacker stands at bearing facing - 180
    bool blocked;
    int16_t then;
  };
  const Case cases[] = {
      {"GUARD1 facing the attacker", GUARD1, 180.0f, true, GUARDR},
      {"GUARD1 within BLOCKANG", GUARD1, 239.0f, true, GUARDR},
      {"GUARD1 beyond BLOCKANG", GUARD1, 241.0f, false, GUARD1},
      {"GUARD1 with its back to the attacker", GUARD1, 0.0f, false, GUARD1},
      {"GUARD2 does not block", GUARD2, 180.0f, false, GUARD2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& a = swinger();
    Unit& d = defender(50, c.facing);
    pose(d, c.action);
    const float damage = d.take_melee_hit(a.recno);
    EXPECT_EQ(damage == 0.0f, c.blocked);
    EXPECT_EQ(d.hit_point, c.blocked ? 1000 : 1000 - int32_t(damage));
    EXPECT_EQ(d.action, c.then);
  }
}

// Defence 50 against an attack value of 60: 35 from the front, 40 from the side, 45 from behind.
TEST_F(UnitHitTest, TheSideOfTheBlowDecidesHowMuchDefenceItIgnores) {
  struct Case {
    float facing;  // the attacker's bearing from the defender is facing - 180
    float want;
  };
  // 60 - 35 = 25, so from the front half of the 50 counts, from the side 20 and from behind 15.
  // The angle is taken off the line to the attacker: 225 is 45 off and still front, 226 is side,
  // 315 is 135 off and still side, 317 is behind.
  for (const Case& c : {Case{180.0f, 35.0f}, Case{225.0f, 35.0f}, Case{226.0f, 40.0f}, Case{270.0f, 40.0f},
                        Case{90.0f, 40.0f}, Case{315.0f, 40.0f}, Case{317.0f, 45.0f}, Case{0.0f, 45.0f}}) {
    SCOPED_TRACE(c.facing);
    Unit& a = swinger();
    Unit& d = defender(50, c.facing);
    d.defense_base = 50;
    EXPECT_FLOAT_EQ(d.take_melee_hit(a.recno), c.want);
  }
}

TEST_F(UnitHitTest, ABlowLandsOnlyWithinReachSectorAndHostility) {
  struct Case {
    const char* what;
    float x, y;
    int16_t nation;
    void (*change)(Unit& attacker, Unit& defender);
    bool lands;
  };
  const auto none = [](Unit&, Unit&) {};
  constexpr float DEG = float(std::numbers::pi / 180.0);
  // The swing reaches 250, inclusive, and the spear's 30 raises that to 280, so 270 lands. The
  // sector's half width lies between 59 and 61 degrees, tried on one side each. The later cases
  // stand at 100 straight ahead, where only the changed nation or state can make the blow miss.
  const Case cases[] = {
      {"within reach", 250, 0, 1, none, true},
      {"beyond the script's range", 251, 0, 1, none, false},
      {"the hand item's reach is added", 270, 0, 1,
       [](Unit& a, Unit&) {
         // A hand holds the number of an item object, not of a type, so the spear is added as a
         // type first and an item is made from it.
         ItemInfo spear;
         spear.reach = 30;
         a.right_hand_item = int16_t(item_array.create(item_res.add(spear)));
       },
       true},
      {"inside the sector's edge", 100 * std::cos(DEG * 59), -100 * std::sin(DEG * 59), 1, none, true},
      {"beside the sector", 100 * std::cos(DEG * 61), 100 * std::sin(DEG * 61), 1, none, false},
      {"a friend", 100, 0, 3, none, false},
      {"an attacker that is not shown", 100, 0, 1, [](Unit& a, Unit&) { a.in_scene = 0; }, false},
      {"an invulnerable defender", 100, 0, 1, [](Unit&, Unit& d) { d.invincibility_time = 500; }, false},
      {"a defender in its own rush", 100, 0, 1, [](Unit&, Unit& d) { d.action = RUSH; }, false},
      {"a dying defender", 100, 0, 1, [](Unit&, Unit& d) { d.action = DIE; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& a = swinger();
    Unit& d = make(c.nation, c.x, c.y, 180);
    c.change(a, d);
    EXPECT_EQ(d.take_melee_hit(a.recno) > 0.0f, c.lands);
  }
  Unit& a = swinger();
  EXPECT_EQ(a.take_melee_hit(a.recno), 0.0f);  // nobody hits himself
}

TEST_F(UnitHitTest, ALandedBlowMarksTargetsEventsAndThePlayersHitCount) {
  Unit& hero = swinger();
  rec.controlled = hero.recno;
  hero.ai_controlled = 0;
  Unit& d = defender(50, 180);
  EXPECT_EQ(d.hit_by_trigger(trigger_from(TriggerSystem::ATTACK, hero)), 1);
  EXPECT_EQ(d.hit_point, 1000 - 60);
  EXPECT_EQ(d.target_recno, hero.recno);
  EXPECT_EQ(hero.target_recno, d.recno);
  EXPECT_EQ(rec.target, d.recno);
  EXPECT_EQ(rec.hit_count, 1);
  EXPECT_EQ(rec.hit_count_shown, 0);  // from the second hit on
  EXPECT_EQ(d.action, ATTACKED);      // the blow came from the front
  EXPECT_EQ(d.accuracy, 10);
  // 3500 / 100 = 35 is taken, leaving 65.
  EXPECT_EQ(d.balance, 100 - (3000 + 500) / 100);
  EXPECT_EQ(d.aim_state, 1);
  // Event 1 records who struck; event 2, which a throw adds, must be absent.
  ASSERT_NE(d.find_event(1), nullptr);
  EXPECT_EQ(d.find_event(1)->value_a, hero.recno);
  EXPECT_EQ(d.find_event(2), nullptr);

  EXPECT_EQ(d.hit_by_trigger(trigger_from(TriggerSystem::ATTACK, hero)), 1);
  EXPECT_EQ(rec.hit_count, 2);
  EXPECT_EQ(rec.hit_count_shown, 1);
  // think_now counts the events waiting, one from each blow. Reading them with find_event did not
  // remove any.
  EXPECT_EQ(d.think_now, 2);

  // A missed blow answers 1 and changes nothing.
  Unit& far = defender(900, 180);
  EXPECT_EQ(far.hit_by_trigger(trigger_from(TriggerSystem::ATTACK, hero)), 1);
  EXPECT_EQ(far.hit_point, 1000);
  EXPECT_EQ(far.think_now, 0);
  EXPECT_EQ(rec.hit_count, 2);
}

TEST_F(UnitHitTest, TheEventListHoldsTen) {
  Unit& u = defender(0, 0);
  // Kinds alternate 1, 2, 1, 2 with the value i, so the first event of kind 2 carries 1, which
  // find_event returns below.
  for (int i = 0; i < Unit::EVENT_COUNT; ++i) EXPECT_EQ(u.add_event(i % 2 + 1, int16_t(i), 0), 1);
  EXPECT_EQ(u.add_event(1, 99, 0), 0);
  EXPECT_EQ(u.think_now, Unit::EVENT_COUNT);
  EXPECT_EQ(u.find_event(2)->value_a, 1);
  // think_now is the length of the list, so setting it to 0 empties the list without touching the
  // entries.
  u.think_now = 0;
  EXPECT_EQ(u.find_event(1), nullptr);
}

// The first blow answers 2 and moves the unit from KNOCKDN to DNATKED with guard_hit set; in that
// state the second answers 1 and changes nothing. A standing unit is not hurt at all.
TEST_F(UnitHitTest, ADownAttackLandsOnceOnALyingUnit) {
  Unit& a = make(2, 0, 0, 0);
  pose(a, DOWNATK);
  Unit& lying = defender(50, 180);
  pose(lying, KNOCKDN);
  lying.fallen_time = 1234;
  EXPECT_EQ(lying.hit_by_trigger(trigger_from(TriggerSystem::DOWN_ATTACK, a)), 2);
  const int32_t after_first = lying.hit_point;
  EXPECT_LT(after_first, 1000);
  EXPECT_EQ(lying.action, DNATKED);
  EXPECT_EQ(lying.guard_hit, 1);
  EXPECT_EQ(lying.fallen_time, 0);
  EXPECT_EQ(lying.think_now, 1);
  EXPECT_EQ(lying.hit_by_trigger(trigger_from(TriggerSystem::DOWN_ATTACK, a)), 1);
  EXPECT_EQ(lying.hit_point, after_first);
  EXPECT_EQ(lying.think_now, 1);

  Unit& standing = defender(50, 180);
  EXPECT_EQ(standing.hit_by_trigger(trigger_from(TriggerSystem::DOWN_ATTACK, a)), 1);
  EXPECT_EQ(standing.hit_point, 1000);
}

// The answer is 2 for friend and enemy alike, but only the enemy is hurt and thrown. The friend is
// an obstacle that uses the throw up.
TEST_F(UnitHitTest, AThrowIsConsumedByTheFirstUnitItReachesHostileOrNot) {
  Unit& thrower = make(1, 100, 200, 90);
  pose(thrower, THROW);
  Unit& friend_ = make(3, 100, 250, 270);
  EXPECT_EQ(friend_.hit_by_trigger(trigger_from(TriggerSystem::THROW, thrower)), 2);
  EXPECT_EQ(friend_.hit_point, 1000);
  EXPECT_EQ(friend_.action, IDLE);
  EXPECT_EQ(friend_.think_now, 0);

  Unit& enemy = make(2, 100, 250, 270);
  EXPECT_EQ(enemy.hit_by_trigger(trigger_from(TriggerSystem::THROW, thrower)), 2);
  EXPECT_EQ(enemy.hit_point, 1000 - (0 + 100) * THROW_DAMAGE / 100);
  EXPECT_EQ(enemy.action, THROWN);
  ASSERT_NE(enemy.find_event(2), nullptr);
  EXPECT_NEAR(enemy.position.x, 100.0f, 1e-3f);
  // The thrower at y 200 faces 90 degrees, along +y. The enemy is moved from 250 to 260, that is
  // 60 in front of him, and his move angle is 270, the way he already faced.
  EXPECT_NEAR(enemy.position.y, 260.0f, 1e-3f);
  EXPECT_NEAR(enemy.move_angle, 270.0f, 1e-3f);
}

// Answer 0 means the trigger was passed over; the interaction answers 1 and names him in the
// hero's interact_unit. prisoner_can_be_attacked then lets blows hurt him, still without a
// reaction.
TEST_F(UnitHitTest, APrisonerIgnoresEverythingButAnInteraction) {
  Unit& hero = swinger();
  rec.controlled = hero.recno;
  Unit& p = defender(50, 180);
  p.prisoner = 1;
  EXPECT_EQ(p.hit_by_trigger(trigger_from(TriggerSystem::ATTACK, hero)), 0);
  EXPECT_EQ(p.hit_point, 1000);
  EXPECT_EQ(p.hit_by_trigger(trigger_from(TriggerSystem::INTERACT, hero)), 1);
  EXPECT_EQ(hero.interact_unit, p.recno);  // the hero faces him within 100
  p.prisoner_can_be_attacked = 1;
  EXPECT_EQ(p.hit_by_trigger(trigger_from(TriggerSystem::ATTACK, hero)), 1);
  EXPECT_EQ(p.hit_point, 1000 - 60);
  EXPECT_EQ(p.action, IDLE);  // a prisoner does not react
}

TEST_F(UnitHitTest, AShotPassesFriendsAndUnitsOnTheGround) {
  struct Case {
    const char* what;
    int16_t shooter_nation;
    int16_t action;
    bool spared;
  };
  const Case cases[] = {
      {"a friend's shot", 3, IDLE, true},   {"an enemy's shot", 2, IDLE, false},
      {"on the ground", 2, KNOCKDN2, true}, {"getting up", 2, STANDUP, true},
      {"beaten down", 2, DNATKED, true},    {"thrown off the horse", 2, H_DROP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& shooter = make(c.shooter_nation, 0, 0, 0);
    Unit& u = defender(500, 180);
    pose(u, c.action);
    EXPECT_EQ(u.spared_by_shot(shooter.recno), c.spared);
  }
  Unit& u = defender(500, 180);
  EXPECT_FALSE(u.spared_by_shot(999));  // a shooter that is gone spares nobody standing
}

// An archer of nation 2 at the origin with a bow; the target stands 500 away on the x axis.
TEST_F(UnitHitTest, ShotsReactByWhatHitAndHowTheUnitStands) {
  ItemInfo bow;
  bow.type_code = 11;
  bow.main_effect_base = 100;
  const int16_t bow_type = item_res.add(bow);
  struct Case {
    const char* what;
    uint32_t type;
    int16_t shooter_nation;
    int16_t action;   // of the target, which faces the archer
    int32_t deflect;  // the target's ARROW_DEFLECT_OFF bonus
    bool lands;
    int16_t then;
  };
  // Standing units stagger from an arrow and fall from a stone or an explosive arrow. A lying unit
  // is passed by an arrow but beaten down by an explosive one. Guard, friendship and deflection
  // stop an arrow without damage, event or new target.
  const Case cases[] = {
      {"an arrow from the front", TriggerSystem::ARROW_ATTACK, 2, IDLE, 0, true, ATTACKED},
      {"a stone knocks a unit on foot down", TriggerSystem::STONE_ATTACK, 2, IDLE, 0, true, KNOCKDN},
      {"an arrow passes over a lying unit", TriggerSystem::ARROW_ATTACK, 2, KNOCKDN, 0, false, KNOCKDN},
      {"an explosive arrow beats a lying unit down", TriggerSystem::EXPLOSIVE_ARROW_ATTACK, 2, KNOCKDN, 0,
       true, DNATKED},
      {"an explosive arrow knocks a unit on foot down", TriggerSystem::EXPLOSIVE_ARROW_ATTACK, 2, IDLE, 0,
       true, KNOCKDN},
      {"a guard facing the archer blocks", TriggerSystem::ARROW_ATTACK, 2, GUARD1, 0, false, GUARDR},
      {"a friend's arrow", TriggerSystem::ARROW_ATTACK, 3, IDLE, 0, false, IDLE},
      {"a deflected arrow", TriggerSystem::ARROW_ATTACK, 2, IDLE, 100, false, IDLE},
      {"a stone is never deflected", TriggerSystem::STONE_ATTACK, 2, IDLE, 100, true, KNOCKDN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& archer = make(c.shooter_nation, 0, 0, 0);
    ASSERT_TRUE(archer.equipment->set_ranged_slot(bow_type, 0, 1));
    Unit& target = defender(500, 180);
    pose(target, c.action);
    // The bonus equipment replaces the target's own, so the deflection of this case is the only
    // bonus it is given.
    auto equipment = std::make_unique<BonusEquipment>();
    equipment->bonuses = {{UnitEquipment::ARROW_DEFLECT_OFF, c.deflect}};
    target.equipment = std::move(equipment);
    EXPECT_EQ(target.hit_by_trigger(trigger_from(c.type, archer)), 1);
    EXPECT_EQ(target.hit_point < 1000, c.lands);
    EXPECT_EQ(target.think_now, c.lands ? 1 : 0);
    EXPECT_EQ(target.target_recno, c.lands ? archer.recno : 0);
    EXPECT_EQ(target.action, c.then);
    if (c.lands && c.then == ATTACKED) {
      // Only a shot that leaves the unit on its feet is checked for lost balance: arr_fall is
      // taken off the full 100.
      EXPECT_EQ(target.balance, 100 - unit_constants::arr_fall);
    }
    if (c.then == DNATKED) {
      EXPECT_EQ(target.guard_hit, 1);
    }
  }
}

TEST_F(UnitHitTest, AKegBlastKnocksDownTheUnitsItReachesWhileItIsLive) {
  ItemInfo keg;
  const int32_t item = item_array.create(item_res.add(keg));
  Item& blast = *item_array[item];
  blast.damage = 100;
  blast.nation = 2;
  blast.active = 1;
  // Each call adds a new trigger at the origin, sent by the item and not by a unit; the damage,
  // nation and live flag sit on the item.
  const auto from_keg = [&] {
    return int16_t(trigger_system.add(TriggerSystem::EXPLOSIVE_KEG_ATTACK, TriggerSystem::TO_UNITS, 0,
                                      TriggerSystem::FROM_ITEM, int16_t(item), 1, 0, 0, 0, 300.0f, 0,
                                      START_MS, START_MS, 1, nullptr, 0));
  };
  Unit& near = defender(100, 0);
  EXPECT_EQ(near.hit_by_trigger(from_keg()), 1);
  EXPECT_EQ(near.hit_point, 1000 - 100);
  EXPECT_EQ(near.action, KNOCKDN);
  EXPECT_EQ(near.aim_state, 1);
  EXPECT_EQ(near.think_now, 1);
  // Lying, it is not hit again.
  EXPECT_EQ(near.hit_by_trigger(from_keg()), 1);
  EXPECT_EQ(near.hit_point, 1000 - 100);
  // A keg that is no longer live hurts nobody.
  blast.active = 0;
  // A new unit still on its feet, so only the cleared flag can be what spares it.
  Unit& other = defender(100, 0);
  EXPECT_EQ(other.hit_by_trigger(from_keg()), 1);
  EXPECT_EQ(other.hit_point, 1000);
}

// The sounds of the tests, each a tenth of a second of tone, sorted by name.
class UnitHitSoundTest : public UnitHitTest {
 protected:
  // The base set-up comes first, then the device, then the channels; the buffers below can only be
  // made on an open device. TearDown undoes this in reverse.
  void SetUp() override {
    UnitHitTest::SetUp();
    sound_3d.init();
    ASSERT_TRUE(sound_3d.is_open());
    sound_man.init();
    const char* names[] = {"GUARD", "RTS_TEST_009", "RTS_TEST_010"};
    // The memory is raw and zeroed, so each entry is built in place with placement new before use.
    sound_res.entries = static_cast<SoundInfo*>(mem_get_zero(sizeof(SoundInfo) * std::size(names)));
    std::vector<int16_t> pcm(2205);
    // 25 samples up and 25 down: a square wave of 22050 / 50 = 441 Hz.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i % 50 < 25 ? 8000 : -8000);
    for (size_t i = 0; i < std::size(names); ++i) {
      SoundInfo& s = *new (&sound_res.entries[i]) SoundInfo();
      std::snprintf(s.name, sizeof s.name, "%s", names[i]);
      // Ids count from 1, as playing() takes an id of 0 for a channel without a sound.
      s.sound_id = int16_t(i + 1);
      s.variants = 1;
      s.max_distance = 100000.0f;
      s.loaded_buffer = sound_3d.create_buffer();
      s.loaded_buffer->upload(pcm.data(), int32_t(pcm.size() * 2), 1, 22050, 16);
    }
    sound_res.count = int16_t(std::size(names));
  }
  void TearDown() override {
    sound_man.deinit();
    sound_res.deinit();
    sound_3d.deinit();
    UnitHitTest::TearDown();
  }
  // The names of the sounds on the channels, in channel order.
  static std::vector<std::string> playing() {
    std::vector<std::string> names;
    for (int16_t n = 1; n <= SoundMan::CHANNELS; ++n)
      if (const SoundChannel* c = sound_man.channel(n); c->sound_id() > 0)
        names.push_back(sound_res[c->sound_id()]->name);
    return names;
  }
};

TEST_F(UnitHitSoundTest, ABlockSoundsAtTheGuard) {
  Unit& a = swinger();
  Unit& d = defender(50, 180);
  pose(d, GUARD1);
  EXPECT_EQ(d.take_melee_hit(a.recno), 0.0f);
  EXPECT_EQ(playing(), std::vector<std::string>{"GUARD"});
}

// Each blow takes 60 hit points.
TEST_F(UnitHitSoundTest, ABadlyHurtGeneralSpeaksAtHalfAndAQuarter) {
  struct Case {
    const char* what;
    int32_t rank, max, points;
    const char* key;
    std::vector<std::string> heard;
  };
  // A cue sounds when the blow carries the points below a limit: 180 to 120 of 300 crosses half
  // and plays 009; of 600 it goes from 30 to 20 percent, crossing a quarter, and plays 010. 360 to
  // 300 of 600 stops exactly at half and stays silent.
  const Case cases[] = {
      {"60 % to 40 %", RANK_GENERAL, 300, 180, "_TEST_", {"RTS_TEST_009"}},
      {"30 % to 20 %", RANK_KING, 600, 180, "_TEST_", {"RTS_TEST_010"}},
      {"60 % to 50 %: not below half", RANK_GENERAL, 600, 360, "_TEST_", {}},
      {"a captain says nothing", RANK_CAPTAIN, 300, 180, "_TEST_", {}},
      {"a general without a voice key", RANK_GENERAL, 300, 180, nullptr, {}},
      {"a fatal blow is not a cue", RANK_GENERAL, 300, 60, "_TEST_", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The key is the middle part of the sound's name: _TEST_ between RTS and 009 or 010. Null
    // means the general has no voice.
    rec.voice_key = c.key;
    Unit& a = swinger();
    Unit& d = defender(50, 180);
    d.rank = c.rank;
    d.max_hit_point_base = c.max;
    d.hit_point = c.points;
    EXPECT_EQ(d.hit_by_trigger(trigger_from(TriggerSystem::ATTACK, a)), 1);
    EXPECT_EQ(d.hit_point, std::max(c.points - 60, 0));
    EXPECT_EQ(playing(), c.heard);
    // Restarting the manager empties the channels; otherwise this case's cue could still be listed
    // in the next.
    sound_man.deinit();
    sound_man.init();
  }
}

}  // namespace
