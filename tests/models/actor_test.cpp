// Actors on the recording device with the sample figure and barrel: actions started in the future,
// blended starts, one pose per tick, event timing, fades, see-through, owner updates, deinit,
// morphs, and the batches with their limits and the actors they refuse.
#include "models/actor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "models/actor_batch.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/morph.h"
#include "models/plane.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/models/sample_actors.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

// The frame clock's game time, real time and the frame's game time.
uint32_t& game_clock = frame_clock.game_ms;
uint32_t& real_clock = frame_clock.real_ms;
int32_t& frame_ms = frame_clock.game_elapsed_ms;

// The local matrices of a plane's Frames.
std::vector<D3DMATRIX> pose_of(const Plane& p) {
  std::vector<D3DMATRIX> out;
  for (int32_t i = 0; i < p.frame_count; ++i) out.push_back(p.frames[i].local);
  return out;
}

float pose_distance(const std::vector<D3DMATRIX>& a, const std::vector<D3DMATRIX>& b) {
  float d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) d = std::max(d, std::fabs(a[i].m[r][c] - b[i].m[r][c]));
  return d;
}

class ActorTest : public SampleActorsTest {
 protected:
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    open_sample_data();
    game_clock = 10000;
    real_clock = 50;
    frame_ms = 33;
    load_sample_definitions();
    ASSERT_EQ(figure_.loaded, 1);
    ASSERT_EQ(barrel_.loaded, 1);
  }
  void TearDown() override {
    free_samples();
    close_sample_data();
    leave_recording_backend();
  }

  EyeCamera camera_;
};

TEST_F(ActorTest, InitBuildsTheInstanceUnderTheActorsFrame) {
  Actor& a = make(figure_);
  ASSERT_NE(a.plane, nullptr);
  EXPECT_EQ(a.plane->is_instance, 1);
  EXPECT_EQ(a.plane->queue_class, 4);
  EXPECT_EQ(a.plane->owner, &a);
  EXPECT_EQ(a.action, 1);
  EXPECT_EQ(a.action_start, game_clock);
  EXPECT_EQ(a.fade_alpha, 255);
  EXPECT_EQ(a.get_shadow(), true);
  EXPECT_NE(a.key_cursors, nullptr);  // skinned
  for (int32_t i = 0; i < a.plane->frame_count; ++i)
    if (a.plane->frames[i].parent != a.frame) {
      EXPECT_NE(a.plane->frames[i].parent, nullptr);
    }
  EXPECT_EQ(a.plane->frames[0].parent, a.frame);
  Actor& b = make(barrel_);
  EXPECT_EQ(b.key_cursors, nullptr);
  // Angles and scale.
  b.scale = 2.0f;
  b.set_position({100, 200, 300});
  b.set_heading(1.5707964f);
  D3DVECTOR at;
  b.get_position(at);
  EXPECT_EQ(at, (D3DVECTOR{100, 200, 300}));
  EXPECT_NEAR(std::fabs(b.frame->local.m[0][1]) + std::fabs(b.frame->local.m[0][0]), 2.0f, 1e-4f);
  Sphere s;
  b.get_sphere(s, true);
  EXPECT_NEAR(s.radius, barrel_.model->sphere.radius * 2.0f, 1e-3f);
}

TEST_F(ActorTest, ActionStartedInTheFutureIsPosedAtTheUnsignedDifference) {
  struct Case {
    const char* what;
    int loop;
    uint32_t ahead;
  };
  const Case cases[] = {{"one-shot", 0, 400}, {"looping", 1, 400}, {"looping, far ahead", 1, 123456}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Actor& a = make(figure_);
    a.set_action(&walk_, "WALK", game_clock + c.ahead, c.loop, 0, 0.0f);
    a.update_pose(camera_, 1, nullptr, nullptr);
    const std::vector<D3DMATRIX> posed = pose_of(*a.plane);
    // The same action evaluated by hand at the f32 of 2^32 - ahead.
    Actor& b = make(figure_);
    b.set_action(&walk_, "WALK", 0, c.loop, 0, 0.0f);
    walk_.evaluate_pose(b.plane, b.action, b.sub_definition, float(uint32_t(0u - c.ahead)), c.loop,
                        figure_.bone_map, figure_.bone_map_count, nullptr, 0.0f, nullptr, nullptr);
    EXPECT_LT(pose_distance(posed, pose_of(*b.plane)), 1e-3f);
    if (!c.loop) {
      // A one-shot action clamps to its end.
      walk_.evaluate_pose(b.plane, b.action, b.sub_definition, 1e6f, 0, figure_.bone_map,
                          figure_.bone_map_count, nullptr, 0.0f, nullptr, nullptr);
      EXPECT_LT(pose_distance(posed, pose_of(*b.plane)), 1e-3f);
    }
  }
}

