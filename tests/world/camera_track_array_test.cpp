// Camera track files: the reader's grammar, the origin, tangents and step, the lookups, the refusals
// of what the records cannot hold, the writer's round trip and the sample's files.
#include "world/camera_track_array.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_imports.h"
#include "tests/world/world_fixture.h"
#include "tools/build_data/camera_track_writer.h"

namespace {

using build_data::CmKey;
using build_data::CmTrack;

// Builds a rail whose box spans 0..100 in x and y and -50..50 in z, so the tests can work out
// faces and shifted corners by hand. Flags 0 and 2 are set and the others keep their defaults; the
// round trip reads them back as 1, 0, 1, 0, which would expose two flags swapped by the writer or
// the reader.
CmTrack rail(const std::string& name, std::vector<CmKey> keys) {
  CmTrack t;
  t.name = name;
  t.box_min[0] = 0, t.box_min[1] = 0, t.box_min[2] = -50;
  t.box_max[0] = 100, t.box_max[1] = 100, t.box_max[2] = 50;
  t.rail_distance = 300;
  t.heading = 45, t.pitch = -20;
  t.flags[0] = 1, t.flags[2] = 1;
  t.keys = std::move(keys);
  return t;
}

// Leaves the box, the rail distance and the angles at their defaults: an animated track is looked
// up by its second name, without a point.
CmTrack animated(const std::string& name, const std::string& second, std::vector<CmKey> keys) {
  CmTrack t;
  t.animated = true;
  t.name = name;
  t.second_name = second;
  t.keys = std::move(keys);
  return t;
}

// Parses from memory, so a test needs no file on disk. The length is passed along with the
// pointer, which lets the empty text go through the same path.
void load(CameraTrackArray& array, const std::string& text, float ox = 0, float oy = 0) {
  array.load_text(text.data(), uint32_t(text.size()), "TEST.cm", ox, oy);
}

TEST(CameraTrackArrayTest, ReadsWhatTheWriterWritesWithTheOriginOnXAndYOnly) {
  // A key lists x, y, z, a, b, c, d and then the time. The last one here therefore has z 6, c 6, d
  // 300 and time 750.
  const std::vector<CmTrack> tracks = {
      rail("SAMPLE",
           {{0, 0, 100, 10, 5, 0, 0, 0}, {10, 0, 100, 20, 6, 0, 0, 0}, {20, 0, 100, 30, 7, 0, 0, 0}}),
      animated("fly", "Fly_Over", {{1, 2, 3, 90, 10, 5, 400, 0}, {4, 5, 6, 180, 20, 6, 300, 750}})};
  const std::string text = build_data::write_cm(tracks);
  // Every name line carries the character the reader drops.
  EXPECT_NE(text.find("Name: SAMPLE;\r\n"), std::string::npos);
  CameraTrackArray array;
  // Different shifts for x and y show up a mix-up of the two: box corner (0, 0, -50) becomes
  // (1000, 2000, -50), and key (10, 0, 100) becomes (1010, 2000, 100).
  load(array, text, 1000, 2000);
  ASSERT_TRUE(array.loaded());
  // Track numbers start at 1, and track() gives null for a number it does not hold. The count has
  // to be asserted before the results are dereferenced.
  ASSERT_EQ(array.count(), 2);
  const CameraTrack& r = *array.track(1);
  EXPECT_EQ(r.number, 1);
  EXPECT_EQ(r.animated, 0);
  EXPECT_STREQ(r.name, "SAMPLE");
  EXPECT_STREQ(r.second_name, "");
  EXPECT_FLOAT_EQ(r.box_min[0], 1000);
  EXPECT_FLOAT_EQ(r.box_min[1], 2000);
  EXPECT_FLOAT_EQ(r.box_min[2], -50);
  EXPECT_FLOAT_EQ(r.box_max[0], 1100);
  EXPECT_FLOAT_EQ(r.box_max[2], 50);
  EXPECT_EQ(r.rail_distance, 300);
  EXPECT_FLOAT_EQ(r.heading, 45);
  EXPECT_FLOAT_EQ(r.pitch, -20);
  EXPECT_EQ(r.angles_from_keys, 1);
  EXPECT_EQ(r.pitch_sign, 0);
  EXPECT_EQ(r.look_heading, 1);
  EXPECT_EQ(r.look_pitch, 0);
  ASSERT_EQ(r.key_count, 3);
  EXPECT_FLOAT_EQ(r.keys[1].x, 1010);
  EXPECT_FLOAT_EQ(r.keys[1].y, 2000);
  EXPECT_FLOAT_EQ(r.keys[1].z, 100);
  EXPECT_FLOAT_EQ(r.keys[2].a, 30);
  EXPECT_FLOAT_EQ(r.keys[2].b, 7);
  const CameraTrack& a = *array.track(2);
  EXPECT_EQ(a.animated, 1);
  EXPECT_STREQ(a.name, "fly");
  EXPECT_STREQ(a.second_name, "Fly_Over");
  ASSERT_EQ(a.key_count, 2);
  EXPECT_EQ(a.keys[1].time, 750);
  EXPECT_FLOAT_EQ(a.keys[1].x, 1004);
  EXPECT_FLOAT_EQ(a.keys[1].z, 6);
  EXPECT_FLOAT_EQ(a.keys[1].c, 6);
  EXPECT_FLOAT_EQ(a.keys[1].d, 300);
  // The references r and a point into the array's records, so nothing may use them from here on.
  array.deinit();
  EXPECT_FALSE(array.loaded());
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.track(1), nullptr);
}

