// The numbered actor list and the actor switch table.
#include "models/actor_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/render_device.h"
#include "engine3d/scene_sprite.h"
#include "flow/sys.h"
#include "foundation/async_reader.h"
#include "foundation/frame_clock.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/bone_name_table.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/models/sample_actors.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

// Each test starts with a recording device, a fixed game clock and a loaded barrel_, which serves
// as the definition of every actor the list creates here.
class ActorListTest : public SampleActorsTest {
 protected:
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    open_sample_data();
    frame_clock.game_ms = 10000;
    barrel_.load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
    ASSERT_EQ(barrel_.loaded, 1);
  }
  void TearDown() override {
    // The list goes first because its live actors still point at barrel_ as their definition. The
    // sample data and the backend are released only after both.
    list_.reset();
    barrel_.free();
    close_sample_data();
    leave_recording_backend();
  }

  EyeCamera camera_;
  // Held by pointer so that a test can destroy the list in mid-body. The reset in TearDown then
  // finds null and does nothing.
  std::unique_ptr<ActorList> list_ = std::make_unique<ActorList>();
};

TEST_F(ActorListTest, NumbersStayPutAndFreedSlotsAreReused) {
  ActorList& list = *list_;
  // Numbers start at 1, so 0 never names an actor.
  for (int expect = 1; expect <= 3; ++expect) {
    EXPECT_EQ(list.add(&barrel_), expect);
    Actor* a = list.get(expect);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->list_number, expect);
    EXPECT_EQ(a->definition, &barrel_);
    EXPECT_NE(a->plane, nullptr);  // init ran
    EXPECT_NE(a->get_frame(), nullptr);
  }
  Actor* third = list.get(3);
  list.del(2);
  list.del(2);   // an empty slot: nothing
  list.del(0);   // out of range: nothing
  list.del(99);  // out of range: nothing
  struct Case {
    int n;
    bool deleted;
  };
  // Numbers outside the range handed out (0 and 4) must answer just like the freed slot 2.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, false}, Case{4, true}}) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(list.is_deleted(c.n), c.deleted);
    EXPECT_EQ(list.get(c.n) == nullptr, c.deleted);
  }
  // Removing 2 must not shift its neighbours: number 3 still leads to the same object.
  EXPECT_EQ(list.get(3), third);
  EXPECT_EQ(list.get(3)->list_number, 3);
  // The freed slot is the next one handed out.
  EXPECT_EQ(list.add(&barrel_), 2);
  EXPECT_EQ(list.get(2)->list_number, 2);
  // With slot 2 filled again there is no gap left, so the list grows to 4.
  EXPECT_EQ(list.add(&barrel_), 4);
  EXPECT_EQ(list.count(), 4);
  list.touch_all();
  list.clear();
  EXPECT_EQ(list.count(), 0);
  EXPECT_TRUE(list.is_deleted(1));
  // Clearing also restarts the numbering, so the next actor is 1 and not 5.
  EXPECT_EQ(list.add(&barrel_), 1);
}

TEST_F(ActorListTest, RenderReachesEveryLiveActor) {
  ActorList& list = *list_;
  for (int i = 0; i < 3; ++i) list.add(&barrel_);
  // Leaves a hole between two live actors, which the render must step over to reach number 3.
  list.del(2);
  list.render(camera_, 1);
  EXPECT_NE(list.get(1)->last_plane, nullptr);
  EXPECT_NE(list.get(3)->last_plane, nullptr);
  // Deleting the list with live actors frees them (the leak checker watches).
  list_.reset();
}

