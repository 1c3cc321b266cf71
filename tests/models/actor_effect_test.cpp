// The particle effects of an action's timed events: which events start an effect, looping or once
// after its delay, on which bone; the looping effect follows the pose and goes with the actor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"

namespace {

struct Started {
  std::string script;
  uint32_t delay;
  uint32_t expiry;
  uint8_t mode;
  Frame* frame;
  int32_t looping;
};

std::vector<Started>& started() {
  static std::vector<Started> s;
  return s;
}
std::vector<std::string>& calls() {
  static std::vector<std::string> c;
  return c;
}

AnimAction action(const char* id, float start, float end) {
  AnimAction a{};
  std::snprintf(a.action_id, sizeof a.action_id, "%s", id);
  a.start = start;
  a.end = end;
  return a;
}

AnimEvent event(float time, int32_t bone, const char* script, uint8_t flag) {
  AnimEvent e{};
  e.time = time;
  e.bone = bone;
  std::snprintf(e.emitter, sizeof e.emitter, "%s", script);
  e.flag = flag;
  return e;
}

class ActorEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_test_imports();
    started().clear();
    calls().clear();
    frame_clock.game_ms = 20000;
    // Scripts named "none" do not exist; the others answer record numbers 7, 8, ...
    models_imports.effect_start = [](const char* script, SceneSector*, uint32_t delay, uint32_t expiry,
                                     uint8_t mode, Actor*, Frame* frame, int32_t looping) -> int32_t {
      if (std::string(script) == "none") return 0;
      started().push_back({script, delay, expiry, mode, frame, looping});
      return int32_t(6 + started().size());
    };
    models_imports.effect_update = [](int32_t n) { calls().push_back("update " + std::to_string(n)); };
    models_imports.effect_delete = [](int32_t n, Actor*) {
      calls().push_back("delete " + std::to_string(n));
    };
    models_imports.effect_delete_attached = [](Actor*) { calls().push_back("delete attached"); };

    // Actions: SWING from 100 to 300 ms, IDLE from 300 to 500 ms; three bones.
    anim_.actions = {action("SWING", 100, 300), action("IDLE", 300, 500)};
    anim_.action_count = 2;
    anim_.bone_count = 3;
    AnimTrack still;
    for (float t : {0.0f, 500.0f}) {
      AnimKey k;
      D3DXQUATERNION q;
      quaternion_rotation_axis(q, D3DVECTOR{0, 0, 1}, 0.0f);
      k.set(t, q, D3DVECTOR{0, 0, 0});
      still.keys.push_back(k);
    }
    anim_.tracks.assign(3, still);
    anim_.sort_actions();
    anim_.load_state = 2;
    anim_.events = new AnimEventList();
    anim_.events->events = {event(50, AnimDef::NONE, "early", 0),
                            event(100, AnimDef::NONE, "at_start", 1),
                            event(180, 1, "hand", 3),
                            event(200, 0, "none", 0),
                            event(300, 2, "at_end", 4),
                            event(301, AnimDef::NONE, "late", 0)};
    // The model: one plane of three Frames; the skeleton's bones 0, 1, 2 map to Frames 2, 0, 1.
    plane_ = new Plane(1, 0);
    plane_->init(0, 0, 1, 3);
    def_.create_from_plane(plane_, nullptr);
    def_.bone_map = bone_map_;
    def_.bone_map_count = 3;
  }
  void TearDown() override {
    def_.bone_map = nullptr;
    def_.bone_map_count = 0;
    use_test_imports();
  }

  Actor& make_actor(int32_t kind = 0) {
    actor_.definition = &def_;
    actor_.kind = kind;
    actor_.init();
    return actor_;
  }

  AnimDef anim_;
  ActorDef def_;
  Plane* plane_ = nullptr;
  int32_t bone_map_[3] = {2, 0, 1};
  Actor actor_;
};

