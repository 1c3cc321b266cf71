// A unit's actions on a small animation group built in the test: what set_action takes, rewrites
// and refuses, the record it chooses, the crew following its engine, the knock-down timers, the
// triggers of a blow, and the per-action update on a clock the test drives (shots released at their
// moment, standing up after a fall, dying where it lies, loops that never end, ladders).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "models/actor.h"
#include "models/anim_def.h"
#include "tests/support/test_imports.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

using namespace act;

// The clock starts well above zero because the tests subtract up to about a second from it in
// unsigned arithmetic. An animation played for 1000 ms then starts at 99000 instead of wrapping
// round to a huge time.
constexpr uint32_t START_MS = 100000;

// One record of the test group: its action, combo code, flag, mood, jump flag and the length of
// its animation in ms.
struct Rec {
  int16_t action;
  const char* combo = "";
  // Copied into the record's available field. 'Y' marks a flagged record; 0 leaves it unflagged,
  // which the lookup and can_set_action treat differently for a player-driven unit.
  char flag = 0;
  int32_t mood = 0;
  float length = 1000.0f;
  int32_t jump = 0;
  int32_t script = 0;  // event script record
};

// Holds the animation group and the actors that the units point to by raw pointer, so the fixture
// has to outlive each use of them and detach the units before it frees anything. Each test fills
// the group with build_group, makes units with make, and moves time by hand through frame.
class UnitActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_clock = FrameClock{};
    frame_clock.game_ms = START_MS;
    misc.set_seed(12345);
    // The tuning constants are globals shared with other tests, so their values are stored before
    // being overwritten and TearDown puts them back from the same indices. The round numbers that
    // follow are what the expected times are worked out from.
    saved_constants[0] = unit_constants::fell_dur;
    saved_constants[1] = unit_constants::invc_dur;
    saved_constants[2] = unit_constants::clb_idle;
    unit_constants::fell_dur = 3000;
    unit_constants::invc_dur = 5000;
    unit_constants::clb_idle = 1000;
    trigger_system.clear();
    controlled = 0;
    // The lambda captures nothing, which is possible because controlled is a static member.
    // Changing that variable is therefore enough to switch the player's unit in the middle of a
    // test.
    units_imports.controlled_unit = [] { return controlled; };
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SOLDIER");
    t.hit_points = 100;
    t.move_speed[0] = 2.0f;
    t.move_speed[1] = 5.0f;
    soldier = int16_t(unit_res.add(std::move(t)));
  }
  void TearDown() override {
    // Unit numbers run from 1 to size() inclusive, and a slot may be empty. Both raw pointers are
    // cleared before the actors are destroyed, so that no unit still refers to a freed actor while
    // the unit array itself is cleared.
    for (int32_t r = 1; r <= unit_array.size(); ++r)
      if (Unit* u = unit_array[r]) u->actor = nullptr, u->anim_group = nullptr;
    actors.clear();
    unit_array.clear();
    item_array.deinit();
    item_res.deinit();
    unit_res.deinit();
    animation_res.deinit();
    animation_script_res.deinit();
    trigger_system.clear();
    unit_constants::fell_dur = saved_constants[0];
    unit_constants::invc_dur = saved_constants[1];
    unit_constants::clb_idle = saved_constants[2];
    use_test_imports();
  }

  // The group of these records, each playing its own action of one animation.
  void build_group(const std::vector<Rec>& recs) {
    // May be called again within one test. The group object stays the same and only its records
    // are replaced, so units made earlier see the new records at once, while a further animation
    // entry is added for them.
    group.records.clear();
    auto def = std::make_unique<AnimDef>();
    for (size_t i = 0; i < recs.size(); ++i) {
      AnimGroupEntry e;
      e.action = recs[i].action;
      std::snprintf(e.combo, sizeof e.combo, "%s", recs[i].combo);
      e.available = recs[i].flag;
      e.stance = 0;
      e.mood = recs[i].mood;
      e.jump = recs[i].jump;
      e.event_script = recs[i].script;
      // This id links the record to its stretch of the animation. It comes from the position,
      // giving R01, R02 and so on, not from the action, so two records of one action still get
      // separate stretches with their own lengths.
      std::snprintf(e.action_id, sizeof e.action_id, "R%02zu", i + 1);
      AnimAction a{};
      std::snprintf(a.action_id, sizeof a.action_id, "%s", e.action_id);
      // Each action runs from 0 to its length, so the end value is also the playing time in ms.
      a.start = 0.0f;
      a.end = recs[i].length;
      def->actions.push_back(a);
      group.records.push_back(e);
    }
    def->action_count = int32_t(def->actions.size());
    def->sort_actions();
    const int32_t n = animation_res.add();
    animation_res[n]->definition = std::move(def);
    // The entry number exists only once the definition has been registered, so the records receive
    // it in a second pass.
    for (AnimGroupEntry& e : group.records) e.anim_entry = n;
  }

  int32_t add_script(const std::string& text) {
    // The length is passed without the terminating zero. The returned number is what a record
    // takes in its script field.
    return animation_script_res.add(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  }

  // Type 0 means the soldier that SetUp registered. Units start computer-driven, so a test that
  // wants the player's unit must both clear ai_controlled and set controlled. Callers keep the
  // returned reference while making more units, as the crew test does, so units must not move when
  // the array grows.
  Unit& make(int16_t type = 0, bool shown = true) {
    Unit& u = *unit_array[unit_array.add(type ? type : soldier)];
    u.ai_controlled = 1;
    u.anim_group = &group;
    u.action = IDLE;
    u.stance = 0;
    u.mood = 0;
    if (shown) {
      // Held through unique_ptr so that the actor's address stays valid in the unit when the
      // vector reallocates.
      actors.push_back(std::make_unique<Actor>());
      Actor* a = actors.back().get();
      a->init();
      a->kind = Actor::KIND_UNIT;
      a->owner = &u;
      u.actor = a;
    }
    return u;
  }

  // Puts the unit into the action with its animation started `played` ms ago.
  void playing(Unit& u, int16_t code, float played) {
    // Writes the state directly instead of going through set_action, whose refusals and rewrites
    // would get in the way of setting up a starting point. The action has to be assigned before
    // find_anim_entry, which looks up the record by it.
    u.action = code;
    u.action_is_new = 0;
    u.anim_entry = u.find_anim_entry();
    // With the clock at 100000 and 100 ms played, the start is 99900, which leaves 900 ms of a
    // 1000 ms animation.
    u.anim_start_time = frame_clock.game_ms - uint32_t(played);
    u.anim_loop = 0;
  }

  // One frame of `ms` game and real time, then the unit's update.
  void frame(Unit& u, uint32_t ms) {
    // The clocks move before the update, so the unit already sees the new time. Calling this with
    // 0 ms starts an animation that is waiting to begin without using up any of it.
    frame_clock.game_ms += ms;
    frame_clock.real_ms += ms;
    frame_clock.game_elapsed_ms = int32_t(ms);
    frame_clock.elapsed_ms = ms;
    u.update_action();
  }

  // Gives the number of the first matching record, counted from 1 like find_anim_entry, so 0 can
  // mean that there is none. A null combo matches whatever combo the record has.
  int32_t record_of(int16_t code, const char* combo = nullptr) const {
    for (size_t i = 0; i < group.records.size(); ++i)
      if (group.records[i].action == code && (!combo || std::strcmp(group.records[i].combo, combo) == 0))
        return int32_t(i + 1);
    return 0;
  }

  // Units keep a pointer to this object, so replacing its records changes what all of them can
  // play.
  AnimGroup group;
  std::vector<std::unique_ptr<Actor>> actors;
  int16_t soldier = 0;
  int32_t saved_constants[3] = {};
  // The unit the player controls (the import answers it).
  static inline int32_t controlled = 0;
};