// Play reads bones (a shot leaves from the hand): the full-detail skeleton is posed at the actor's
// time however long ago it was last drawn, so that what is drawn cannot change the play.
TEST_F(ActorTest, BonesReadForPlayArePosedAtTheActorsTimeWhateverWasDrawn) {
  const struct {
    const char* what;
    bool drawn_before;  // a draw a few ticks earlier
  } cases[] = {{"never drawn", false}, {"drawn ticks before", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t start = game_clock;
    Actor& a = make(figure_);
    a.set_action(&walk_, "WALK", start, 1, 0, 0.0f);
    if (c.drawn_before) a.update_pose(camera_, 1, nullptr, nullptr);
    game_clock += 165;
    Actor& b = make(figure_);
    b.set_action(&walk_, "WALK", start, 1, 0, 0.0f);
    walk_.evaluate_pose(b.plane, b.action, b.sub_definition, 165.0f, 1, figure_.bone_map,
                        figure_.bone_map_count, nullptr, 0.0f, nullptr, nullptr);
    const std::vector<D3DMATRIX> expected = pose_of(*b.plane);
    EXPECT_GT(pose_distance(pose_of(*a.plane), expected), 1e-3f) << "the Frames hold an older pose";
    const uint32_t draws = a.pose_count;
    a.pose_bones();
    EXPECT_LT(pose_distance(pose_of(*a.plane), expected), 1e-3f);
    EXPECT_EQ(a.pose_count, draws) << "a draw's count: the next draw still poses and deforms";
  }
}

TEST_F(ActorTest, OnePosePerTickWhateverTheNumberOfDraws) {
  struct Case {
    int draws_per_tick;
    int ticks;
  };
  const Case cases[] = {{1, 3}, {2, 3}, {10, 2}, {0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draws_per_tick);
    Actor& a = make(figure_);
    a.set_action(&walk_, "WALK", game_clock, 1, 0, 0.0f);
    const uint32_t before = a.pose_count;
    for (int t = 0; t < c.ticks; ++t) {
      game_clock += 33;
      for (int d = 0; d < c.draws_per_tick; ++d) {
        a.render(camera_, 1);
        a.render(camera_, 2);
      }
    }
    EXPECT_EQ(a.pose_count - before, uint32_t(c.draws_per_tick ? c.ticks : 0));
  }
  // A level-of-detail change within one tick poses again; the pose goes into the child.
  Actor& a = make(figure_);
  a.set_action(&walk_, "WALK", game_clock, 1, 0, 0.0f);
  a.update_pose(camera_, 1, nullptr, nullptr);
  const uint32_t posed = a.pose_count;
  ASSERT_GT(a.plane->lod_count, 0);
  camera_.place({0, 0, 100000});
  Plane* drawn = a.update_pose(camera_, 1, nullptr, nullptr);
  EXPECT_EQ(a.pose_count, posed + 1);
  EXPECT_NE(drawn, a.plane);
  EXPECT_EQ(a.last_plane, drawn);
  a.update_pose(camera_, 1, nullptr, nullptr);
  EXPECT_EQ(a.pose_count, posed + 1);
  // An interface preview runs on the real-time clock: it animates while the game clock stands.
  Actor& preview = make(figure_, Actor::KIND_PREVIEW);
  preview.set_action(&walk_, "WALK", real_clock, 1, 0, 0.0f);
  preview.update_pose(camera_, 1, nullptr, nullptr);
  const uint32_t p0 = preview.pose_count;
  real_clock += 100;
  preview.update_pose(camera_, 1, nullptr, nullptr);
  EXPECT_EQ(preview.pose_count, p0 + 1);
}

TEST_F(ActorTest, FadeAlphaOverTime) {
  struct Case {
    float rate;
    uint32_t elapsed;
    uint32_t want_alpha;
  };
  const Case cases[] = {
      {1.0f, 0, 0},    {1.0f, 500, 127},  {1.0f, 999, 254}, {2.0f, 250, 127},
      {-1.0f, 0, 255}, {-1.0f, 500, 128}, {-1.0f, 998, 1},  {-0.5f, 1000, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.elapsed));
    Actor& a = make(barrel_);
    a.fade_rate = c.rate;
    a.fade_start = game_clock - c.elapsed;
    a.render(camera_, 1);
    ASSERT_NE(a.last_plane, nullptr);
    EXPECT_EQ(a.last_plane->get_tint_enabled(), 1);
    EXPECT_EQ(a.last_plane->get_tint() >> 24, c.want_alpha);
    for (int32_t i = 0; i < a.last_plane->material_count; ++i) {
      EXPECT_EQ(a.last_plane->material(i).pass, 2);
      EXPECT_NE(a.last_plane->material(i).state_d & 0x100, 0);
    }
  }
  // Paused (no game time this frame), or the fade over: nothing changes.
  Actor& a = make(barrel_);
  a.fade_rate = 1.0f;
  a.fade_start = game_clock - 500;
  frame_ms = 0;
  a.render(camera_, 1);
  EXPECT_EQ(a.plane->get_tint_enabled(), 0);
  frame_ms = 33;
  a.fade_start = game_clock - 1500;
  a.render(camera_, 1);
  EXPECT_EQ(a.plane->get_tint_enabled(), 0);
}

