// The command mode's spoken answers: the voice keys by rank, type and class; the lines a selection
// speaks for each event, with their random numbers at both ends; and the line played through the
// sound manager, a name the sound table lacks playing nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "control/player_controller.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "media/sound_3d.h"
#include "media/sound_3d_buffer.h"
#include "media/sound_channel.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "tests/support/test_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"

namespace {

using Lines = std::set<std::string>;

// Checks which voice line the selected units speak and, in the second fixture, that the line
// reaches a sound channel. The base fixture registers unit types, helpers place units and fill the
// current group, and the tests then ask player_controller for a line name. A general's name is
// RTS, the voice key and a number: key _ZERA_ and 008 give RTS_ZERA_008, while a null key gives
// RTS008. Units, types, the controller and the sound objects are globals, so SetUp must build them
// and TearDown must empty them around each test.
class CommandVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    player_controller = PlayerController{};
    misc.set_seed(77);
    zera_ = add_type("Zera_of_Vol", UNIT_LIGHT_INFANTRY);
    // The voice key of this type is _TOVRAND_, which shares nothing with its name, so its lines
    // read RTS_TOVRAND_003 and the like.
    queldan_ = add_type("QUELDAN7", UNIT_HEAVY_INFANTRY);
    belmor_ = add_type("BELMOR", UNIT_HEAVY_INFANTRY);
    lord_ = add_type("NAMELESS_LORD", UNIT_HEAVY_INFANTRY);
    soldier_ = add_type("SOLDIER", UNIT_LIGHT_INFANTRY);
    heavy_ = add_type("KNIGHT", UNIT_HEAVY_INFANTRY);
    archer_ = add_type("BOWMAN", UNIT_ARCHER);
    ram_ = add_type("RAM", UNIT_SIEGE_WEAPON);
    CrewSlot push, fight;
    push.role = CREW_M;
    fight.role = CREW_F;
    unit_res[ram_]->crew = {push, fight};
    unit_array.init();
  }
  void TearDown() override {
    unit_array.clear();
    unit_res.deinit();
    player_controller = PlayerController{};
    use_test_imports();
  }

  static int16_t add_type(const char* name, int16_t unit_class) {
    UnitType t;
    std::snprintf(t.name, sizeof t.name, "%s", name);
    t.hit_points = 100;
    t.unit_class = unit_class;
    return static_cast<int16_t>(unit_res.add(std::move(t)));
  }
  static int32_t add(int16_t type, int16_t rank) {
    const int32_t r = unit_array.add(type);
    Unit& u = *unit_array[r];
    u.rank = rank;
    // A unit needs hit points to count as a hero of the selection; with 0, as dead_hero has later,
    // it is passed over.
    u.hit_point = 100;
    if (unit_res[type]->unit_class == UNIT_SIEGE_WEAPON) {
      u.has_crew = 1;
      // One entry for each of the two slots of ram_, in the same order as the type's crew: CREW_M,
      // then CREW_F. A 0 leaves the slot empty.
      u.crew.assign(2, 0);
      u.crew_b.assign(2, 0);
    }
    return r;
  }
  // Refills group 0 and makes it current, which is where the voice methods look for the speakers.
  // The count is a uint8_t, so more than 255 units would wrap it, and slots past the new count
  // keep their old numbers.
  static void select(const std::vector<int32_t>& units) {
    PlayerController& c = player_controller;
    c.current_group = 0;
    c.group_count[0] = uint8_t(units.size());
    for (size_t k = 0; k < units.size(); ++k) c.groups[0][k] = units[k];
  }
  // Every line the event can give, over enough draws to meet each random number.
  template <typename F>
  static Lines lines(F line) {
    // The set drops repeats, so comparing it with the expected set finds both a missing number and
    // one outside the range. With three equally likely numbers, 200 draws miss a given one with a
    // chance of (2/3)^200, below 10^-35.
    Lines out;
    for (int i = 0; i < 200; ++i) out.insert(line());
    return out;
  }
  static Lines group_lines(PlayerController::RtsVoiceEvent e) {
    return lines([e] { return player_controller.rts_voice_line(e); });
  }

  int16_t zera_ = 0, queldan_ = 0, belmor_ = 0, lord_ = 0, soldier_ = 0, heavy_ = 0, archer_ = 0, ram_ = 0;
};

