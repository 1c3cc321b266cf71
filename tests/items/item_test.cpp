// The item base class: entering and leaving the world, part changes that keep the collision body,
// the angles a new actor takes, the added effects' two slots, the collision values by class, the
// teardown that may run twice, and the action sounds named after the type.
#include "items/item.h"

#include <gtest/gtest.h>

#include "data/item_res.h"
#include "data/model_res.h"
#include "items/item_array.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "physics/collision_object.h"
#include "physics/physis_sys.h"
#include "tests/items/item_fixture.h"

namespace {

// Counts the part-change hooks.
class HookedItem final : public Item {
 public:
  void before_part_change(int32_t p) override { before.push_back(p); }
  void after_part_change(int32_t p) override { after.push_back(p); }
  std::vector<int32_t> before, after;
};

using ItemTest = ItemModelTest;

TEST_F(ItemTest, EnterAndLeaveActOnlyOnceInARow) {
  const int16_t type = add_type("CRATE", 8, 5, "BOX");
  Item item;
  item.init(type);
  ItemInfo& info = *item_res.get(type);
  struct Step {
    const char* what;
    void (Item::*op)();
    uint8_t active;
    int32_t refs;
  };
  const Step steps[] = {{"enter", &Item::enter_world, 1, 1}, {"enter again", &Item::enter_world, 1, 1},
                        {"leave", &Item::leave_world, 0, 0}, {"leave again", &Item::leave_world, 0, 0},
                        {"show", &Item::show, 1, 1},         {"show again", &Item::show, 1, 1},
                        {"hide", &Item::hide, 0, 0},         {"hide again", &Item::hide, 0, 0}};
  Actor* first = nullptr;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    (item.*s.op)();
    EXPECT_EQ(item.active, s.active);
    EXPECT_EQ(item.nesting, 0);
    EXPECT_EQ(info.part_refs[0], s.refs);
    EXPECT_EQ(item.actor != nullptr, s.active == 1);
    if (std::string(s.what) == "enter") first = item.actor;
    if (std::string(s.what) == "enter again") {
      EXPECT_EQ(item.actor, first);
    }
  }
}

