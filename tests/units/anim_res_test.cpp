// The animation groups and the animation cache: the name tables, a group-table row converted field
// by field, entries shared by file name, the lookups, the reference-counted loading at once and in
// steps (against a fake clock), loose files beating the packs, the loads that cannot finish, and the
// root-motion tracks taken out of the sample figure's attacks.
#include "units/anim_res.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_mem.h"
#include "foundation/game_set.h"
#include "foundation/res_pack.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/bone_tree.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "units/anim_scr_res.h"

namespace {

// A group-table row of 211 characters, each column written at its place.
struct Row {
  std::string text = std::string(AnimGroupEntry::ROW_WIDTH, ' ');
  Row& at(size_t position, const std::string& value) {
    text.replace(position, value.size(), value);
    return *this;
  }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(text.data()); }
};

TEST(AnimNamesTest, ParseRules) {
  struct Case {
    const char* text;
    int32_t action;
  };
  const Case actions[] = {
      {"DEFAULT", 0},   {"IDLE", 1},      {"C_UP_BC", 100},
      {"CA_WALK", 106}, {"RUSH", 83},     {"extra3", 110},
      {"EXTRA3", 110},  {"EXTRA12", 119}, {"EXTRA", 107},
      {"xxEXTRA", 107}, {"extra-2", 107}, {"idle", -1},
      {"", -1},         {"WALKS", -1},    {"EXTRA99999999999999", INT32_MAX},
  };
  for (const Case& c : actions) EXPECT_EQ(AnimGroup::parse_action(c.text), c.action) << c.text;
  EXPECT_EQ(AnimGroup::parse_action(nullptr), -1);
  // Every named code reads back as itself.
  for (int32_t code = 0; code < anim_action::NAMED; ++code)
    EXPECT_EQ(AnimGroup::parse_action(anim_action::name(code)), code) << code;

  EXPECT_EQ(AnimGroup::parse_stance("1SWORD"), 1);
  EXPECT_EQ(AnimGroup::parse_stance("BOW"), 7);
  EXPECT_EQ(AnimGroup::parse_stance("SHIELD"), 9);
  EXPECT_EQ(AnimGroup::parse_stance("bow"), -1);
  EXPECT_EQ(AnimGroup::parse_mood("TIRED"), 1);
  EXPECT_EQ(AnimGroup::parse_mood("BATTER_R"), 15);
  EXPECT_EQ(AnimGroup::parse_mood("SAD"), -1);
  EXPECT_EQ(AnimGroup::parse_jump_flag("JUMP"), 1);
  EXPECT_EQ(AnimGroup::parse_jump_flag("STAND"), 0);
  EXPECT_EQ(AnimGroup::parse_jump_flag("jump"), 0);
  // The motion-track actions: the jumps, the attacks and reactions, the throws, STANDUP and RUSH.
  std::vector<int32_t> tracked;
  for (int32_t code = 0; code < anim_action::NAMED; ++code)
    if (anim_action::has_motion_track(code)) tracked.push_back(code);
  EXPECT_EQ(tracked,
            (std::vector<int32_t>{21, 22, 23, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 58, 59, 60, 83}));
}

class AnimTableTest : public ::testing::Test {
 protected:
  void SetUp() override { animation_res.deinit(); }
  void TearDown() override { animation_res.deinit(); }
};