// Generals and kings are keyed by their type, lower ranks by their class, so the same zera_ gives
// _ZERA_ as a general and _LTINF_ as a captain. Citizens, cavalry and carts have no key of their
// class and give null.
TEST_F(CommandVoiceTest, TheVoiceKeyFollowsRankTypeNameAndClass) {
  const int16_t cavalry = add_type("RIDER", UNIT_CAVALRY), citizen = add_type("PEASANT", UNIT_CITIZEN);
  const int16_t cart = add_type("WAGON", UNIT_CART), pole = add_type("PIKE", UNIT_POLEMAN);
  const int16_t mace = add_type("MACE", UNIT_MACEMAN), cross = add_type("ARBALEST", UNIT_CROSSBOW_MAN);
  const int16_t kovs = add_type("brul_de_kovs", UNIT_HEAVY_INFANTRY);
  const int16_t quarmelin = add_type("BORVEN_DE_QUARMELIN", UNIT_HEAVY_INFANTRY);
  const struct {
    int16_t type;
    int16_t rank;
    const char* key;
  } cases[] = {
      {zera_, RANK_GENERAL, "_ZERA_"},  // the name's case does not matter
      {kovs, RANK_KING, "_KOVS_"},
      {queldan_, RANK_GENERAL, "_TOVRAND_"},
      {belmor_, RANK_KING, "_BELMORS_"},
      {quarmelin, RANK_GENERAL, "_QUARMELIN_"},
      {lord_, RANK_GENERAL, nullptr},  // an officer of another type has none
      {zera_, 6, nullptr},             // above a king
      {zera_, -1, nullptr},
      {zera_, RANK_CAPTAIN, "_LTINF_"},  // a hero's type below general speaks by class
      {soldier_, RANK_INFANTRY, "_LTINF_"},
      {heavy_, RANK_CAVALRY, "_HVINF_"},
      {pole, RANK_INFANTRY, "_POLE_"},
      {mace, RANK_INFANTRY, "_MACE_"},
      {archer_, RANK_ARCHER, "_ARCHER_"},
      {cross, RANK_ARCHER, "_CROSS_"},
      {ram_, RANK_INFANTRY, "_SIEGE_"},
      {citizen, RANK_INFANTRY, nullptr},
      {cavalry, RANK_CAVALRY, nullptr},
      {cart, RANK_INFANTRY, nullptr},
  };
  for (const auto& c : cases) {
    const char* key = PlayerController::rts_voice_key(add(c.type, c.rank));
    // EXPECT_STREQ takes two null pointers as equal, so the rows that expect no key need no branch
    // of their own.
    EXPECT_STREQ(key, c.key) << unit_res[c.type]->name << " of rank " << c.rank;
  }
  // A unit gone from the array, and numbers outside it.
  const int32_t gone = add(soldier_, RANK_INFANTRY);
  unit_array.del(gone);
  for (int32_t r : {gone, 0, -3, unit_array.size() + 5})
    EXPECT_EQ(PlayerController::rts_voice_key(r), nullptr) << r;
}

