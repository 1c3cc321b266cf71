// Loading the keys of single actions into a definition whose header is loaded: only the action's
// window, absolute as in the file, merged in time order with what other actions brought in, never
// doubled; a file that no longer matches the header, or is damaged, is named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_mem.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "platform/os/os_path.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"
#include "tools/build_data/anim_writer.h"
#include "tools/build_data/builder.h"

namespace {

std::string as_text(const build_data::Bytes& b) {
  return std::string(b.begin(), b.end());
}

std::vector<float> times_of(const AnimTrack& t) {
  std::vector<float> out;
  for (const AnimKey& k : t.keys) out.push_back(k.time);
  return out;
}

class ActionKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bone_name_res.load_built_in();
    std::filesystem::create_directories(dir_.path() / "ANIM");
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    figure_ = build_data::parse_anim_description(
        build_data::read_whole_file(source_dir() / "sample/anim/FIGURE.txt"), "FIGURE.txt");
    put("FIGURE", figure_);
  }
  void TearDown() override {
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
  }
  void put(const std::string& name, const build_data::AnimDescription& d) {
    write_file(dir_ / ("ANIM/" + name + ".AM2"), as_text(build_data::write_am2(d)));
    write_file(dir_ / ("ANIM/" + name + ".AM3"), as_text(build_data::write_am3(d)));
    os::Path::forget_listings();
  }

  build_data::AnimDescription figure_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(ActionKeysTest, AnActionBringsInItsWindowAsInTheFile) {
  AnimDef absolute;
  {
    FileMem image;
    ASSERT_TRUE(image.load("ANIM\\FIGURE.AM2"));
    absolute.read_am2(image);
  }
  AnimDef d;
  d.load("ANIM\\", "FIGURE", 1);
  const int32_t walk = d.find_action("WALK");
  ASSERT_EQ(d.load_action_keys(walk), 1);
  EXPECT_EQ(d.get_action(walk, 0)->keys_loaded, 1);
  EXPECT_EQ(d.get_action(d.find_action("RUN"), 0)->keys_loaded, 0);
  EXPECT_EQ(d.load_state, 1);
  EXPECT_EQ(d.keys_relative, 0);
  for (int32_t b = 0; b < d.bone_count; ++b) {
    std::vector<AnimKey> want;
    for (const AnimKey& k : absolute.tracks[size_t(b)].keys)
      if (k.time >= 1100 && k.time <= 1900) want.push_back(k);
    ASSERT_EQ(d.tracks[size_t(b)].count(), int32_t(want.size())) << b;
    for (size_t k = 0; k < want.size(); ++k)
      EXPECT_EQ(std::memcmp(&d.tracks[size_t(b)].keys[k], &want[k], sizeof(AnimKey)), 0) << b << " key " << k;
  }
  // Loaded: asked again, nothing changes.
  const std::vector<float> before = times_of(d.tracks[0]);
  EXPECT_EQ(d.load_action_keys(walk), 1);
  EXPECT_EQ(times_of(d.tracks[0]), before);
  // Indices outside the table, and a definition without its header, load nothing.
  EXPECT_EQ(d.load_action_keys(0), 0);
  EXPECT_EQ(d.load_action_keys(d.action_count + 1), 0);
  AnimDef empty;
  EXPECT_EQ(empty.load_action_keys(1), 0);
}

// Actions of one bone on a shared timeline, loaded in different orders: the track always ends in
// time order without doubled keys.
TEST_F(ActionKeysTest, ActionsMergeInTimeOrder) {
  build_data::AnimDescription d;
  d.name = "MERGE";
  d.bones.push_back({"bip01 Pelvis", -1, {0, 0, 0}});
  auto action = [](const char* id, float start, float end, std::vector<float> poses) {
    build_data::AnimActionDesc a{id, start, end, {}};
    for (float t : poses) a.poses.push_back({t, 0, 2, t / 10});
    return a;
  };
  // A and B share the key at 100; C lies inside D. Every keyed time turns the bone by time / 10 degrees.
  d.actions = {action("A", 0, 100, {0, 50, 100}), action("B", 100, 200, {150, 200}),
               action("C", 400, 500, {400, 450, 500}), action("D", 300, 600, {300, 350, 550, 600})};
  put("MERGE", d);
  struct Case {
    std::vector<const char*> order;
    std::vector<float> times;
  };
  const Case cases[] = {
      {{"B", "A"}, {0, 50, 100, 150, 200}},
      {{"A", "B"}, {0, 50, 100, 150, 200}},
      {{"C", "D"}, {300, 350, 400, 450, 500, 550, 600}},
      {{"D", "C", "B"}, {100, 150, 200, 300, 350, 400, 450, 500, 550, 600}},
      {{"C", "A", "D", "B"}, {0, 50, 100, 150, 200, 300, 350, 400, 450, 500, 550, 600}},
  };
  for (const Case& c : cases) {
    AnimDef def;
    def.load("ANIM\\", "MERGE", 1);
    std::string order;
    for (const char* id : c.order) {
      order += id;
      ASSERT_EQ(def.load_action_keys(def.find_action(id)), 1) << id;
    }
    EXPECT_EQ(times_of(def.tracks[0]), c.times) << order;
    // Each key is the file's key at that time.
    for (const AnimKey& k : def.tracks[0].keys) {
      D3DMATRIX m;
      k.to_matrix(m);
      EXPECT_NEAR(m.m[0][0], std::cos(k.time / 10 * 3.14159265f / 180), 1e-5) << order << " " << k.time;
    }
  }
}

TEST_F(ActionKeysTest, AFileThatNoLongerMatchesOrIsDamagedIsNamed) {
  const build_data::Bytes good = build_data::write_am2(figure_);
  const size_t first_track = 16 + 62 * figure_.actions.size();
  const uint32_t bones = uint32_t(figure_.bones.size());  // the count as it stands
  auto put_u32 = [](build_data::Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    size_t cut;  // 0: whole file
    const char* fault;
  };
  const Case cases[] = {
      {"other bone count", 0, bones - 1, 0, "does not match"},
      {"other action count", 4, 5, 0, "does not match"},
      {"key count beyond the file", first_track, 100000, 0, "key count"},
      {"key count beyond the limit", first_track, 0xFFFFFFFF, 0, "key count"},
      {"cut in the first track", 0, bones, first_track + 100, "key count"},
      {"cut in the action table", 0, bones, 40, "action table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir_ / "ANIM/CHANGED.AM2", as_text(good));
    os::Path::forget_listings();
    AnimDef d;
    d.load("ANIM\\", "CHANGED", 1);
    build_data::Bytes b = good;
    put_u32(b, c.at, c.value);
    if (c.cut) b.resize(c.cut);
    write_file(dir_ / "ANIM/CHANGED.AM2", as_text(b));
    EXPECT_FATAL_CONTAINS(d.load_action_keys(d.find_action("DIE")), "CHANGED.AM2");
    EXPECT_FATAL_CONTAINS(d.load_action_keys(d.find_action("DIE")), c.fault);
    EXPECT_EQ(d.get_action(d.find_action("DIE"), 0)->keys_loaded, 0);
  }
}

}  // namespace
