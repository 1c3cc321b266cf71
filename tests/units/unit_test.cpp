// The unit record: its saved image against a golden file written from the layout table, the image
// in profile form, and the accessors of hit points, energy, morale, balance, position and facing.
#include "units/unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "game/profile.h"
#include "game/save_stream.h"
#include "game/stored_unit.h"
#include "game/unit_image.h"
#include "items/unit_equipment.h"
#include "models/actor.h"
#include "physics/physis_sys.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "units/troop.h"
#include "units/unit_action_queue.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

namespace img = unit_image;

// The plain fields of the golden image and their values (fixtures/unit_image.hex).
#define GOLDEN_FIELDS                            \
  X(recno, -300)                                 \
  X(nation_recno, 301)                           \
  X(place_recno, 302)                            \
  X(place_slot, -303)                            \
  X(territory_recno, 304)                        \
  X(anim_entry, -75000)                          \
  V(position, 6.5f, -6.75f, 12.125f)             \
  X(facing, 7.25f)                               \
  X(move_angle, 8.25f)                           \
  X(update_tier, -79000)                         \
  X(tier_reserved, 80000)                        \
  X(last_process_time, 3000000011u)              \
  X(can_process_in_cut_scene, 52)                \
  X(control_flag, 53)                            \
  X(hide_in_command_interface, 54)               \
  X(team_id, -315)                               \
  X(leader_recno, 317)                           \
  X(troop_released, -318)                        \
  X(unit_type, 319)                              \
  X(ai_controlled, 323)                          \
  X(rank, 94000)                                 \
  X(unit_value, 325)                             \
  X(race, 326)                                   \
  X(invincible, 97000)                           \
  X(saved_extra_lives, 98000)                    \
  X(retreat, -99000)                             \
  X(hp_regen_time, 3000000030u)                  \
  X(initial_extra_lives, 101000)                 \
  X(extra_lives, 102000)                         \
  X(level, -333)                                 \
  X(experience, 104000)                          \
  X(skill_points, 335)                           \
  X(attribute_points, -336)                      \
  X(level_extra, 337)                            \
  X(level_up_shown, 78)                          \
  X(level_up_time, 3000000039u)                  \
  X(hit_point, 110000)                           \
  X(critical_mark, -111000)                      \
  X(max_hit_point_base, 112000)                  \
  X(unit_param_5, 113000)                        \
  X(energy_point, 114000)                        \
  X(max_energy_point_base, -115000)              \
  X(unit_param_6, 116000)                        \
  X(ep_regen_time, 3000000047u)                  \
  X(strength_base, -348)                         \
  X(dexterity_base, 349)                         \
  X(defense_base, 350)                           \
  X(leadership_base, -351)                       \
  X(armour, 352)                                 \
  X(armour_item, 353)                            \
  X(unit_param_1, -354)                          \
  X(morale, 355)                                 \
  X(unit_param_3, 356)                           \
  X(unit_mode, -127000)                          \
  X(attack_behaviour, 128000)                    \
  X(medal_count, 361)                            \
  X(kill_count, 362)                             \
  X(kill_count_b, -363)                          \
  X(critical_ready, 104)                         \
  X(critical_count_a, 365)                       \
  X(critical_count_b, -366)                      \
  X(profile_value_a, 367)                        \
  X(profile_value_b, 368)                        \
  X(right_hand_item, -369)                       \
  X(left_hand_item, 370)                         \
  X(drop_item, -372)                             \
  X(drop_item_level, -143000)                    \
  X(balance, 374)                                \
  X(balance_regen_time, 3000000075u)             \
  X(fallen_time, 146000)                         \
  X(invincibility_time, 148000)                  \
  X(guard_hit, 119)                              \
  X(horse_recno, 150000)                         \
  X(rider_recno, -151000)                        \
  X(mount_state_a, 122)                          \
  X(mount_state_b, 123)                          \
  X(mount_state_c, 124)                          \
  X(mount_time, 3000000085u)                     \
  X(ride_value, 3000000086u)                     \
  X(cart_recno, 157000)                          \
  X(cart_rider_recno, 158000)                    \
  X(ladder_item, -159000)                        \
  X(ladder_state, 130)                           \
  X(reshape_pending, 131)                        \
  X(climb_reserved, 93.25f)                      \
  X(climb_exit_time, 3000000094u)                \
  X(jump_flag, 395)                              \
  X(action, -396)                                \
  X(held_action, 397)                            \
  X(prev_action, 398)                            \
  X(stance, -399)                                \
  X(mood, 400)                                   \
  X(anim_start_time, 3000000101u)                \
  X(anim_loop, 172000)                           \
  X(combo_count, 3)                              \
  X(idle_letter_count, 2)                        \
  X(combo_step, 407)                             \
  X(combo_time_1, 178000)                        \
  X(combo_time_2, -179000)                       \
  X(combo_window, 3000000110u)                   \
  X(gravity_level, 181000)                       \
  X(think_now, 4)                                \
  X(ai_think_time, 3000000115u)                  \
  X(target_recno, 419)                           \
  X(search_item, -420)                           \
  X(aim_unit, 421)                               \
  X(aim_item, 422)                               \
  X(accuracy, -423)                              \
  X(prisoner, 164)                               \
  X(tied, 165)                                   \
  X(interact_unit, -426)                         \
  X(interact_item, 427)                          \
  X(interact_stage, 428)                         \
  X(can_interact, -429)                          \
  X(can_bribe, 430)                              \
  X(in_scene, 171)                               \
  X(scene_busy, 172)                             \
  X(model_option, 209000)                        \
  X(ammo_type, 218000)                           \
  X(airborne_time, 3000000158u)                  \
  X(airborne, 199)                               \
  X(action_is_new, 200)                          \
  X(hold_flag, 201)                              \
  X(prisoner_can_be_attacked, 202)               \
  V(hold_point, 163.5f, -163.75f, 326.125f)      \
  V(aim_point, 164.5f, -164.75f, 328.125f)       \
  X(aim_state, -465)                             \
  X(action_mark, 206)                            \
  X(getting_weapon, 237000)                      \
  X(crew_position, 240000)                       \
  X(manned_engine, 241000)                       \
  X(engine_slot, 242000)                         \
  X(has_crew, 473)                               \
  X(reshape_wait, -474)                          \
  X(water_region, 245000)                        \
  V(splash_point, 176.5f, -176.75f, 352.125f)    \
  X(surface_value, 3000000177u)                  \
  X(surface_effect_time, 3000000178u)            \
  X(water_effect_time, 3000000179u)              \
  X(surface_value_b, 3000000180u)                \
  X(surface_value_c, 3000000181u)                \
  X(tower_wall, 252000)                          \
  X(direct_move, 253000)                         \
  X(upgrade_time, 3000000184u)                   \
  X(can_be_ridden, 225)                          \
  X(vision_range, 256000)                        \
  X(model_variant, 257000)                       \
  X(track_recno, 258000)                         \
  V(move_target, 189.5f, -189.75f, 378.125f)     \
  V(approach_point, 190.5f, -190.75f, 380.125f)  \
  X(init_flag, 231)                              \
  X(waypoint_index, 262000)                      \
  X(path_value, -263000)                         \
  X(wander_mode, 264000)                         \
  X(wander, 265000)                              \
  X(wait_count, 266000)                          \
  X(wait_limit, -267000)                         \
  X(reshape_delay, 268000)                       \
  X(stuck_count, 269000)                         \
  X(stuck_since, 3000000200u)                    \
  X(wander_heading, 201.25f)                     \
  X(path_length, 202.25f)                        \
  V(formation_point, 203.5f, -203.75f, 406.125f) \
  X(formation_a, 204.25f)                        \
  X(formation_b, 205.25f)                        \
  X(formation_c, 206.25f)                        \
  X(circle_model, 278000)