// In the click rows a single living hero speaks for the whole group, while none or two leave it to
// a soldiers' line: {s1, zera, s2} gives RTS_ZERA_008, but adding belmor gives one of
// RTS_LTINF_002 to 004. A lone unit has rules of its own, such as RTS_ARCHER_001 for an archer.
TEST_F(CommandVoiceTest, TheSelectionSpeaksTheLineOfItsEvent) {
  using P = PlayerController;
  const int32_t zera = add(zera_, RANK_GENERAL), belmor = add(belmor_, RANK_KING);
  const int32_t lord = add(lord_, RANK_GENERAL), tovrand = add(queldan_, RANK_KING);
  const int32_t s1 = add(soldier_, RANK_INFANTRY), s2 = add(soldier_, RANK_INFANTRY);
  const int32_t archer = add(archer_, RANK_ARCHER), heavy = add(heavy_, RANK_INFANTRY);
  const int32_t ram = add(ram_, RANK_INFANTRY);
  const int32_t dead_hero = add(belmor_, RANK_GENERAL);
  // The unit stays in the array as a general, so only its hit points tell it from a live hero. If
  // it counted, {dead_hero, zera, s1} would hold two heroes and give a soldiers' line.
  unit_array[dead_hero]->hit_point = 0;
  const int32_t gone = add(soldier_, RANK_INFANTRY);
  unit_array.del(gone);

  // The soldiers' lines come in blocks of three: 002 to 004 for a click, 005 to 007 for a move,
  // 008 to 010 for an attack on a unit. An attack on an item draws only 008 and 009, so a stray
  // 010 would fail that row.
  const Lines select_troop{"RTS_LTINF_002", "RTS_LTINF_003", "RTS_LTINF_004"};
  const Lines move_troop{"RTS_LTINF_005", "RTS_LTINF_006", "RTS_LTINF_007"};
  const Lines attack_troop{"RTS_LTINF_008", "RTS_LTINF_009", "RTS_LTINF_010"};
  const struct {
    const char* what;
    std::vector<int32_t> group;
    P::RtsVoiceEvent event;
    Lines expected;
  } cases[] = {
      {"two heroes and soldiers", {s1, zera, belmor, s2}, P::VOICE_CLICK, select_troop},
      {"one hero and soldiers", {s1, zera, s2}, P::VOICE_CLICK, {"RTS_ZERA_008"}},
      {"a dead hero does not count", {dead_hero, zera, s1}, P::VOICE_CLICK, {"RTS_ZERA_008"}},
      {"soldiers only", {s1, s2}, P::VOICE_CLICK, select_troop},
      {"a single archer", {archer}, P::VOICE_CLICK, {"RTS_ARCHER_001"}},
      {"a single engine", {ram}, P::VOICE_CLICK, {"RTS_LTINF_001"}},
      {"a single hero", {zera}, P::VOICE_CLICK, {"RTS_ZERA_008"}},
      {"a general without a key", {lord}, P::VOICE_CLICK, {"RTS008"}},
      {"a box with one hero", {zera, s1}, P::VOICE_BOX, {"RTS_ZERA_002"}},
      {"a box of one hero", {zera}, P::VOICE_BOX, {"RTS_ZERA_008"}},
      {"a box of one knight", {heavy}, P::VOICE_BOX, {"RTS_HVINF_001"}},
      {"a move of soldiers", {s1, s2}, P::VOICE_MOVE, move_troop},
      {"a move with one hero", {s1, belmor}, P::VOICE_MOVE, {"RTS_BELMORS_003"}},
      {"a move of one soldier", {archer}, P::VOICE_MOVE, move_troop},
      {"a move of a lone engine", {ram}, P::VOICE_MOVE, {"RTS_SIEGE_005"}},
      {"a move of one unit gone", {gone}, P::VOICE_MOVE, move_troop},
      {"a refusal to soldiers",
       {s1, s2},
       P::VOICE_REFUSE,
       {"RTS_LTINF_011", "RTS_LTINF_012", "RTS_LTINF_013"}},
      {"a refusal to one hero", {zera}, P::VOICE_REFUSE, {"RTS_ZERA_015"}},
      {"a refusal to a knight",
       {heavy},
       P::VOICE_REFUSE,
       {"RTS_HVINF_011", "RTS_HVINF_012", "RTS_HVINF_013"}},
      {"a refused move of an engine", {ram}, P::VOICE_REFUSE_MOVE, {"RTS_SIEGE_004"}},
      {"a refusal to an engine", {ram}, P::VOICE_REFUSE, {"RTS_SIEGE_011", "RTS_SIEGE_012", "RTS_SIEGE_013"}},
      {"an attack by soldiers", {s1, s2}, P::VOICE_ATTACK_UNIT, attack_troop},
      {"an attack by an archer",
       {archer},
       P::VOICE_ATTACK_UNIT,
       {"RTS_ARCHER_008", "RTS_ARCHER_009", "RTS_ARCHER_010"}},
      {"an attack by one hero", {tovrand}, P::VOICE_ATTACK_UNIT, {"RTS_TOVRAND_003"}},
      {"an attack by an engine without crew", {ram}, P::VOICE_ATTACK_UNIT, {"RTS_SIEGE_005"}},
      {"an item attacked by soldiers", {s1, s2}, P::VOICE_ATTACK_ITEM, {"RTS_LTINF_008", "RTS_LTINF_009"}},
      {"an item attacked by one unit gone", {gone}, P::VOICE_ATTACK_ITEM, {"RTS_LTINF_008", "RTS_LTINF_009"}},
      {"an item attacked by a hero", {zera}, P::VOICE_ATTACK_ITEM, {"RTS_ZERA_005"}},
      {"an item attacked by a soldier", {s1}, P::VOICE_ATTACK_ITEM, {""}},
      {"an item attacked by an engine without crew", {ram}, P::VOICE_ATTACK_ITEM, {"RTS_SIEGE_006"}},
  };
  for (const auto& c : cases) {
    select(c.group);
    EXPECT_EQ(group_lines(c.event), c.expected) << c.what;
  }
  // A stored group that is current speaks for itself.
  select({s1});
  PlayerController& pc = player_controller;
  pc.groups[3][0] = zera;
  pc.group_count[3] = 1;
  // Group 0 still holds the soldier s1, so the hero's line shows that current_group picks the
  // speaker.
  pc.current_group = 3;
  EXPECT_EQ(group_lines(P::VOICE_CLICK), Lines{"RTS_ZERA_008"});
}

