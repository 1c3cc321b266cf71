// The lifecycle of animation particle effects: the start delay, effects without expiry, the expiry
// that stops emission and deletes the effect once nothing is alive, the spread-out refresh of effects
// nobody sees, and effects that follow an actor.
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/scene.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/plane.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "units/animation_particle_effect_array.h"

namespace {

const char* kDots =
    "ParticleSystem \"dots\" 1.00 { SourceBlending = 5 DestBlending = 2\n"
    "EventSequence \"_dots_\" { Texture = \"_dot_\" LifeTime = 0.3 EmitRate = 100 NumParticles = 50\n"
    "FollowCamera = 1 initial size = 4 } }";

class AnimationParticleEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    saved_ = particle_services;
    particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
    misc.set_seed(11);
    frame_clock.game_ms = 100000;
    frame_clock.game_elapsed_ms = 50;
    script_.create();
    ASSERT_TRUE(script_.compile(kDots)) << particle_compile_message;
    // The eye stands west of the origin and looks east at it.
    camera_.place(D3DVECTOR{-400, 0, 0});
  }
  void TearDown() override {
    animation_particle_effect_array.clear();
    particle_services = saved_;
  }

  // One frame of `ms` game time, then the array's update.
  void tick(uint32_t ms) {
    frame_clock.game_ms += ms;
    frame_clock.game_elapsed_ms = int32_t(ms);
    animation_particle_effect_array.process(&camera_);
  }

  int32_t add_at(float x, uint32_t delay, uint32_t duration) {
    const float zero[3] = {0, 0, 0};
    const float base[3] = {x, 0, 0};
    return animation_particle_effect_array.add(nullptr, &script_, zero, base, 1, 0.0f, delay, duration);
  }

  static int vertices(AnimationParticleEffect* e) { return e->system.mesh()->vertex_count; }

  ParticleServices saved_{};
  ParticleEmitter script_;
  EyeCamera camera_;
};

TEST_F(AnimationParticleEffectTest, StartDelayShowsNothingUntilItHasPassed) {
  const uint32_t t0 = frame_clock.game_ms;
  const int32_t n = add_at(0, 500, 0);
  AnimationParticleEffect* e = animation_particle_effect_array[n];
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->start_time, t0 + 500);
  EXPECT_EQ(e->expiry_time, 0u);
  while (frame_clock.game_ms + 50 < t0 + 500) {
    tick(50);
    EXPECT_FALSE(e->system.is_active()) << frame_clock.game_ms - t0;
    EXPECT_EQ(e->system.live_count(), 0);
    EXPECT_EQ(vertices(e), 0);
  }
  tick(50);
  ASSERT_EQ(frame_clock.game_ms, t0 + 500);
  EXPECT_TRUE(e->system.is_active());
  EXPECT_GT(e->system.live_count(), 0);
  EXPECT_EQ(vertices(e), 4 * e->system.live_count());
  // The carrier's plane holds the quads with one blended material drawn after the opaque pass.
  const Plane* p = e->system.mesh();
  ASSERT_EQ(p, e->system.actor()->plane);
  ASSERT_EQ(p->material_count, 1);
  EXPECT_EQ(p->material(0).render_mode, 5u | 0x10000u | (2u << 4));
  EXPECT_EQ(p->material(0).pass, 2);
  EXPECT_EQ(p->pass2_state, 0);
}

TEST_F(AnimationParticleEffectTest, WithoutExpiryAnEffectNeverStopsByItself) {
  const int32_t n = add_at(0, 0, 0);
  for (int i = 0; i < 600; ++i) {
    tick(100);
    ASSERT_FALSE(animation_particle_effect_array.is_deleted(n)) << i;
  }
  EXPECT_GT(animation_particle_effect_array[n]->system.live_count(), 0);
}

TEST_F(AnimationParticleEffectTest, ExpiryStopsEmissionAndDeletesOnceNothingIsAlive) {
  const uint32_t t0 = frame_clock.game_ms;
  const int32_t n = add_at(0, 0, 1000);
  AnimationParticleEffect* e = animation_particle_effect_array[n];
  EXPECT_EQ(e->expiry_time, t0 + 1000);
  int last_live = 0;
  while (frame_clock.game_ms <= t0 + 1000) {
    tick(50);
    last_live = e->system.live_count();
  }
  ASSERT_GT(last_live, 0);
  // Past the expiry no particle is born; the effect goes with the last one.
  while (!animation_particle_effect_array.is_deleted(n)) {
    ASSERT_LT(frame_clock.game_ms, t0 + 2000) << "the effect was not deleted";
    EXPECT_TRUE(e->is_expired());
    EXPECT_LE(e->system.live_count(), last_live);
    last_live = e->system.live_count();
    tick(50);
  }
  EXPECT_EQ(animation_particle_effect_array.live_count(), 0);
}

