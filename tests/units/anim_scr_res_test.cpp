// The animation event scripts: every key with its default, the effect block by position (ending
// early included), the attached model, the pack's numbering and codes, and the attached model's
// reference-counted loads at once and in steps.
#include "units/anim_scr_res.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/model_res.h"
#include "foundation/async_reader.h"
#include "foundation/game_set.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/bone_name_table.h"
#include "models/model.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "world/particle_emitter_res.h"

namespace {

namespace fs = std::filesystem;

// SetUp writes these into each test's folder with an empty particle system as their text. The gaps
// matter as much as the names: there is no smoke script and no flash_default script, and tests
// rely on both lookups giving 0.
const char* const PARTICLE_SCRIPTS[] = {"flash.txt", "hit_spark.txt", "ground_default.TXT", "ground_mud.txt"};

// Builds the text of one effect slot in the order the parser takes its values. A negative interval
// leaves the Interval pair out, as a block whose ground flag is 0 has none. The Spare value of 7
// ends up in the record's unread field.
std::string slot(const std::string& name, int delay, int duration, int x, int y, int z, int mode,
                 int interval = -1) {
  std::string s =
      "Effect: " + name + "  Delay: " + std::to_string(delay) + "  Duration: " + std::to_string(duration);
  if (interval >= 0) s += "  Interval: " + std::to_string(interval);
  return s + "  X: " + std::to_string(x) + "  Y: " + std::to_string(y) + "  Z: " + std::to_string(z) +
         "  Attach: " + std::to_string(mode) + "  Spare: 7\n";
}

// Pads a block to its six slots. With ground set, each slot carries an Interval of 0, because a
// ground block is read by position and a left-out pair would shift every value behind it.
std::string empty_slots(int n, bool ground) {
  std::string s;
  for (int i = 0; i < n; ++i) s += slot("none", 0, 0, 0, 0, 0, 0, ground ? 0 : -1);
  return s;
}

// Each test writes its own script pack into a temporary folder and reads it from there, so the
// records under test depend on nothing but the text the test gives and the particle scripts listed
// above.
class AnimScrResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "RESOURCE");
    fs::create_directories(dir_ / "SCRIPT" / "PSCRIPT");
    for (const char* name : PARTICLE_SCRIPTS)
      write_file(dir_ / "SCRIPT" / "PSCRIPT" / name, "ParticleSystem \"p\" 1.00 {\r\n}\r\n");
    captured_boxes().clear();
  }
  // The tables are emptied before the working directory goes back, and the directory goes back
  // before the temporary folder is removed with the fixture.
  void TearDown() override {
    animation_script_res.deinit();
    particle_emitter_res.deinit();
    model_res.deinit();
    cwd_.reset();
    os::Path::forget_listings();
  }

  // Writes the scripts as the pack and reads it.
  void load(const std::vector<std::string>& texts) {
    // Entries are named S1, S2 and so on in the order given, which is also the order the records
    // are numbered in.
    std::vector<build_data::PackEntry> entries;
    for (size_t i = 0; i < texts.size(); ++i)
      entries.push_back({"S" + std::to_string(i + 1), build_data::with_crlf(texts[i])});
    const build_data::Bytes pack = build_data::write_reslx(entries);
    write_file(dir_ / "RESOURCE" / "animscr.res", std::string(pack.begin(), pack.end()));
    // The old ScopedCwd has to go first. Assigning over it would build the new one before
    // destroying the old, whose destructor would then put the earlier directory back and leave the
    // test outside its folder. This counts for tests that load more than once.
    cwd_.reset();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    os::Path::forget_listings();
    // Particle scripts come before event scripts, because the effect names are turned into
    // particle script numbers while the event scripts are being read. In the other order there
    // would be nothing to find.
    particle_emitter_res.init();
    animation_script_res.init();
  }
  // Loads a pack of one script and hands out its record. The reference points into
  // animation_script_res, so it must not be used after a deinit or another load.
  const AnimScrRecord& only(const std::string& text) {
    load({text});
    EXPECT_EQ(animation_script_res.count(), 1);
    return *animation_script_res[1];
  }
  // The particle script's number by file name, looked up without loading it; 0 means the name is
  // not known.
  static int32_t script(const char* name) { return particle_emitter_res.find(name, false); }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