TEST_F(ActorTest, SeeThroughOnAndRestored) {
  Actor& a = make(barrel_);
  const Plane& model = *barrel_.model->plane;
  ASSERT_GT(model.material_count, 0);
  a.set_see_through(1);
  EXPECT_EQ(a.see_through, 1);
  EXPECT_EQ(a.plane->get_tint_enabled(), 1);
  EXPECT_EQ(a.plane->get_tint(), 0x60FFFFFFu);
  for (int32_t i = 0; i < a.plane->material_count; ++i) {
    EXPECT_EQ(a.plane->material(i).render_mode, 1u);
    EXPECT_EQ(a.plane->material(i).pass, 2);
    EXPECT_EQ((a.plane->material(i).state_d >> 8) & 0xF, 1);
  }
  for (int32_t l = 1; l <= Plane::LODS; ++l)
    if (Plane* child = a.plane->get_lod_plane(l, 0)) {
      EXPECT_EQ(child->get_tint() >> 24, 96u);
      EXPECT_EQ(child->material(0).pass, 2);
    }
  a.set_see_through(0);
  EXPECT_EQ(a.plane->get_tint_enabled(), 0);
  EXPECT_EQ(a.plane->get_tint(), 0xFFFFFFFFu);
  for (int32_t i = 0; i < a.plane->material_count; ++i) {
    EXPECT_EQ(a.plane->material(i).render_mode, model.material(i).render_mode);
    EXPECT_EQ(a.plane->material(i).pass, model.material(i).pass);
    EXPECT_EQ((a.plane->material(i).state_d >> 8) & 0xF, 1);  // not restored
  }
  // Before init only the flag is kept.
  Actor bare;
  EXPECT_EQ(bare.set_see_through(1), 0);
  EXPECT_EQ(bare.see_through, 1);
}

TEST_F(ActorTest, MorphsOnTheActor) {
  Actor& a = make(barrel_);
  a.add_morph("Face", "MODEL\\", "FACE", nullptr);
  a.add_morph("Second", "MODEL\\", "FACE", nullptr);
  a.add_morph("Third", "MODEL\\", "FACE", nullptr);
  EXPECT_EQ(a.get_morph_count(), 3);
  EXPECT_EQ(a.morph_capacity, 4);
  EXPECT_EQ(a.find_morph("FACE"), a.morphs[0]);
  EXPECT_EQ(a.find_morph("none"), nullptr);
  a.set_morph_animation("nobody", "MODEL\\", "FACE");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a.morphs[i]->animation, nullptr);
  a.set_morph_animation("third", "MODEL\\", "FACE");
  EXPECT_NE(a.morphs[2]->animation, nullptr);
  EXPECT_EQ(a.morphs[2]->animation_on, 1);
  a.add_morph_copy(a.morphs[2], nullptr);
  EXPECT_NE(a.morphs[3]->animation, nullptr);
  // Drawing applies the morphs to the drawn plane, which becomes unique.
  a.render(camera_, 1);
  EXPECT_EQ(a.plane->is_instance, 0);
  EXPECT_EQ(a.morphs[0]->last_applied, game_clock);
  a.select_morph_target("face", "OPEN");
  EXPECT_EQ(a.morphs[0]->current_target, 2);
}

class BatchTest : public ActorTest {
 protected:
  int draws() { return gpu_recorder.count("DrawIndexedPrimitive") + gpu_recorder.count("DrawPrimitive"); }
};

