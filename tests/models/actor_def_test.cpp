// Actor definitions: loading at once and in steps (the same definitions either way, on the sample
// models and animation groups), the step states, the skeleton binding and its bone map, freeing
// and loading again, and missing or damaged files.
#include "models/actor_def.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/frame.h"
#include "foundation/async_reader.h"
#include "foundation/file_mem.h"
#include "foundation/mem.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/bone_tree.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tools/build_data/anim_writer.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/mesh_file_writer.h"

namespace {

// Loads the same models through the blocking calls and through request calls driven by load_step,
// then checks that both routes leave equal definitions. The fixtures prepare what the loads rely
// on: the async reader, the bone name table, the working folder and the FIGURE animation in
// figure_. Later tests look closer at single stages: the step states, the reference held on an
// animation group, the release of memory and batch links, and the table that maps animation tracks
// to Frames. Message boxes are collected in captured_boxes, so a test can demand either silence or
// one named file. This loop gives up after 10000 rounds, so a stuck load fails instead of hanging.
void load_in_steps(ActorDef& d) {
  for (int i = 0; i < 10000 && !d.is_idle(); ++i) {
    os::sleep_alertable(1);
    d.load_step();
  }
  ASSERT_TRUE(d.is_idle());
}

// Turns a Frame pointer into its position in p's own array, so that links in two separate planes
// can be compared; null gives -1. A non-null f must point into p.frames, or the subtraction has no
// meaning.
int32_t frame_index(const Plane& p, const Frame* f) {
  return f ? int32_t(f - p.frames) : -1;
}

class ActorDefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured_boxes().clear();
    async_reader.init();
    // Bones carry ids from this table rather than text, so it is filled before figure_ loads and
    // freed after figure_ in TearDown.
    bone_name_res.load_built_in();
    // The paths in these tests are relative, so the folder has to change before the first load.
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    // Listings remembered from the previous folder would not match the new one; TearDown drops
    // them again for the same reason after going back.
    os::Path::forget_listings();
    figure_.load("ANIM\\", "FIGURE", 0);
  }
  void TearDown() override {
    figure_.free();
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
  }

  // Everything of two definitions that a load decides, and the pose they give the same action.
  void expect_same(ActorDef& a, ActorDef& b) {
    ASSERT_EQ(a.loaded, 1);
    ASSERT_EQ(b.loaded, 1);
    EXPECT_EQ(b.skeleton_request, nullptr);
    EXPECT_EQ(a.animation_group, b.animation_group);
    ASSERT_NE(a.model, nullptr);
    ASSERT_NE(b.model, nullptr);
    EXPECT_EQ(a.model->skinned, b.model->skinned);
    ASSERT_EQ(a.model->plane->frame_count, b.model->plane->frame_count);
    // The two trees are separate objects, so only their presence is compared here, and their
    // contents bone by bone below.
    ASSERT_EQ(a.model->bone_tree == nullptr, b.model->bone_tree == nullptr);
    if (a.model->bone_tree) {
      ASSERT_EQ(a.model->bone_tree->count, b.model->bone_tree->count);
      for (int32_t i = 0; i < a.model->bone_tree->count; ++i) {
        EXPECT_EQ(a.model->bone_tree->bones[i].name_id, b.model->bone_tree->bones[i].name_id) << i;
        EXPECT_EQ(a.model->bone_tree->parent(i), b.model->bone_tree->parent(i)) << i;
      }
    }
    EXPECT_EQ(a.model->skeleton_linked, b.model->skeleton_linked);
    const Plane &pa = *a.model->plane, &pb = *b.model->plane;
    for (int32_t i = 0; i < pa.frame_count; ++i)
      EXPECT_EQ(frame_index(pa, pa.frames[i].parent), frame_index(pb, pb.frames[i].parent)) << i;
    ASSERT_EQ(a.bone_map_count, b.bone_map_count);
    ASSERT_EQ(a.bone_map == nullptr, b.bone_map == nullptr);
    for (int32_t j = 0; j < a.bone_map_count; ++j) EXPECT_EQ(a.bone_map[j], b.bone_map[j]) << j;
    // An unskinned model has no pose to compare, so the check ends here.
    if (!a.model->skinned) return;
    const int32_t walk = figure_.find_action("WALK");
    // Both calls get the same arguments except for the plane and the bone map, so a difference in
    // the result can only come from how the two definitions were loaded.
    figure_.evaluate_pose(a.model->plane, walk, 0, 300, 1, a.bone_map, a.bone_map_count, nullptr, 0, nullptr,
                          nullptr);
    figure_.evaluate_pose(b.model->plane, walk, 0, 300, 1, b.bone_map, b.bone_map_count, nullptr, 0, nullptr,
                          nullptr);
    // The matrices are compared byte for byte without a tolerance, because the same calculation on
    // the same input must give the same bits.
    for (int32_t i = 0; i < pa.frame_count; ++i)
      EXPECT_EQ(std::memcmp(&pa.frames[i].local, &pb.frames[i].local, sizeof(D3DMATRIX)), 0) << i;
  }

  AnimDef figure_;
  // Held by pointer so that the folder can be left in TearDown, before the fixture is destroyed,
  // and swapped for another one by a derived fixture.
  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(ActorDefTest, AtOnceAndInStepsGiveTheSameDefinitions) {
  struct Case {
    const char* name;
    int skinned;
    bool with_anim;
    int16_t group;
    int bound;  // the model keeps a skeleton
    bool mapped;
  };
  const Case cases[] = {
      {"BARREL", 0, false, 0, 0, false},  // static
      {"FIGURE", 1, true, 0, 1, false},   // the animation's own skeleton: no map
      {"KNIGHT", 1, true, 0, 1, true},    // other order and a cape: mapped by name
      {"FIGURE", 1, false, 0, 0, false},  // skinned without an animation: no binding
      {"FIGURE", 0, false, 1, 0, false},  // a group makes it skinned; the stand-in group has no animation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " group " + std::to_string(c.group));
    // A group counts as skinned here even when the skinned column is 0, so the last case also
    // reads from the unit folder.
    const char* dir = c.skinned || c.group ? "MODEL\\UNIT\\" : "MODEL\\PROP\\";
    AnimDef* anim = c.with_anim ? &figure_ : nullptr;
    ActorDef at_once, stepwise;
    // The group calls take neither a skinned flag nor an animation; the group number stands in
    // their place.
    if (c.group) {
      at_once.load_group(dir, c.name, c.group, 0);
      stepwise.request_load_group(dir, c.name, c.group, 0);
      EXPECT_EQ(stepwise.load_state, ActorDef::GROUP_STEP);
    } else {
      at_once.load(dir, c.name, 0, c.skinned, anim);
      stepwise.request_load(dir, c.name, 0, c.skinned, anim);
      EXPECT_EQ(stepwise.load_state, ActorDef::MODEL_STEP);
    }
    EXPECT_EQ(stepwise.loaded, 0);
    // The skeleton read is set up by the request itself, before any step has run, and only for
    // skinned or group loads.
    EXPECT_EQ(stepwise.skeleton_request != nullptr, c.skinned || c.group);
    // A failed ASSERT inside a helper only returns from that helper; this wrapper makes it end the
    // test too, before an unfinished definition is compared.
    ASSERT_NO_FATAL_FAILURE(load_in_steps(stepwise));
    expect_same(at_once, stepwise);
    // For the group case the skinned column is 0, yet the model must come out skinned.
    EXPECT_EQ(at_once.model->skinned, c.skinned || c.group ? 1 : 0);
    EXPECT_EQ(at_once.model->bone_tree != nullptr, c.bound == 1);
    EXPECT_EQ(at_once.bone_map != nullptr, c.mapped);
    // Loading alone does not set up batch drawing.
    EXPECT_EQ(at_once.batch_initialised, 0);
  }
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(ActorDefTest, TheKnightIsPosedThroughItsBoneMap) {
  ActorDef knight, figure;
  knight.load("MODEL\\UNIT\\", "KNIGHT", 0, 1, &figure_);
  figure.load("MODEL\\UNIT\\", "FIGURE", 0, 1, &figure_);
  ASSERT_NE(knight.bone_map, nullptr);
  ASSERT_EQ(knight.bone_map_count, 17);
  const BoneTree& model_tree = *knight.model->bone_tree;
  const BoneTree& anim_tree = *figure_.bone_tree;
  // One slot for each of the knight's 18 bones: the 17 that the animation drives and the cape,
  // whose slot must stay false.
  std::vector<bool> driven(18, false);
  for (int32_t j = 0; j < 17; ++j) {
    // The map is indexed by the animation's bone and gives the model's bone, so the names at both
    // ends must agree.
    const int32_t p = knight.bone_map[j];
    ASSERT_GE(p, 0) << j;
    EXPECT_STREQ(model_tree.bone_name(p), anim_tree.bone_name(j));
    EXPECT_EQ(knight.map_bone(j), p);
    driven[size_t(p)] = true;
  }
  const int32_t cape = model_tree.find_bone_by_name("bip01 Cape");
  EXPECT_EQ(cape, 9);
  EXPECT_FALSE(driven[size_t(cape)]);
  // The map has entries 0 to 16, so 17 is past its end and answers NONE. The figure has no map,
  // and there a bone number comes back unchanged.
  EXPECT_EQ(knight.map_bone(17), ActorDef::NONE);
  EXPECT_EQ(figure.map_bone(5), 5);
  // The knight's Frames are linked as its own skeleton.
  const Plane& kp = *knight.model->plane;
  EXPECT_EQ(frame_index(kp, kp.frames[cape].parent), model_tree.find_bone_by_name("bip01 Spine"));
  // Every animated bone of the knight gets the figure's local pose; the cape keeps its own.
  const D3DMATRIX cape_before = kp.frames[cape].local;
  for (const char* action : {"WALK", "ATTACK1", "DIE"}) {
    const int32_t a = figure_.find_action(action);
    figure_.evaluate_pose(knight.model->plane, a, 0, 250, 0, knight.bone_map, knight.bone_map_count, nullptr,
                          0, nullptr, nullptr);
    figure_.evaluate_pose(figure.model->plane, a, 0, 250, 0, figure.bone_map, figure.bone_map_count, nullptr,
                          0, nullptr, nullptr);
    // The knight's Frame is found through the map, while the figure's is simply j, because its
    // bones are in the animation's order.
    for (int32_t j = 0; j < 17; ++j)
      EXPECT_EQ(std::memcmp(&kp.frames[knight.bone_map[j]].local, &figure.model->plane->frames[j].local,
                            sizeof(D3DMATRIX)),
                0)
          << action << " " << anim_tree.bone_name(j);
    EXPECT_EQ(std::memcmp(&kp.frames[cape].local, &cape_before, sizeof(D3DMATRIX)), 0) << action;
  }
}

TEST_F(ActorDefTest, StepStatesOfAStaticAndASkinnedRequest) {
  // Static: the model's steps, then 12 and 13 without any skeleton read.
  ActorDef barrel;
  barrel.request_load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
  EXPECT_EQ(barrel.skeleton_request, nullptr);
  // The number of calls the model needs depends on when its reads complete, so the loop watches
  // the state and not a count. The two stages after it take exactly one call each.
  for (int i = 0; i < 10000 && barrel.load_state == ActorDef::MODEL_STEP; ++i) {
    os::sleep_alertable(1);
    barrel.load_step();
  }
  EXPECT_EQ(barrel.load_state, ActorDef::SKELETON_STEP);
  // The loaded flag stays 0 through all the intermediate states and turns 1 only with the step
  // that returns to IDLE.
  EXPECT_EQ(barrel.loaded, 0);
  barrel.load_step();
  EXPECT_EQ(barrel.load_state, ActorDef::FINISH_STEP);
  EXPECT_EQ(barrel.loaded, 0);
  barrel.load_step();
  EXPECT_EQ(barrel.load_state, ActorDef::IDLE);
  EXPECT_EQ(barrel.loaded, 1);
  barrel.load_step();  // idle: nothing
  EXPECT_EQ(barrel.loaded, 1);

  // A group holds the definition in state 21 until its skeleton is read.
  ActorDef knight;
  knight.request_load_group("MODEL\\UNIT\\", "KNIGHT", 1, 0);
  int calls = 0;
  // Stops as soon as the state changes, where load_in_steps would run on to idle and GROUP_FINISH
  // could not be seen. The call limit turns a stuck read into a failed check below.
  while (knight.load_state == ActorDef::GROUP_STEP && calls < 10000) {
    os::sleep_alertable(1);
    knight.load_step();
    ++calls;
  }
  EXPECT_EQ(knight.load_state, ActorDef::GROUP_FINISH);
  knight.load_step();
  EXPECT_EQ(knight.loaded, 1);
  EXPECT_EQ(knight.skeleton_request, nullptr);
}

// The group slots as a unit animation table answers them: counted, with the figure's animation as
// the group's first and a stepwise load that needs three steps.
struct GroupCalls {
  // These are static because the hooks are plain function pointers: a lambda converts to one only
  // without captures, so it can reach nothing but static data.
  static inline int acquires = 0, requests = 0, steps = 0, releases = 0;
  static inline AnimDef* first = nullptr;
  static void hook(AnimDef* animation) {
    // The counters outlive a single test, so each hook call starts them from zero.
    acquires = requests = steps = releases = 0;
    first = animation;
    models_imports.group_acquire = [](int16_t) { return int32_t(++acquires); };
    models_imports.group_request = [](int16_t) { return int32_t(++requests); };
    // Answers 0, 0 and then 1, so a stepwise load sees the group as ready on its third call.
    models_imports.group_load_step = [](int16_t) { return int32_t(++steps >= 3); };
    models_imports.group_release = [](int16_t) { return int32_t(++releases); };
    // Posing needs the group loaded: null before the first acquire or completed steps.
    models_imports.group_first_animation = [](int16_t) { return acquires || steps >= 3 ? first : nullptr; };
  }
};

TEST_F(ActorDefTest, AGroupIsHeldWhileItsModelIsLoaded) {
  GroupCalls::hook(&figure_);
  ActorDef by_anim, at_once, stepwise;
  // Loaded with the animation given directly and no group, so the acquire counter still stands at
  // 0 before the next line.
  by_anim.load("MODEL\\UNIT\\", "KNIGHT", 0, 1, &figure_);
  at_once.load_group("MODEL\\UNIT\\", "KNIGHT", 2, 0);
  EXPECT_EQ(GroupCalls::acquires, 1);
  // Posed by the group's first animation, as if that animation had been given.
  ASSERT_NE(at_once.model->bone_tree, nullptr);
  ASSERT_EQ(at_once.bone_map_count, by_anim.bone_map_count);
  for (int32_t j = 0; j < at_once.bone_map_count; ++j)
    EXPECT_EQ(at_once.bone_map[j], by_anim.bone_map[j]) << j;

  // Stepwise: one reference asked for, and the load waits for the group's own steps.
  stepwise.request_load_group("MODEL\\UNIT\\", "KNIGHT", 2, 0);
  // The stepwise route takes its reference through the request hook, so the acquire counter stays
  // at 1 from the blocking load.
  EXPECT_EQ(GroupCalls::requests, 1);
  EXPECT_EQ(GroupCalls::acquires, 1);
  load_in_steps(stepwise);
  EXPECT_EQ(GroupCalls::steps, 3);
  expect_same(at_once, stepwise);

  // Freeing gives each reference back, once.
  EXPECT_EQ(GroupCalls::releases, 0);
  at_once.free();
  stepwise.free();
  stepwise.free();
  // Three calls to free give two releases: one for at_once and one for stepwise, whose second free
  // finds nothing left to return.
  EXPECT_EQ(GroupCalls::releases, 2);
  // This definition never took a group reference, so freeing it must leave the counter at 2.
  by_anim.free();
  EXPECT_EQ(GroupCalls::releases, 2);
  // The hooks still refer to figure_, which the fixture frees next, so the ordinary test imports
  // are put back first.
  use_test_imports();
}

TEST_F(ActorDefTest, LoadingTwiceFreeingAndLoadingAgain) {
  // Taken after SetUp, so the memory of figure_ is already in the count and only what d takes and
  // returns can change it.
  const int32_t mem_before = mem.count;
  ActorDef d;
  d.load("MODEL\\UNIT\\", "KNIGHT", 0, 1, &figure_);
  // Kept only to compare addresses while d is loaded; after d.free() it must not be followed.
  Model* first = d.model;
  // Loaded: another load changes nothing, whatever it names.
  d.load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
  d.load_group("MODEL\\UNIT\\", "FIGURE", 1, 0);
  d.request_load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
  EXPECT_EQ(d.model, first);
  EXPECT_EQ(d.load_state, ActorDef::IDLE);
  // Still 0, which shows that the refused load_group did not store its group number 1 either.
  EXPECT_EQ(d.animation_group, 0);
  d.free();
  EXPECT_EQ(d.loaded, 0);
  EXPECT_EQ(d.model, nullptr);
  EXPECT_EQ(d.bone_map, nullptr);
  EXPECT_EQ(mem.count, mem_before);
  // Freed during a stepwise load: the load finishes first, then everything goes.
  d.request_load_group("MODEL\\UNIT\\", "KNIGHT", 1, 0);
  d.free();
  EXPECT_TRUE(d.is_idle());
  EXPECT_EQ(d.loaded, 0);
  EXPECT_EQ(d.model, nullptr);
  EXPECT_EQ(d.skeleton_request, nullptr);
  EXPECT_EQ(d.animation_group, 1);  // the group field keeps its value
  // And loads again.
  d.load("MODEL\\PROP\\", "BARREL", 0, 0, nullptr);
  EXPECT_EQ(d.loaded, 1);
  EXPECT_EQ(d.model->skinned, 0);
}

TEST_F(ActorDefTest, ADefinitionAroundAMeshMadeInCode) {
  ActorDef d;
  // The definition keeps this very pointer and not a copy, and the test never deletes the plane
  // itself.
  auto* plane = new Plane(1, 0);
  plane->init(0, 0, 1, 1);
  Sphere s{{1, 2, 3}, 4};
  d.create_from_plane(plane, &s);
  EXPECT_EQ(d.loaded, 1);
  EXPECT_EQ(d.model->plane, plane);
  EXPECT_EQ(d.model->sphere.radius, 4.0f);
  EXPECT_EQ(d.model->skinned, 0);
  EXPECT_EQ(d.animation_group, 0);
  // Loaded: a second plane is not taken.
  Plane other(1, 0);
  d.create_from_plane(&other, nullptr);
  EXPECT_EQ(d.model->plane, plane);
  d.free();
  EXPECT_EQ(d.loaded, 0);
}

TEST_F(ActorDefTest, FreeingReleasesBatchesAndLeavesItsBatchList) {
  ActorDef a, b, c;
  for (ActorDef* d : {&a, &b, &c}) d->load("MODEL\\PROP\\", "BOX", 0, 0, nullptr);
  ActorBatchList list;
  // The list is linked by hand from oldest to newest as a, b, c, so that b has a neighbour on both
  // sides.
  list.oldest = &a;
  list.newest = &c;
  a.newer = &b, b.older = &a, b.newer = &c, c.older = &b;
  for (ActorDef* d : {&a, &b, &c}) d->batch_list = &list;
  // Gives b the state of a definition with a batch in use, without drawing: a plane and three
  // copies in slot 0, and the matrix block for all LODS.
  b.batch_planes[0] = new Plane(1, 0);
  b.copy_count[0] = 3;
  b.batch_capacity[0] = ActorDef::BATCH_COPIES;
  b.copy_matrices = static_cast<D3DMATRIX*>(
      mem.get(sizeof(D3DMATRIX) * ActorDef::LODS * ActorDef::BATCH_COPIES, "actordeg", 0));
  b.batch_initialised = 1;
  b.free();
  EXPECT_EQ(b.batch_planes[0], nullptr);
  EXPECT_EQ(b.copy_count[0], 0);
  EXPECT_EQ(b.copy_matrices, nullptr);
  EXPECT_EQ(b.batch_initialised, 0);
  EXPECT_EQ(b.batch_list, nullptr);
  // Taking out the middle entry must join its neighbours in both directions.
  EXPECT_EQ(a.newer, &c);
  EXPECT_EQ(c.older, &a);
  // Now the oldest entry goes, so the head of the list moves on to c; freeing c, the last one,
  // must clear both ends.
  a.free();
  EXPECT_EQ(list.oldest, &c);
  c.free();
  EXPECT_EQ(list.oldest, nullptr);
  EXPECT_EQ(list.newest, nullptr);
}

// Models in a temporary folder: a figure without its skeleton file, and with a damaged one.
class ActorDefFilesTest : public ActorDefTest {
 protected:
  void SetUp() override {
    // The base goes first because it loads figure_ from the sample folder, which is left further
    // down.
    ActorDefTest::SetUp();
    const std::string figure = read_file(sample_data_dir() / "MODEL/UNIT/FIGURE.AM1");
    write_file(dir_ / "LONE.AM1", figure);
    write_file(dir_ / "BAD.AM1", figure);
    std::string am3 = read_file(sample_data_dir() / "MODEL/UNIT/FIGURE.AM3");
    // Half of the file is kept, so it exists and opens but ends too early.
    am3.resize(am3.size() / 2);
    write_file(dir_ / "BAD.AM3", am3);
    // The old folder guard must go before the new one is made. With a plain assignment the new
    // guard would be built first, and the old one's return would then undo the change.
    cwd_.reset();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    os::Path::forget_listings();
  }
  TempDir dir_;
};

TEST_F(ActorDefFilesTest, MissingModelsAndSkeletonsAreNamed) {
  struct Case {
    const char* what;
    void (*call)(ActorDef&);
    const char* message;
  };
  // The extension in the message follows the kind of model: skinned and group loads look for .AM1,
  // static ones for .SMO.
  const Case cases[] = {
      {"load", [](ActorDef& d) { d.load("MODEL\\", "NONE", 0, 1, nullptr); },
       "Error loading 3D Model : MODEL\\NONE.AM1"},
      {"load static", [](ActorDef& d) { d.load("", "NONE", 0, 0, nullptr); },
       "Error loading 3D Model : NONE.SMO"},
      {"load_group", [](ActorDef& d) { d.load_group("", "NONE", 1, 0); },
       "Error loading 3D Model : NONE.AM1"},
      {"request_load", [](ActorDef& d) { d.request_load("", "NONE", 0, 0, nullptr); },
       "Error loading 3D Model : NONE.SMO"},
      {"request_load_group", [](ActorDef& d) { d.request_load_group("", "NONE", 2, 0); },
       "Error loading 3D Model : NONE.AM1"},
      // In steps the skeleton file of a skinned model is required.
      {"request_load skinned", [](ActorDef& d) { d.request_load("", "LONE", 0, 1, nullptr); }, "LONE.AM3"},
      {"request_load_group skinned", [](ActorDef& d) { d.request_load_group("", "LONE", 1, 0); }, "LONE.AM3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActorDef d;
    EXPECT_FATAL_CONTAINS(c.call(d), c.message);
    // A load that stops with an error must not leave the definition marked as loaded.
    EXPECT_EQ(d.loaded, 0);
  }
}

TEST_F(ActorDefFilesTest, WithoutASkeletonFileTheAnimationsTreeIsTaken) {
  ActorDef lone;
  // The blocking load accepts a missing skeleton file, unlike the stepwise requests above. The 17
  // bones then come from figure_, and since their order is the animation's own, no map is made.
  lone.load("", "LONE", 0, 1, &figure_);
  ASSERT_NE(lone.model->bone_tree, nullptr);
  EXPECT_EQ(lone.model->bone_tree->count, 17);
  EXPECT_EQ(lone.model->bone_tree->find_bone_by_name("bip01 head"), 4);
  EXPECT_EQ(lone.model->skeleton_linked, 1u);
  EXPECT_EQ(lone.bone_map, nullptr);
  // Keys that are not relative to their parents need no tree: the model keeps none.
  AnimDef absolute;
  {
    const std::string am2 = read_file(sample_data_dir() / "ANIM/FIGURE.AM2");
    FileMem image;
    ASSERT_TRUE(image.open_memory(am2.data(), uint32_t(am2.size())));
    absolute.read_am2(image);
    // The image is read directly and not through load, so the state is set by hand.
    absolute.load_state = 2;
  }
  ActorDef plain;
  plain.load("", "LONE", 0, 1, &absolute);
  EXPECT_EQ(plain.loaded, 1);
  EXPECT_EQ(plain.model->bone_tree, nullptr);
  EXPECT_EQ(plain.bone_map, nullptr);
}

TEST_F(ActorDefFilesTest, ADamagedSkeletonFileIsNamedAndLeavesNoBinding) {
  for (bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "in steps" : "at once");
    // Both rounds share one list of captured boxes, and the check below expects exactly one box
    // for each round.
    captured_boxes().clear();
    ActorDef d;
    if (stepwise) {
      d.request_load("", "BAD", 0, 1, &figure_);
      ASSERT_NO_FATAL_FAILURE(load_in_steps(d));
    } else {
      d.load("", "BAD", 0, 1, &figure_);
    }
    EXPECT_EQ(d.loaded, 1);
    EXPECT_EQ(d.bone_map, nullptr);
    // A damaged file is not treated like a missing one: the animation's tree is not used in its
    // place, and the Frames stay unlinked although the load completes.
    EXPECT_EQ(d.model->skeleton_linked, 0u);
    ASSERT_EQ(captured_boxes().size(), 1u);
    EXPECT_NE(captured_boxes()[0].text.find("BAD.AM3"), std::string::npos) << captured_boxes()[0].text;
  }
  captured_boxes().clear();
}

// The binding on trees made in code: a mesh of F Frames, the model's skeleton file (or none), and
// an animation with its tree and track count.
TEST_F(ActorDefTest, BindingTable) {
  struct Case {
    const char* what;
    int32_t frames;
    std::vector<std::string> model;  // the skeleton file's bones; empty: no file
    std::vector<std::string> anim;   // the animation's named bones; empty: its tree is unnamed
    // Set apart from the track count, because an animation may have more tracks than its tree has
    // bones.
    int32_t anim_bones;              // bones of the animation's tree, 0 none
    int32_t tracks;
    int relative;
    int answer;
    // Entry j is the Frame for track j, or NONE, so a map is as long as the track count. When each
    // track already falls on the Frame with its own number, there is no map.
    std::vector<int32_t> map;  // empty: no map
  };
  // In "missing and extra bones" the model has Pelvis 0, Spine 1 and head 2. Track 0 is the head
  // and gives 2, "wing" is unknown and gives NONE, and "BIP01 PELVIS" gives 0 because case is
  // ignored. In "a skeleton longer than its mesh" the head is bone 2, but the mesh has only Frames
  // 0 and 1, so its track gives NONE.
  const std::vector<Case> cases = {
      {"same names, the model has more",
       4,
       {"bip01 Pelvis", "bip01 Spine", "bip01 head", "tail"},
       {"bip01 Pelvis", "bip01 Spine"},
       2,
       2,
       1,
       1,
       {}},
      {"missing and extra bones",
       3,
       {"bip01 Pelvis", "bip01 Spine", "bip01 head"},
       {"bip01 head", "wing", "BIP01 PELVIS"},
       3,
       3,
       1,
       1,
       {2, ActorDef::NONE, 0}},
      {"a skeleton longer than its mesh",
       2,
       {"bip01 Pelvis", "bip01 Spine", "bip01 head"},
       {"bip01 head", "bip01 Spine"},
       2,
       2,
       0,
       1,
       {ActorDef::NONE, 1}},
      {"more tracks than the animation's tree",
       2,
       {"bip01 Pelvis", "bip01 Spine"},
       {"bip01 Pelvis"},
       1,
       3,
       1,
       1,
       {0, ActorDef::NONE, ActorDef::NONE}},
      {"no file, absolute keys", 2, {}, {"bip01 Pelvis", "bip01 Spine"}, 2, 2, 0, 0, {}},
      {"no file, relative keys", 2, {}, {"bip01 Pelvis", "bip01 Spine"}, 2, 2, 1, 1, {}},
      {"no file, other bone count", 3, {}, {"bip01 Pelvis", "bip01 Spine"}, 2, 2, 1, 0, {}},
      {"no file, unnamed, more tracks than Frames",
       3,
       {},
       {},
       3,
       5,
       1,
       1,
       {0, 1, 2, ActorDef::NONE, ActorDef::NONE}},
      {"no tree in the animation, more tracks",
       2,
       {"bip01 Pelvis", "bip01 Spine"},
       {},
       0,
       3,
       0,
       1,
       {0, 1, ActorDef::NONE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActorDef d;
    auto* plane = new Plane(1, 0);
    plane->init(0, 0, 1, c.frames);
    d.create_from_plane(plane, nullptr);
    AnimDef anim;
    anim.bone_count = c.tracks;
    anim.tracks.resize(size_t(c.tracks));
    anim.keys_relative = c.relative;
    if (c.anim_bones) {
      anim.bone_tree = new BoneTree();
      anim.bone_tree->resize(c.anim_bones);
      for (int32_t i = 0; i < c.anim_bones; ++i) {
        if (!c.anim.empty())
          anim.bone_tree->bones[i].name_id = bone_name_res.intern(c.anim[size_t(i)].c_str());
        // Bone 0 is the root and the others hang directly from it, as in the skeleton files
        // written below; the parent check at the end relies on this shape.
        anim.bone_tree->set_parent(i, i == 0 ? BoneTree::ROOT : 0);
      }
    }
    int answer;
    // A null image means that the model has no skeleton file, so only the animation's tree can
    // supply a binding.
    if (c.model.empty()) {
      answer = d.map_skeleton_async(nullptr, &anim);
    } else {
      std::vector<int> parents(c.model.size(), 0);
      parents[0] = -1;
      // The bytes are declared before the image that is opened on them, so they outlive it.
      const build_data::Bytes am3 = build_data::write_am3(c.model, parents);
      FileMem image;
      ASSERT_TRUE(image.open_memory(am3.data(), uint32_t(am3.size())));
      answer = d.map_skeleton_async(&image, &anim);
    }
    EXPECT_EQ(answer, c.answer);
    // An empty list demands that there is no map at all, which is not the same as a map full of
    // NONE.
    if (c.map.empty()) {
      EXPECT_EQ(d.bone_map, nullptr);
      continue;
    }
    ASSERT_NE(d.bone_map, nullptr);
    ASSERT_EQ(d.bone_map_count, int32_t(c.map.size()));
    for (size_t j = 0; j < c.map.size(); ++j) EXPECT_EQ(d.bone_map[j], c.map[j]) << j;
    // A relative animation links the Frames as the model's skeleton.
    if (c.relative) {
      EXPECT_EQ(plane->frames[1].parent, &plane->frames[0]);
    }
  }
  // Without an animation there is nothing to bind.
  ActorDef none;
  auto* plane = new Plane(1, 0);
  plane->init(0, 0, 1, 2);
  none.create_from_plane(plane, nullptr);
  EXPECT_EQ(none.map_skeleton_async(nullptr, nullptr), 0);
  EXPECT_EQ(none.map_skeleton("", "NONE", nullptr), 0);
}

// The skeleton beside each skinned sample model reads back as its description's bones.
TEST(ActorDefSampleData, ModelSkeletonsReadBackAsDescribed) {
  // This test does not use the fixture, so it fills the name table itself before reading a tree
  // and frees it at the end.
  bone_name_res.load_built_in();
  for (const char* name : {"FIGURE", "KNIGHT"}) {
    SCOPED_TRACE(name);
    const build_data::ModelDescription d = build_data::parse_model_description(
        read_file(source_dir() / ("sample/models/" + std::string(name) + ".txt")), name);
    const std::string am3 = read_file(sample_data_dir() / "MODEL/UNIT" / (std::string(name) + ".AM3"));
    FileMem image;
    ASSERT_TRUE(image.open_memory(am3.data(), uint32_t(am3.size())));
    BoneTree tree;
    ASSERT_EQ(tree.read(image), 1);
    ASSERT_EQ(tree.count, int32_t(d.bones.size()));
    for (size_t i = 0; i < d.bones.size(); ++i) {
      EXPECT_STRCASEEQ(tree.bone_name(int32_t(i)), d.bones[i].name.c_str());
      // The description marks a root with a negative parent and the tree with ROOT, so one is
      // converted before the comparison.
      EXPECT_EQ(tree.parent(int32_t(i)), d.bones[i].parent < 0 ? BoneTree::ROOT : d.bones[i].parent);
    }
  }
  // The figure's model and animation share one skeleton.
  EXPECT_EQ(read_file(sample_data_dir() / "MODEL/UNIT/FIGURE.AM3"),
            read_file(sample_data_dir() / "ANIM/FIGURE.AM3"));
  bone_name_res.free();
}

}  // namespace
