// The sample figure loaded with the humanoid animation group and drawn headless: its ATTACK, kept
// only in the animation packs, keeps the root in place in the drawn frames while the root-motion
// track holds the step forward (the pack's own keys, drawn as they are, walk the figure away); its
// guard comes from the loose files that override the packs' copy. Frames are written as PNG beside
// the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/texture_array.h"
#include "foundation/file_mem.h"
#include "foundation/game_set.h"
#include "game/config.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_path.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_imports.h"
#include "units/anim_res.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF303840;

class AnimGroupGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    texture_array.init(config.texture_detail);
    use_test_imports();
    // The models reach the groups as the program's wiring connects them.
    models_imports.group_acquire = [](int16_t n) { return animation_res.group(n)->acquire(); };
    models_imports.group_release = [](int16_t n) { return animation_res.group(n)->release(); };
    models_imports.group_first_animation = [](int16_t n) {
      return animation_res.group(n)->first_animation();
    };
    bone_name_res.load_built_in();
    game_set.init();
    game_set.select(game_set.find("STD"));
    animation_res.init();
  }
  void TearDown() override {
    figure_.free();
    animation_res.deinit();
    game_set.init();
    bone_name_res.free();
    use_test_imports();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    render_device.release();
    cwd_.reset();
    os::Path::forget_listings();
    leak_check_now();
  }

  // The figure posed by `anim`'s action at `time` ms into it, drawn from its left side: the figure
  // faces the picture's left edge.
  std::vector<uint32_t> draw(AnimDef& anim, const char* action_id, float time) {
    Plane& plane = *figure_.model->plane;
    anim.evaluate_pose(&plane, anim.find_action(action_id), 0, time, 0, figure_.bone_map,
                       figure_.bone_map_count, nullptr, 0, nullptr, nullptr);
    figure_.model->skin->deform(plane);
    GlCamera camera;
    camera.look(D3DVECTOR{-330, 0, 95}, 0.0f, 0.0f);
    GpuLight light;
    light.type = D3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.6f, 0.3f, -0.5f};
    if (!light_slot_) light_slot_ = int32_t(render_device.alloc_light_index()) + 1;
    render_device.device->set_light(uint32_t(light_slot_ - 1), &light);
    render_device.device->light_enable(uint32_t(light_slot_ - 1), 1);
    render_device.device->set_render_state(D3DRS_AMBIENT, 0xFF404040);
    return draw_frame(camera, {&plane}, BACKGROUND);
  }

  static bool covers(uint32_t p) { return (p & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF); }
  // The mean column of the covered pixels in the lowest fifth of the figure: where its feet stand.
  static double feet_column(const std::vector<uint32_t>& frame) {
    int top = SCREEN_H, bottom = -1;
    for (int y = 0; y < SCREEN_H; ++y)
      for (int x = 0; x < SCREEN_W; ++x)
        if (covers(frame[size_t(y) * SCREEN_W + size_t(x)])) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    if (bottom < 0) return -1;
    double sum = 0;
    int n = 0;
    for (int y = bottom - (bottom - top) / 5; y <= bottom; ++y)
      for (int x = 0; x < SCREEN_W; ++x)
        if (covers(frame[size_t(y) * SCREEN_W + size_t(x)])) {
          sum += x;
          ++n;
        }
    return n ? sum / n : -1;
  }
  static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (colour_distance(a[i], b[i]) > 40) ++n;
    return n;
  }
  // The pack's own copy of an animation, read as the blocking path reads a pack entry.
  static void load_pack_copy(AnimDef& d, const char* name) {
    uint32_t size2 = 0, size3 = 0;
    ResPack* p2 = animation_res.am2_pack.seek_entry_by_name(name, size2);
    ASSERT_NE(p2, nullptr) << name;
    FileMem am2;
    am2.load_from_file(&p2->file, size2);
    ResPack* p3 = animation_res.am3_pack.seek_entry_by_name(name, size3);
    ASSERT_NE(p3, nullptr) << name;
    FileMem am3;
    am3.load_from_file(&p3->file, size3);
    d.load_from_packs(&am2, -1, &am3, -1, "ANIM\\", name, 0);
  }
  static void save_sheet(const char* name, const std::vector<std::vector<uint32_t>>& frames) {
    const int cw = SCREEN_W / 2, ch = SCREEN_H / 2, w = cw * int(frames.size());
    std::vector<uint32_t> sheet(size_t(w) * size_t(ch), 0);
    for (size_t f = 0; f < frames.size(); ++f)
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          sheet[size_t(y) * size_t(w) + f * size_t(cw) + size_t(x)] =
              frames[f][size_t(y * 2) * SCREEN_W + size_t(x * 2)];
    save_test_frame(name, PngImage{w, ch, sheet});
  }

  std::unique_ptr<ScopedCwd> cwd_;
  ActorDef figure_;
  int32_t light_slot_ = 0;
};