// The golden image: the fixture's bytes at their offsets, zero elsewhere.
std::vector<uint8_t> golden_image() {
  std::ifstream in(source_dir() / "tests/units/fixtures/unit_image.hex");
  EXPECT_TRUE(in) << "tests/units/fixtures/unit_image.hex";
  // Starting from zeros makes a byte that the fixture leaves out an expected 0, so a stray value
  // written there shows up as a difference.
  std::vector<uint8_t> image(img::SIZE, 0);
  // Marks the bytes already given. Without it a fixture line that overlaps another would quietly
  // replace the earlier byte.
  std::vector<bool> taken(img::SIZE, false);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Text after a semicolon is a remark. Without one, find returns npos and substr keeps the
    // whole line.
    std::istringstream words(line.substr(0, line.find(';')));
    size_t at = 0;
    // The first word is a decimal offset and the rest are hex bytes for consecutive places: "12 ff
    // 01" would set byte 12 to 255 and byte 13 to 1.
    words >> at;
    std::string hex;
    while (words >> hex) {
      EXPECT_LT(at, img::SIZE) << line;
      // EXPECT_LT reports but does not stop, so this break keeps the writes below inside the
      // vector.
      if (at >= img::SIZE) break;
      EXPECT_FALSE(taken[at]) << "byte " << at << " given twice";
      taken[at] = true;
      image[at++] = static_cast<uint8_t>(std::stoul(hex, nullptr, 16));
    }
  }
  return image;
}

// An equipment that answers chosen bonuses and remembers which unit it was asked for.
class StubEquipment : public UnitEquipment {
 public:
  // Bonus code to the answer given for it; a test fills in just the codes it cares about.
  std::map<int32_t, int32_t> bonus;
  // Mutable because stat_bonus is const in the base class and still has to note each question.
  mutable std::vector<int32_t> asked_for;
  int32_t stat_bonus(int32_t code, int32_t unit_recno) const override {
    asked_for.push_back(unit_recno);
    auto it = bonus.find(code);
    if (it != bonus.end()) return it->second;
    // Codes not chosen answer neutrally. A 0 adds nothing to a stat, but for MORALE_DROP a 0 would
    // mean that drops are prevented, so its neutral answer is 100.
    return code == MORALE_DROP ? 100 : 0;
  }
};

