// Animation definitions: ACTION_ID lookup, key search, pose evaluation with looping, clamping and
// blending, material tracks, events, the files loose, from packs and in steps, relative keys, key
// reduction, the cache, bone maps and damaged files.
#include "models/anim_def.h"

#include <cmath>
#include <filesystem>
#include <thread>

#include "foundation/byte_io.h"
#include "foundation/file_mem.h"
#include "foundation/reslx.h"
#include "models/bone_name_table.h"
#include "models/bone_tree.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "tools/build_data/anim_writer.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace {

// Builds a key turned by angle about the z axis and moved along x alone, so a test can read the
// sampled position from one number and the sampled rotation from one angle.
AnimKey key_at(float t, float x, float angle = 0) {
  AnimKey k;
  D3DXQUATERNION q;
  quaternion_rotation_axis(q, D3DVECTOR{0, 0, 1}, angle);
  k.set(t, q, D3DVECTOR{x, 0, 0});
  return k;
}

// Sets x equal to the key's time. A sampled x therefore tells directly which moment of the track
// was evaluated: x = 150 means time 150.
AnimTrack track_of(std::initializer_list<float> times) {
  AnimTrack t;
  for (float time : times) t.keys.push_back(key_at(time, time));
  return t;
}

// A definition of one bone track and the given actions, keys at the given times (x = time).
void make_def(AnimDef& d, std::vector<AnimAction> actions, int bones, std::initializer_list<float> times) {
  d.actions = std::move(actions);
  d.action_count = int32_t(d.actions.size());
  d.bone_count = bones;
  d.tracks.assign(size_t(bones), track_of(times));
  // Needs the actions and their count in place first. Sorting serves the search by id and must not
  // renumber the actions: the lookup test expects WALK = 1 and DEFAULT = 2, the order in which
  // they were given.
  d.sort_actions();
  // State 2 says that the keys are in memory. At state 1 evaluate_pose would first load the keys
  // from files, which a definition built by hand does not have.
  d.load_state = 2;
}

AnimAction action(const char* id, float start, float end) {
  AnimAction a{};
  // Cuts an id longer than the field and still ends it with a zero.
  std::snprintf(a.action_id, sizeof a.action_id, "%s", id);
  a.start = start;
  a.end = end;
  return a;
}

// Row 3 of the local matrix holds the translation, so this is the x that key_at put into the key.
float frame_x(Plane& p, int i) {
  return p.get_frame(i)->local.m[3][0];
}