TEST_F(AnimationParticleEffectTest, UnseenEffectsAreRefreshedOnlyAfterTenSecondsSpreadByRecordNumber) {
  // Three effects behind the eye: records 1, 2 and 3.
  for (int i = 0; i < 3; ++i) add_at(-3000, 0, 0);
  tick(100);
  const uint32_t t0 = frame_clock.game_ms;
  const struct {
    int32_t record;
    uint32_t refresh;
  } cases[] = {{1, 10200}, {3, 10400}};
  for (const auto& c : cases) {
    AnimationParticleEffect* e = animation_particle_effect_array[c.record];
    ASSERT_EQ(e->last_update, t0);
    EXPECT_GT(vertices(e), 0);
  }
  while (frame_clock.game_ms < t0 + 10500) {
    tick(100);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "record " << c.record << " at " << frame_clock.game_ms - t0);
      const uint32_t last = animation_particle_effect_array[c.record]->last_update;
      if (frame_clock.game_ms - t0 < c.refresh) {
        EXPECT_EQ(last, t0);
      } else if (frame_clock.game_ms - t0 == c.refresh) {
        EXPECT_EQ(last, frame_clock.game_ms);
      }
    }
  }
}

// An effect is advanced on a frame exactly when its carrier passes the camera's full visibility test
// (its unseen refresh being far off): whichever plane hides it, as the camera turns and tilts, with a
// clip plane, and when the effect follows an actor across the view.
TEST_F(AnimationParticleEffectTest, AnEffectIsAdvancedExactlyWhenItsCarrierIsSeen) {
  const float spots[][3] = {{0, 0, 0},      {-900, 0, 0},  {0, 700, 0},    {0, -700, 0},
                            {0, 0, 900},    {0, 0, -900},  {-400, 150, 0}, {-150, 0, 0},
                            {-400, 0, 600}, {20000, 0, 0}, {-400, 260, 0}, {300, 300, 300}};
  const float zero[3] = {0, 0, 0};
  std::vector<int32_t> records;
  for (const auto& at : spots)
    records.push_back(animation_particle_effect_array.add(nullptr, &script_, zero, at, 1, 0.0f, 0, 0));
  Actor owner;
  owner.init();
  owner.set_position({-400, -2000, 0});
  records.push_back(
      animation_particle_effect_array.start_attached(&script_, nullptr, 0, 0, 1, &owner, nullptr, false));
  tick(50);

  struct Pose {
    float heading, pitch;
    bool clip;
  };
  std::vector<Pose> poses;
  for (int k = 0; k < 16; ++k) poses.push_back({float(k) * 0.3927f, 0.0f, false});
  for (int k = 0; k < 8; ++k) poses.push_back({0.0f, float(k - 4) * 0.35f, false});
  for (int k = 0; k < 8; ++k) poses.push_back({float(k) * 0.785f, 0.2f, true});
  int seen_frames = 0, unseen_frames = 0;
  for (size_t f = 0; f < poses.size(); ++f) {
    camera_.place(D3DVECTOR{-400, 0, 0}, poses[f].heading, poses[f].pitch);
    camera_.clear_clip_planes();
    if (poses[f].clip) camera_.add_clip_plane(D3DXPLANE{1, 0, 0, 200});
    owner.set_position({-400, -2000 + float(f) * 130.0f, 0});
    // What the full test answers for each carrier where it stands this frame.
    std::vector<bool> seen;
    for (int32_t n : records) {
      AnimationParticleEffect* e = animation_particle_effect_array[n];
      if (e->attached_actor) {
        D3DVECTOR at;
        owner.get_position(at);
        e->system.set_position(at.x, at.y, at.z);
      }
      seen.push_back(e->system.actor()->check_visible(camera_, 1));
    }
    tick(50);
    for (size_t i = 0; i < records.size(); ++i) {
      AnimationParticleEffect* e = animation_particle_effect_array[records[i]];
      SCOPED_TRACE(testing::Message() << "frame " << f << ", effect " << i);
      ASSERT_GT(vertices(e), 0);
      EXPECT_EQ(e->last_update == frame_clock.game_ms, bool(seen[i]));
      EXPECT_EQ(e->system.actor()->visible, uint8_t(seen[i]));
      (seen[i] ? seen_frames : unseen_frames) += 1;
    }
  }
  // Both answers came up often enough for the table to mean something.
  EXPECT_GT(seen_frames, 40);
  EXPECT_GT(unseen_frames, 40);
  animation_particle_effect_array.delete_attached_to(&owner);
  owner.deinit();
}