// Three defaults are not zero: the gravity level and the two attack forces. A script that leaves
// those keys out still gets a working push.
TEST_F(AnimScrResTest, AScriptOfOnlyCodeAndEndTakesTheDefaults) {
  const AnimScrRecord& r = only("EventScript 1\nCode: PLAIN\nEND\n");
  EXPECT_STREQ(r.code, "PLAIN");
  EXPECT_EQ(r.recno, 1);
  EXPECT_EQ(r.gravity_level, 3.0f);
  EXPECT_EQ(r.attack_force, 3000);
  EXPECT_EQ(r.vertical_attack_force, 500);
  EXPECT_EQ(r.start_time, 0);
  EXPECT_EQ(r.end_time, 0);
  EXPECT_EQ(r.range, 0);
  EXPECT_EQ(r.emitter_flag, 0);
  EXPECT_EQ(r.attached_model, 0);
  EXPECT_STREQ(r.sound_script, "");
  for (int s = 0; s < AnimScrRecord::SLOTS; ++s) EXPECT_EQ(r.effect_emitters[s], 0) << s;
}

// The text mixes the case of its keys, puts two foreign words behind the EndTime value, and uses
// both a minus and a plus sign. The keys after END repeat Range and AttackForce with other values,
// so reading on would show up as 999 and 1.
TEST_F(AnimScrResTest, EveryKeyIsReadInAnyCaseAndOtherWordsAreSkipped) {
  const AnimScrRecord& r = only(
      "EventScript 12\n"
      "code: SWING_HIGH\nSTARTTIME: 250\nEndTime: 450 Colour Blue\nRange: 160\nStartForceTime: 300\n"
      "StartVerticalAngle: -30\nEndVerticalAngle: 60\nStartHorizontalAngle: 60\nEndHorizontalAngle: -60\n"
      "GravityLevel: 4.25\nSoundScriptName: SWING\nAttackForce: 5200\nVerticalAttackForce: +1400\n"
      "END\nRange: 999\nAttackForce: 1\n");
  EXPECT_STREQ(r.code, "SWING_HIGH");
  EXPECT_EQ(r.start_time, 250);
  EXPECT_EQ(r.end_time, 450);
  EXPECT_EQ(r.range, 160);  // nothing after END is read
  EXPECT_EQ(r.start_force_time, 300);
  EXPECT_EQ(r.start_vertical_angle, -30);
  EXPECT_EQ(r.end_vertical_angle, 60);
  EXPECT_EQ(r.start_horizontal_angle, 60);
  EXPECT_EQ(r.end_horizontal_angle, -60);
  EXPECT_EQ(r.gravity_level, 4.25f);
  EXPECT_STREQ(r.sound_script, "SWING");
  EXPECT_EQ(r.attack_force, 5200);
  EXPECT_EQ(r.vertical_attack_force, 1400);
}

// Names of 40 characters are cut to 32. Comparing them as C strings also checks the terminator
// after the 32nd character, since without one the string would run on into the next field.
TEST_F(AnimScrResTest, CodesAndNamesKeepTo32Characters) {
  const std::string long_code(40, 'C');
  const std::string long_effect(40, 'e');
  // The flag's label here is Ground instead of GroundEffect, and the first slot's name still lands
  // in slot 0: inside the block it is the place of a value that counts, not its label.
  const AnimScrRecord& r = only("EventScript 1\nCode: " + long_code + "\nSoundScriptName: " + long_effect +
                                "\nEmitterFlag: 1\nGround: 0\n" + slot(long_effect, 0, 0, 0, 0, 0, 0) +
                                empty_slots(5, false) + "END\n");
  EXPECT_EQ(std::string(r.code), long_code.substr(0, 32));
  EXPECT_EQ(std::string(r.sound_script), long_effect.substr(0, 32));
  EXPECT_EQ(std::string(r.effect_names[0]), long_effect.substr(0, 32));
}

