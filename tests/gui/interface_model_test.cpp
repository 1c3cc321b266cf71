// The interface model holder: the 2D material settings on attach, and ownership of the actor and
// its definitions (leaks and double deletes show under the sanitizers).
#include "gui/interface_model.h"

#include <gtest/gtest.h>

#include "models/actor.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/material.h"
#include "models/plane.h"

namespace {

// Checks that the holder prepares an actor's first material for 2D and deletes what it holds.
// attach takes over the actor with its definitions, and free, the destructor or attaching another
// actor ends that hold, so the tests create these objects with new and never delete them. The
// helper gives an actor a plane with as many materials as a test asks for.
Actor* actor_with_plane(int materials) {
  auto* a = new Actor;
  a->plane = new Plane(1, 0);
  a->plane->init(3, 1, materials, 0);
  return a;
}

TEST(InterfaceModelTest, AttachMakesTheFirstMaterialDrawableIn2D) {
  InterfaceModel im;
  EXPECT_EQ(im.actor, nullptr);
  Actor* a = actor_with_plane(2);
  // Building the plane may have set this flag already. Cleared here, the 1 checked below can only
  // come from attach.
  a->plane->changed = 0;
  im.attach(a);
  ASSERT_EQ(im.actor, a);
  const Material& first = a->plane->material(0);
  EXPECT_EQ(first.render_mode, 3u);
  EXPECT_EQ(first.stage_mode, 0x10022u);
  EXPECT_EQ(first.pass, 2);
  EXPECT_EQ(a->plane->changed, 1);
  // Only the first material changes.
  const Material& second = a->plane->material(1);
  EXPECT_EQ(second.render_mode, 0u);
  EXPECT_EQ(second.stage_mode, 1u);
  EXPECT_EQ(second.pass, 1);
}

TEST(InterfaceModelTest, AttachCopesWithoutPlaneOrMaterials) {
  struct Case {
    const char* name;
    bool plane;
    int materials;
  };
  // One actor has no plane and the other a plane without a material 0. attach must check for both
  // before it touches the first material, and still take the actor.
  const Case cases[] = {{"no plane", false, 0}, {"no materials", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterfaceModel im;
    Actor* a = c.plane ? actor_with_plane(c.materials) : new Actor;
    im.attach(a);
    EXPECT_EQ(im.actor, a);
  }
}

TEST(InterfaceModelTest, FreeDeletesActorAndDefinitions) {
  struct Case {
    const char* name;
    bool definition, animation;
    int32_t attachment_mode;
  };
  const Case cases[] = {
      {"actor only", false, false, Actor::ATTACH_NONE},
      {"model definition", true, false, Actor::ATTACH_NONE},
      {"model and animation", true, true, Actor::ATTACH_NONE},
      {"definition the actor owns", true, true, Actor::ATTACH_OWNED_DEFINITION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InterfaceModel im;
    Actor* a = actor_with_plane(1);
    if (c.definition) a->definition = new ActorDef;
    if (c.animation) a->animation = new AnimDef;
    // With ATTACH_OWNED_DEFINITION the actor counts as owner of its definition, so actor and
    // holder must not both delete it.
    a->attachment_mode = c.attachment_mode;
    im.attach(a);
    im.free();
    EXPECT_EQ(im.actor, nullptr);
    im.free();  // a second free does nothing
    EXPECT_EQ(im.actor, nullptr);
  }
}

TEST(InterfaceModelTest, DestructorAndReattachFreeTheHeldActor) {
  {
    // There is no call to free in this block: leaving the scope has to delete the actor and its
    // definition.
    InterfaceModel im;
    Actor* a = actor_with_plane(1);
    a->definition = new ActorDef;
    im.attach(a);
  }
  InterfaceModel im;
  Actor* first = actor_with_plane(1);
  first->animation = new AnimDef;
  im.attach(first);
  // Freeing the held actor without comparing first would leave im.actor pointing at deleted
  // memory.
  im.attach(first);  // the same actor again stays held
  EXPECT_EQ(im.actor, first);
  Actor* second = actor_with_plane(1);
  // The first actor and its AnimDef are deleted here, the second when im goes out of scope.
  im.attach(second);
  EXPECT_EQ(im.actor, second);
}

TEST(InterfaceModelTest, SetActionWithoutAnimationDoesNothing) {
  InterfaceModel empty;
  empty.set_action("WALK", 0, 1, 0, 0.0f);
  EXPECT_EQ(empty.actor, nullptr);
  InterfaceModel im;
  Actor* a = actor_with_plane(1);
  im.attach(a);
  im.set_action("WALK", 100, 1, 0, 0.0f);
  EXPECT_EQ(a->animation, nullptr);
  // Action 1 and start 0 stay as they were, although the call named WALK and passed 100.
  EXPECT_EQ(a->action, 1);
  EXPECT_EQ(a->action_start, 0u);
}

}  // namespace