TEST(CameraTrackArrayTest, TangentsAndTheStepFollowTheKeys) {
  CameraTrackArray array;
  // Only the last key leaves the x axis, which makes the final segment sqrt(10 * 10 + 6 * 6) =
  // 11.66 long. The step is 0.05 times the 3 segments over the whole length: 0.15 / 31.66 =
  // 0.0047.
  load(array, build_data::write_cm({rail("r", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 6}})}));
  const CameraTrack& t = *array.track(1);
  // Keys 10 apart: the step moves 0.05 units a segment parameter of 0.005.
  EXPECT_NEAR(t.step, 0.05f * 3 / (20 + std::sqrt(136.0f)), 1e-7);
  // The ends take half the distance to their one neighbour, the middle half the span between its two.
  EXPECT_FLOAT_EQ(t.keys[0].tangent_x, 5);
  // Half the span from key 0 to key 2: (20 - 0) / 2 = 10.
  EXPECT_FLOAT_EQ(t.keys[1].tangent_x, 10);
  EXPECT_FLOAT_EQ(t.keys[2].tangent_z, 3);
  EXPECT_FLOAT_EQ(t.keys[3].tangent_x, 5);
  EXPECT_FLOAT_EQ(t.keys[3].tangent_z, 3);

  CameraTrackArray even;
  load(even, build_data::write_cm({rail("r", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}})}));
  EXPECT_FLOAT_EQ(even.track(1)->step, 0.005f);
  // Rewritten keys take effect through a refresh.
  even.track(1)->keys[2].x = 40;
  // Tangents and step are stored values, so a moved key leaves them stale until this call. With x
  // at 40 the segments are 10 and 30 long: the end tangent is 30 / 2 = 15 and the step 0.05 * 2 /
  // 40 = 0.0025.
  EXPECT_EQ(even.refresh_track(1), 1);
  EXPECT_FLOAT_EQ(even.track(1)->keys[2].tangent_x, 15);
  EXPECT_FLOAT_EQ(even.track(1)->step, 0.05f * 2 / 40);
  // The array holds one track, so 2 lies past the end and 0 before the start; both are refused
  // with 0.
  EXPECT_EQ(even.refresh_track(2), 0);
  EXPECT_EQ(even.refresh_track(0), 0);

  // The bias weighs the two sides.
  float out[3];
  const float p[3] = {0, 0, 0}, q[3] = {10, 0, 0}, n[3] = {30, 0, 0};
  // The points go in as previous, current, next. A bias of 0.5 favours the side already travelled:
  // the 10 units behind weigh 0.75 and the 20 ahead 0.25, giving 12.5 where half the span would be
  // 15.
  CameraTrack::compute_tangent(out, p, q, n, 0.5f);
  EXPECT_FLOAT_EQ(out[0], 20 * 0.25f + 10 * 0.75f);
}