TEST_F(AnimTableTest, ARowIsConvertedFieldByField) {
  Row row;
  row.at(0, "light attack")
      .at(32, "JUMP")
      .at(40, "ATTACK")
      .at(48, "AAB")
      .at(54, "y")
      .at(55, " ")
      .at(56, "SHIELD")
      .at(64, "TIRED")
      .at(72, " 25")
      .at(75, "120")
      .at(78, "  80")
      .at(82, "250 ")
      .at(86, "x")
      .at(90, "FIG_ATK")
      .at(122, "ATK_AAB")
      .at(154, "SPARKS")
      .at(186, "ts_step")
      .at(194, " 300")
      .at(198, "NOSOUND")
      .at(206, "1200")
      .at(210, "1");
  AnimGroupEntry e;
  AnimGroup::convert_row(row.bytes(), e);
  EXPECT_EQ(e.jump, 1);
  EXPECT_EQ(e.action, 28);
  EXPECT_STREQ(e.combo, "AAB");
  EXPECT_EQ(e.available, 'y');
  EXPECT_TRUE(e.is_flagged());
  EXPECT_EQ(e.chain, ' ');
  EXPECT_EQ(e.stance, 9);
  EXPECT_EQ(e.mood, 1);
  EXPECT_EQ(e.energy_cost, 25);
  EXPECT_EQ(e.damage, 120);
  EXPECT_EQ(e.blend_ms, 80);
  EXPECT_EQ(e.combo_time1, 250);
  EXPECT_EQ(e.combo_time2, 0);  // no digits
  EXPECT_STREQ(e.file, "FIG_ATK");
  EXPECT_STREQ(e.action_id, "ATK_AAB");
  ASSERT_EQ(e.anim_entry, 1);
  EXPECT_STREQ(animation_res[1]->directory, "ANIM\\");
  EXPECT_STREQ(animation_res[1]->name, "FIG_ATK");
  EXPECT_EQ(e.event_script, 0);  // no event scripts are read
  EXPECT_EQ(e.sound1, AnimGroupEntry::TS_SOUND);
  EXPECT_STREQ(e.sound1_name, "ts_step");
  EXPECT_EQ(e.sound1_delay, 300);
  EXPECT_EQ(e.sound2, 0);  // not in the sound table
  EXPECT_STREQ(e.sound2_name, "NOSOUND");
  EXPECT_EQ(e.sound2_delay, 1200);
  EXPECT_EQ(e.final_flag, 1);

  // A blank row: unknown names, no entry, a six-letter combo filling its field.
  Row blank;
  blank.at(48, "ABCDEA").at(210, "0");
  AnimGroup::convert_row(blank.bytes(), e);
  EXPECT_EQ(e.jump, 0);
  EXPECT_EQ(e.action, -1);
  EXPECT_EQ(e.stance, -1);
  EXPECT_EQ(e.mood, -1);
  EXPECT_STREQ(e.combo, "ABCDEA");
  EXPECT_FALSE(e.is_flagged());
  EXPECT_EQ(e.anim_entry, 0);
  EXPECT_EQ(e.final_flag, 0);
  EXPECT_EQ(animation_res.entry_count(), 1);
}

TEST_F(AnimTableTest, RecordsNamingOneFileShareItsEntry) {
  AnimGroupEntry a, b, c, d;
  AnimGroup::convert_row(Row().at(90, "FIGURE").bytes(), a);
  AnimGroup::convert_row(Row().at(90, "figure").bytes(), b);
  AnimGroup::convert_row(Row().at(90, "HORSE").bytes(), c);
  AnimGroup::convert_row(Row().at(90, "Figure").bytes(), d);
  EXPECT_EQ(a.anim_entry, 1);
  EXPECT_EQ(b.anim_entry, 1);
  EXPECT_EQ(c.anim_entry, 2);
  EXPECT_EQ(d.anim_entry, 1);
  EXPECT_EQ(animation_res.entry_count(), 2);
  EXPECT_EQ(animation_res.find("anim\\", "FIGURE"), 1);
  EXPECT_EQ(animation_res.find("ANIM\\", "horse"), 2);
  EXPECT_EQ(animation_res.find("MODEL\\", "HORSE"), 0);
  // Outside 1..count there is no entry.
  EXPECT_EQ(animation_res[0], nullptr);
  EXPECT_EQ(animation_res[3], nullptr);
  EXPECT_EQ(animation_res[-1], nullptr);
}

TEST(RootMotionTrackTest, MergingKeepsTheTurnsOfTheTravel) {
  // A straight travel at constant speed keeps only its end.
  RootMotionTrack straight;
  for (int k = 0; k <= 6; ++k) straight.add_point(float(k * 100), 0, float(-10 * k), true);
  ASSERT_EQ(straight.count, 1);
  EXPECT_EQ(straight.points[0].time, 600);
  EXPECT_EQ(straight.points[0].y, -60);
  float x = 1, y = 1;
  straight.sample(300, x, y);
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, -30);

  // A turn keeps its corner; sampling runs along both legs.
  RootMotionTrack turn;
  for (int k = 0; k <= 4; ++k) turn.add_point(float(k * 100), 0, float(-10 * k), true);
  for (int k = 1; k <= 4; ++k) turn.add_point(float(400 + k * 100), float(10 * k), -40, true);
  ASSERT_EQ(turn.count, 2);
  EXPECT_EQ(turn.points[0].time, 400);
  EXPECT_EQ(turn.points[1].time, 800);
  turn.sample(600, x, y);
  EXPECT_FLOAT_EQ(x, 20);
  EXPECT_FLOAT_EQ(y, -40);

  // Keys at the same time divide by nothing: the points stay, and sampling takes the later one.
  RootMotionTrack same;
  same.add_point(0, 0, 0, true);
  same.add_point(0, 5, 0, true);
  same.add_point(100, 5, 50, true);
  for (int i = 0; i < same.count; ++i)
    EXPECT_TRUE(std::isfinite(same.points[i].x) && std::isfinite(same.points[i].y));
  same.sample(50, x, y);
  EXPECT_TRUE(std::isfinite(x) && std::isfinite(y));
}