// Slots 1, 2 and 4 carry names, but the folder has no script for smoke, so just slots 1 and 4 get
// a number. Slot 5 has values behind its None and stays without an emitter all the same.
TEST_F(AnimScrResTest, TheEffectBlockIsReadByPositionAndNamesItsParticleScripts) {
  const AnimScrRecord& r = only(
      "EventScript 1\nCode: HIT\nEmitterFlag: 1\nGroundEffect: 0\n" + slot("none", 0, 0, 0, 0, 0, 0) +
      slot("FLASH", 300, 200, 60, -5, 110, 1) + slot("smoke", 10, 20, 1, 2, 3, 2) + empty_slots(1, false) +
      slot("hit_spark", 0, 0, 0, 0, 0, 4) + slot("None", 5, 5, 5, 5, 5, 3) + "Range: 120\nEND\n");
  EXPECT_EQ(r.emitter_flag, 1);
  EXPECT_EQ(r.ground_effect, 0);
  EXPECT_STREQ(r.effect_names[1], "FLASH");
  EXPECT_EQ(r.start_delays[1], 300);
  EXPECT_EQ(r.durations[1], 200);
  EXPECT_EQ(r.offsets[1][0], 60.0f);
  EXPECT_EQ(r.offsets[1][1], -5.0f);
  EXPECT_EQ(r.offsets[1][2], 110.0f);
  EXPECT_EQ(r.attach_modes[1], 1);
  EXPECT_EQ(r.unread[1], 7);
  // The block's ground flag is 0, so no interval is read and the field keeps its zero.
  EXPECT_EQ(r.min_intervals[1], 0);
  EXPECT_EQ(r.attach_modes[4], 4);
  EXPECT_EQ(r.range, 120);  // the keys go on after the block
  // "none" in any case is an empty slot; a script the folder lacks gives none.
  const int32_t expected[AnimScrRecord::SLOTS] = {0, script("flash.txt"), 0, 0, script("hit_spark.txt"), 0};
  // Had the lookup failed, both sides of the comparison below could be 0 and the test would pass
  // without proving anything.
  ASSERT_NE(expected[1], 0);
  for (int s = 0; s < AnimScrRecord::SLOTS; ++s) EXPECT_EQ(r.effect_emitters[s], expected[s]) << s;
  EXPECT_NE(particle_emitter_res[expected[1]], nullptr);  // looked up with loading
}

// In a ground effect the slot's name is a stem: "ground" is looked up as "ground_default.TXT". The
// second slot shows that the plain file does not count, as flash.txt exists and the slot still
// gets 0.
TEST_F(AnimScrResTest, AGroundEffectReadsItsIntervalsAndNamesItsDefaultScript) {
  const AnimScrRecord& r = only("EventScript 1\nCode: RUN\nEmitterFlag: 1\nGroundEffect: 1\n" +
                                slot("ground", 0, 200, 0, -20, 0, 0, 300) +
                                slot("flash", 1, 2, 3, 4, 5, 0, 600) + empty_slots(4, true) + "END\n");
  EXPECT_EQ(r.ground_effect, 1);
  EXPECT_EQ(r.min_intervals[0], 300);
  EXPECT_EQ(r.min_intervals[1], 600);
  EXPECT_EQ(r.durations[0], 200);
  // This also shows that the interval was taken in its place between Duration and X. If it were
  // passed over as a plain value, 300 would land in X, 0 in Y and -20 in Z.
  EXPECT_EQ(r.offsets[0][1], -20.0f);
  EXPECT_EQ(r.offsets[1][2], 5.0f);
  EXPECT_EQ(r.effect_emitters[0], script("ground_default.TXT"));
  EXPECT_NE(r.effect_emitters[0], 0);
  EXPECT_EQ(r.effect_emitters[1], 0);  // no "flash_default.TXT"
}