// Every field of the golden image, with its sub-objects and world set.
void fill_golden(Unit& u, World& world) {
// GOLDEN_FIELDS is expanded with these two macros to assign and, in expect_golden_fields, with two
// others to compare. A field added to the list is therefore both set and checked. They are
// undefined right after use so that the second pair can take the same names.
#define X(field, value) u.field = value;
#define V(field, a, b, c) u.field = D3DVECTOR{a, b, c};
  GOLDEN_FIELDS
#undef X
#undef V
  u.name = "Zera of Vol, the long-named hero";
  u.short_name = "ZERA";
  u.extra_text = "Extra text of the type";
  // The eleven values run 1000, 1011, up to 1110. All differ, so a shifted or swapped element is
  // noticed.
  for (int k = 0; k < 11; ++k) u.abilities[k] = 1000 + k * 11;
  u.ladder_reserved[0] = 92.5f;
  u.ladder_reserved[1] = -92.5f;
  // Three and two letters, in step with combo_count 3 and idle_letter_count 2 in GOLDEN_FIELDS;
  // the rest of each array is zero.
  const uint8_t combo[6] = {'A', 'B', 'C', 0, 0, 0}, idle[6] = {'A', 'A', 0, 0, 0, 0};
  std::copy(combo, combo + 6, u.combo_letters);
  std::copy(idle, idle + 6, u.idle_letters);
  // All ten entries are filled although think_now counts 4, so the image has to carry the whole
  // table. Entry 3, for example, gets kind 2, value_a 31 and value_b -32.
  for (int k = 0; k < 10; ++k)
    u.events[k] = {1 + k % 2, static_cast<int16_t>(10 * k + 1), static_cast<int16_t>(-(10 * k + 2))};
  u.task.init(2, 7, 201, 202, 203, 4000000002u);
  // Set after init, which puts the state back to 0. The expiry above is larger than a signed
  // 32-bit number can hold, so it also checks that the field is treated as unsigned.
  u.task.state = 52;
  u.task_b.init(12, -3, 1201, 1202, 1203, 4000000012u);
  u.task_b.state = 62;
  // The image notes just whether the troop, upgrades, equipment, action queue and world exist, so
  // nearly empty objects are enough from here on.
  u.troop = std::make_unique<Troop>();
  u.upgrades.add(1);
  u.equipment = std::make_unique<UnitEquipment>();
  u.action_queue = std::make_unique<UnitActionQueue>();
  // The unit keeps the address of the caller's world, so callers declare the World before the Unit
  // and it outlives the link.
  u.world = &world;
}

// Uses EXPECT throughout, so one run lists all the fields that differ instead of stopping at the
// first. The sub-objects and the world are left to the callers, since reading an image does not
// create them.
void expect_golden_fields(const Unit& u) {
// Exact comparison works for the floats too: the listed values are multiples of one eighth, which
// a float holds without rounding. The #field text names the field in a failure.
#define X(field, value) EXPECT_EQ(u.field, value) << #field;
#define V(field, a, b, c)            \
  EXPECT_EQ(u.field.x, a) << #field; \
  EXPECT_EQ(u.field.y, b) << #field; \
  EXPECT_EQ(u.field.z, c) << #field;
  GOLDEN_FIELDS
#undef X
#undef V
  EXPECT_EQ(u.name, "Zera of Vol, the long-named hero");
  EXPECT_EQ(u.short_name, "ZERA");
  EXPECT_EQ(u.extra_text, "Extra text of the type");
  for (int k = 0; k < 11; ++k) EXPECT_EQ(u.abilities[k], 1000 + k * 11) << "ability " << k;
  EXPECT_EQ(u.ladder_reserved[0], 92.5f);
  EXPECT_EQ(u.ladder_reserved[1], -92.5f);
  // The explicit length of 6 brings the zero tail into the comparison; a string built from the
  // pointer alone would end at the first zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.combo_letters), 6), std::string("ABC\0\0\0", 6));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.idle_letters), 6), std::string("AA\0\0\0\0", 6));
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(u.events[k].kind, 1 + k % 2) << "event " << k;
    EXPECT_EQ(u.events[k].value_a, 10 * k + 1) << "event " << k;
    EXPECT_EQ(u.events[k].value_b, -(10 * k + 2)) << "event " << k;
  }
  const struct {
    // Held by reference, so the table compares the unit's own two tasks and copies nothing.
    const UnitTask& t;
    int32_t code, priority, p1, p2, p3;
    uint32_t expiry;
    int32_t state;
  } tasks[] = {{u.task, 2, 7, 201, 202, 203, 4000000002u, 52},
               {u.task_b, 12, -3, 1201, 1202, 1203, 4000000012u, 62}};
  for (const auto& c : tasks) {
    EXPECT_EQ(c.t.code, c.code);
    EXPECT_EQ(c.t.priority, c.priority);
    EXPECT_EQ(c.t.param1, c.p1);
    EXPECT_EQ(c.t.param2, c.p2);
    EXPECT_EQ(c.t.param3, c.p3);
    EXPECT_EQ(c.t.expiry, c.expiry);
    EXPECT_EQ(c.t.state, c.state);
  }
}

// Offsets where two images differ (empty when equal), for readable failures.
std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<size_t> at;
  // Compares the part both images have. The size check below adds the shorter length as one more
  // offset, so an image of 1073 bytes that otherwise agrees with one of 1074 still gives {1073}
  // and not an empty list.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) at.push_back(i);
  if (a.size() != b.size()) at.push_back(std::min(a.size(), b.size()));
  return at;
}

// ---- the saved image -----------------------------------------------------------------------------