TEST_F(AnimGroupGlTest, TheAttackFromThePackKeepsItsRootInPlace) {
  const int16_t humanoid = int16_t(animation_res.find_pack_entry("HUMANOID"));
  figure_.load_group("MODEL\\UNIT\\", "FIGURE", humanoid, 0);
  AnimGroup& group = *animation_res.group(humanoid);
  ASSERT_EQ(group.ref_count, 1);
  ASSERT_NE(figure_.model->bone_tree, nullptr);

  // The light attack: ATTACK with combo "A", from the pack-only file.
  const AnimGroupEntry& attack = *group[group.find(28, "A")];
  ASSERT_STREQ(attack.file, "FIG_ATK");
  AnimResEntry& entry = *animation_res[attack.anim_entry];
  ASSERT_NE(entry.definition, nullptr);
  AnimDef& played = *entry.definition;
  const RootMotionTrack* track = entry.track(played.find_action(attack.action_id));
  ASSERT_NE(track, nullptr);
  float x = 0, y = 0;
  track->sample(600, x, y);
  EXPECT_NEAR(y, -20, 1e-3);  // the step forward is the track's

  AnimDef raw;
  ASSERT_NO_FATAL_FAILURE(load_pack_copy(raw, "FIG_ATK"));
  // The arm is raised at 300 ms; at 600 ms the step is done.
  const std::vector<uint32_t> start = draw(played, attack.action_id, 0);
  const std::vector<uint32_t> raised = draw(played, attack.action_id, 300);
  const std::vector<uint32_t> struck = draw(played, attack.action_id, 600);
  const std::vector<uint32_t> raw_start = draw(raw, attack.action_id, 0);
  const std::vector<uint32_t> raw_struck = draw(raw, attack.action_id, 600);
  save_sheet("anim_group_attack_root", {start, raised, struck, raw_start, raw_struck});

  const double feet_start = feet_column(start), feet_struck = feet_column(struck);
  ASSERT_GT(feet_start, 0);
  ASSERT_GT(feet_struck, 0);
  // The played attack stands still; the pack's keys as they are carry it a good way forward.
  EXPECT_NEAR(feet_struck, feet_start, 2.0);
  EXPECT_NEAR(feet_column(raised), feet_start, 2.0);
  EXPECT_NEAR(feet_column(raw_start), feet_start, 2.0);
  EXPECT_GT(std::fabs(feet_column(raw_struck) - feet_column(raw_start)), 20.0);
  // The swing itself is still played.
  EXPECT_GT(differing(start, raised), 500);
}

TEST_F(AnimGroupGlTest, TheGuardIsTheLooseOverride) {
  const int16_t humanoid = int16_t(animation_res.find_pack_entry("HUMANOID"));
  figure_.load_group("MODEL\\UNIT\\", "FIGURE", humanoid, 0);
  AnimGroup& group = *animation_res.group(humanoid);
  const AnimGroupEntry& guard = *group[group.find_action(43)];
  ASSERT_STREQ(guard.file, "FIG_GRD");
  AnimDef& played = *animation_res[guard.anim_entry]->definition;

  AnimDef loose, packed;
  loose.load("ANIM\\", "FIG_GRD", 0);
  ASSERT_NO_FATAL_FAILURE(load_pack_copy(packed, "FIG_GRD"));
  const std::vector<uint32_t> shown = draw(played, guard.action_id, 250);
  const std::vector<uint32_t> override_pose = draw(loose, guard.action_id, 250);
  const std::vector<uint32_t> pack_pose = draw(packed, guard.action_id, 250);
  save_sheet("anim_group_guard_override", {shown, pack_pose});

  // The group plays the override's raised shield arm, not the pack's lower one.
  EXPECT_EQ(differing(shown, override_pose), 0);
  EXPECT_GT(differing(shown, pack_pose), 200);
  // Raised higher: the override's pose covers more of the picture above the shoulders.
  auto above_shoulders = [](const std::vector<uint32_t>& frame) {
    int top = SCREEN_H;
    for (int y = 0; y < SCREEN_H && top == SCREEN_H; ++y)
      for (int x = 0; x < SCREEN_W; ++x)
        if (covers(frame[size_t(y) * SCREEN_W + size_t(x)])) {
          top = y;
          break;
        }
    int n = 0;
    for (int y = top; y < top + 60 && y < SCREEN_H; ++y)
      for (int x = 0; x < SCREEN_W; ++x) n += covers(frame[size_t(y) * SCREEN_W + size_t(x)]);
    return n;
  };
  EXPECT_GT(above_shoulders(shown), above_shoulders(pack_pose));
}

}  // namespace