// Fault: the block was read by position whatever the text held, past its end.
TEST_F(AnimScrResTest, ABlockThatEndsEarlyLeavesTheOtherSlotsEmpty) {
  struct Case {
    const char* what;
    std::string text;
    int filled;  // slots with a name
  };
  const std::string head = "EventScript 1\nCode: SHORT\nEmitterFlag: 1\nGroundEffect: 0\n";
  const std::string two = slot("flash", 1, 2, 3, 4, 5, 1) + slot("hit_spark", 6, 7, 8, 9, 10, 2);
  // Cutting three characters from the head drops the space, the 0 and the line end, so the text
  // stops right after "GroundEffect:". In the last case END stands where a name is due and must
  // close the block instead of becoming the third slot's name.
  const Case cases[] = {
      {"END after two slots", head + two + "END\nRange: 50\n", 2},
      {"the text ends after two slots", head + two, 2},
      {"the text ends inside the third slot", head + two + "Effect: flash  Delay: 9  Duration:", 3},
      {"the text ends after the flag's label", head.substr(0, head.size() - 3), 0},
      {"END as the third name", head + two + "Effect: END  Delay: 1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnimScrRecord& r = only(c.text);
    // The first case has a Range of 50 behind its END, which must stay unread even though the
    // block itself stopped short.
    EXPECT_EQ(r.range, 0);
    for (int s = 0; s < AnimScrRecord::SLOTS; ++s) {
      // The check runs both ways: slots below the filled count must have a name, and those from it
      // on must have none.
      EXPECT_EQ(r.effect_names[s][0] != 0, s < c.filled) << s;
      if (s >= 2) {
        EXPECT_EQ(r.durations[s], 0) << s;
      }
      if (s >= c.filled) {
        EXPECT_EQ(r.effect_emitters[s], 0) << s;
      }
    }
    if (c.filled >= 2) {
      EXPECT_EQ(r.durations[1], 7);
      EXPECT_EQ(r.attach_modes[1], 2);
      EXPECT_EQ(r.effect_emitters[1], script("hit_spark.txt"));
    }
    // A slot that is cut off keeps what was read before the end: the third one has its name and
    // its delay of 9, while its duration, whose value is absent, stays 0.
    if (c.filled == 3) {
      EXPECT_EQ(r.start_delays[2], 9);
    }
    // The next case loads again, and only() expects exactly one script, so both tables are emptied
    // first. The record r is gone from here on.
    animation_script_res.deinit();
    particle_emitter_res.deinit();
  }
}

// The slot names flash, which the folder does have, so an empty slot can come from the flag alone
// and not from a failed lookup.
TEST_F(AnimScrResTest, EmitterFlagZeroLeavesTheSlotsEmpty) {
  const AnimScrRecord& r = only("EventScript 1\nCode: QUIET\nEmitterFlag: 0\nGroundEffect: 0\n" +
                                slot("flash", 1, 2, 3, 4, 5, 1) + "END\n");
  EXPECT_EQ(r.emitter_flag, 0);
  for (int s = 0; s < AnimScrRecord::SLOTS; ++s) {
    EXPECT_STREQ(r.effect_names[s], "") << s;
    EXPECT_EQ(r.effect_emitters[s], 0) << s;
  }
}

// The extension is taken off the file name, and the action takes the rest of its line: the space
// inside "SWING HIGH" stays and the trailing ones go. The test folder has no ITEM directory, so
// registering a model does not need its file; that is opened when the model is loaded.
TEST_F(AnimScrResTest, AnAttachedModelIsRegisteredInTheItemFolder) {
  const AnimScrRecord& r = only(
      "EventScript 1\nCode: TORCH\nAttachModel: torch.smo ActionID: SWING HIGH  \nKind: Wielded\nRange: "
      "5\nEND\n");
  ASSERT_NE(r.attached_model, 0);
  const ModelRecord* m = model_res[r.attached_model];
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->dir, "ITEM\\");
  EXPECT_STREQ(m->file, "torch");
  EXPECT_EQ(m->kind, 'S');
  EXPECT_STREQ(r.attached_action, "SWING HIGH");
  EXPECT_EQ(r.attached_kind, AnimScrRecord::KIND_WIELDED);
  EXPECT_EQ(r.range, 5);
  EXPECT_EQ(r.attached_animation, 0);
}