TEST(AnimKeys, SearchAtAndBetweenKeys) {
  const AnimTrack t = track_of({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
  struct Case {
    float time;
    int32_t cursor;
    int32_t lower, upper;
    float factor;
  };
  // Fields are time, starting cursor, lower, upper and factor. At or before the first key, and at
  // or after the last, one key answers and upper is -1. Between keys the factor is the share of
  // the gap covered: 71 lies between key 7 (70) and key 8 (80), so (71 - 70) / 10 = 0.1. A time
  // exactly on an inner key, such as 30, gives that key as lower with factor 0.
  const Case cases[] = {
      {-5, -1, 0, -1, 0},   {0, -1, 0, -1, 0},    {100, -1, 10, -1, 0}, {150, -1, 10, -1, 0},
      {25, -1, 2, 3, 0.5f}, {30, -1, 3, 4, 0},    {71, -1, 7, 8, 0.1f}, {45, 0, 4, 5, 0.5f},
      {45, 8, 4, 5, 0.5f},  {95, 3, 9, 10, 0.5f}, {5, 10, 0, 1, 0.5f},  {55, 5, 5, 6, 0.5f},
      {55, 1, 5, 6, 0.5f},  {55, 9, 5, 6, 0.5f},
  };
  for (const Case& c : cases) {
    // The cursor is a hint from an earlier search, with -1 for none. Time 55 is tried from cursors
    // 5, 1 and 9 to show that a right, an early and a late hint reach the same pair.
    int32_t cursor = c.cursor;
    const KeyPair k = t.find_keys(c.time, cursor);
    EXPECT_EQ(k.lower, c.lower) << c.time << " from " << c.cursor;
    EXPECT_EQ(k.upper, c.upper) << c.time << " from " << c.cursor;
    EXPECT_NEAR(k.factor, c.factor, 1e-5) << c.time;
    // The search leaves the lower key in the cursor, ready as the hint for the next call.
    EXPECT_EQ(cursor, c.lower);
  }
  // One key always answers it.
  const AnimTrack one = track_of({50});
  int32_t cursor = -1;
  const KeyPair k = one.find_keys(7, cursor);
  EXPECT_EQ(k.lower, 0);
  EXPECT_EQ(k.upper, -1);
  // An empty track has no key to return, so lower is -1 and must be tested before it is used as an
  // index.
  EXPECT_EQ(track_of({}).find_keys(7, cursor).lower, -1);
}

// Keys with equal times have a gap of zero, and dividing by it would give a factor that is not a
// number. The starting cursors cover a missing hint and positions before, among and after the
// doubled keys.
TEST(AnimKeys, EqualTimesAnswerTheEarlierKeyWithoutNaN) {
  const AnimTrack t = track_of({0, 10, 10, 10, 20});
  for (int32_t start : {-1, 0, 1, 2, 4}) {
    int32_t cursor = start;
    const KeyPair k = t.find_keys(10, cursor);
    EXPECT_TRUE(std::isfinite(k.factor));
    // Stops the test here on failure, because lower is used as an index just below.
    ASSERT_GE(k.lower, 0);
    // Upper is -1 when a single key answers, so interpolation is done only for a real pair. lerp
    // blends the time as well, which lets the result be checked without fixing which of the keys
    // at 10 was chosen.
    const float at = k.upper >= 0
                         ? AnimKey::lerp(t.keys[size_t(k.lower)], t.keys[size_t(k.upper)], k.factor).time
                         : t.keys[size_t(k.lower)].time;
    EXPECT_EQ(at, 10.0f) << start;
  }
  // Posing at a doubled key stays finite.
  AnimDef d;
  make_def(d, {action("A", 0, 20)}, 1, {0, 10, 10, 20});
  Plane p(1, 0);
  // The last two arguments of init are the number of materials and the number of Frames, here none
  // and one.
  p.init(0, 0, 0, 1);
  d.evaluate_pose(&p, 1, 0, 10, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
  for (auto& row : p.get_frame(0)->local.m)
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(frame_x(p, 0), 10, 1e-4);
}

TEST(AnimDefLookup, ActionIdsWithoutRegardToCase) {
  AnimDef d;
  make_def(
      d, {action("WALK", 0, 10), action("DEFAULT", 10, 20), action("C_UP_CS", 20, 30), action("DIE", 30, 40)},
      1, {0});
  std::snprintf(d.name, sizeof d.name, "FIGURE");
  struct Case {
    const char* id;
    int32_t index;
  };
  // Results count from 1, and 0 means not found. In sorted order the ids are C_UP_CS, DEFAULT,
  // DIE, WALK, so the three misses fall before the first (A), between two entries (RUN) and after
  // the last (ZZZ).
  const Case cases[] = {{"WALK", 1}, {"walk", 1}, {"Default", 2}, {"c_up_cs", 3},
                        {"DIE", 4},  {"RUN", 0},  {"A", 0},       {"ZZZ", 0}};
  for (const Case& c : cases) EXPECT_EQ(d.find_action(c.id), c.index) << c.id;
  EXPECT_EQ(d.lookup_action("die", 0, nullptr), 4);
  // Unlike find_action, which returns 0, lookup_action treats an unknown id as fatal. The message
  // takes the definition's name, which is why it is set above.
  EXPECT_FATAL(d.lookup_action("RUN", 0, nullptr), "Cannot find a action for ACTION_ID: RUN in FIGURE!");
  AnimDef empty;
  EXPECT_EQ(empty.find_action("WALK"), 0);
}

TEST(AnimDefPose, LoopClampAndBlendOverTime) {
  AnimDef d;
  // Action of 100 ms from 100 to 200; key x equals the key's time.
  make_def(d, {action("A", 100, 200), action("Z", 300, 300)}, 1, {0, 100, 150, 200, 300});
  Plane p(1, 0);
  p.init(0, 0, 0, 1);
  struct Case {
    float time;
    int32_t loop;
    float x;
  };
  // Times count from the action's start, and x shows the absolute time reached. Without looping,
  // 250 is held at the end (200) and -10 at the start (100). With looping, 250 wraps in a length
  // of 100 to 50, which gives x = 150.
  const Case cases[] = {{0, 0, 100}, {50, 0, 150}, {250, 0, 200}, {-10, 0, 100}, {250, 1, 150}, {75, 1, 175}};
  for (const Case& c : cases) {
    d.evaluate_pose(&p, 1, 0, c.time, c.loop, nullptr, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_NEAR(frame_x(p, 0), c.x, 1e-3) << c.time << " loop " << c.loop;
  }
  // An action whose start equals its end holds its pose when looping.
  d.evaluate_pose(&p, 2, 0, 1234, 1, nullptr, 0, nullptr, 0, nullptr, nullptr);
  // The length of this action is zero, so wrapping the time by it would have no valid result. The
  // pose must come from the key at 300 whatever the time.
  EXPECT_NEAR(frame_x(p, 0), 300, 1e-3);

  // Blending from a previous pose at x = 0 toward the key at start + blend (x = 150).
  AnimKey blend[1] = {key_at(0, 0)};
  // The blend lasts 50 ms and runs from x = 0 to x = 150, so 25 ms gives 75. From 50 ms on the
  // action plays normally: 75 gives 175. When looping, 125 wraps to 25 but gives 125, not 75,
  // because the blend is not played again on the next round.
  const struct {
    float time;
    int32_t loop;
    float x;
  } blends[] = {{0, 0, 0}, {25, 0, 75}, {50, 0, 150}, {75, 0, 175}, {25, 1, 75}, {125, 1, 125}};
  for (const auto& c : blends) {
    d.evaluate_pose(&p, 1, 0, c.time, c.loop, nullptr, 0, blend, 50, nullptr, nullptr);
    EXPECT_NEAR(frame_x(p, 0), c.x, 1e-3) << c.time << " loop " << c.loop;
  }
}

TEST(AnimDefPose, BlendTowardAnEmptyTrackKeepsTheFrame) {
  AnimDef d;
  make_def(d, {action("A", 0, 100)}, 2, {0, 100});
  // Leaves the second bone without a key, so there is nothing to blend toward.
  d.tracks[1].keys.clear();
  Plane p(1, 0);
  p.init(0, 0, 0, 2);
  // Differs from the blend pose's x of 7, so the check can tell an untouched Frame from one that
  // took the previous pose.
  p.get_frame(1)->local.m[3][0] = 42;
  // The blend pose holds one key per bone, in bone order.
  AnimKey blend[2] = {key_at(0, 0), key_at(0, 7)};
  d.evaluate_pose(&p, 1, 0, 10, 0, nullptr, 0, blend, 50, nullptr, nullptr);
  EXPECT_EQ(frame_x(p, 1), 42);
  // A bone map skips -999 and redirects the rest.
  const int32_t map[2] = {1, AnimDef::NONE};
  // The map is indexed by bone and gives the Frame to write. Bone 0 goes to Frame 1, which reaches
  // x = 50, and bone 1 is skipped. No bone writes Frame 0, so its 9 must survive.
  p.get_frame(0)->local.m[3][0] = 9;
  d.evaluate_pose(&p, 1, 0, 50, 0, map, 2, nullptr, 0, nullptr, nullptr);
  EXPECT_NEAR(frame_x(p, 1), 50, 1e-3);
  EXPECT_EQ(frame_x(p, 0), 9);
}

TEST(AnimDefPose, ColourAndAlphaTracks) {
  AnimDef d;
  make_def(d, {action("A", 0, 100)}, 1, {0, 100});
  d.material_track_count = 3;
  d.colour_tracks.resize(3);
  d.alpha_tracks.resize(3);
  // A colour key is a time followed by red, green and blue. Halfway between red and blue both
  // channels are 0.5, and 0.5 * 255 = 127.5 is cut to 0x7F.
  d.colour_tracks[0].keys = {{0, 1, 0, 0}, {100, 0, 0, 1}};
  d.alpha_tracks[1].keys = {{0, 1}, {100, 0}};
  Plane p(1, 0);
  p.init(0, 0, 3, 1);
  // A start value that is none of the expected results, so a material the pose failed to write
  // would show.
  for (int m = 0; m < 3; ++m) p.material(m).colour = 0x12345678;
  d.evaluate_pose(&p, 1, 0, 50, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(p.material(0).colour, 0xFF7F007Fu);
  EXPECT_EQ(p.material(0).pass, 1);
  // A material with alpha keys alone takes white as its colour. Partial alpha also moves it to
  // pass 2, while the opaque material 0 is in pass 1.
  EXPECT_EQ(p.material(1).colour, 0x7FFFFFFFu);
  EXPECT_EQ(p.material(1).pass, 2);
  EXPECT_EQ(p.material(1).state_d & 0xF00, 0x100);
  EXPECT_EQ(p.material(1).render_mode, 1u);
  // With neither colour nor alpha keys the material becomes opaque white; it does not keep its
  // earlier colour.
  EXPECT_EQ(p.material(2).colour, 0xFFFFFFFFu);
  EXPECT_EQ(p.tint_enabled, 1);
}

TEST(AnimDefPose, ABoneMapIsReadOnlyWithinItsLength) {
  AnimDef d;
  make_def(d, {action("A", 0, 100)}, 4, {0, 100});
  for (int b = 0; b < 4; ++b) {
    const float x = 10.0f * float(b + 1);
    // Both keys of a track have the same x, so the value found in a Frame names the bone it came
    // from: 10 for bone 0, 20 for bone 1 and so on.
    d.tracks[size_t(b)].keys = {key_at(0, x), key_at(100, x)};
  }
  Plane p(1, 0);
  p.init(0, 0, 0, 4);
  struct Case {
    std::vector<int32_t> map;  // on the heap: a read past its end is caught
    float x[4];                // -1: the Frame is left as it was
  };
  // With the map {1, 0}, bone 0 writes 10 to Frame 1 and bone 1 writes 20 to Frame 0. Bones 2 and
  // 3 lie past the end of the map and write nothing. In the second case NONE and -5 both skip
  // their bone, so negative entries other than NONE must not be used as a Frame index either.
  const Case cases[] = {
      {{1, 0}, {20, 10, -1, -1}},
      {{3, AnimDef::NONE, -5}, {-1, -1, -1, 10}},
      {{2, 3, 0, 1}, {30, 40, 10, 20}},
  };
  for (const Case& c : cases) {
    // Clears what the previous case wrote, so that -1 can stand for an untouched Frame.
    for (int f = 0; f < 4; ++f) p.get_frame(f)->local.m[3][0] = -1;
    d.evaluate_pose(&p, 1, 0, 50, 0, c.map.data(), int32_t(c.map.size()), nullptr, 0, nullptr, nullptr);
    for (int f = 0; f < 4; ++f)
      EXPECT_NEAR(frame_x(p, f), c.x[f], 1e-4) << "map of " << c.map.size() << ", Frame " << f;
  }
}

// An ".AM2" of one bone keyed once, one action over [start, end], and a trailer of one material
// with the given colour and alpha keys.
std::vector<uint8_t> am2_with_material(float start, float end, const std::vector<ColourKey>& colours,
                                       const std::vector<AlphaKey>& alphas) {
  std::vector<uint8_t> out;
  bytes::Writer w(out);
  // The order of the writes is the file's layout: bone count, action count and two floats make a
  // header of 16 bytes, followed by the action record, the bone's key count and keys, and last the
  // material trailer.
  w.u32(1);
  w.u32(1);
  w.f32(0);
  w.f32(0);
  w.fixed_string("A", AnimAction::ID_SIZE);
  w.u32(0);
  w.f32(start);
  w.f32(end);
  w.u32(1);
  w.f32(start);
  // The key's matrix as three rows of four floats, here the identity.
  for (float e : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}) w.f32(e);
  // Exists only to hold the keys while the trailer is written, so the test uses the same trailer
  // code as AnimDef itself.
  AnimDef trailer;
  trailer.material_track_count = 1;
  trailer.colour_tracks.resize(1);
  trailer.alpha_tracks.resize(1);
  trailer.colour_tracks[0].keys = colours;
  trailer.alpha_tracks[0].keys = alphas;
  trailer.write_am2_trailer(w);
  return out;
}

// Material keys come from the file: values beyond 0..1 are clamped when read (the byte a modder
// means, and no conversion out of range when posing), times must be numbers in order, and key
// times far apart still blend.
TEST(AnimDefMaterialKeys, ValuesClampedAndTimesCheckedWhenRead) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    float start, end;
    std::vector<ColourKey> colours;
    std::vector<AlphaKey> alphas;
    float time;
    uint32_t colour;
    // Null when the file must load; otherwise the end of the expected fatal message.
    const char* fault;
  };
  // Clamping must come before blending: keys of 0 and 2 become 0 and 1, so halfway gives 0.5 or
  // 0x7F, where unclamped keys would give 1 or 0xFF. In the case of far apart times the gap from
  // -3e38 to 2e38 is 5e38, more than a float can hold. The expected factor is 4e38 / 5e38 = 0.8,
  // and 0.8 * 255 = 204 = 0xCC.
  const Case cases[] = {
      {"within range", 0, 100, {{0, 0.5f, 0.25f, 1}}, {{0, 1}}, 0, 0xFF7F3FFFu, nullptr},
      {"far beyond range", 0, 100, {{0, 4.6e13f, -4.6e13f, 1.2f}}, {{0, 4.6e13f}}, 0, 0xFFFF00FFu, nullptr},
      {"infinite", 0, 100, {{0, INFINITY, -INFINITY, 2}}, {{0, -0.5f}}, 0, 0x00FF00FFu, nullptr},
      {"blend toward a clamped key",
       0,
       100,
       {{0, 0, 0, 0}, {100, 2, 2, 2}},
       {{0, 1}},
       50,
       0xFF7F7F7Fu,
       nullptr},
      {"key times far apart",
       1e38f,
       3e38f,
       {{-3e38f, 0, 0, 0}, {2e38f, 1, 1, 1}, {3e38f, 1, 1, 1}},
       {{0, 1}},
       0,
       0xFFCCCCCCu,
       nullptr},
      {"colour not a number", 0, 100, {{0, nan, 0, 0}}, {}, 0, 0, "a colour key is not a number"},
      {"alpha not a number", 0, 100, {}, {{0, nan}}, 0, 0, "an alpha key is not a number"},
      {"colour times out of order",
       0,
       100,
       {{10, 0, 0, 0}, {5, 0, 0, 0}},
       {},
       0,
       0,
       "colour key times are not in order"},
      {"alpha time not a number", 0, 100, {}, {{nan, 1}}, 0, 0, "alpha key times are not in order"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = am2_with_material(c.start, c.end, c.colours, c.alphas);
    FileMem image;
    image.open_memory(bytes.data(), uint32_t(bytes.size()), 1, 0);
    // An image opened from memory gets its name here, because the fatal messages quote it.
    std::snprintf(image.name, sizeof image.name, "ANIM\\TINT.AM2");
    AnimDef d;
    if (c.fault) {
      EXPECT_FATAL(d.read_am2(image), std::string("Invalid animation file ANIM\\TINT.AM2: ") + c.fault);
      continue;
    }
    ASSERT_EQ(d.read_am2(image), 1);
    // read_am2 is called directly here, so the test itself sorts the actions and marks the keys as
    // loaded before posing.
    d.sort_actions();
    d.load_state = 2;
    Plane p(1, 0);
    p.init(0, 0, 1, 1);
    d.evaluate_pose(&p, 1, 0, c.time, 0, nullptr, 0, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(p.material(0).colour, c.colour) << std::hex << p.material(0).colour;
  }
}

TEST(AnimDefEvents, FireOnceAtTheirTime) {
  AnimDef d;
  make_def(d, {action("A", 0, 100), action("B", 100, 300)}, 1, {0, 300});
  d.events = new AnimEventList();
  // Event times are on the definition's own time line, not relative to an action. Action B starts
  // at 100, so SPARK at 150 is due 50 into it and SMOKE at 250 is due 150 into it. EARLY lies
  // before B and must not fire.
  d.events->events = {
      {50, AnimDef::NONE, "EARLY", 0}, {150, 0, "SPARK", 1}, {250, AnimDef::NONE, "SMOKE", 2}};
  std::vector<std::string> fired;
  // Captures nothing and reaches the list through the context pointer. The emitter's name is
  // copied into a string.
  auto hook = [](void* ctx, const AnimEvent& e) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(e.emitter);
  };
  AnimEventCursor cursor;
  cursor.start(&d, 2);
  EXPECT_EQ(cursor.advance(10, hook, &fired), 0);
  // An event due exactly at the time reached fires now, and the call at 60 must not fire it again.
  // The step to 500 runs past the end of the action and still delivers SMOKE, which was passed on
  // the way.
  EXPECT_EQ(cursor.advance(50, hook, &fired), 1);
  EXPECT_EQ(cursor.advance(60, hook, &fired), 0);
  EXPECT_EQ(cursor.advance(500, hook, &fired), 1);
  EXPECT_EQ(cursor.advance(600, hook, &fired), 0);
  EXPECT_EQ(fired, (std::vector<std::string>{"SPARK", "SMOKE"}));
}

TEST(AnimKeys, ReductionKeepsThePoseWithinTolerance) {
  AnimTrack t;
  // A straight, evenly timed line reduces to its ends; a bend stays.
  for (int i = 0; i <= 4; ++i) t.keys.push_back(key_at(float(i) * 50, 0, float(i) * 0.1f));
  t.keys.push_back(key_at(250, 0, 2.0f));
  // Kept because reduce changes the track in place, and the reduced track is sampled at the time
  // of each original key.
  const AnimTrack original = t;
  t.reduce();
  EXPECT_LT(t.count(), original.count());
  for (const AnimKey& k : original.keys) {
    int32_t c = -1;
    const KeyPair kp = t.find_keys(k.time, c);
    const AnimKey got = kp.upper >= 0
                            ? AnimKey::lerp(t.keys[size_t(kp.lower)], t.keys[size_t(kp.upper)], kp.factor)
                            : t.keys[size_t(kp.lower)];
    // The dot product of two unit quaternions is 1 or -1 when they are the same rotation, since q
    // and -q turn alike. The absolute value accepts both signs.
    EXPECT_NEAR(std::fabs(got.rotation.x * k.rotation.x + got.rotation.y * k.rotation.y +
                          got.rotation.z * k.rotation.z + got.rotation.w * k.rotation.w),
                1, 1e-3)
        << k.time;
  }
  // Both keys are ends of the track, so there is nothing between them to drop.
  AnimTrack two = track_of({0, 10});
  two.reduce();
  EXPECT_EQ(two.count(), 2);
}

// Gives each test its own folder with a FIGURE written from the sample description: the keys as
// ".AM2" and the bone tree as ".AM3". Tests then load by relative path, as "ANIM\\" and "FIGURE".
class AnimFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    bone_name_res.load_built_in();
    figure_ = build_data::parse_anim_description(
        build_data::read_whole_file(source_dir() / "sample/anim/FIGURE.txt"), "FIGURE.txt");
    std::filesystem::create_directories(dir_.path() / "ANIM");
    write_file(dir_ / "ANIM/FIGURE.AM2", bytes(build_data::write_am2(figure_)));
    write_file(dir_ / "ANIM/FIGURE.AM3", bytes(build_data::write_am3(figure_)));
    // Comes after the sample is read and the files are written. From here on relative paths lead
    // into the temporary folder.
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    // Drops remembered directory listings, which could predate the files just written.
    os::Path::forget_listings();
  }
  void TearDown() override {
    // These switches are global, so a test that turns one on would otherwise change how the tests
    // after it load.
    anim_cache_read = anim_cache_write = anim_key_reduce = 0;
    // Leaves the temporary folder before dir_ is destroyed and removes it.
    cwd_.reset();
    bone_name_res.free();
  }
  static std::string bytes(const build_data::Bytes& b) { return std::string(b.begin(), b.end()); }
  // Loads through request_load and load_step, as the game's loader does between frames.
  static void load_stepwise(AnimDef& d) {
    d.request_load("ANIM\\", "FIGURE");
    // The limit turns a load that never finishes into a failed check of load_state instead of a
    // hang.
    for (int steps = 0; !d.is_idle() && steps < 10000; ++steps) {
      // The alertable sleep gives completion routines queued to this thread a chance to run, so
      // finished reads can be seen by the following load_step.
      os::sleep_alertable(1);
      d.load_step();
    }
    EXPECT_EQ(d.load_state, 2);
  }
  static void expect_same(const AnimDef& a, const AnimDef& b) {
    // The counts are asserted before the loops, since they index both definitions by the counts of
    // the first. A failed assert leaves this helper but not the test that called it.
    ASSERT_EQ(a.bone_count, b.bone_count);
    ASSERT_EQ(a.action_count, b.action_count);
    EXPECT_EQ(a.keys_relative, b.keys_relative);
    // Keys are compared byte for byte, so the loading paths must agree exactly and not just within
    // a tolerance. For events and the bone tree only their presence is compared.
    for (int32_t i = 0; i < a.bone_count; ++i) {
      ASSERT_EQ(a.tracks[size_t(i)].count(), b.tracks[size_t(i)].count()) << i;
      for (int32_t k = 0; k < a.tracks[size_t(i)].count(); ++k)
        EXPECT_EQ(std::memcmp(&a.tracks[size_t(i)].keys[size_t(k)], &b.tracks[size_t(i)].keys[size_t(k)],
                              sizeof(AnimKey)),
                  0);
    }
    EXPECT_EQ(a.material_track_count, b.material_track_count);
    ASSERT_EQ(a.events != nullptr, b.events != nullptr);
    ASSERT_EQ(a.bone_tree != nullptr, b.bone_tree != nullptr);
  }

  build_data::AnimDescription figure_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(AnimFiles, FigureLoadsWithItsActionsTracksAndTrailer) {
  AnimDef d;
  d.load("ANIM\\", "FIGURE", 0);
  EXPECT_EQ(d.load_state, 2);
  EXPECT_EQ(d.bone_count, 17);
  for (const char* id : {"DEFAULT", "WALK", "RUN", "ATTACK1", "HIT", "DIE"})
    EXPECT_GT(d.find_action(id), 0) << id;
  ASSERT_NE(d.bone_tree, nullptr);
  // With a bone tree at hand, load turns the keys into ones relative to the parent bone.
  EXPECT_EQ(d.keys_relative, 1);
  EXPECT_EQ(d.bone_tree->find_bone_by_name("BIP01 HEAD"), 4);
  EXPECT_EQ(d.material_track_count, 1);
  ASSERT_NE(d.events, nullptr);
  EXPECT_STREQ(d.events->events[0].emitter, "SPARK");
  EXPECT_EQ(d.events->events[0].bone, 10);
}

TEST_F(AnimFiles, RelativeKeysRecomposeToTheAbsoluteOnes) {
  AnimDef absolute, relative;
  {
    FileMem image;
    ASSERT_TRUE(image.load("ANIM\\FIGURE.AM2"));
    // Reads the key file alone, without the bone tree, so these keys stay absolute and serve as
    // the reference.
    absolute.read_am2(image);
  }
  relative.load("ANIM\\", "FIGURE", 0);
  ASSERT_NE(relative.bone_tree, nullptr);
  for (int32_t b = 0; b < relative.bone_count; ++b)
    for (int32_t k = 0; k < relative.tracks[size_t(b)].count(); ++k) {
      D3DMATRIX m, step;
      relative.tracks[size_t(b)].keys[size_t(k)].to_matrix(m);
      // Multiplies by the parent's matrix, then the grandparent's, up to a root bone, whose parent
      // is negative. Key k is taken from each ancestor's track as well, which relies on the
      // sample's tracks having matching keys.
      for (int32_t p = relative.bone_tree->parent(b); p >= 0; p = relative.bone_tree->parent(p)) {
        relative.tracks[size_t(p)].keys[size_t(k)].to_matrix(step);
        // A separate result keeps the multiplication from overwriting m while it is still being
        // read.
        D3DMATRIX out;
        matrix_multiply(out, m, step);
        m = out;
      }
      D3DMATRIX want;
      absolute.tracks[size_t(b)].keys[size_t(k)].to_matrix(want);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], want.m[r][c], 2e-3) << b << " key " << k;
    }
}