TEST(CameraTrackArrayTest, RailsAreFoundByNameAndBoxAnimatedTracksBySecondName) {
  std::vector<CmTrack> tracks = {animated("SAMPLE", "fly", {{0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 100}}),
                                 rail("SAMPLE", {{0, 0, 0}, {10, 0, 0}}),
                                 rail("other", {{0, 0, 0}, {10, 0, 0}})};
  // Moves the third box along x only, to 200..300, so that no point lies in both rails' boxes.
  tracks[2].box_min[0] = 200, tracks[2].box_max[0] = 300;
  CameraTrackArray array;
  load(array, build_data::write_cm(tracks));
  // The first point sits exactly on the upper y and z faces, the second is one unit past the y
  // face.
  const float in_first[3] = {50, 100, 50}, outside[3] = {50, 101, 0}, in_other[3] = {250, 50, 0};
  // An animated track named SAMPLE is never a rail; the box holds its faces.
  EXPECT_EQ(array.find("sample", in_first), 2);
  EXPECT_EQ(array.find("SAMPLE", outside), 0);
  // Name and box must both match: this point lies in the box of "other", so asking for SAMPLE
  // there finds nothing.
  EXPECT_EQ(array.find("SAMPLE", in_other), 0);
  EXPECT_EQ(array.find("OTHER", in_other), 3);
  EXPECT_EQ(array.find(nullptr, in_first), 0);
  EXPECT_EQ(array.find_animated("FLY"), 1);
  // SAMPLE is the animated track's first name, which this search does not look at.
  EXPECT_EQ(array.find_animated("SAMPLE"), 0);
  EXPECT_EQ(array.find_animated(""), 0);
  EXPECT_EQ(array.find_animated("nothing"), 0);
}

TEST(CameraTrackArrayTest, TheGrammarSkipsLabelsAndStrayWordsAndNameLinesLoseTheirLastCharacter) {
  // Labels are free, values follow them; a name line may stand on the next line; stray words at
  // the top level are skipped; keywords in any case.
  const std::string text =
      "; a comment word\r\ncreatecameratrackarray a b 1 c\r\nnoise\r\n"
      "CREATECAMERAANIMATEDTRACK x y\r\n  Long name of mine!\r\nlabel find-me#\r\n"
      "n 2\r\nt 0 a 1 b 2 c 3 d 4 e 5 f 6 g 7\r\nt 100 a 1 b 2 c 3 d 4 e 5 f 6 g 7\r\n}\r\n";
  CameraTrackArray array;
  load(array, text);
  ASSERT_EQ(array.count(), 1);
  const CameraTrack& t = *array.track(1);
  // Two free words stand where the writer puts the brace and the label, then the name runs to the
  // end of its line. Inner spaces stay, leading ones go, and the final "!" is dropped.
  EXPECT_STREQ(t.name, "Long name of mine");
  EXPECT_STREQ(t.second_name, "find-me");
  ASSERT_EQ(t.key_count, 2);
  // In the text an animated key starts with its time, although CmKey keeps it last. The seven
  // values after it fill x to d in order.
  EXPECT_EQ(t.keys[1].time, 100);
  EXPECT_FLOAT_EQ(t.keys[1].x, 1);
  EXPECT_FLOAT_EQ(t.keys[1].d, 7);
}