// An effect behind one of the scene's occluders is unseen: it waits for its refresh, while one beside
// the occluder is advanced every frame. The occluders culled for the pass are reset after it.
TEST_F(AnimationParticleEffectTest, AnEffectBehindAnOccluderIsUnseen) {
  Scene scene;
  camera_.set_scene(&scene);
  SceneAntiPortal& wall = scene.anti_portal(scene.add_anti_portal());
  // A 300 x 300 wall across the view, 400 units ahead of the eye.
  wall.head.corners[0] = {0, 150, 150};
  wall.head.corners[1] = {0, -150, 150};
  wall.head.corners[2] = {0, -150, -150};
  wall.head.corners[3] = {0, 150, -150};
  const float zero[3] = {0, 0, 0};
  const float behind_at[3] = {600, 0, 0}, beside_at[3] = {600, 450, 0};
  const int32_t behind = animation_particle_effect_array.add(nullptr, &script_, zero, behind_at, 1, 0, 0, 0);
  const int32_t beside = animation_particle_effect_array.add(nullptr, &script_, zero, beside_at, 1, 0, 0, 0);
  tick(50);
  const uint32_t t0 = frame_clock.game_ms;
  for (int f = 0; f < 10; ++f) {
    tick(50);
    SCOPED_TRACE(testing::Message() << "frame " << f);
    EXPECT_EQ(animation_particle_effect_array[behind]->last_update, t0);
    EXPECT_EQ(animation_particle_effect_array[beside]->last_update, frame_clock.game_ms);
    EXPECT_EQ(scene.visible_anti_portal_count(), 0);
  }
  // With the occluders switched off nothing hides it.
  scene.set_anti_portals_enabled(0);
  tick(50);
  EXPECT_EQ(animation_particle_effect_array[behind]->last_update, frame_clock.game_ms);
  camera_.set_scene(nullptr);
}

TEST_F(AnimationParticleEffectTest, AnEffectFollowsItsActorAndGoesWithIt) {
  Actor owner;
  owner.init();
  owner.set_position({250, 40, 10});
  const int32_t n =
      animation_particle_effect_array.start_attached(&script_, nullptr, 0, 0, 1, &owner, nullptr, false);
  ASSERT_NE(n, 0);
  EXPECT_EQ(animation_particle_effect_array.start_attached(nullptr, nullptr, 0, 0, 1, &owner, nullptr, false),
            0);
  tick(50);
  AnimationParticleEffect* e = animation_particle_effect_array[n];
  EXPECT_EQ(e->attachment, AnimationParticleEffect::FOLLOWS);
  D3DVECTOR at;
  e->system.actor()->get_position(at);
  EXPECT_EQ(at, (D3DVECTOR{250, 40, 10}));
  EXPECT_EQ(e->system.position()[0], 250.0f);
  owner.set_position({300, 40, 10});
  tick(50);
  e->system.actor()->get_position(at);
  EXPECT_EQ(at.x, 300.0f);

  // A looping effect is left to its actor by the array.
  const int32_t looping =
      animation_particle_effect_array.start_attached(&script_, nullptr, 0, 0, 1, &owner, nullptr, true);
  tick(50);
  EXPECT_FALSE(animation_particle_effect_array[looping]->system.is_active());
  animation_particle_effect_array.update_one(looping, &camera_);
  EXPECT_TRUE(animation_particle_effect_array[looping]->system.is_active());

  animation_particle_effect_array.delete_attached_to(&owner);
  EXPECT_TRUE(animation_particle_effect_array.is_deleted(n));
  EXPECT_TRUE(animation_particle_effect_array.is_deleted(looping));
  owner.deinit();
}

}  // namespace