// ---- set_action ----------------------------------------------------------------------------------

TEST_F(UnitActionTest, RefusalsAndRewrites) {
  constexpr int16_t REFUSED = -2;
  // Every action that a case expects as its result has a record here, so an accepted action must
  // come out marked as new. Some starting actions, such as H_DROP and JATTACKB, have none, since
  // they only serve as the state being left.
  build_group({{IDLE},
               {WALK},
               {ATTACKED},
               {DNATKED},
               {KNOCKDN},
               {KNOCKDN2},
               {DIE},
               {JATTBD},
               {JATTBI},
               {DOWN},
               {IDLE_T}});
  UnitType siege;
  std::snprintf(siege.name, sizeof siege.name, "ENGINE");
  siege.unit_class = 8;
  const int16_t engine = int16_t(unit_res.add(std::move(siege)));

  struct Case {
    const char* what;
    int16_t current;
    int16_t code;
    int16_t expected;  // the action afterwards; REFUSED when nothing changes
    int32_t fallen = 0;
    bool player = false;    // the controlled unit, driven by the player
    // The default leaves 900 ms to run, which is what holds a unit in a standing hit. The case
    // with 1000 leaves nothing, and the same walk is accepted.
    float played = 100.0f;  // ms of the current animation played (length 1000)
    bool siege = false;
    int32_t invincible = 0;
  };
  // Lying is judged by fallen_time, not by the animation: with 1000 a computer unit's walk is
  // refused, while with 0 it is taken although 900 ms of the fall remain. A standing hit is judged
  // by the animation's remaining time instead.
  const Case cases[] = {
      {"dead units take nothing", DIE, WALK, REFUSED},
      {"an invincible dead unit does", DIE, WALK, WALK, 0, false, 100.0f, false, 1},
      {"lying with time left: walking refused", KNOCKDN, WALK, REFUSED, 1000},
      {"lying: a hit becomes DNATKED", KNOCKDN, ATTACKED, DNATKED, 1000},
      {"lying: another knock-down becomes DNATKED", KNOCKDN2, KNOCKDN, DNATKED, 1000},
      {"lying: a side hit becomes DNATKED", H_DROP, RATTKED, DNATKED, 1000},
      {"lying: death refused, the unit dies lying", KNOCKDN, DIE, REFUSED, 1000},
      {"lying: death refused for the player too", KNOCKDN3, DIE, REFUSED, 0, true},
      {"lying: the player's unit may walk", KNOCKDN, WALK, WALK, 1000, true},
      {"lying without time left: walking taken", KNOCKDN, WALK, WALK, 0},
      {"hit while lying: DNATKED stays", DNATKED, DNATKED, DNATKED, 1000},
      {"hit while lying: a hit becomes DNATKED", DNATKED, ATTACKED, DNATKED, 1000},
      {"hit while lying: walking refused", DNATKED, WALK, REFUSED, 1000},
      {"standing hit with time left: walking refused", ATTACKED, WALK, REFUSED},
      {"standing hit: a siege weapon is not held", ATTACKED, WALK, WALK, 0, false, 100.0f, true},
      {"standing hit: death taken", ATTACKED, DIE, DIE},
      {"standing hit: a knock-down taken", ATTACKED, KNOCKDN2, KNOCKDN2},
      {"standing hit ended: walking taken", ATTACKED, WALK, WALK, 0, false, 1000.0f},
      {"DOWN after JATTACKB lands in JATTBD", JATTACKB, DOWN, JATTBD},
      {"DOWN after JATTBI lands in JATTBD", JATTBI, DOWN, JATTBD},
      {"IDLE after JATTACKB idles in the air", JATTACKB, IDLE, JATTBI},
      {"DOWN after anything else", WALK, DOWN, DOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make(c.siege ? engine : 0);
    if (c.player) {
      controlled = u.recno;
      u.ai_controlled = 0;
    }
    u.invincible = c.invincible;
    playing(u, c.current, c.played);
    // Set after playing, which does not touch it, and before set_action, which decides by it.
    u.fallen_time = c.fallen;
    u.set_action(c.code, 0, 1);
    if (c.expected == REFUSED) {
      EXPECT_EQ(u.action, c.current);
      // playing left this at 0, so a 1 here would show that the refused action had been started
      // after all.
      EXPECT_EQ(u.action_is_new, 0) << "a refusal changes nothing";
    } else {
      EXPECT_EQ(u.action, c.expected);
      EXPECT_EQ(u.prev_action, c.current);
      EXPECT_EQ(u.action_is_new, record_of(u.action) ? 1 : 0);
    }
    // Cleared for the next case, because the import would otherwise go on naming this unit as the
    // player's.
    controlled = 0;
  }
}

TEST_F(UnitActionTest, AttackedAlternatesItsTwoAnimations) {
  build_group({{IDLE}, {ATTACKED}, {ATTKED2}, {ATTKEDR}});
  Unit& u = make();
  // From a calm unit the generator draws which of the two plays.
  Misc draws;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    misc.set_seed(seed);
    // A second generator with the same seed foretells the unit's draw. This works only if
    // set_action makes this draw first and nothing in playing uses the generator in between.
    draws.set_seed(seed);
    playing(u, IDLE, 0.0f);
    u.set_action(ATTACKED, 0, 1);
    // A draw of 0 gives ATTKED2 and 1 gives ATTACKED. Six seeds are tried so that the rule does
    // not rest on a single draw.
    EXPECT_EQ(u.action, draws.random(2) == 0 ? ATTKED2 : ATTACKED);
  }
  // In a hit it alternates without drawing.
  const struct { int16_t current, expected; } chain[] = {{ATTACKED, ATTKED2}, {ATTKED2, ATTACKED}};
  for (const auto& c : chain) {
    playing(u, c.current, 100.0f);
    // An unchanged seed after the call proves that the choice was made without touching the
    // generator, so the later random sequence is not shifted.
    const uint32_t seed = misc.seed();
    u.set_action(ATTACKED, 0, 1);
    EXPECT_EQ(u.action, c.expected);
    EXPECT_EQ(misc.seed(), seed);
  }
  // After ATTKEDR it is drawn again.
  misc.set_seed(7);
  draws.set_seed(7);
  playing(u, ATTKEDR, 100.0f);
  u.set_action(ATTACKED, 0, 1);
  EXPECT_EQ(u.action, draws.random(2) == 0 ? ATTKED2 : ATTACKED);

  // A group without ATTKED2 always plays ATTACKED, also after ATTKEDR (never a code without a
  // record, which would leave the unit frozen).
  build_group({{IDLE}, {ATTACKED}, {ATTKEDR}});
  for (int16_t current : {IDLE, ATTACKED, ATTKEDR}) {
    SCOPED_TRACE(current);
    // The current animation is played to its end here, so nothing can be held back by time left
    // and the result depends on the group's records alone.
    playing(u, current, 1000.0f);
    u.set_action(ATTACKED, 0, 1);
    EXPECT_EQ(u.action, ATTACKED);
    EXPECT_EQ(u.action_is_new, 1);
  }
}