TEST(UnitImageTest, WritingTheRecordGivesTheGoldenBytes) {
  const std::vector<uint8_t> golden = golden_image();
  World world;
  Unit u;
  // Fills every golden field first; the run-time links set afterwards are the one thing in which
  // this unit goes beyond the fixture.
  fill_golden(u, world);
  // Run-time links never reach the image: an actor and crew tables leave their slots 0.
  Actor body;
  u.actor = &body;
  u.crew = {7, 8};
  u.crew_b = {9, 0};
  std::vector<uint8_t> image;
  u.write_image(image);
  // The size is asserted first, so that the offsets reported below refer to two full images.
  ASSERT_EQ(image.size(), img::SIZE);
  // Comparing with an empty list makes a failure print the offsets that differ, which can be
  // looked up in the layout.
  EXPECT_EQ(differences(image, golden), std::vector<size_t>{});

  // As one record of a plain (profile) stream the bytes are the image itself.
  SaveWriter plain(false);
  EXPECT_EQ(u.write_image(plain), 1);
  // A plain stream puts no tag or length around the record, so its bytes equal the image exactly.
  // A tagged stream, as in the next test, has to be read back with the matching flag.
  EXPECT_EQ(plain.bytes(), golden);
  // The actor was declared after the unit and is destroyed before it, so the link is cleared while
  // both still exist.
  u.actor = nullptr;
}

TEST(UnitImageTest, ReadingTheGoldenBytesGivesTheFields) {
  const std::vector<uint8_t> golden = golden_image();
  Unit u;
  Unit::ImageLinks links;
  // Asserted, because after a refused read the field checks below would only repeat one failure
  // many times.
  ASSERT_TRUE(u.read_image(golden, &links));
  expect_golden_fields(u);
  // The links tell the caller which records to expect after the image; the unit's own pointers
  // stay null until those are read.
  EXPECT_TRUE(links.troop && links.upgrades && links.equipment && links.action_queue && links.world);
  // The sub-objects are rebuilt from their own records, not from the image.
  EXPECT_EQ(u.troop, nullptr);
  EXPECT_EQ(u.equipment, nullptr);
  EXPECT_EQ(u.world, nullptr);

  // Through a tagged saved-game record.
  SaveWriter tagged(true);
  tagged.record(golden);
  Unit v;
  // The last argument must agree with the writer's: true for a tagged stream, false for a plain
  // one.
  SaveReader r(tagged.bytes().data(), tagged.bytes().size(), true);
  ASSERT_EQ(v.read_image(r, &links), 1) << r.error();
  expect_golden_fields(v);
}

TEST(UnitImageTest, AUnitWithoutSubObjectsSaysSoInEachPresenceWord) {
  Unit u;
  // One field that is not zero, so the image is not simply blank; the loop below skips this field
  // and demands zeros in the others.
  u.hit_point = 5;
  std::vector<uint8_t> image;
  u.write_image(image);
  ASSERT_EQ(image.size(), img::SIZE);
  // Goes through the layout table rather than naming the presence words, so a field that a fresh
  // unit does not leave at zero is caught as well.
  for (img::Field f : img::ALL)
    if (f.at != img::HIT_POINT.at) {
      for (uint32_t i = 0; i < f.size; ++i) ASSERT_EQ(image[f.at + i], 0) << "byte " << f.at + i;
    }
  Unit::ImageLinks links;
  // All set to true beforehand, so a read that forgot to store the flags would fail the check
  // below.
  links.troop = links.upgrades = links.equipment = links.action_queue = links.world = true;
  ASSERT_TRUE(Unit().read_image(image, &links));
  EXPECT_FALSE(links.troop || links.upgrades || links.equipment || links.action_queue || links.world);
}