// The move line depends on the first crew slot, the attack and item lines on the second. With a
// pusher and no fighter, {7, 0}, the engine moves with RTS_SIEGE_003 but answers an attack with
// RTS_SIEGE_005, the line it also gives for a move without a pusher. With a fighter it uses
// soldiers' lines: 008 to 010 for a unit, 005 to 007 for an item.
TEST_F(CommandVoiceTest, AnEngineAnswersByItsCrew) {
  using P = PlayerController;
  const int32_t ram = add(ram_, RANK_INFANTRY);
  Unit& r = *unit_array[ram];
  const struct {
    int32_t pusher, fighter;
    Lines move, attack, item;
  } cases[] = {
      {0, 0, {"RTS_SIEGE_005"}, {"RTS_SIEGE_005"}, {"RTS_SIEGE_006"}},
      {7, 0, {"RTS_SIEGE_003"}, {"RTS_SIEGE_005"}, {"RTS_SIEGE_006"}},
      {0,
       7,
       {"RTS_SIEGE_005"},
       {"RTS_LTINF_008", "RTS_LTINF_009", "RTS_LTINF_010"},
       {"RTS_LTINF_005", "RTS_LTINF_006", "RTS_LTINF_007"}},
  };
  select({ram});
  for (const auto& c : cases) {
    // A nonzero number is enough to fill a slot: the test adds only the ram, so 7 stands for no
    // unit placed here.
    r.crew = {c.pusher, c.fighter};
    EXPECT_EQ(group_lines(P::VOICE_MOVE), c.move) << c.pusher << "/" << c.fighter;
    EXPECT_EQ(group_lines(P::VOICE_ATTACK_UNIT), c.attack) << c.pusher << "/" << c.fighter;
    EXPECT_EQ(group_lines(P::VOICE_ATTACK_ITEM), c.item) << c.pusher << "/" << c.fighter;
  }
}

TEST_F(CommandVoiceTest, JoinFollowAndHeroLines) {
  const int32_t zera = add(zera_, RANK_GENERAL), tovrand = add(queldan_, RANK_KING);
  const int32_t belmor = add(belmor_, RANK_GENERAL), captain = add(heavy_, RANK_CAPTAIN);
  const int32_t lord = add(lord_, RANK_GENERAL);
  EXPECT_EQ(PlayerController::rts_join_line(captain), "RTS_HVINF_005");
  EXPECT_EQ(PlayerController::rts_join_line(zera), "RTS_ZERA_012");
  EXPECT_EQ(PlayerController::rts_join_line(lord), "RTS012");

  // A follower below general draws a soldiers' move line, from LTINF even though this captain is
  // of a heavy type.
  const Lines soldier{"RTS_LTINF_005", "RTS_LTINF_006", "RTS_LTINF_007"};
  EXPECT_EQ(lines([&] { return PlayerController::rts_follow_line(captain, zera); }), soldier);
  // The follower speaks and the leader decides the number: 014 behind tovrand, a king, and 013
  // behind belmor, a general.
  EXPECT_EQ(PlayerController::rts_follow_line(zera, tovrand), "RTS_ZERA_014");
  EXPECT_EQ(PlayerController::rts_follow_line(zera, belmor), "RTS_ZERA_013");

  // Only a second press for a party hero gives "001".
  EXPECT_EQ(PlayerController::rts_hero_line(zera, true), "RTS_ZERA_001");
  EXPECT_EQ(PlayerController::rts_hero_line(belmor, true), "RTS_BELMORS_002");
  EXPECT_EQ(PlayerController::rts_hero_line(zera, false), "RTS_ZERA_002");
  EXPECT_EQ(PlayerController::rts_hero_line(lord, true), "RTS002");
}