TEST(RootMotionTrackTest, SamplingAtTheEdges) {
  RootMotionTrack t;
  float x = 7, y = 7;
  t.sample(100, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  t.add_point(200, 10, -20, false);
  t.add_point(400, 30, -20, false);
  struct Case {
    float time, x, y;
  };
  const Case cases[] = {{0, 0, 0},      {-5, 0, 0},     {100, 5, -10},   {200, 10, -20},
                        {300, 20, -20}, {400, 30, -20}, {1e6f, 30, -20}, {NAN, 0, 0}};
  for (const Case& c : cases) {
    t.sample(c.time, x, y);
    EXPECT_FLOAT_EQ(x, c.x) << c.time;
    EXPECT_FLOAT_EQ(y, c.y) << c.time;
  }
}

TEST(RootMotionTrackTest, AFullTrackKeepsItsEnd) {
  RootMotionTrack t;
  // A zigzag merges nothing.
  for (int k = 1; k <= 80; ++k) t.add_point(float(k * 10), float(k % 2 ? 20 : -20), float(-5 * k), true);
  EXPECT_EQ(t.count, RootMotionTrack::MAX_POINTS);
  EXPECT_EQ(t.points[RootMotionTrack::MAX_POINTS - 1].time, 800);
  EXPECT_EQ(t.points[RootMotionTrack::MAX_POINTS - 1].y, -400);
  float x, y;
  t.sample(900, x, y);
  EXPECT_EQ(y, -400);
}

// The sample data's game set, animation tables, packs and loose files.
class SampleAnimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    bone_name_res.load_built_in();
    game_set.init();
    game_set.select(game_set.find("STD"));
    animation_res.init();
    fake_now = 0;
  }
  void TearDown() override {
    animation_res.clock = &Misc::now_ms;
    animation_res.deinit();
    game_set.init();
    bone_name_res.free();
    cwd_.reset();
    os::Path::forget_listings();
  }
  AnimGroup& group(const char* name) {
    AnimGroup* g = animation_res.group(animation_res.find_pack_entry(name));
    EXPECT_NE(g, nullptr) << name;
    return *g;
  }
  int32_t entry(const char* name) { return animation_res.find("ANIM\\", name); }
  const AnimDef* definition(const char* name) { return animation_res[entry(name)]->definition.get(); }
  // Every entry the group's records name is loaded.
  static bool all_loaded(const AnimGroup& g) {
    for (const AnimGroupEntry& r : g.records)
      if (r.anim_entry && !animation_res[r.anim_entry]->definition) return false;
    return true;
  }
  static bool none_loaded() {
    for (int32_t n = 1; n <= animation_res.entry_count(); ++n)
      if (animation_res[n]->definition || animation_res[n]->ref_count) return false;
    return true;
  }
  // The key of bone `bone` at time t in a definition.
  static AnimKey key_at(const AnimDef& d, const char* bone, float t) {
    const int32_t b = d.bone_tree->find_bone_by_name(bone);
    for (const AnimKey& k : d.tracks[size_t(b)].keys)
      if (k.time == t) return k;
    ADD_FAILURE() << "no key of " << bone << " at " << t;
    return {};
  }

  static inline uint32_t fake_now = 0;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(SampleAnimTest, GroupsReadTheirTables) {
  ASSERT_EQ(animation_res.group_count(), 9);
  AnimGroup& human = group("humanoid");
  EXPECT_STREQ(human.table, "AN_HUMAN");
  EXPECT_GT(human.record_count(), 100);
  EXPECT_EQ(human[0], nullptr);
  EXPECT_EQ(human[human.record_count() + 1], nullptr);
  ASSERT_NE(human[1], nullptr);

  // The ATTACK record of combo "B", found by either case; a code without a combo of that text: 0.
  const int32_t b = human.find(28, "b");
  ASSERT_GT(b, 0);
  EXPECT_EQ(human[b]->action, 28);
  EXPECT_STREQ(human[b]->combo, "B");
  EXPECT_EQ(human.find(28, "B"), b);
  EXPECT_STREQ(human[human.find(28, "aab")]->action_id, "ATK_AAB");
  EXPECT_EQ(human.find(28, "ZZ"), 0);
  EXPECT_EQ(human.find(28, nullptr), 0);
  EXPECT_EQ(human.find_action(28), human.find(28, "A"));
  EXPECT_EQ(human.find_action(9), 0);  // TIPTOE: none
  // The first WALK record carries its surface sounds as -99.
  EXPECT_EQ(human[human.find_action(10)]->sound1, AnimGroupEntry::TS_SOUND);

  // One entry per file, shared across the groups' records.
  for (const char* file : {"FIGURE", "FIG_ATK", "FIG_GRD", "HORSE", "RAM"}) EXPECT_GT(entry(file), 0) << file;
  EXPECT_EQ(animation_res.entry_count(), 10);
  EXPECT_EQ(group("RAM").find_action(88), 4);
}