TEST_F(ActorEffectTest, OneShotActionStartsTheEventsOfItsWindowAfterTheirDelays) {
  Actor& a = make_actor();
  a.set_action(&anim_, "SWING", frame_clock.game_ms, 0, 0, 0.0f);
  // Events at exactly the start and the end are taken, the one before and after are not, the
  // unknown script is skipped.
  ASSERT_EQ(started().size(), 3u);
  const struct {
    const char* script;
    uint32_t delay;
    uint8_t mode;
    Frame* frame;
  } want[] = {{"at_start", 0, 1, nullptr},
              {"hand", 80, 3, a.plane->get_frame(0)},
              {"at_end", 200, 4, a.plane->get_frame(1)}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(want[i].script);
    EXPECT_EQ(started()[i].script, want[i].script);
    EXPECT_EQ(started()[i].delay, want[i].delay);
    EXPECT_EQ(started()[i].expiry, want[i].delay + 5000);
    EXPECT_EQ(started()[i].mode, want[i].mode);
    EXPECT_EQ(started()[i].frame, want[i].frame);
    EXPECT_EQ(started()[i].looping, 0);
  }
  EXPECT_EQ(a.looping_effect, 0);
  a.deinit();
  // One-shot effects are not the actor's to delete: the array deletes what still follows it.
  EXPECT_EQ(calls(), (std::vector<std::string>{"delete attached"}));
}

TEST_F(ActorEffectTest, LoopingActionKeepsTheLastEffectUpdatesItWithThePoseAndDeletesIt) {
  Actor& a = make_actor();
  a.set_action(&anim_, "SWING", frame_clock.game_ms, 1, 0, 0.0f);
  ASSERT_EQ(started().size(), 3u);
  for (const Started& s : started()) {
    EXPECT_EQ(s.delay, 0u) << s.script;
    EXPECT_EQ(s.expiry, 0u) << s.script;
    EXPECT_EQ(s.looping, 1) << s.script;
  }
  // The last started looping effect is the actor's.
  EXPECT_EQ(a.looping_effect, 9);

  // Without a bone map the event's bone is the Frame index itself; the new last effect replaces
  // the number (the earlier effects keep running).
  def_.bone_map = nullptr;
  a.set_action(&anim_, "SWING", frame_clock.game_ms, 1, 0, 0.0f);
  ASSERT_EQ(started().size(), 6u);
  EXPECT_EQ(started()[4].frame, a.plane->get_frame(1));
  EXPECT_EQ(started()[5].frame, a.plane->get_frame(2));
  EXPECT_EQ(a.looping_effect, 12);
  def_.bone_map = bone_map_;

  // Posing at a new time updates the looping effect once.
  EyeCamera camera;
  a.update_pose(camera, 1, nullptr, nullptr);
  a.update_pose(camera, 1, nullptr, nullptr);
  frame_clock.game_ms += 33;
  a.update_pose(camera, 1, nullptr, nullptr);
  EXPECT_EQ(calls(), (std::vector<std::string>{"update 12", "update 12"}));

  calls().clear();
  a.deinit();
  EXPECT_EQ(calls(), (std::vector<std::string>{"delete 12", "delete attached"}));
  EXPECT_EQ(a.looping_effect, 0);
}

TEST_F(ActorEffectTest, EffectActorsAndPreviewsStartNothingOrKeepTheirEffects) {
  // Previews start no effects.
  Actor& a = make_actor(Actor::KIND_PREVIEW);
  a.set_action(&anim_, "SWING", frame_clock.real_ms, 0, 0, 0.0f);
  EXPECT_TRUE(started().empty());
  // An action without events in its window starts nothing.
  a.kind = 0;
  anim_.events->events = {event(50, AnimDef::NONE, "early", 0)};
  a.set_action(&anim_, "IDLE", frame_clock.game_ms, 0, 0, 0.0f);
  EXPECT_TRUE(started().empty());
  // An effect's own carrier does not delete the effects that follow actors.
  a.kind = Actor::KIND_EFFECT;
  a.deinit();
  EXPECT_TRUE(calls().empty());
}

}  // namespace