// Plays through the sound manager: each line of the table lands on the next free channel.
class CommandVoicePlayTest : public CommandVoiceTest {
 protected:
  void SetUp() override {
    CommandVoiceTest::SetUp();
    sound_3d.init();
    ASSERT_TRUE(sound_3d.is_open());
    sound_man.init();
    const std::vector<const char*> names{"RTS_ARCHER_001", "RTS_SIEGE_007", "RTS_ZERA_002", "RTS_ZERA_008"};
    sound_res.entries = static_cast<SoundInfo*>(mem_get_zero(sizeof(SoundInfo) * names.size()));
    std::vector<int16_t> pcm(22050);
    // One second of a square wave, 22050 samples at 22050 Hz, so a line a test has started is
    // still sounding when the channels are read. Fifty samples a period make 441 Hz.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(i % 50 < 25 ? 8000 : -8000);
    for (size_t i = 0; i < names.size(); ++i) {
      // The zeroed block holds no constructed objects yet, so placement new runs SoundInfo's
      // constructor before the fields are set.
      SoundInfo& s = *new (&sound_res.entries[i]) SoundInfo();
      std::snprintf(s.name, sizeof s.name, "%s", names[i]);
      // Ids start at 1 because playing takes 0 or less as an idle channel; the first name is found
      // as sound_res[1].
      s.sound_id = int16_t(i + 1);
      s.loaded_buffer = sound_3d.create_buffer();
      s.loaded_buffer->upload(pcm.data(), int32_t(pcm.size() * 2), 1, 22050, 16);
    }
    sound_res.count = int16_t(names.size());
  }
  void TearDown() override {
    // Taken down in reverse order of use: the channels, then the table with its buffers, then the
    // device that created them.
    sound_man.deinit();
    sound_res.deinit();
    sound_3d.deinit();
    CommandVoiceTest::TearDown();
  }
  static std::vector<std::string> playing() {
    std::vector<std::string> out;
    for (int16_t n = 1; n <= SoundMan::CHANNELS; ++n)
      if (const SoundChannel* c = sound_man.channel(n); c && c->sound_id() > 0)
        out.push_back(sound_res[c->sound_id()]->name);
    return out;
  }
};

TEST_F(CommandVoicePlayTest, TheLinePlaysAndANameTheTableLacksPlaysNothing) {
  using V = std::vector<std::string>;
  select({add(archer_, RANK_ARCHER)});
  player_controller.rts_voice_select();
  EXPECT_EQ(playing(), V{"RTS_ARCHER_001"});
  // A general without a key, and a line the table lacks.
  select({add(lord_, RANK_GENERAL)});
  player_controller.rts_voice_select();
  player_controller.rts_voice_nothing_done();
  EXPECT_EQ(playing(), V{"RTS_ARCHER_001"});
  player_controller.rts_voice_release();
  EXPECT_EQ(playing(), (V{"RTS_ARCHER_001", "RTS_SIEGE_007"}));
}

TEST_F(CommandVoicePlayTest, TheBoxLineWaitsForItselfAndTheHerosClickLine) {
  using V = std::vector<std::string>;
  const int32_t zera = add(zera_, RANK_GENERAL), s = add(soldier_, RANK_INFANTRY);
  select({zera});
  player_controller.rts_voice_select();
  ASSERT_EQ(playing(), V{"RTS_ZERA_008"});
  // The hero with a soldier: the box line waits while the hero's click line plays.
  select({zera, s});
  // RTS_ZERA_002 is in the table, so its silence here comes from the 008 still playing and not
  // from a missing name.
  player_controller.rts_voice_box_select();
  EXPECT_EQ(playing(), V{"RTS_ZERA_008"});
  // Restarting the manager empties the channels, so the first box call below plays, and the second
  // finds RTS_ZERA_002 itself sounding and adds nothing.
  sound_man.deinit();
  sound_man.init();
  player_controller.rts_voice_box_select();
  player_controller.rts_voice_box_select();
  EXPECT_EQ(playing(), V{"RTS_ZERA_002"});
}

}  // namespace