TEST_F(AnimFiles, LooseFromPacksAndStepwiseAgree) {
  AnimDef loose;
  loose.load("ANIM\\", "FIGURE", 0);

  std::filesystem::create_directories(dir_.path() / "RESOURCE");
  write_file(dir_ / "RESOURCE/ANIM_AM2.RES",
             bytes(build_data::write_reslx({{"FIGURE", build_data::write_am2(figure_)}})));
  write_file(dir_ / "RESOURCE/ANIM_AM3.RES",
             bytes(build_data::write_reslx({{"FIGURE", build_data::write_am3(figure_)}})));
  os::Path::forget_listings();
  Reslx am2("RESOURCE\\ANIM_AM2.RES", 0, 0), am3("RESOURCE\\ANIM_AM3.RES", 0, 0);
  uint32_t l2 = 0, l3 = 0;
  FileMem i2, i3;
  // The seek supplies the entry's length and the file to read from, so the load takes just that
  // entry out of the pack.
  ASSERT_TRUE(i2.load_from_file(&am2.seek_entry_by_name("FIGURE", l2)->file, l2));
  ASSERT_TRUE(i3.load_from_file(&am3.seek_entry_by_name("FIGURE", l3)->file, l3));
  AnimDef packed;
  packed.load_from_packs(&i2, -1, &i3, -1, "ANIM\\", "FIGURE", 0);
  expect_same(loose, packed);

  AnimDef stepped;
  load_stepwise(stepped);
  expect_same(loose, stepped);

  // Header only: actions without keys; the first pose loads the keys.
  AnimDef header;
  header.load("ANIM\\", "FIGURE", 1);
  EXPECT_EQ(header.load_state, 1);
  // The track exists for its bone but holds no keys yet.
  EXPECT_EQ(header.tracks[0].count(), 0);
  Plane p(1, 0);
  p.init(0, 0, 1, 16);
  // The action can be found from the header alone. Posing it then needs keys, which moves the
  // state from 1 to 2.
  header.evaluate_pose(&p, header.find_action("WALK"), 0, 10, 1, nullptr, 0, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(header.load_state, 2);
}

TEST_F(AnimFiles, CacheWrittenAndReadBackEqualIgnoredWhenOlder) {
  anim_cache_write = 1;
  AnimDef written;
  written.load("ANIM\\", "FIGURE", 0);
  ASSERT_TRUE(std::filesystem::exists(dir_ / "ANIM/FIGURE.AMT"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "ANIM_TMP"));
  anim_cache_write = 0;
  anim_cache_read = 1;
  // Make the cache clearly newer than its sources.
  const auto now = std::filesystem::file_time_type::clock::now();
  // Sets the file times by hand, because files written moments apart may not differ clearly enough
  // to show which is newer.
  std::filesystem::last_write_time(dir_ / "ANIM/FIGURE.AM2", now - std::chrono::hours(2));
  std::filesystem::last_write_time(dir_ / "ANIM/FIGURE.AM3", now - std::chrono::hours(2));
  std::filesystem::last_write_time(dir_ / "ANIM/FIGURE.AMT", now - std::chrono::hours(1));
  // Damage the cached keys: a used cache shows it.
  std::string amt = read_file(dir_ / "ANIM/FIGURE.AMT");
  // Flips one bit in the stored time of the first key. Flipping it again further down restores the
  // file.
  amt[24] ^= 0x40;
  write_file(dir_ / "ANIM/FIGURE.AMT", amt);
  // Writing the file renewed its time, so the intended age has to be set again after each write.
  std::filesystem::last_write_time(dir_ / "ANIM/FIGURE.AMT", now - std::chrono::hours(1));
  AnimDef cached, cached_stepwise;
  cached.load("ANIM\\", "FIGURE", 0);
  EXPECT_NE(cached.tracks[0].keys[0].time, written.tracks[0].keys[0].time);
  load_stepwise(cached_stepwise);
  EXPECT_NE(cached_stepwise.tracks[0].keys[0].time, written.tracks[0].keys[0].time);
  // Undamaged cache reads back equal.
  amt[24] ^= 0x40;
  write_file(dir_ / "ANIM/FIGURE.AMT", amt);
  std::filesystem::last_write_time(dir_ / "ANIM/FIGURE.AMT", now - std::chrono::hours(1));
  AnimDef again, again_stepwise;
  again.load("ANIM\\", "FIGURE", 0);
  expect_same(written, again);
  load_stepwise(again_stepwise);
  expect_same(written, again_stepwise);
  // Older than the key file: ignored.
  amt[24] ^= 0x40;
  write_file(dir_ / "ANIM/FIGURE.AMT", amt);
  // Three hours old against two for the sources. The cache is damaged again at this point, so
  // equal keys prove that they came from the source files.
  std::filesystem::last_write_time(dir_ / "ANIM/FIGURE.AMT", now - std::chrono::hours(3));
  AnimDef fresh;
  fresh.load("ANIM\\", "FIGURE", 0);
  expect_same(written, fresh);
}

TEST_F(AnimFiles, DamagedFilesAreRefusedNamingThem) {
  const build_data::Bytes good = build_data::write_am2(figure_);
  struct Case {
    size_t at;
    uint32_t value;
    size_t cut;
  };
  // Bone count, action count, the first key count (beyond the file, beyond the limit), a cut file.
  const size_t first_track = 16 + 62 * figure_.actions.size();
  // Fields are the offset, the value written there and the length to cut to, with 0 for no cut.
  // The last case keeps 40 bytes, which ends the file inside the first action record (bytes 16 to
  // 77).
  const Case cases[] = {
      {0, 5000, 0}, {4, 1000000, 0}, {first_track, 100000, 0}, {first_track, 0x7FFFFFFF, 0}, {0, 16, 40}};
  for (const Case& c : cases) {
    build_data::Bytes b = good;
    if (c.cut) b.resize(c.cut);
    // Writes the value with its lowest byte first, as the file stores it.
    b[c.at] = uint8_t(c.value);
    b[c.at + 1] = uint8_t(c.value >> 8);
    b[c.at + 2] = uint8_t(c.value >> 16);
    b[c.at + 3] = uint8_t(c.value >> 24);
    write_file(dir_ / "ANIM/BAD.AM2", bytes(b));
    os::Path::forget_listings();
    AnimDef d;
    EXPECT_FATAL_CONTAINS(d.load("ANIM\\", "BAD", 0), "BAD.AM2");
  }
  AnimDef missing;
  EXPECT_FATAL_CONTAINS(missing.load("ANIM\\", "NONE", 0), "Error loading Animation : ANIM\\NONE.AM2");
}

TEST_F(AnimFiles, SubDefinitionSlotsAreChecked) {
  AnimDef base;
  base.load("ANIM\\", "FIGURE", 1);
  // Slots are numbered from 1, which leaves 0 free to report that no slot is left. A refused call
  // must not change the count.
  for (int i = 1; i <= AnimDef::MAX_SUBS; ++i) EXPECT_EQ(base.add_subdef("ANIM\\", "FIGURE", 1), i);
  EXPECT_EQ(base.add_subdef("ANIM\\", "FIGURE", 1), 0);
  EXPECT_EQ(base.subdef_count, AnimDef::MAX_SUBS);
  EXPECT_EQ(base.get_subdef(9), nullptr);
  EXPECT_EQ(base.get_subdef(8)->quiet, 1);
}

TEST(BoneMaps, MissingAndExtraBones) {
  bone_name_res.load_built_in();
  // Builds a tree with names but no links, since matching looks at names and positions. A null
  // name gives id 0, an unnamed bone.
  auto tree = [](std::vector<const char*> names) {
    BoneTree t;
    t.resize(int32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
      t.bones[i].name_id = names[i] ? bone_name_res.intern(names[i]) : 0;
    return t;
  };
  const BoneTree model = tree({"bip01 Pelvis", "bip01 Spine", "bip01 head", "bip01 Tail"});
  const BoneTree same = tree({"bip01 Pelvis", "bip01 Spine"});
  const BoneTree other = tree({"bip01 head", "bip01 Wing", "BIP01 PELVIS"});
  // The smaller tree has the same bones at the same places as the start of the model, so its
  // indices can be used directly. In the other tree the order differs and one bone is unknown to
  // the model, so a map is needed.
  EXPECT_EQ(model.needs_map(same), 0);
  EXPECT_EQ(model.needs_map(other), 1);
  // Holds one entry per bone of the other tree, giving that bone's index in the model: head is 2,
  // Wing has no match and the pelvis is 0 in spite of its different case.
  int32_t map[3];
  model.map_bones(map, other);
  EXPECT_EQ(map[0], 2);
  EXPECT_EQ(map[1], BoneTree::NONE);
  EXPECT_EQ(map[2], 0);
  const BoneTree unnamed10 = tree(std::vector<const char*>(10, nullptr));
  const BoneTree unnamed12 = tree(std::vector<const char*>(12, nullptr));
  // Unnamed bones are matched by position. Ten bones cannot take in twelve without a map, because
  // indices 10 and 11 would lie past the end; in the other direction every index fits.
  EXPECT_EQ(unnamed10.needs_map(unnamed12), 1);
  EXPECT_EQ(unnamed12.needs_map(unnamed10), 0);
  int32_t map12[12];
  unnamed10.map_bones(map12, unnamed12);
  EXPECT_EQ(map12[9], 9);
  EXPECT_EQ(map12[10], BoneTree::NONE);
  EXPECT_EQ(model.find_bone_by_name("never seen"), BoneTree::NONE);
  const int before = bone_name_res.count();
  EXPECT_EQ(model.find_bone_by_name("never seen"), BoneTree::NONE);
  // Searching for an unknown name again must leave the table's size unchanged.
  EXPECT_EQ(bone_name_res.count(), before);
  bone_name_res.free();
}

}  // namespace