TEST_F(BatchTest, SixteenCopiesPerRunInPassOneAndOneInOtherPasses) {
  ActorBatchList list;
  std::vector<Actor*> props;
  for (int i = 0; i < 17; ++i) {
    Actor& a = make(barrel_, 1);
    a.set_position_xyz(0, 0, 0);
    props.push_back(&a);
  }
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(ActorBatch::add(barrel_, *props[size_t(i)], camera_, 1, list), 1);
    // The 16th fills the batch, which is drawn at once; the 17th starts a new run.
    EXPECT_EQ(barrel_.copy_count[0], i < 15 ? i + 1 : i == 15 ? 0 : 1) << i;
  }
  EXPECT_EQ(list.oldest, &barrel_);
  EXPECT_EQ(barrel_.batch_list, &list);
  ActorBatch::flush_list(list, camera_, 1);
  EXPECT_EQ(list.oldest, nullptr);
  EXPECT_EQ(barrel_.batch_list, nullptr);
  EXPECT_EQ(barrel_.copy_count[0], 0);
  EXPECT_EQ(barrel_.batch_planes[0]->queue_class, 0);
  EXPECT_EQ(barrel_.batch_planes[0]->owner, nullptr);
  // Pass 2 draws every copy at once (limit 1); barrels have no pass-2 material: handled, nothing drawn.
  gpu_recorder.log.clear();
  EXPECT_EQ(ActorBatch::add(barrel_, *props[0], camera_, 2, list), 1);
  EXPECT_EQ(barrel_.copy_count[0], 0);
  EXPECT_EQ(draws(), 0);
  EXPECT_EQ(ActorBatch::limit(barrel_, 0, 2), 1);
  EXPECT_EQ(ActorBatch::limit(barrel_, 0, 3), 1);
  EXPECT_EQ(ActorBatch::limit(barrel_, 0, 1), 16);
}

TEST_F(BatchTest, ActorsThatCannotBeBatched) {
  struct Case {
    const char* what;
    void (*spoil)(Actor&);
    bool skinned;
  };
  const Case cases[] = {
      {"see-through", [](Actor& a) { a.set_see_through(1); }, false},
      {"fading", [](Actor& a) { a.fade_rate = -1.0f; }, false},
      {"morphed", [](Actor& a) { a.add_morph("m", "MODEL\\", "FACE", nullptr); }, false},
      {"edited mesh", [](Actor& a) { a.plane->changed = 1; }, false},
      {"skinned in software", [](Actor&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActorBatchList list;
    ActorDef& def = c.skinned ? figure_ : barrel_;
    Actor& a = make(def);
    c.spoil(a);
    EXPECT_EQ(ActorBatch::add(def, a, camera_, 1, list), 0);
    EXPECT_EQ(list.oldest, nullptr);
  }
}

TEST_F(BatchTest, DefinitionMovesToTheNextPasssList) {
  ActorBatchList first, second;
  Actor& a = make(barrel_);
  ASSERT_EQ(ActorBatch::add(barrel_, a, camera_, 1, first), 1);
  EXPECT_EQ(first.newest, &barrel_);
  ASSERT_EQ(ActorBatch::add(barrel_, a, camera_, 1, second), 1);
  EXPECT_EQ(first.oldest, nullptr);
  EXPECT_EQ(second.oldest, &barrel_);
  EXPECT_EQ(barrel_.copy_count[0], 2);
  ActorBatch::flush(barrel_, camera_, 1, -1);
  EXPECT_EQ(second.oldest, nullptr);
  EXPECT_EQ(barrel_.copy_count[0], 0);
}

// A blended start blends from the pose the Frames hold. A fresh actor's Frames hold none yet (taken
// as a pose they would fold the figure onto its feet, to grow back over the blend): its first
// action starts as if unblended. An actor posed in another action still blends from that pose.
TEST_F(ActorTest, ABlendStartsFromThePoseTheFramesHold) {
  const struct {
    const char* what;
    bool posed_before;
  } cases[] = {{"a fresh actor", false}, {"an actor posed in its run", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Actor& a = make(figure_);
    if (c.posed_before) {
      a.set_action(&walk_, "RUN", game_clock - 125, 1, 0, 0.0f);
      a.update_pose(camera_, 1, nullptr, nullptr);
    }
    const uint32_t start = game_clock;
    a.set_action(&walk_, "DEFAULT", start, 1, 1, 150.0f);
    game_clock += 100;
    a.update_pose(camera_, 1, nullptr, nullptr);
    Actor& unblended = make(figure_);
    unblended.set_action(&walk_, "DEFAULT", start, 1, 0, 0.0f);
    unblended.update_pose(camera_, 1, nullptr, nullptr);
    const float apart = pose_distance(pose_of(*a.plane), pose_of(*unblended.plane));
    if (c.posed_before)
      EXPECT_GT(apart, 0.1f);
    else
      EXPECT_LT(apart, 1e-3f);
    game_clock += 1000;
  }
}

}  // namespace