// The second script has no code but still takes number 2, so the numbers follow the pack's order
// without gaps.
TEST_F(AnimScrResTest, ScriptsAreNumberedInPackOrderAndFoundByCode) {
  load({"EventScript 1\nCode: Alpha\nEND\n", "EventScript 2\nRange: 4\nEND\n",
        "EventScript 3\nCode: GAMMA\nEND\n"});
  ASSERT_EQ(animation_script_res.count(), 3);
  EXPECT_EQ(animation_script_res.initialised, 1);
  struct Case {
    const char* code;
    int32_t recno;
  };
  // The empty code must give 0, although record 2 has an empty code that a plain comparison would
  // match.
  for (const Case& c : {Case{"ALPHA", 1}, Case{"alpha", 1}, Case{"Gamma", 3}, Case{"BETA", 0}, Case{"", 0}})
    EXPECT_EQ(animation_script_res.find(c.code), c.recno) << c.code;
  EXPECT_EQ(animation_script_res.find(nullptr), 0);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(animation_script_res[n]->recno, n);
  EXPECT_EQ(animation_script_res[2]->range, 4);
  EXPECT_EQ(animation_script_res[4], nullptr);
  animation_script_res.deinit();
  EXPECT_EQ(animation_script_res.count(), 0);
  EXPECT_EQ(animation_script_res.find("ALPHA"), 0);
}

// The folder is entered without load(), so no pack was written to it. The flag checked last must
// not be set by an init that did not get through.
TEST_F(AnimScrResTest, AMissingPackIsFatalNamingIt) {
  cwd_ = std::make_unique<ScopedCwd>(dir_.path());
  EXPECT_FATAL_CONTAINS(animation_script_res.init(), "animscr.res");
  EXPECT_EQ(animation_script_res.initialised, 0);
}

// The sample's torch, held by reference count.
class AnimScrModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file reader is started before anything that may load through it, and TearDown shuts it
    // down last, after the tables holding models have been emptied.
    async_reader.init();
    bone_name_res.load_built_in();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    model_res.init();
    particle_emitter_res.init();
    animation_script_res.init();
    record_ = animation_script_res[animation_script_res.find("THROW_TORCH")];
    // A fatal failure in SetUp keeps the test body from running, so the tests can use record_ and
    // its model number without checking them again.
    ASSERT_NE(record_, nullptr);
    ASSERT_NE(record_->attached_model, 0);
  }
  void TearDown() override {
    animation_script_res.deinit();
    particle_emitter_res.deinit();
    model_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
  }
  // Looked up afresh on each call, because the pointer is null until the model is loaded and
  // becomes null again after the last release.
  const ActorDef* model() const { return model_res[record_->attached_model]->model; }

  std::unique_ptr<ScopedCwd> cwd_;
  AnimScrRecord* record_ = nullptr;
};