// A unit takes stance 1 and keeps it, and a record is played only in the unit's own stance: a group
// whose records stand in another stance plays nothing, and an engine never starts its blow.
TEST_F(SampleAnimTest, EveryGroupPlaysInTheStanceAUnitTakes) {
  constexpr int32_t UNIT_STANCE = 1, IDLE = 1, ATTACK = 28;
  ASSERT_STREQ(anim_stance::name(UNIT_STANCE), "1SWORD");
  const auto in_stance = [](const AnimGroup& g, int32_t code, const char* combo) {
    for (const AnimGroupEntry& e : g.records)
      if (e.action == code && e.stance == UNIT_STANCE && (!combo || std::strcmp(e.combo, combo) == 0))
        return true;
    return false;
  };
  for (const char* name :
       {"HUMANOID", "HORSE", "RAM", "CANNON", "TREBUCHET", "AUTOBOW", "CITIZEN", "PIG", "CART"})
    EXPECT_TRUE(in_stance(group(name), IDLE, nullptr)) << name << " stands in no record";
  EXPECT_TRUE(in_stance(group("RAM"), ATTACK, "A")) << "the ram's blow";
}

TEST_F(SampleAnimTest, AcquireAndReleaseCountReferences) {
  AnimGroup& human = group("HUMANOID");
  EXPECT_EQ(human.acquire(), 1);
  EXPECT_EQ(human.acquire(), 2);
  EXPECT_TRUE(all_loaded(human));
  EXPECT_EQ(human.release(), 1);
  EXPECT_TRUE(all_loaded(human));
  EXPECT_EQ(human.release(), 0);
  EXPECT_TRUE(none_loaded());

  // A release without a reference leaves the count at 0 and says so once; the next acquire loads.
  testing::internal::CaptureStderr();
  EXPECT_EQ(human.release(), 0);
  EXPECT_EQ(human.release(), 0);
  EXPECT_EQ(animation_res.release(entry("HORSE")), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Animation group HUMANOID released without a reference"), std::string::npos) << said;
  EXPECT_EQ(said.find("HUMANOID"), said.rfind("HUMANOID")) << said;
  EXPECT_NE(said.find("Animation HORSE released without a reference"), std::string::npos) << said;
  EXPECT_EQ(human.ref_count, 0);
  EXPECT_EQ(human.acquire(), 1);
  EXPECT_TRUE(all_loaded(human));
  EXPECT_EQ(human.release(), 0);
  EXPECT_TRUE(none_loaded());
}

TEST_F(SampleAnimTest, LooseFilesBeatThePacks) {
  // FIG_ATK is only in the packs, FIG_GRD in both: its loose files win, in both paths.
  AnimDef loose;
  loose.load("ANIM\\", "FIG_GRD", 0);
  const float raised = key_at(loose, "bip01 L UpperArm", 250).rotation.x;
  for (bool stepwise : {false, true}) {
    if (stepwise) {
      animation_res.request(entry("FIG_ATK"));
      animation_res.request(entry("FIG_GRD"));
      for (int i = 0;
           i < 10 && !(animation_res.is_ready(entry("FIG_ATK")) && animation_res.is_ready(entry("FIG_GRD")));
           ++i) {
        animation_res.load_step(entry("FIG_ATK"));
        animation_res.load_step(entry("FIG_GRD"));
      }
    } else {
      animation_res.acquire(entry("FIG_ATK"));
      animation_res.acquire(entry("FIG_GRD"));
    }
    ASSERT_NE(definition("FIG_ATK"), nullptr) << stepwise;
    EXPECT_GT(definition("FIG_ATK")->find_action("ATK_B"), 0) << stepwise;
    ASSERT_NE(definition("FIG_ATK")->bone_tree, nullptr) << stepwise;
    ASSERT_NE(definition("FIG_GRD"), nullptr) << stepwise;
    EXPECT_EQ(key_at(*definition("FIG_GRD"), "bip01 L UpperArm", 250).rotation.x, raised) << stepwise;
    animation_res.release(entry("FIG_ATK"));
    animation_res.release(entry("FIG_GRD"));
    EXPECT_TRUE(none_loaded());
  }
  // The pack's own copy holds the lower guard.
  AnimDef packed;
  {
    uint32_t size2 = 0, size3 = 0;
    ResPack* p2 = animation_res.am2_pack.seek_entry_by_name("FIG_GRD", size2);
    ASSERT_NE(p2, nullptr);
    FileMem am2;
    am2.load_from_file(&p2->file, size2);
    ResPack* p3 = animation_res.am3_pack.seek_entry_by_name("FIG_GRD", size3);
    ASSERT_NE(p3, nullptr);
    FileMem am3;
    am3.load_from_file(&p3->file, size3);
    packed.load_from_packs(&am2, -1, &am3, -1, "ANIM\\", "FIG_GRD", 0);
  }
  EXPECT_NE(key_at(packed, "bip01 L UpperArm", 250).rotation.x, raised);
}

TEST_F(SampleAnimTest, ALoadThatCannotFinishEndsWithTheFileNamed) {
  const int32_t n = animation_res.add();
  animation_res[n]->init("ANIM\\", "NOWHERE");
  EXPECT_FATAL(animation_res.acquire(n), "Error loading Animation : ANIM\\NOWHERE.AM2");
  animation_res[n]->init("ANIM\\", "NOWHERE");
  animation_res.request(n);
  EXPECT_FATAL(animation_res.release(n), "Error loading Animation : ANIM\\NOWHERE.AM2");
}

TEST_F(SampleAnimTest, StepsKeepToTheirBudget) {
  // Every reading of the clock is 2 ms later: a step starts new work only while 5 ms have not
  // passed, and always does some.
  animation_res.clock = [] { return fake_now += 2; };
  AnimGroup& human = group("HUMANOID");
  EXPECT_EQ(human.request(), 1);
  EXPECT_FALSE(human.is_ready());
  EXPECT_EQ(human.load_step(), 0);  // the requests
  // The pieces of work done so far: entry steps taken and tracks prepared.
  auto progress = [] {
    int32_t done = 0;
    for (int32_t n = 1; n <= animation_res.entry_count(); ++n) {
      const AnimResEntry& e = *animation_res[n];
      done += e.load_state == 2 ? 1 : e.definition ? 2 : 0;
      for (const RootMotionTrack& t : e.tracks) done += t.has_points();
    }
    return done;
  };
  int steps = 0;
  while (!human.is_ready() && steps < 1000) {
    const int32_t before = progress();
    human.load_step();
    ++steps;
    // Work starts at 0, 2 and 4 ms into the step; at 6 ms the step only counts what is pending.
    EXPECT_LE(progress() - before, 3) << steps;
    EXPECT_GT(progress() - before, 0) << steps;
  }
  EXPECT_TRUE(human.is_ready());
  EXPECT_GT(steps, 2);  // the work did not fit one step
  EXPECT_TRUE(all_loaded(human));
  // The motion-track actions were prepared in the steps.
  const AnimResEntry& attacks = *animation_res[entry("FIG_ATK")];
  const int32_t a = attacks.definition->find_action("ATK_A");
  ASSERT_NE(attacks.track(a), nullptr);
  EXPECT_TRUE(attacks.track(a)->has_points());
  EXPECT_EQ(human.release(), 0);
  EXPECT_TRUE(none_loaded());
}

TEST_F(SampleAnimTest, AcquireFinishesARequestedLoad) {
  AnimGroup& horse = group("HORSE");
  EXPECT_EQ(horse.request(), 1);
  EXPECT_EQ(horse.acquire(), 2);
  EXPECT_TRUE(horse.is_ready());
  EXPECT_TRUE(all_loaded(horse));
  EXPECT_NE(horse.first_animation(), nullptr);
  EXPECT_EQ(horse.release(), 1);
  EXPECT_EQ(horse.release(), 0);
  EXPECT_EQ(horse.first_animation(), nullptr);
}

TEST_F(SampleAnimTest, RootMotionComesOutOfTheAttacks) {
  const int32_t n = entry("FIG_ATK");
  animation_res.acquire(n);
  AnimDef& d = *animation_res[n]->definition;
  const AnimKey before = key_at(d, "Bip01", 600);
  EXPECT_FLOAT_EQ(before.translation.y, -20);
  animation_res.prepare_bone_track(n, "ATK_A");
  const int32_t a = d.find_action("ATK_A");
  const RootMotionTrack& t = *animation_res[n]->track(a);
  // A constant-speed step: one point at the end of the action, 20 forward.
  ASSERT_EQ(t.count, 1);
  EXPECT_FLOAT_EQ(t.points[0].time, 600);
  EXPECT_NEAR(t.points[0].x, 0, 1e-4);
  EXPECT_NEAR(t.points[0].y, -20, 1e-4);
  // The keys no longer carry the root forward, and keep its height.
  for (float time : {0.f, 300.f, 450.f, 600.f}) {
    const AnimKey k = key_at(d, "Bip01", time);
    EXPECT_NEAR(k.translation.x, 0, 1e-4) << time;
    EXPECT_NEAR(k.translation.y, 0, 1e-4) << time;
    EXPECT_NEAR(k.translation.z, 47.5, 1e-3) << time;
  }
  // A slow start and a lunge keep a corner.
  animation_res.prepare_bone_track(n, "ATK_B");
  const RootMotionTrack& heavy = *animation_res[n]->track(d.find_action("ATK_B"));
  EXPECT_GE(heavy.count, 2);
  EXPECT_NEAR(heavy.points[heavy.count - 1].y, -25, 1e-4);
  float x, y;
  heavy.sample(300, x, y);
  EXPECT_NEAR(y, -2.5, 1e-3);

  // Preparing again changes nothing.
  const RootMotionTrack copy = t;
  std::vector<AnimKey> keys = d.tracks[size_t(d.bone_tree->find_bone_by_name("Bip01"))].keys;
  animation_res.prepare_bone_track(n, "ATK_A");
  EXPECT_EQ(std::memcmp(&copy, &t, sizeof copy), 0);
  const std::vector<AnimKey>& again = d.tracks[size_t(d.bone_tree->find_bone_by_name("Bip01"))].keys;
  ASSERT_EQ(again.size(), keys.size());
  EXPECT_EQ(std::memcmp(again.data(), keys.data(), keys.size() * sizeof(AnimKey)), 0);
  // An action the file does not hold is fatal.
  EXPECT_FATAL(animation_res.prepare_bone_track(n, "NO_SUCH"),
               "Cannot find a action for ACTION_ID: NO_SUCH in FIG_ATK!");
  animation_res.release(n);
}

}  // namespace