TEST(UnitImageTest, CountsOutsideTheirListsAreRefusedAndChangeNothing) {
  // Each row damages one count in an otherwise good image. The bytes are read as signed: 0xff 0xff
  // in the two-byte event count is -1, and 0xfe in the one-byte combo count is -2. A combo count
  // of -1 is allowed while an idle count of -1 is not, so the two limits must stay separate.
  const struct {
    img::Field field;
    uint8_t low, high;  // little-endian bytes written at the field
    const char* reason;
  } cases[] = {
      {img::THINK_NOW, 11, 0, "its event count 11 is outside 0 to 10"},
      {img::THINK_NOW, 0xff, 0xff, "its event count -1 is outside 0 to 10"},
      {img::COMBO_COUNT, 7, 0, "its combo letter count 7 is outside -1 to 6"},
      {img::COMBO_COUNT, 0xfe, 0, "its combo letter count -2 is outside -1 to 6"},
      {img::IDLE_LETTER_COUNT, 0xff, 0, "its idle letter count -1 is outside 0 to 6"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> image = golden_image();
    image[c.field.at] = c.low;
    // A one-byte count has no high byte; writing one would damage the field next to it.
    if (c.field.size == 2) image[c.field.at + 1] = c.high;
    Unit u;
    // A marker value. The golden image holds 110000 hit points and record number -300, so finding
    // 12 and 0 after the refusal shows that the counts are checked before anything is stored.
    u.hit_point = 12;
    std::string error;
    EXPECT_FALSE(u.read_image(image, nullptr, &error)) << c.reason;
    EXPECT_EQ(error, std::string("a unit image is damaged: ") + c.reason);
    EXPECT_EQ(u.hit_point, 12);
    EXPECT_EQ(u.recno, 0);

    SaveWriter plain(false);
    plain.record(image);
    SaveReader r(plain.bytes().data(), plain.bytes().size(), false);
    // The stream form returns 0 for the same damage and passes the reason on through the reader's
    // error.
    EXPECT_EQ(u.read_image(r), 0);
    // A result of 0 from rfind with start 0 means "begins with", so the reader may add more text
    // after the reason.
    EXPECT_EQ(r.error().rfind(std::string("a unit image is damaged: ") + c.reason, 0), 0u) << r.error();
  }
  // An image of another length is refused.
  std::vector<uint8_t> short_image = golden_image();
  // One byte less than the layout's 1074. The length has to be right before any field can be
  // looked up.
  short_image.pop_back();
  Unit u2;
  std::string error;
  EXPECT_FALSE(u2.read_image(short_image, nullptr, &error));
  EXPECT_EQ(error, "a unit image of 1073 bytes is not 1074 bytes long");
  EXPECT_EQ(u2.recno, 0);

  // The bounds themselves are accepted.
  std::vector<uint8_t> image = golden_image();
  // Writing the low byte is enough, because the golden count of 4 leaves the high byte at 0.
  image[img::THINK_NOW.at] = 10;
  // Read as a signed byte this is -1, the lowest combo count accepted.
  image[img::COMBO_COUNT.at] = 0xff;
  image[img::IDLE_LETTER_COUNT.at] = 6;
  Unit u;
  ASSERT_TRUE(u.read_image(image));
  EXPECT_EQ(u.think_now, 10);
  EXPECT_EQ(u.combo_count, -1);
  EXPECT_EQ(u.idle_letter_count, 6);
}

TEST(UnitImageTest, TheWorldFollowsByItsRecordNumber) {
  world_array.init();
  // Two worlds, so that the reading unit can start in one and must be moved to the other.
  const int first = world_array.add();
  const int second = world_array.add();
  Unit u;
  u.world = world_array[second];
  SaveWriter w(true);
  u.write_image(w);
  // The world's number goes straight after the image, and reading keeps the same order: read_image
  // first, whose links.world tells read_world whether a number follows.
  ASSERT_EQ(u.write_world(w), 1);
  // The image says a world follows; the raw u16 after it names the world.
  Unit back;
  // Begins in the wrong world, so the check below cannot pass on a link that was never replaced.
  back.world = world_array[first];
  Unit::ImageLinks links;
  SaveReader r(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(back.read_image(r, &links), 1);
  ASSERT_TRUE(links.world);
  ASSERT_EQ(back.read_world(r, links.world), 1) << r.error();
  EXPECT_EQ(back.world, world_array[second]);
  // Nothing is left over, so image and number together took exactly the bytes that were written.
  EXPECT_EQ(r.left(), 0u);

  // Without a world nothing follows and nothing is read.
  Unit nowhere;
  SaveWriter none(true);
  nowhere.write_image(none);
  // Having no world is a success, not an error: the call returns 1.
  ASSERT_EQ(nowhere.write_world(none), 1);
  SaveReader rn(none.bytes().data(), none.bytes().size(), true);
  ASSERT_EQ(back.read_image(rn, &links), 1);
  EXPECT_FALSE(links.world);
  ASSERT_EQ(back.read_world(rn, links.world), 1);
  // The unit stood in the second world until now, so a null link shows that reading "no world"
  // clears the old one.
  EXPECT_EQ(back.world, nullptr);
  EXPECT_EQ(rn.left(), 0u);

  // A number naming a deleted world is refused.
  world_array.del(second);
  // Reads the first stream again. Its bytes have not changed, but the world they name is gone, so
  // the number must be checked against the array and not taken on trust.
  SaveReader rd(w.bytes().data(), w.bytes().size(), true);
  ASSERT_EQ(back.read_image(rd, &links), 1);
  EXPECT_EQ(back.read_world(rd, links.world), 0);
  EXPECT_EQ(rd.error().rfind("a unit stands in world 2, which the game does not hold", 0), 0u) << rd.error();
  // A refused number leaves the unit without a world and not with a link to the deleted one.
  EXPECT_EQ(back.world, nullptr);
  // The array is shared by the whole program, so it is emptied again for the tests that follow.
  world_array.deinit();
}

TEST(UnitImageTest, ATextThatFillsItsFieldKeepsRoomForItsEnd) {
  std::vector<uint8_t> image = golden_image();
  // Fills the field to its last byte, leaving no zero to end the text.
  std::fill(image.begin() + img::NAME.at, image.begin() + img::NAME.at + img::NAME.size, 'x');
  Unit u;
  ASSERT_TRUE(u.read_image(image));
  // The last byte is given up for the end of the text, so a field of SIZE bytes yields SIZE - 1
  // letters and reading does not run on into what follows.
  EXPECT_EQ(u.name, std::string(img::NAME.size - 1, 'x'));
  EXPECT_EQ(u.short_name, "ZERA");
  // Now the writing side: a name of 200 letters must fill the field up to the last byte but one
  // and leave a zero in the last.
  u.name = std::string(200, 'y');
  std::vector<uint8_t> out;
  u.write_image(out);
  EXPECT_EQ(out[img::NAME.at + img::NAME.size - 2], 'y');
  EXPECT_EQ(out[img::NAME.at + img::NAME.size - 1], 0);
  EXPECT_EQ(out[img::SHORT_NAME.at], 'Z');
}

TEST(UnitImageTest, TheProfileFormCarriesTheSameFields) {
  const std::vector<uint8_t> golden = golden_image();
  StoredUnit stored;
  stored.image = golden;
  // The view reads fields straight from the bytes by their layout entries, without building a
  // Unit.
  const img::View f = stored.fields();
  // The fields as the layout names them, against the values the fixture gives.
  EXPECT_EQ(f.i16(img::RECNO), -300);
  EXPECT_EQ(f.i16(img::UNIT_TYPE), 319);
  EXPECT_EQ(f.text(img::NAME), "Zera of Vol, the long-named hero");
  EXPECT_EQ(f.text(img::SHORT_NAME), "ZERA");
  // The last argument picks an element of the field: 2 is the z of the position.
  EXPECT_EQ(f.f32(img::POSITION, 2), 12.125f);
  EXPECT_EQ(f.i32(img::RANK), 94000);
  EXPECT_EQ(f.i32(img::HIT_POINT), 110000);
  // The last of the eleven abilities: 1000 + 10 * 11 = 1110.
  EXPECT_EQ(f.i32(img::ABILITIES, 10), 1110);
  EXPECT_EQ(f.i16(img::MORALE), 355);
  EXPECT_EQ(f.u32(img::COMBO_WINDOW), 3000000110u);
  EXPECT_EQ(f.u8(img::IDLE_LETTERS, 1), 'A');
  EXPECT_TRUE(f.present(img::EQUIPMENT));
  // The fixture leaves this presence word at 0, the counterpart to the equipment above.
  EXPECT_FALSE(f.present(img::AI_BLOCK));

  // A hero written by a unit, carried through a profile file, reads back as the same unit.
  World world;
  Unit hero;
  fill_golden(hero, world);
  auto written = std::make_unique<StoredUnit>();
  written->image.clear();
  hero.write_image(written->image);
  // The stored hero keeps the abilities a second time beside the image, so both copies are given
  // the same bytes. std::copy does not check for room, so attributes must be large enough for the
  // whole field.
  std::copy(written->image.begin() + img::ABILITIES.at,
            written->image.begin() + img::ABILITIES.at + img::ABILITIES.size, written->attributes.begin());
  // The image marks upgrades and equipment as present, so the stored hero is given both to agree
  // with it.
  written->has_upgrades = true;
  written->upgrades.assign(StoredUnit::UPGRADE_SIZE, 1);
  written->equipment = std::make_unique<StoredEquipment>();
  Profile profile;
  profile.init("Tester");
  // Ownership passes to the profile entry, and written is empty from here on.
  profile.add_entry("ZERA_OF_VOL")->hero = std::move(written);
  SaveWriter w(false);
  profile.write_file(w);
  Profile back;
  SaveReader r(w.bytes().data(), w.bytes().size(), false);
  ASSERT_EQ(back.read_file(r, false), 1) << r.error();
  const HeroEntry* entry = back.find_entry("ZERA_OF_VOL");
  // Checks the entry and its hero before either is followed.
  ASSERT_TRUE(entry && entry->hero);
  EXPECT_TRUE(entry->hero->equipment != nullptr);
  Unit read;
  ASSERT_TRUE(read.read_image(entry->hero->image));
  expect_golden_fields(read);
}

// ---- accessors -----------------------------------------------------------------------------------

TEST(UnitAccessorTest, HitPointsUseExtraLivesAndStayWithinTheMaximum) {
  // The columns are lives, equipment bonus and the value passed in, then the expected results. A
  // life is used when the value is 0 or less and at least one is left. In the second row, -40 with
  // one life leaves 0 lives and a full 100 points; the 40 is not carried over.
  const struct {
    const char* name;
    int32_t lives, bonus, value;
    int32_t hit_point, lives_after, critical_mark;
    bool dead;
  } cases[] = {
      {"at 0 a life is used and the unit refilled", 2, 0, 0, 100, 1, 100, false},
      {"below 0 likewise", 1, 0, -40, 100, 0, 100, false},
      {"at 0 without lives the unit dies", 0, 0, 0, 0, 0, 7, true},
      {"above the maximum the maximum", 0, 0, 250, 100, 0, 7, false},
      {"the equipment raises the maximum", 0, 30, 250, 130, 0, 7, false},
      {"a life refills to the raised maximum", 1, 30, 0, 130, 0, 130, false},
      {"a negative count of lives uses none", -1, 0, 0, 0, -1, 7, true},
      {"within the range as given", 3, 0, 55, 55, 3, 7, false},
  };
  for (const auto& c : cases) {
    Unit u;
    u.max_hit_point_base = 100;
    u.hit_point = 80;
    // A marker that stays at 7 unless a life is used; then it takes the refilled hit points, 100
    // or 130 with the bonus.
    u.critical_mark = 7;
    u.extra_lives = c.lives;
    // Rows without a bonus run with no equipment at all, so the maximum must also work from the
    // base alone.
    if (c.bonus) {
      auto e = std::make_unique<StubEquipment>();
      e->bonus[UnitEquipment::MAX_HIT_POINT] = c.bonus;
      u.equipment = std::move(e);
    }
    u.set_hit_point(c.value);
    EXPECT_EQ(u.hit_point, c.hit_point) << c.name;
    EXPECT_EQ(u.extra_lives, c.lives_after) << c.name;
    EXPECT_EQ(u.critical_mark, c.critical_mark) << c.name;
    EXPECT_EQ(u.is_dead(), c.dead) << c.name;
  }
}

TEST(UnitAccessorTest, EnergyStaysWithinTheMaximum) {
  Unit u;
  u.max_energy_point_base = 60;
  // Values on both sides of each limit; the row below holds what must be kept for each, so the two
  // arrays stay in step.
  const int32_t given[] = {-5, 0, 59, 60, 61, 1000};
  const int32_t kept[] = {0, 0, 59, 60, 60, 60};
  for (int i = 0; i < 6; ++i) {
    u.set_energy_point(given[i]);
    EXPECT_EQ(u.energy_point, kept[i]) << given[i];
  }
  auto e = std::make_unique<StubEquipment>();
  e->bonus[UnitEquipment::MAX_ENERGY_POINT] = 15;
  u.equipment = std::move(e);
  u.set_energy_point(1000);
  // The maximum is now 60 + 15 = 75.
  EXPECT_EQ(u.energy_point, 75);
  // A bonus on the largest base stays within 32 bits.
  u.max_energy_point_base = INT32_MAX;
  // A plain 32-bit sum would overflow here with the bonus of 15 still in place, so the result
  // stops at the largest value.
  EXPECT_EQ(u.max_energy_point(), INT32_MAX);
}

TEST(UnitAccessorTest, StatsAddTheEquipmentsBonusesAndItemRequirementsSeeThem) {
  Unit u;
  u.strength_base = 10;
  u.dexterity_base = 11;
  u.defense_base = 12;
  u.leadership_base = 13;
  u.max_hit_point_base = 100;
  u.hit_point = 40;
  auto e = std::make_unique<StubEquipment>();
  // Bases and bonuses all differ, so a mixed-up code changes a sum: 10 + 1, 11 + 2, 12 + 3 and 13
  // + 4.
  e->bonus = {{UnitEquipment::STRENGTH, 1},
              {UnitEquipment::DEXTERITY, 2},
              {UnitEquipment::DEFENSE, 3},
              {UnitEquipment::LEADERSHIP, 4},
              {UnitEquipment::MAX_HIT_POINT, 50}};
  u.equipment = std::move(e);
  EXPECT_EQ(u.strength(), 11);
  EXPECT_EQ(u.dexterity(), 13);
  EXPECT_EQ(u.defense(), 15);
  EXPECT_EQ(u.leadership(), 17);
  const ItemUserValues& v = u.item_values();
  EXPECT_EQ(v.stat(UnitEquipment::STRENGTH), 11);
  EXPECT_EQ(v.stat(UnitEquipment::DEXTERITY), 13);
  EXPECT_EQ(v.stat(UnitEquipment::DEFENSE), 15);
  EXPECT_EQ(v.stat(UnitEquipment::LEADERSHIP), 17);
  // stat covers the four abilities; other codes such as this one give 0, and the maximum hit
  // points have a method of their own.
  EXPECT_EQ(v.stat(UnitEquipment::MAX_HIT_POINT), 0);
  EXPECT_EQ(v.max_hit_points(), 150);
  // The bonus raises the maximum to 150 but does not heal: the unit keeps its 40 points.
  EXPECT_EQ(v.hit_points(), 40);
}

TEST(UnitAccessorTest, MoraleOfATeamWhoseLeaderHasEquipmentNeverDrops) {
  // Each row starts at a morale of 60. In a team whose leader has equipment a lower value is not
  // taken. With a drop of 0 the morale stays at 60 even though the base is 90; with a drop of 100
  // it becomes the larger of 60 and the base, so 30 leaves 60 and 80 gives 80. Raising goes
  // through, and results stay within 0 to 100.
  const struct {
    const char* name;
    int16_t team;
    bool leads, leader_equipped;
    int32_t drop, base, value;
    int16_t morale;
  } cases[] = {
      {"no team: lowered as asked", 0, true, true, 100, 0, 20, 20},
      {"leader without equipment: lowered", 3, true, false, 100, 0, 20, 20},
      {"not leading, no leader: lowered", 3, false, false, 100, 0, 20, 20},
      {"an item prevents the drop", 3, true, true, 0, 90, 20, 60},
      {"the items' base below the morale: kept", 3, true, true, 100, 30, 20, 60},
      {"the items' base at the morale: kept", 3, true, true, 100, 60, 20, 60},
      {"the items' base above the morale: raised to it", 3, true, true, 100, 80, 20, 80},
      {"a base above 100 gives 100", 3, true, true, 100, 150, 20, 100},
      {"raising is never held back", 3, true, true, 0, 0, 90, 90},
      {"above 100 gives 100", 0, false, false, 100, 0, 130, 100},
      {"below 0 gives 0", 0, false, false, 100, 0, -4, 0},
  };
  for (const auto& c : cases) {
    Unit u;
    u.recno = 21;
    u.morale = 60;
    u.team_id = c.team;
    // Owning a troop is what makes the unit the leader of its team here, so its own equipment is
    // the one asked.
    if (c.leads) u.troop = std::make_unique<Troop>();
    auto e = std::make_unique<StubEquipment>();
    e->bonus[UnitEquipment::MORALE_DROP] = c.drop;
    e->bonus[UnitEquipment::MORALE_BASE] = c.base;
    // Taken before the move below, which empties e. The stub stays alive either way: the unit owns
    // it after the move, and e keeps it until the end of the round when there is none.
    StubEquipment* asked = e.get();
    if (c.leader_equipped) u.equipment = std::move(e);
    u.set_morale(c.value);
    EXPECT_EQ(u.morale, c.morale) << c.name;
    // The items are asked about the leader's requirements.
    for (int32_t recno : asked->asked_for) EXPECT_EQ(recno, 21) << c.name;
  }
}

TEST(UnitAccessorTest, BalanceAtZeroThrowsARiderAndKnocksDownOnFoot) {
  Unit rider;
  rider.hit_point = 10;  // a dead rider would fall as DIE
  // A horse number other than 0 makes the unit a rider, which decides what a balance of 0 does.
  rider.horse_recno = 4;
  rider.action = 67;
  rider.set_balance(-20);
  EXPECT_EQ(rider.balance, 0);
  EXPECT_EQ(rider.action, 78);  // H_DROP, started at once
  EXPECT_EQ(rider.prev_action, 67);
  // Already 0 because the fall was started inside set_balance and does not wait for a later step.
  EXPECT_EQ(rider.action_is_new, 0);

  Unit walker;
  walker.action = 1;
  walker.set_balance(0);
  EXPECT_EQ(walker.balance, 0);
  EXPECT_EQ(walker.action, 1);  // the knock-down is its own work

  Unit steady;
  steady.horse_recno = 4;
  steady.action = 67;
  steady.set_balance(140);
  // Capped at 100. The same rider keeps its action, since the fall belongs to a balance of 0.
  EXPECT_EQ(steady.balance, 100);
  EXPECT_EQ(steady.action, 67);
}

// A unit with a body in the collision world: a long box along x, turning about its centre.
class UnitBodyTest : public ::testing::Test {
 protected:
  // Bundles a frame and an actor that stands on it. The actor borrows both the frame and the
  // sector.
  struct Body {
    Frame frame;
    Actor actor;
    Body(D3DVECTOR at, SceneSector* sector) {
      // The frame's matrix holds the place, with no rotation, so each body starts unturned.
      matrix_translation(frame.local, at);
      actor.frame = &frame;
      actor.kind = Actor::KIND_UNIT;
      actor.sector = sector;
    }
    ~Body() {
      // Clears the borrowed links before the actor's own destructor runs, so that it finds no
      // frame or sector to work on.
      actor.frame = nullptr;
      actor.sector = nullptr;
    }
  };

  void SetUp() override {
    // Fixed clock values keep the result independent of real time and of tests that ran before.
    frame_clock.game_ms = 5000;
    frame_clock.game_elapsed_ms = 40;
    // Comes before the bodies are added, since add places them in the system made here.
    physis_sys.create();
    turner.actor.shape_kind = Actor::SHAPE_BOX;
    // 100 long, 10 wide and 20 high, centred on the origin in x and y. The length matters: a turn
    // on the spot swings the ends through a circle of about 50.
    turner.actor.box.min = {-50, -5, 0};
    turner.actor.box.max = {50, 5, 20};
    turner.actor.collision = physis_sys.add(&turner.actor, 80.0f, 1, 0, 0, 1);
    // The unit's own body: it reports its moves to the unit.
    turner.actor.owner = &unit;
    // The link goes both ways: the unit moves its actor, and the actor reports to the unit through
    // owner.
    unit.actor = &turner.actor;
  }
  // Runs before the fixture's members are destroyed, so the collision system goes first and the
  // bodies after it.
  void TearDown() override { physis_sys.destroy(); }

  // A cylinder body standing at a point.
  std::unique_ptr<Body> stand_at(D3DVECTOR at) {
    auto b = std::make_unique<Body>(at, &sector);
    b->actor.shape_kind = Actor::SHAPE_CYLINDER;
    b->actor.cylinder[2] = 20.0f;
    b->actor.cylinder[3] = 10.0f;
    b->actor.cylinder[4] = 40.0f;
    b->actor.collision = physis_sys.add(&b->actor, 80.0f, 1, 0, 0, 1);
    // The caller owns the body and has to keep it for as long as it should stand in the way.
    return b;
  }

  // Declared before turner, whose initializer takes its address. Members are destroyed in reverse
  // order, so the sector also outlives the body that points at it.
  SceneSector sector;
  Body turner{{0, 0, 0}, &sector};
  Unit unit;
};

TEST_F(UnitBodyTest, FacingIsRefusedByABlockedTurnAndKeptByAFreeOne) {
  unit.facing = 0.0f;
  // A body 30 along and 20 to the side: a quarter turn to the left sweeps the box's end through it.
  auto other = stand_at({30, 20, 0});
  // 45 degrees. The other body lies about 34 degrees to the left and 36 units away, so it is
  // inside the sweep and within the box's reach of 50.
  const float left = std::numbers::pi_v<float> / 4;
  EXPECT_FALSE(unit.set_facing(left));
  // A refused turn changes neither side: the unit's facing and the body's heading stay together at
  // 0.
  EXPECT_EQ(unit.get_facing(), 0.0f);
  EXPECT_EQ(turner.actor.heading, 0.0f);
  // Turning the other way is free: the unit and its body face the new way.
  EXPECT_TRUE(unit.set_facing(-left));
  EXPECT_EQ(unit.get_facing(), -left);
  EXPECT_EQ(turner.actor.heading, -left);

  // Without a body the facing is stored as given.
  Unit bodiless;
  EXPECT_TRUE(bodiless.set_facing(left));
  EXPECT_EQ(bodiless.get_facing(), left);
}

TEST_F(UnitBodyTest, PositionMovesTheBodyAndTheUnitTogether) {
  // Set through the unit alone; the body's place is read next and the unit's after it, so a move
  // that reached just one of them would fail.
  unit.set_position(120.0f, -40.0f, 0.0f);
  D3DVECTOR at;
  turner.actor.get_position(at);
  EXPECT_EQ(at.x, 120.0f);
  EXPECT_EQ(at.y, -40.0f);
  unit.get_position(at);
  EXPECT_EQ(at.x, 120.0f);
  EXPECT_EQ(at.y, -40.0f);

  Unit bodiless;
  // With no body there is nothing to move, and the position is stored in the unit as given.
  bodiless.set_position(1.0f, 2.0f, 3.0f);
  bodiless.get_position(at);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.y, 2.0f);
  EXPECT_EQ(at.z, 3.0f);
}

}  // namespace