TEST_F(ItemTest, APartChangeSwapsTheActorOnlyForAnotherModelAndKeepsTheBody) {
  const int16_t type = add_type("CART", 8, 5, "BOX",
                                {{ItemInfo::PART_MODEL, "BARREL", nullptr, 0},
                                 {ItemInfo::PART_MODEL, "BARREL", nullptr, 0},
                                 {ItemInfo::PART_ANIMATION, nullptr, nullptr, 0}});
  ItemInfo& info = *item_res.get(type);
  info.collision = 1;
  HookedItem item;
  item.init(type);
  item.set_heading(0.5f);
  item.set_position(100, 200, 0);
  item.enter_world();
  ASSERT_NE(item.actor, nullptr);
  const int32_t body = item.actor->collision;
  ASSERT_GT(body, 0);

  struct Case {
    const char* what;
    int32_t to;
    bool new_actor;
    std::vector<int32_t> refs;  // per slot 0..3 after the change
    size_t hooks;
  };
  const Case cases[] = {
      {"the same part does nothing", 0, false, {1, 0, 0, 0}, 0},
      {"part 3 shows the main model again: the actor stays", 3, false, {0, 0, 0, 1}, 1},
      {"part 2 shows another model: a new actor", 2, true, {0, 0, 1, 0}, 2},
      {"part 1 has the same model as part 2: the actor stays", 1, false, {0, 1, 0, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new actor may take the freed one's address, but not the tag put on the old one.
    constexpr int32_t TAG = 7;
    const Actor* before = item.actor;
    item.actor->texture_variant = TAG;
    item.set_part(c.to);
    EXPECT_EQ(item.part, c.to);
    ASSERT_NE(item.actor, nullptr);
    EXPECT_EQ(item.actor->texture_variant != TAG, c.new_actor);
    if (!c.new_actor) {
      EXPECT_EQ(item.actor, before);
    }
    for (int slot = 0; slot <= 3; ++slot) EXPECT_EQ(info.part_refs[slot], c.refs[size_t(slot)]) << slot;
    EXPECT_EQ(item.before.size(), c.hooks);
    EXPECT_EQ(item.after.size(), c.hooks);
    // The body stays with the item and follows its actor.
    EXPECT_EQ(item.actor->collision, body);
    EXPECT_EQ(physis_sys.get(body)->actor, item.actor);
    EXPECT_FLOAT_EQ(item.actor->heading, 0.5f);
  }
  item.leave_world();
  for (int slot = 0; slot <= 3; ++slot) EXPECT_EQ(info.part_refs[slot], 0) << slot;
}

TEST_F(ItemTest, ANewActorTakesHeadingAndRollButNotPitch) {
  const int16_t type = add_type("CRATE", 8, 5, "BOX");
  Item item;
  item.init(type);
  item.set_heading(1.0f);
  item.set_pitch(0.25f);
  item.set_roll(-0.5f);
  item.show();
  ASSERT_NE(item.actor, nullptr);
  EXPECT_FLOAT_EQ(item.actor->heading, 1.0f);
  EXPECT_FLOAT_EQ(item.actor->roll, -0.5f);
  EXPECT_FLOAT_EQ(item.actor->pitch, 0.0f);
  // Angles set later reach the actor.
  item.set_pitch(0.25f);
  EXPECT_FLOAT_EQ(item.actor->pitch, 0.25f);
}

TEST_F(ItemTest, AThirdAddedEffectReplacesTheOldestOrAnExpiredOne) {
  const int16_t type = add_type("CRATE", 8, 5, "BOX");
  const float none[3] = {0, 0, 0};
  struct Case {
    const char* what;
    bool expire_second;
    int replaced;  // 0 or 1: the slot of the effect that made room
  };
  const Case cases[] = {{"the one that started first", false, 0}, {"a later one that has expired", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record_item_effects();
    Item item;
    item.init(type);
    item.show();
    frame_clock.game_ms = 1000;
    item.add_effect("first", none, 0, 0, 0, 1);
    frame_clock.game_ms = 2000;
    item.add_effect("second", none, 0, 0, 0, 1);
    ASSERT_EQ(item.added_effects[0], 1);
    ASSERT_EQ(item.added_effects[1], 2);
    recorded_effects()[1].expired = c.expire_second;
    frame_clock.game_ms = 3000;
    item.add_effect("third", none, 0, 0, 0, 1);
    const RecordedEffect& replaced = recorded_effects()[size_t(c.replaced)];
    // The replaced effect runs on by itself: detached, not stopped.
    EXPECT_EQ(replaced.attached, nullptr);
    EXPECT_FALSE(replaced.deleted);
    EXPECT_EQ(item.added_effects[c.replaced], 3);
    EXPECT_EQ(recorded_effects()[2].attached, item.actor);
    EXPECT_EQ(recorded_effects()[size_t(1 - c.replaced)].attached, item.actor);
    item.hide();
  }
}

TEST_F(ItemTest, WallsGetTheHeavyBodyAndEveryOtherItemTheLightOne) {
  struct Case {
    int16_t class_code;
    float value;
    int32_t kind;
  };
  const Case cases[] = {{4, 10000000.0f, 20}, {1, 60.0f, 0}, {18, 60.0f, 0}, {8, 60.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.class_code);
    const int16_t type = add_type("STRUCTURE", c.class_code, 5, "BOX");
    item_res.get(type)->collision = 1;
    Item item;
    item.init(type);
    item.enter_world();
    ASSERT_NE(item.actor, nullptr);
    const CollisionObject* body = physis_sys.get(item.actor->collision);
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->mass, c.value);
    EXPECT_EQ(body->kind, c.kind);
    item.leave_world();
  }
  // Without "NeedCollision" no body is made.
  Item plain;
  plain.init(add_type("PLAIN", 8, 5, "BOX"));
  plain.enter_world();
  ASSERT_NE(plain.actor, nullptr);
  EXPECT_EQ(plain.actor->collision, 0);
}

TEST_F(ItemTest, TheTeardownMayRunTwice) {
  const int16_t type = add_type("CRATE", 8, 5, "BOX");
  Item item;
  item.init(type);
  item.set_stack(std::make_unique<SectorEntry>());
  item.enter_world();
  item.deinit();
  EXPECT_EQ(item.actor, nullptr);
  EXPECT_EQ(item.get_stack(), nullptr);
  EXPECT_EQ(item_res.get(type)->part_refs[0], 0);
  item.deinit();
  EXPECT_EQ(item_res.get(type)->part_refs[0], 0);
}

TEST_F(ItemTest, TheEmittersStartWithTheModelAndGoWithIt) {
  const int16_t type = add_type("FIRE", 8, 5, "BOX");
  ItemInfo& info = *item_res.get(type);
  info.emitter_scripts[0] = "fire";
  info.emitter_attach[0] = 1;
  info.emitter_offsets[0][2] = 40;
  info.emitter_scripts[1] = "smoke";
  Item item;
  item.init(type);
  item.set_position(10, 20, 30);
  item.enter_world();
  ASSERT_EQ(recorded_effects().size(), 2u);
  // The type names the script; the effect starts from its file in the script folder.
  EXPECT_EQ(recorded_effects()[0].script, "fire.TXT");
  EXPECT_EQ(recorded_effects()[0].attached, item.actor);
  EXPECT_EQ(recorded_effects()[1].attached, nullptr);
  EXPECT_EQ(item.emitter_effects[0], 1);
  EXPECT_EQ(item.emitter_effects[1], 2);
  // A move places a live emitter at the item plus its offset.
  item.set_position(100, 20, 30);
  EXPECT_FLOAT_EQ(recorded_effects()[0].position.x, 100.0f);
  item.leave_world();
  EXPECT_TRUE(recorded_effects()[0].deleted);
  EXPECT_TRUE(recorded_effects()[1].deleted);
  EXPECT_EQ(item.emitter_effects[0], 0);
}

}  // namespace

// An action sound is the type's name after its folder, "_" and the action, found in the sample's
// sound table; an action without a row sounds nothing.
TEST_F(ItemTest, AnActionSoundIsNamedAfterTheTypeWithoutItsFolder) {
  sound_res.init();
  const struct {
    const char* type;
    const char* action;
    int played;
  } rows[] = {{"CHEST", "OPEN", 1},    {"CHEST", "close", 1}, {"ITEM\\Props\\CHEST", "CLOSE", 1},
              {"CHEST", "default", 0}, {"CHESTS", "OPEN", 0}, {"ITEM\\CHEST\\", "OPEN", 0},
              {"TS_STEP", "GRASS", 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " " + r.action);
    Item item;
    item.init(add_type(r.type, 10, 26, "BOX"));
    EXPECT_EQ(item.play_sound(r.action), r.played);
  }
  sound_res.deinit();
}