// Two counts are at work. The record counts its own holders, and holds one reference on the model
// for as long as that count is above 0. Two acquires therefore give 2 on the record and 1 on the
// model.
TEST_F(AnimScrModelTest, TheFirstAcquireLoadsTheModelAndTheLastReleaseFreesIt) {
  EXPECT_EQ(model(), nullptr);
  EXPECT_EQ(record_->acquire(), 1);
  ASSERT_NE(model(), nullptr);
  EXPECT_EQ(model()->loaded, 1);
  EXPECT_EQ(model_res[record_->attached_model]->ref_count, 1);
  EXPECT_EQ(record_->acquire(), 2);
  EXPECT_EQ(model_res[record_->attached_model]->ref_count, 1);  // the record holds one reference
  EXPECT_EQ(record_->release(), 1);
  EXPECT_NE(model(), nullptr);
  EXPECT_EQ(record_->release(), 0);
  EXPECT_EQ(model(), nullptr);
  EXPECT_EQ(record_->release(), 0);  // without a reference: nothing more is released
  EXPECT_EQ(model_res[record_->attached_model]->ref_count, 0);
}

// The model an event script attaches: an effect's draws every material with added light (render
// mode 7); the one the water mark makes keeps the model's own modes.
TEST_F(AnimScrModelTest, AnEffectsAttachedModelDrawsWithAddedLight) {
  ASSERT_EQ(record_->acquire(), 1);
  ASSERT_NE(model(), nullptr);
  const Plane& own = *model()->model->plane;
  // Declared outside the loop because each actor keeps a pointer to it as its owner. The actors
  // belong to the test and are freed at the end of each pass, before the record lets go of the
  // model they were made from.
  Unit unit;
  for (const bool effect : {true, false}) {
    SCOPED_TRACE(effect ? "effect" : "water mark");
    std::unique_ptr<Actor> a(unit.make_attached_model(*record_, D3DVECTOR{1, 2, 3}, effect));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->plane, nullptr);
    ASSERT_GT(a->plane->material_count, 0);
    ASSERT_EQ(a->plane->material_count, own.material_count);
    for (int32_t m = 0; m < a->plane->material_count; ++m)
      EXPECT_EQ(a->plane->material(m).render_mode, effect ? 7u : own.material(m).render_mode) << m;
    EXPECT_EQ(a->owner, &unit);
  }
  // If the effect's actor had written its mode into the model's own materials, the second pass
  // would still find both sides equal, at 7. This line is what catches it.
  EXPECT_NE(own.material(0).render_mode, 7u) << "the model's own materials stay";
  EXPECT_EQ(record_->release(), 0);
}

TEST_F(AnimScrModelTest, AStepwiseLoadPassesItsStatesAndAnAcquireFinishesIt) {
  // A request takes a reference just as an acquire does, without waiting for the load. That is why
  // the acquire further down returns 2 and two releases are needed to free the model.
  EXPECT_EQ(record_->request(), 1);
  EXPECT_EQ(record_->load_state, AnimScrRecord::REQUESTED);
  EXPECT_FALSE(record_->is_ready());
  // A static model has no animation to load.
  record_->load_step();
  EXPECT_EQ(record_->load_state, AnimScrRecord::MODEL_REQUESTED);
  record_->load_step();
  EXPECT_EQ(record_->load_state, AnimScrRecord::LOADING_MODEL);
  // The acquire waits for the rest of the load.
  EXPECT_EQ(record_->acquire(), 2);
  EXPECT_TRUE(record_->is_ready());
  ASSERT_NE(model(), nullptr);
  EXPECT_EQ(model()->loaded, 1);
  EXPECT_EQ(record_->release(), 1);
  EXPECT_EQ(record_->release(), 0);
  EXPECT_EQ(model(), nullptr);
  // A second request of an unheld record asks again.
  EXPECT_EQ(record_->request(), 1);
  // The last release took the load state back as well; a state left over from the finished load
  // would make the record look ready with no model behind it.
  EXPECT_EQ(record_->load_state, AnimScrRecord::REQUESTED);
  // The bound turns a load that does not finish into a failed check instead of a test that hangs.
  for (int i = 0; i < 10000 && !record_->is_ready(); ++i) {
    os::sleep_alertable(1);  // the file reader's reads finish at alertable waits
    record_->load_step();
  }
  ASSERT_TRUE(record_->is_ready());
  EXPECT_NE(model(), nullptr);
  EXPECT_EQ(record_->release(), 0);
}