TEST(CameraTrackArrayTest, WhatTheRecordsCannotHoldIsLeftOutAndTheRestStillReads) {
  struct Case {
    const char* what;
    std::string text;
    int count;
    int keys_of_last;  // -1: no track
    const char* last_name;
    float last_step;
  };
  // Five keys more than a record holds. The intact second track shows that reading resumes at the
  // right place after the surplus.
  std::vector<CmKey> many(65);
  for (size_t i = 0; i < many.size(); ++i) many[i].x = float(i) * 10;
  std::vector<CmTrack> over = {rail("first", many), rail("second", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}})};
  std::string beyond = build_data::write_cm({rail("kept", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}})});
  // Drops the first line of each appended text, so the joined text still announces one track. The
  // cut is measured on the first text, which works because each text is written for one track and
  // opens with an equally long line.
  beyond += build_data::write_cm({rail("extra", {{0, 0, 0}})}).substr(beyond.find("\r\n") + 2);
  // A name that equals the keyword must not be mistaken for the start of another track while the
  // surplus is read past.
  beyond += build_data::write_cm({rail("CreateCameraTrack", {})}).substr(beyond.find("\r\n") + 2);
  const std::string long_name(40, 'n');
  // An expected step of 0 marks a track without a usable rail: fewer than two keys, or no length
  // to divide by. Three keys 10 apart give 0.05 * 2 / 20 = 0.005.
  const std::vector<Case> cases = {
      {"keys beyond 60 are skipped, not taken for the next track", build_data::write_cm(over), 2, 3, "second",
       0.005f},
      {"tracks beyond the count are read past and left out", beyond, 1, 3, "kept", 0.005f},
      {"a name line past 32 characters is cut", build_data::write_cm({rail(long_name + "x", {{0, 0, 0}})}), 1,
       1, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 0},
      {"one key makes no rail", build_data::write_cm({rail("one", {{5, 5, 5}})}), 1, 1, "one", 0},
      {"keys in one point make no rail", build_data::write_cm({rail("same", {{5, 5, 5}, {5, 5, 5}})}), 1, 2,
       "same", 0},
      {"a track before the array ends the reading", "CreateCameraTrack { Name: x;\r\n", 0, -1, nullptr, 0},
      {"a count of 0 ends the reading", "CreateCameraTrackArray a b 0 c\r\nCreateCameraTrack { Name: x;\r\n",
       0, -1, nullptr, 0},
      {"a negative key count reads no keys",
       "CreateCameraTrackArray a b 1 c\r\nCreateCameraTrack a b\r\nn;\r\n"
       "a 0 b 0 c 0 d 1 e 1 f 1 g 5 h 0 i 0 j 0 k 0 l 0 m 0 keys -4 }\r\n",
       1, 0, "n", 0},
      {"an empty text", "", 0, -1, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraTrackArray array;
    load(array, c.text);
    ASSERT_EQ(array.count(), c.count);
    if (c.keys_of_last < 0) continue;
    // The last track kept has the count as its number; the assertion above makes this lookup
    // valid.
    const CameraTrack& t = *array.track(c.count);
    EXPECT_EQ(t.key_count, c.keys_of_last);
    EXPECT_STREQ(t.name, c.last_name);
    EXPECT_FLOAT_EQ(t.step, c.last_step);
  }
  // A huge count keeps no more records than the text could hold tracks.
  const std::string huge = "CreateCameraTrackArray a b 2000000000 c\r\nCreateCameraTrack { Name: x;\r\n";
  CameraTrackArray capped;
  load(capped, huge);
  EXPECT_GE(capped.count(), 1);
  // 17 is the length of the word CreateCameraTrack, the least a track can take up. The text has 71
  // characters, so at most 71 / 17 + 1 = 5 records may be kept.
  EXPECT_LE(capped.count(), int(huge.size()) / 17 + 1);
  EXPECT_STREQ(capped.track(1)->name, "x");
  // The first of the over-long tracks keeps its first 60 keys.
  CameraTrackArray array;
  load(array, build_data::write_cm(over));
  EXPECT_EQ(array.track(1)->key_count, 60);
  // Keys stand 10 apart from 0, so the 60th is at 59 * 10 = 590; the keys cut off are those at the
  // end.
  EXPECT_FLOAT_EQ(array.track(1)->keys[59].x, 590);
}

TEST(CameraTrackArraySample, TheValleyRailsRoundTheGateAndTheCutSceneTracksMatch) {
  // The paths below are relative, so this object has to live through every load in the test.
  ScopedCwd cwd(sample_data_dir());
  // The rail stands before the gate, in the scene south of it, in that scene's coordinates.
  {
    CameraTrackArray array;
    array.load("MAP\\VALLEY\\s01.cm", 0, 10240);
    // The two points differ only in y, so the box's extent in that direction alone decides between
    // a hit and a miss.
    const float before_gate[3] = {9000, 19800, 200}, inside_walls[3] = {9000, 20500, 200};
    const int n = array.find("SAMPLE", before_gate);
    ASSERT_GT(n, 0);
    EXPECT_EQ(array.find("SAMPLE", inside_walls), 0);
    const CameraTrack& t = *array.track(n);
    EXPECT_GE(t.key_count, 10);
    EXPECT_GT(t.step, 0);
    EXPECT_GT(t.rail_distance, 0);
    // Its keys stand south of the gate, above the ground.
    for (int i = 0; i < t.key_count; ++i) {
      EXPECT_LT(t.keys[i].y, 20300);
      EXPECT_GT(t.keys[i].z, 300);
    }
  }
  CameraTrackArray valley;
  valley.load("MAP\\VALLEY\\s11.cm", 10240, 10240);
  const int fly = valley.find_animated("valley_flyover");
  ASSERT_GT(fly, 0);
  EXPECT_GT(valley.track(fly)->keys[0].time, -1);

  CameraTrackArray cut;
  cut.load("RESOURCE\\cutscene.cm", 0, 0);
  const int move = cut.find_animated("cut_scene_move"), play = cut.find_animated("cut_scene_play");
  ASSERT_GT(move, 0);
  ASSERT_GT(play, 0);
  const CameraTrack &m = *cut.track(move), &p = *cut.track(play);
  EXPECT_GE(m.key_count, 10);
  // The loop below indexes both tracks with one counter, so equal key counts must be certain
  // first. Matching times then keep the two tracks in step key by key.
  ASSERT_EQ(m.key_count, p.key_count);
  for (int i = 0; i < m.key_count; ++i) EXPECT_EQ(m.keys[i].time, p.keys[i].time) << i;
  use_test_imports();
}

}  // namespace