TEST_F(UnitActionTest, RecordChoice) {
  build_group({
      {IDLE},               // 1
      {IDLE, "", 0, 4},     // 2 CAMP
      {WALK},               // 3
      {WALK, "", 0, 4},     // 4 CAMP
      {ATTACK, "A", 'Y'},   // 5
      {ATTACK, "AB", 'Y'},  // 6
      {ATTACK, "ABC", 0},   // 7 not flagged
      {UP, "", 0, 0},       // 8 mood 0, nearest the start
      {UP, "", 0, 0},       // 9
  });
  Unit& u = make();
  // Combos: "A" then "AB", each in its own record.
  u.set_action(ATTACK, 'A', 1);
  // No frame is run in this test. The lookup works directly from the action, the mood and the
  // letters collected so far, so each added letter changes its answer at once.
  EXPECT_EQ(u.find_anim_entry(), 5);
  u.set_action(ATTACK, 'B', 1);
  EXPECT_EQ(u.combo_count, 2);
  EXPECT_EQ(u.find_anim_entry(), 6);
  // "ABC" is not flagged: a computer unit plays it, a player-driven one without the combo does not.
  u.set_action(ATTACK, 'C', 1);
  EXPECT_EQ(u.find_anim_entry(), 7);
  u.ai_controlled = 0;
  // The letters are still ABC, and the shorter flagged combos A and AB are not taken in their
  // place. An incomplete right to the combo gives 0 and not a weaker attack.
  EXPECT_EQ(u.find_anim_entry(), 0);
  u.ai_controlled = 1;

  struct Case {
    const char* what;
    int16_t action;
    int16_t mood;
    int32_t expected;
  };
  // Mood 4 while idle gives record 1 although record 2 carries exactly that mood, whereas walking
  // does pick its mood 4 record. For UP both records have mood 0: asked for mood 3 the earlier
  // one, 8, serves as the fallback, but asked for mood 0 the later one, 9, wins.
  const Case cases[] = {
      {"CAMP counts as no mood while idle", IDLE, 4, 1},
      {"CAMP's own walk", WALK, 4, 4},
      {"an unknown mood falls back to mood 0", WALK, 3, 3},
      {"UP without an exact mood: the fallback nearest the start", UP, 3, 8},
      {"UP with the exact mood 0: the last", UP, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the A, B and C left by the attacks, which could otherwise take part in these lookups.
    u.reset_combo();
    u.action = c.action;
    u.mood = c.mood;
    EXPECT_EQ(u.find_anim_entry(), c.expected);
  }
  // No group, no record.
  u.anim_group = nullptr;
  EXPECT_EQ(u.find_anim_entry(), 0);
}

TEST_F(UnitActionTest, IdleLettersPickTheirRecord) {
  // The flagged XY record stands last, where the plain lookup also ends up, so each case gives
  // record 3. What tells a real match from the fallback is the number of letters left: 2 after a
  // match, 0 otherwise. XZ is not taken even for a computer unit, unlike an unflagged attack
  // combo.
  build_group({{IDLE}, {IDLE, "XZ", 0}, {IDLE, "XY", 'Y'}});
  struct Case {
    const char* what;
    const char* letters;
    int32_t expected;
    int8_t letters_left;
  };
  const Case cases[] = {
      {"a full match on a flagged record", "XY", 3, 2},
      // The letters are emptied and the record is then taken as any other.
      {"a mismatch empties the letters", "QQ", 3, 0},
      {"a longer code does not match", "XYZ", 3, 0},
      {"a match on a record that is not flagged", "XZ", 3, 0},
      {"no letters: the last record", "", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    u.action = IDLE;
    u.idle_letter_count = int8_t(std::strlen(c.letters));
    // Only the letters are copied, without a terminator, so the count set just before is what
    // bounds them.
    std::memcpy(u.idle_letters, c.letters, std::strlen(c.letters));
    EXPECT_EQ(u.find_anim_entry(), c.expected);
    EXPECT_EQ(u.idle_letter_count, c.letters_left);
  }
}

TEST_F(UnitActionTest, ComboLettersStopAtSix) {
  build_group({{IDLE}, {ATTACK, "", 'Y'}});
  Unit& u = make();
  // The letters sent are A to E over and over, twelve in all. Six fit, so the stored run is ABCDE
  // followed by the second A, and the remaining six must leave both the letters and the count
  // alone.
  for (int i = 0; i < 12; ++i) u.set_action(ATTACK, uint8_t('A' + i % 5), 1);
  // A seventh letter is neither stored nor counted: the count never passes six nor wraps to -1.
  EXPECT_EQ(u.combo_count, 6);
  // The stored letters carry no terminator that could be relied on, so the length is given
  // explicitly.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.combo_letters), 6), "ABCDEA");
  // The lock survives a reset; a letter then starts a new count without storing.
  u.combo_count = -1;
  u.set_action(WALK, 0, 1);
  EXPECT_EQ(u.combo_count, -1);
}

TEST_F(UnitActionTest, CrewFollowsItsEngine) {
  // The crew actions have no records here, which is enough because the test compares action codes
  // and never runs a frame.
  build_group({{IDLE}});
  struct Case {
    const char* what;
    int16_t kind;
    int16_t order;
    int16_t operating_gets;  // the operating members' action afterwards
    int16_t other_gets;      // the non-operating member's
  };
  // Members start out walking, so an expected WALK means that the engine left that member alone.
  // The last case keeps the same unit class and a full crew but has kind 0, which shows that the
  // kind decides whether orders are passed on.
  const Case cases[] = {
      {"a ram's attack: the operating crew batters, the rest stops", 11, ATTACK, BATTER_C, IDLE},
      {"a cannon loading: only the operating crew", 4, SHTLOAD, SHTLOADC, WALK},
      {"a cannon aiming high", 4, SHTIDLEH, SHTIDLEC, WALK},
      {"a trebuchet shooting", 10, SHTOUTH, SHTOUTC, WALK},
      {"an idle engine stops its crew", 4, IDLE2, IDLE, IDLE},
      {"a plain unit has no crew to send", 0, ATTACK, WALK, WALK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "ENGINE");
    t.kind = c.kind;
    t.unit_class = 8;
    // The type holds the role of each slot and the unit holds the member standing in it, so both
    // lists must have the same length and order. Slot 0 is the member that does not operate the
    // engine.
    t.crew.resize(3);
    t.crew[0].role = CREW_M;
    t.crew[1].role = CREW_F;
    t.crew[2].role = CREW_B;
    const int16_t type = int16_t(unit_res.add(std::move(t)));
    Unit& engine = make(type);
    engine.crew.assign(3, 0);
    std::vector<Unit*> members;
    for (int s = 0; s < 3; ++s) {
      Unit& m = make();
      m.action = WALK;
      engine.crew[size_t(s)] = m.recno;
      members.push_back(&m);
    }
    engine.set_action(c.order, 0, 1);
    EXPECT_EQ(members[0]->action, c.other_gets);
    EXPECT_EQ(members[1]->action, c.operating_gets);
    EXPECT_EQ(members[2]->action, c.operating_gets);
  }
}

TEST_F(UnitActionTest, KnockDownTimers) {
  build_group({{IDLE}, {KNOCKDN}, {KNOCKDN2}, {KNOCKDN3}});
  // With FELL_DUR at 3000 this is 600. The fallen time is drawn on top of it from a range of 3000,
  // so it lies between 600 and 3599.
  const int32_t least = unit_constants::fell_dur / 5;
  struct Case {
    const char* what;
    int32_t rank;
    int32_t invincibility_before;
    int32_t invincibility_after;  // -1: at least INVC_DUR
  };
  // INVC_DUR is 5000, so a rank 5 unit with 10 left is raised to 5000, while one that already has
  // 5500 keeps it. The knock-down can lengthen the protection but not shorten it.
  const Case cases[] = {
      {"a captain gets no invincibility", 3, 0, 0},
      {"a general gets INVC_DUR", 4, 0, -1},
      {"a king too", 5, 10, -1},
      {"a longer invincibility is kept", 4, unit_constants::invc_dur + 500, unit_constants::invc_dur + 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    u.rank = c.rank;
    u.invincibility_time = c.invincibility_before;
    const int16_t accuracy = u.accuracy = 10;
    u.play_knockdown();
    EXPECT_TRUE(u.is_knocked_down());
    EXPECT_EQ(u.accuracy, accuracy * 2);
    EXPECT_GE(u.fallen_time, least);
    EXPECT_LT(u.fallen_time, least + unit_constants::fell_dur);
    if (c.invincibility_after < 0)
      EXPECT_EQ(u.invincibility_time, unit_constants::invc_dur);
    else
      EXPECT_EQ(u.invincibility_time, c.invincibility_after);
    // Already down: nothing more.
    u.accuracy = 10;
    // Accuracy was put back to 10 beforehand, so a second doubling would show as 20. Repeated
    // blows on a unit that is already down must not add up.
    u.play_knockdown();
    EXPECT_EQ(u.accuracy, 10);
  }
}

TEST_F(UnitActionTest, BlowsRaiseTheirTriggers) {
  // The script gives an end time of 500, yet the trigger is expected to end at its start time, so
  // only the start and the range reach it.
  const int32_t swing =
      add_script("Script 1\r\nCode SWING\r\nStartTime 300\r\nEndTime 500\r\nRange 40\r\nEND\r\n");
  const int32_t down = add_script("Script 2\r\nCode STAB\r\nStartTime 200\r\nRange 25\r\nEND\r\n");
  build_group({{IDLE},
               {ATTACK, "", 'Y', 0, 900.0f, 0, swing},
               {DOWNATK, "", 'Y', 0, 900.0f, 0, down},
               {THROW, "", 'Y', 0, 900.0f, 0, down}});
  ItemInfo sword;
  sword.reach = 35;
  const int16_t sword_type = item_res.add(sword);
  ItemInfo dagger;
  dagger.reach = 12;
  const int16_t dagger_type = item_res.add(dagger);

  struct Want {
    // The triggers are compared in the order in which they were raised. The victim stays 0 unless
    // a case names one, because the attacks carry none even though the unit has a target.
    uint32_t type, targets;
    float radius;
    uint8_t follow;
    uint32_t delay;  // after now
    int16_t victim = 0;
  };
  struct Case {
    const char* what;
    int16_t code;
    bool shown;
    std::vector<Want> triggers;
  };
  const uint32_t A = TriggerSystem::ATTACK, I = TriggerSystem::INTERACT, D = TriggerSystem::DOWN_ATTACK,
                 T = TriggerSystem::THROW;
  // The longer of the reaches 35 and 12 counts. A shown attack has radius 40 + 35 = 75 and starts
  // 300 ms later; without an actor it is 35 + 50 = 85 at once. The throw without an actor uses a
  // radius of 50 whatever the items' reach.
  const Case cases[] = {
      {"a shown attack: the script's range and start plus the longer reach",
       ATTACK,
       true,
       {{A, 1, 75.0f, 1, 300}, {A, 2, 75.0f, 1, 300}}},
      {"an attack without an actor: at once, reach + 50, and an interact trigger",
       ATTACK,
       false,
       {{A, 1, 85.0f, 1, 0}, {A, 2, 85.0f, 1, 0}, {I, 1, 100.0f, 0, 0}}},
      {"a shown down-attack: the script's range alone", DOWNATK, true, {{D, 1, 25.0f, 0, 200}}},
      {"a down-attack without an actor", DOWNATK, false, {{D, 1, 85.0f, 0, 0}}},
      {"a shown throw at its target", THROW, true, {{T, 1, 25.0f, 0, 200, 9}}},
      {"a throw without an actor", THROW, false, {{T, 1, 50.0f, 0, 0, 9}}},
      {"walking raises nothing", WALK, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so the count and the numbering from 1 cover this blow alone.
    trigger_system.clear();
    Unit& u = make(0, c.shown);
    u.position = D3DVECTOR{10, 20, 30};
    u.target_recno = 9;
    u.right_hand_item = int16_t(item_array.create(sword_type));
    u.left_hand_item = int16_t(item_array.create(dagger_type));
    u.set_action(c.code, 0, 1);
    // A fatal check, because the loop below reads that many triggers by number.
    ASSERT_EQ(trigger_system.count(), int(c.triggers.size()));
    for (size_t i = 0; i < c.triggers.size(); ++i) {
      const Trigger& t = *trigger_system[int(i + 1)];
      const Want& w = c.triggers[i];
      EXPECT_EQ(t.type, w.type) << i;
      EXPECT_EQ(t.target_category, w.targets) << i;
      EXPECT_EQ(t.source_kind, TriggerSystem::FROM_UNIT);
      EXPECT_EQ(t.source, u.recno);
      EXPECT_EQ(t.victim, w.victim);
      EXPECT_FLOAT_EQ(t.radius, w.radius) << i;
      EXPECT_EQ(t.follow_source, w.follow) << i;
      EXPECT_EQ(t.start_time, frame_clock.game_ms + w.delay) << i;
      EXPECT_EQ(t.end_time, t.start_time);
      EXPECT_EQ(t.waiting, 1);
      EXPECT_FLOAT_EQ(t.position[0], 10.0f);
    }
  }
}

TEST_F(UnitActionTest, QueriesOfTheAction) {
  build_group({{IDLE}, {IDLE_T, "", 'Y'}, {ENGATK, "", 0}, {DOWNATK, "", 0}, {RUSH, "", 'Y'}});
  // Index 4 is the fifth record, RUSH, the one action in this group given an energy cost.
  group.records[4].energy_cost = 30;
  Unit& u = make();
  struct Case {
    int16_t action;
    bool command, idle, knocked, strafing;
  };
  // The answers are independent of each other: JATTBI counts as idle yet takes no command, and
  // SHTIDLEC takes commands without counting as idle.
  const Case cases[] = {
      {IDLE, true, true, false, false},      {WALK, true, false, false, false},
      {MOVE_FL, true, false, false, true},   {ATTACK, false, false, false, false},
      {KNOCKDN2, false, false, true, false}, {H_IDLE, true, true, false, false},
      {JATTBI, false, true, false, false},   {SHTIDLEC, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    u.action = c.action;
    EXPECT_EQ(u.can_take_command(), c.command);
    EXPECT_EQ(u.is_idle(), c.idle);
    EXPECT_EQ(u.is_knocked_down(), c.knocked);
    EXPECT_EQ(u.is_strafing(), c.strafing);
  }
  // The held action stands in while the controller holds the unit.
  u.action = IDLE;
  // The action itself stays IDLE here, so the positive answer can only come from the held one.
  u.hold_flag = 1;
  u.held_action = MOVE_R;
  EXPECT_TRUE(u.is_strafing());
  // Just off a ladder no command is taken.
  u.climb_exit_time = frame_clock.game_ms;
  EXPECT_FALSE(u.can_take_command());
  // One ms more than the 1000 ms pause has passed, which is enough for commands to be accepted
  // again.
  u.climb_exit_time = frame_clock.game_ms - uint32_t(unit_constants::clb_idle) - 1;
  EXPECT_TRUE(u.can_take_command());

  // Special moves: a computer unit may, a player-driven one needs the flag or the upgrade.
  u.ai_controlled = 0;
  u.energy_point = 50;
  EXPECT_TRUE(u.can_set_action(IDLE_T));
  EXPECT_FALSE(u.can_set_action(ENGATK));
  EXPECT_FALSE(u.can_set_action(DOWNATK));
  EXPECT_TRUE(u.can_set_action(RUSH));
  // Walking has no record in this group and is still allowed, so a missing record does not refuse
  // an ordinary move. Without any group, as in the last check, even walking is refused.
  EXPECT_TRUE(u.can_set_action(WALK));
  u.energy_point = 30;  // not above the cost
  EXPECT_FALSE(u.can_set_action(RUSH));
  u.ai_controlled = 1;
  EXPECT_TRUE(u.can_set_action(ENGATK));
  // Captivity overrides the freedom a computer unit has just been shown to have with the same
  // move.
  u.prisoner = 1;
  EXPECT_FALSE(u.can_set_action(ENGATK));
  u.anim_group = nullptr;
  EXPECT_FALSE(u.can_set_action(WALK));
}

// ---- the per-action update -----------------------------------------------------------------------

TEST_F(UnitActionTest, ShotsLeaveAtTheirReleaseTime) {
  build_group({{IDLE}, {SHTOUT, "", 0, 0, 3000.0f}, {SHTOUT2}});
  struct Case {
    const char* what;
    int16_t kind;
    float release;  // ms left
  };
  // Time left falls in steps of 100 from 3000. The cannon therefore fires at 1600, the first value
  // not above 1667, and the soldier at 600, the first not above 650.
  const Case cases[] = {
      {"a cannon", 4, 1667.0f},
      {"a bombard", 9, 1667.0f},
      {"a trebuchet at the very end", 10, 0.0f},
      {"a soldier", 0, 650.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "SHOOTER");
    t.kind = c.kind;
    Unit& u = make(int16_t(unit_res.add(std::move(t))));
    playing(u, SHTOUT, 0.0f);
    // The item in the right hand stands for the shot, and its disappearance is how the loop
    // recognises the release.
    u.right_hand_item = int16_t(item_array.create(0));
    float released_at = -1.0f;
    for (int i = 0; i < 40 && released_at < 0.0f; ++i) {
      // Read before the frame, because the update may change the action: the trebuchet moves on to
      // SHTOUT2 in the frame of its release, and the time left would then belong to that
      // animation.
      const float left = u.animation_time_left();
      frame(u, 100);
      if (!u.right_hand_item) released_at = left - 100.0f;
    }
    // Released in the first frame whose time left is at most the release time.
    EXPECT_LE(released_at, c.release);
    EXPECT_GT(released_at, c.release - 100.0f);
    EXPECT_EQ(u.action, c.kind == 10 ? SHTOUT2 : SHTOUT);
  }
}

TEST_F(UnitActionTest, FallenUnitsStandUp) {
  build_group({{IDLE}, {KNOCKDN, "", 0, 0, 1000.0f}, {STANDUP}, {DIE}});
  struct Case {
    const char* what;
    bool hero;
    bool dead;
    int16_t after;
    uint32_t down_ms;  // from the fall's start until the unit leaves it
  };
  // The fall lasts 1000 ms and the fallen time is 2000, so a computer unit leaves it after 3000.
  // The hero does not wait for the fallen time and is up after 1000.
  const Case cases[] = {
      {"a computer unit stays down its fallen time after the fall", false, false, STANDUP, 3000},
      {"the hero stands up when the fall ends", true, false, STANDUP, 1000},
      {"a unit dying while lying goes to DIE unrestarted", false, true, DIE, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    if (c.hero) {
      controlled = u.recno;
      u.ai_controlled = 0;
    }
    u.set_action(KNOCKDN, 0, 1);
    // Fixed by hand after set_action so that the expected times can be added up exactly.
    u.fallen_time = 2000;
    frame(u, 0);  // the fall starts
    ASSERT_EQ(u.action_is_new, 0);
    const uint32_t fell = frame_clock.game_ms;
    if (c.dead) u.hit_point = 0;
    while (u.action == KNOCKDN && frame_clock.game_ms - fell < 10000) frame(u, 50);
    EXPECT_EQ(u.action, c.after);
    // The tolerance is two frames of 50 ms, since the change is noticed only at the end of a
    // frame.
    EXPECT_NEAR(double(frame_clock.game_ms - fell), double(c.down_ms), 100.0);
    if (c.dead) {
      EXPECT_EQ(u.prev_action, KNOCKDN);
      EXPECT_EQ(u.action_is_new, 0) << "the dying pose is not restarted";
      // DIE has a record of its own, but the unit keeps the pose of the fall it was lying in.
      EXPECT_EQ(u.anim_entry, record_of(KNOCKDN));
    }
    controlled = 0;
  }
}

TEST_F(UnitActionTest, LoopsNeverEnd) {
  build_group({{IDLE}, {PUSH, "", 0, 0, 400.0f}, {WALK, "", 0, 0, 300.0f}});
  for (const bool hero : {true, false}) {
    SCOPED_TRACE(hero);
    Unit& u = make();
    if (hero) {
      controlled = u.recno;
      u.ai_controlled = 0;
    }
    u.set_action(PUSH, 0, 1);
    frame(u, 0);
    EXPECT_EQ(u.anim_loop, 1);
    // Sixty frames of 50 ms are 3000 ms, seven and a half rounds of the 400 ms push. The end falls
    // exactly on a frame every eighth time, and even there the time left must already be that of
    // the next round and not 0.
    for (int i = 0; i < 60; ++i) {
      frame(u, 50);
      ASSERT_GT(u.animation_time_left(), 0.0f) << i;
      ASSERT_EQ(u.action, PUSH) << i;
    }
    controlled = 0;
  }
}

TEST_F(UnitActionTest, AnimationsStartWithTheirLoopAndIdleDelay) {
  build_group({{IDLE}, {WALK}, {PUSH}, {H_MNT_L}, {ATTACK, "", 'Y'}, {H_IDLE}});
  struct Case {
    int16_t action;
    int loop;
  };
  const Case cases[] = {{IDLE, 1}, {WALK, 1}, {PUSH, 1}, {H_MNT_L, 0}, {ATTACK, 0}, {H_IDLE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Unit& u = make();
    controlled = u.recno;  // no idle delay
    u.action = c.action;
    // The same arguments give a loop for some actions and none for others, so with -1 the choice
    // comes from the action. The unit and its actor must then agree on both the loop and the start
    // time.
    u.start_animation(u.find_anim_entry(), 0, -1);
    EXPECT_EQ(u.anim_loop, c.loop);
    EXPECT_EQ(u.actor->loop, c.loop);
    EXPECT_EQ(u.anim_start_time, frame_clock.game_ms);
    EXPECT_EQ(u.actor->action_start, frame_clock.game_ms);
    controlled = 0;
  }
  // Other units' idles start after 0 to 800 ms in steps of 200.
  std::vector<int> seen(5, 0);
  // Sixty draws are spread over the five delays. The seed set in SetUp is fixed, so the check that
  // each delay occurs gives the same result on every run.
  for (int i = 0; i < 60; ++i) {
    Unit& u = make();
    u.action = IDLE;
    u.start_animation(u.find_anim_entry(), 0, -1);
    // The difference is unsigned, so a start before the present would wrap to a huge value and
    // fail the upper limit too. That limit also keeps the index into seen within its five
    // counters.
    const uint32_t delay = u.anim_start_time - frame_clock.game_ms;
    ASSERT_EQ(delay % 200, 0u);
    ASSERT_LE(delay, 800u);
    ++seen[delay / 200];
    EXPECT_FLOAT_EQ(u.animation_time_left(), 1000.0f) << "nothing of a delayed idle has played";
  }
  for (int s : seen) EXPECT_GT(s, 0);
}

TEST_F(UnitActionTest, IdlesShiftBetweenVariants) {
  build_group({{IDLE, "", 0, 0, 500.0f}, {IDLE2, "", 0, 0, 400.0f}, {IDLE3, "", 0, 0, 400.0f}});
  // The fixture does not store this constant, so the test keeps it and puts it back itself. The
  // higher chance makes both variants turn up within 2000 frames.
  const float chance = unit_constants::idle_cc;
  unit_constants::idle_cc = 0.5f;
  Unit& u = make();
  u.set_action(IDLE, 0, 1);
  std::vector<int16_t> actions;
  for (int i = 0; i < 2000; ++i) {
    frame(u, 50);
    // Only changes are noted, so neighbouring entries always differ and each entry after a variant
    // shows where that variant led.
    if (actions.empty() || actions.back() != u.action) actions.push_back(u.action);
  }
  // Both variants play and each returns to IDLE.
  EXPECT_NE(std::find(actions.begin(), actions.end(), IDLE2), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), IDLE3), actions.end());
  for (size_t i = 1; i < actions.size(); ++i)
    if (actions[i - 1] != IDLE) {
      EXPECT_EQ(actions[i], IDLE) << i;
    }
  // A horse carrying a rider never picks IDLE3.
  Unit& horse = make();
  horse.rider_recno = u.recno;
  horse.set_action(IDLE, 0, 1);
  for (int i = 0; i < 2000; ++i) {
    frame(horse, 50);
    ASSERT_NE(horse.action, IDLE3);
  }
  unit_constants::idle_cc = chance;
}

TEST_F(UnitActionTest, LadderStepOfAnActionWithoutLength) {
  build_group({{IDLE}, {C_UP_AB, "", 0, 0, 0.0f}, {C_UP_BA, "", 0, 0, 1000.0f}});
  struct Case {
    const char* what;
    int16_t action;
    float climbed;  // after one frame of 100 ms
  };
  // One frame plays 100 of 1000 ms, a tenth, so 2.1998 corresponds to 21.998 for the whole action.
  // With length 0 that share has no finite value; the position must stay a number and not move at
  // all.
  const Case cases[] = {
      {"an action of length 0 climbs nothing", C_UP_AB, 0.0f},
      {"one of 1000 ms climbs a tenth of its height", C_UP_BA, 2.1998f},
  };
  ItemInfo ladder_type;
  ladder_type.class_code = 11;
  ladder_type.height = 220;
  const int32_t ladder = item_array.create(item_res.add(ladder_type));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit& u = make();
    controlled = u.recno;
    u.ai_controlled = 0;
    u.ladder_item = ladder;
    u.set_position(0, 0, 100);
    u.climb_reserved = 100;
    playing(u, c.action, 0.0f);
    frame(u, 100);
    EXPECT_NEAR(u.position.z - 100.0f, c.climbed, 1e-3f);
    controlled = 0;
  }
}

TEST_F(UnitActionTest, EnergyChainsGoOnOnlyWhereAllowed) {
  struct Case {
    const char* what;
    char second_flag;  // ENGATK2's record
    bool hero;
    int16_t after;  // the action once ENGATK has ended
    int8_t combo;
  };
  const Case cases[] = {
      {"a flagged next step follows", 'Y', false, ENGATK2, 0},
      {"without the upgrade an unflagged step ends the chain", 0, false, IDLE, -1},
      {"the hero likewise", 0, true, IDLE, -1},
      {"the hero's flagged step follows", 'Y', true, ENGATK2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case because the flag of the second step differs. The unit is made
    // afterwards and starts in this group.
    build_group({{IDLE}, {ENGATK, "", 'Y', 0, 500.0f}, {ENGATK2, "", c.second_flag, 0, 500.0f}});
    Unit& u = make();
    if (c.hero) {
      controlled = u.recno;
      u.ai_controlled = 0;
    }
    u.set_action(ENGATK, 0, 1);
    frame(u, 0);
    // Six frames make 600 ms: past the end of the first 500 ms step but well short of the end of a
    // second one, so the check sees the step that follows while it is still playing.
    for (int i = 0; i < 6; ++i) frame(u, 100);
    EXPECT_EQ(u.action, c.after);
    // The -1 is the combo lock left when the chain stops. A chain that goes on keeps the count at
    // 0.
    EXPECT_EQ(u.combo_count, c.combo);
    controlled = 0;
  }
}

TEST_F(UnitActionTest, TheHeroTurnsAboutAfterAThrow) {
  build_group({{IDLE}, {THROW, "", 'Y', 0, 300.0f}});
  Unit& u = make();
  controlled = u.recno;
  u.ai_controlled = 0;
  // The facing is in radians and the move angle in degrees. 4.0 radians are about 229 degrees, so
  // both begin in nearly the same direction and must turn together.
  u.facing = 4.0f;
  u.move_angle = 229.0f;
  u.set_action(THROW, 0, 1);
  frame(u, 0);
  // Three frames bring the 300 ms throw exactly to its end. The facing becomes 4.0 + 3.1416 =
  // 7.1416, which is more than a full turn and so is brought down to about 0.8584.
  for (int i = 0; i < 3; ++i) frame(u, 100);
  // Half a turn, kept within one turn; then back to idle, started at once.
  EXPECT_NEAR(u.facing, 4.0f + 3.14159265f - 2 * 3.14159265f, 1e-4f);
  EXPECT_FLOAT_EQ(u.move_angle, 49.0f);
  EXPECT_EQ(u.action, IDLE);
  // The mark is already cleared because the idle was started within the same update that ended the
  // throw, leaving no frame without an animation.
  EXPECT_EQ(u.action_is_new, 0);
  EXPECT_EQ(u.anim_entry, 1);
  EXPECT_EQ(u.combo_count, -1);
  controlled = 0;
}

}  // namespace