// Every effect the sample scripts name has its particle script, and the humanoid group's blows,
// hits, guards and runs name scripts that exist.
TEST_F(AnimScrModelTest, TheSampleGroupsNameScriptsWhoseEffectsExist) {
  // With no scripts the loop below would pass without checking a thing.
  ASSERT_GT(animation_script_res.count(), 0);
  for (int32_t n = 1; n <= animation_script_res.count(); ++n) {
    const AnimScrRecord& r = *animation_script_res[n];
    SCOPED_TRACE(r.code);
    for (int s = 0; s < AnimScrRecord::SLOTS; ++s)
      if (r.emitter_flag && r.slot_used(s)) {
        EXPECT_NE(r.effect_emitters[s], 0) << r.effect_names[s];
      }
  }
  const AnimScrRecord& run = *animation_script_res[animation_script_res.find("RUN_DUST")];
  EXPECT_EQ(run.ground_effect, 1);
  EXPECT_GT(run.min_intervals[0], 0);
  // The record holds a number just for the default script. The ones for other surfaces are formed
  // from the slot's name and a suffix, so they have to be looked up here by the same rule.
  for (const char* kind : {"_mud.txt", "_snow.txt", "_other.txt"})
    EXPECT_NE(particle_emitter_res.find((std::string(run.effect_names[0]) + kind).c_str(), false), 0) << kind;
  const AnimScrRecord& defend = *animation_script_res[animation_script_res.find("DEFEND")];
  // Slot 5 is the last of the six, so this script depends on its block being read to the end.
  EXPECT_NE(defend.effect_emitters[5], 0);

  // The group tables are read after the event scripts, which SetUp has loaded, because a row's
  // script name is turned into a number while the row is converted. Without scripts each
  // event_script would be 0.
  animation_res.init();
  const AnimGroup* human = animation_res.group(animation_res.find_pack_entry("HUMANOID"));
  ASSERT_NE(human, nullptr);
  // Counts the records that were checked, so that a table without any of these four actions cannot
  // pass unnoticed.
  int named = 0;
  for (const AnimGroupEntry& e : human->records) {
    const bool needs = e.action == anim_action::ATTACK || e.action == anim_action::ATTACKED ||
                       e.action == anim_action::CHAIN || e.action == anim_action::RUN;
    if (!needs) continue;
    EXPECT_NE(e.event_script, 0) << anim_action::name(e.action) << " " << e.combo;
    ++named;
  }
  EXPECT_GT(named, 0);
  // The fixture does not deal with the animation cache, so the test that filled it empties it.
  animation_res.deinit();
}

// A model whose file is missing ends the wait with the error naming the file, at once or in steps.
TEST_F(AnimScrModelTest, AMissingModelEndsTheWaitNamingItsFile) {
  AnimScrRecord& r = *record_;
  // Adding a model gives it a number without looking for its file, so the error comes from the
  // load and not from this line.
  r.attached_model = model_res.find_or_add("ITEM\\", "NOTHERE.SMO", 0);
  EXPECT_FATAL(r.acquire(), "Error loading 3D Model : ITEM\\NOTHERE.SMO");
  // A fresh record drops the count and load state of the first attempt. The second attempt also
  // uses another file name, so it gets a model entry that no load has touched.
  r = AnimScrRecord{};
  r.attached_model = model_res.find_or_add("ITEM\\", "GONE.SMO", 0);
  // The request itself passes without an error; it is the acquire, finishing the pending load,
  // that runs into the missing file.
  r.request();
  EXPECT_FATAL(r.acquire(), "Error loading 3D Model : ITEM\\GONE.SMO");
}

}  // namespace