TEST(ActorSwitchTest, OnlyMinusOneAndZeroShareASwitch) {
  struct Case {
    char set;
    int on;
    char probe;
    int expect;
  };
  // Switching off 0 also turns off -1, and the reverse, while neighbours such as -2 and -1 or 127
  // and 126 stay independent. The rows with 127 and -128 cover both ends of the signed range.
  const Case cases[] = {
      {0, 0, 0, 0},     {0, 0, -1, 0},    {-1, 0, 0, 0},    {0, 0, 1, 1},       {1, 0, 0, 1},
      {-2, 0, -1, 1},   {-2, 0, -3, 1},   {-1, 0, -2, 1},   {-128, 0, -127, 1}, {127, 0, -128, 1},
      {127, 0, 126, 1}, {'A', 0, 'A', 0}, {'A', 1, 'A', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.set) << " -> " << int(c.probe));
    // The counter is an int because a signed char could never pass 127 to end the loop. The sweep
    // also proves that the previous case left every switch on.
    for (int code = -128; code <= 127; ++code) ASSERT_EQ(actor_switch_on(char(code)), 1);
    set_actor_switch(c.set, c.on);
    EXPECT_EQ(actor_switch_on(c.set), c.on);
    EXPECT_EQ(actor_switch_on(c.probe), c.expect);
    // The switches outlive a case, so the code is turned on again, and with it the partner it may
    // share.
    set_actor_switch(c.set, 1);
  }
}

// A sprite attachment that records how the actor lets it go.
std::vector<std::string> sprite_log;

class LoggedSprite : public SceneSprite {
 public:
  ~LoggedSprite() override { sprite_log.push_back("deleted"); }
  void update(Camera&) override {}
  D3DVECTOR offset_position(Camera&, float) override { return at; }
  SceneMesh* plane() override { return nullptr; }
  D3DVECTOR world_position() const override { return at; }
  float half_width() const override { return 1.0f; }
  float half_height() const override { return 1.0f; }
  // Only logs and frees nothing, so a "deleted" entry can come only from the destructor.
  void destroy(int keep) override { sprite_log.push_back("destroy " + std::to_string(keep)); }
  D3DVECTOR at{5, 6, 7};
};

TEST(ActorAttachmentTest, DeinitFreesWhatEachModeOwns) {
  struct Case {
    int32_t mode;
    bool owns_definition;
    std::vector<std::string> sprite_calls;
    D3DVECTOR centre;  // world sphere centre (the definition has no model)
  };
  // Each source of the centre has its own numbers: {1, 2, 3} is the actor's position, {5, 6, 7}
  // the sprite's, {8, 9, 10} the emitter's array.
  const Case cases[] = {
      {Actor::ATTACH_NONE, false, {}, {1, 2, 3}},
      {Actor::ATTACH_SPRITE, true, {"destroy 1", "deleted"}, {5, 6, 7}},
      {Actor::ATTACH_EMITTER, true, {}, {8, 9, 10}},
      {Actor::ATTACH_OWNED_DEFINITION, true, {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sprite_log.clear();
    ActorDef* def = new ActorDef();
    float emitter_at[3] = {8, 9, 10};
    auto a = std::make_unique<Actor>();
    a->definition = def;
    a->attachment_mode = c.mode;
    // The same field also takes a float array, so the pointer is first converted to the
    // SceneSprite base.
    if (c.mode == Actor::ATTACH_SPRITE) a->attachment = static_cast<SceneSprite*>(new LoggedSprite());
    // This array lives on the stack: deinit may drop the pointer but must not free it.
    if (c.mode == Actor::ATTACH_EMITTER) a->attachment = emitter_at;
    a->init();
    a->set_position({1, 2, 3});
    Sphere s;
    a->get_sphere(s, true);
    EXPECT_EQ(s.centre, c.centre);
    a->deinit();
    EXPECT_EQ(sprite_log, c.sprite_calls);
    EXPECT_EQ(a->attachment, nullptr);
    if (c.owns_definition) {
      EXPECT_EQ(a->definition, nullptr);  // deleted by deinit (the leak checker watches)
    } else {
      EXPECT_EQ(a->definition, def);
      // Without an attachment the definition still belongs to the caller, here the test.
      delete def;
    }
    a.reset();
    EXPECT_EQ(sprite_log, c.sprite_calls);  // nothing freed twice
  }
}

}  // namespace