namespace {

// A group holds the event scripts of its records with its own references: the first acquire (or
// request) takes one on each record's script, the last release gives them back.
TEST(AnimGroupScriptsTest, GroupReferencesHoldTheirScripts) {
  const std::string text = "Script 1\r\nCode SWING\r\nRange 40\r\nEND\r\n";
  const int32_t swing =
      animation_script_res.add(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  AnimGroup g;
  g.records.resize(3);
  g.records[0].event_script = swing;
  g.records[2].event_script = swing;  // two records, one script
  const AnimScrRecord& s = *animation_script_res[swing];

  EXPECT_EQ(g.acquire(), 1);
  EXPECT_EQ(s.ref_count, 2);
  EXPECT_EQ(g.acquire(), 2);
  EXPECT_EQ(s.ref_count, 2);
  EXPECT_EQ(g.release(), 1);
  EXPECT_EQ(s.ref_count, 2);
  EXPECT_EQ(g.release(), 0);
  EXPECT_EQ(s.ref_count, 0);

  // The stepwise load requests them and is ready once they are.
  EXPECT_EQ(g.request(), 1);
  EXPECT_EQ(g.load_step(), 0);
  EXPECT_EQ(s.ref_count, 2);
  for (int i = 0; i < 10 && !g.is_ready(); ++i) g.load_step();
  EXPECT_TRUE(g.is_ready());
  EXPECT_EQ(g.release(), 0);
  EXPECT_EQ(s.ref_count, 0);
  animation_script_res.deinit();
}

}  // namespace
