// The model table on the sample data: registration by folder, file and group, the "MODEL" and
// "MORPH" rows, the texture-effect link in both load orders, loading at once and in steps (with a
// clock the test drives) with a group or with one animation entry, reference counts, the effect marks
// on the materials, and the faults: a missing file, a release without a reference, numbers outside
// the table.
#include "data/model_res.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/data_imports.h"
#include "data/texture_effect_res.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "foundation/game_set.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/bone_name_table.h"
#include "models/material.h"
#include "models/model.h"
#include "models/morph.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

// What the animation-group stand-ins were asked, and the clock the step budget reads.
struct GroupCalls {
  int acquire = 0, request = 0, steps = 0, release = 0;
  int steps_until_ready = 0;  // load steps a requested group needs
  uint32_t step_ms = 0;       // time each group step takes
};
GroupCalls calls;

// What the animation-entry stand-ins were asked; every entry answers `animation`.
struct EntryCalls {
  int acquire = 0, request = 0, steps = 0;
  std::vector<int32_t> named;     // the entry of every acquire and request
  std::vector<int32_t> released;  // the entry of every release
  int steps_until_ready = 0;
  uint32_t step_ms = 0;
  AnimDef* animation = nullptr;
};
EntryCalls entry_calls;
uint32_t fake_now = 0;
uint32_t clock_tick = 0;  // added on every reading

uint32_t fake_clock() {
  fake_now += clock_tick;
  return fake_now;
}

class ModelResTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = GroupCalls{};
    fake_now = clock_tick = 0;
    captured_boxes().clear();
    async_reader.init();
    bone_name_res.load_built_in();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    DataImports& d = data_imports;
    d.group_acquire = [](int32_t) { return ++calls.acquire; };
    d.group_request = [](int32_t) { return ++calls.request; };
    d.group_load_step = [](int32_t) {
      ++calls.steps;
      fake_now += calls.step_ms;
      return int32_t{calls.steps >= calls.steps_until_ready};
    };
    d.group_is_ready = [](int32_t) { return calls.steps >= calls.steps_until_ready; };
    d.group_release = [](int32_t) { return ++calls.release; };
    entry_calls = EntryCalls{};
    d.entry_acquire = [](int32_t n) {
      entry_calls.named.push_back(n);
      return ++entry_calls.acquire;
    };
    d.entry_request = [](int32_t n) {
      entry_calls.named.push_back(n);
      return ++entry_calls.request;
    };
    d.entry_load_step = [](int32_t) {
      ++entry_calls.steps;
      fake_now += entry_calls.step_ms;
    };
    d.entry_is_ready = [](int32_t) { return entry_calls.steps >= entry_calls.steps_until_ready; };
    d.entry_release = [](int32_t n) {
      entry_calls.released.push_back(n);
      return int32_t{0};
    };
    d.entry_animation = [](int32_t) { return entry_calls.animation; };
    model_res.init();
    model_res.clock = fake_clock;
  }
  void TearDown() override {
    model_res.deinit();
    model_res.clock = nullptr;
    texture_effect_res.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    bone_name_res.free();
    async_reader.shutdown();
  }

  // The row of "MODEL" of that name.
  static int32_t row(const char* name) {
    for (int32_t n = 1; n <= model_res.count(); ++n)
      if (std::string(model_res[n]->full_name) == name) return n;
    return 0;
  }
  static int32_t row_group(int32_t n) { return model_res[n]->anim_group; }
  static void load_in_steps(int32_t n) {
    for (int i = 0; i < 10000 && !model_res.is_ready(n); ++i) {
      os::sleep_alertable(1);
      model_res.load_step(n);
    }
    ASSERT_TRUE(model_res.is_ready(n));
  }

  std::unique_ptr<ScopedCwd> cwd_;
};

TEST_F(ModelResTest, RegistrationByFolderFileAndGroup) {
  const int32_t first = model_res.find_or_add("MODEL\\PROP\\", "barrel.am1", 0);
  struct Case {
    const char* dir;
    const char* file;
    int32_t group;
    bool same;  // answers the first record
    char kind;
  };
  const Case cases[] = {
      {"MODEL\\PROP\\", "BARREL.AM1", 0, true, 'A'},   // the extension's case
      {"model\\prop\\", "Barrel.Am1", 0, true, 'A'},   // the folder's and the name's case
      {"MODEL\\PROP\\", "BARREL.AM1", 2, false, 'A'},  // another group
      {"MODEL\\PROP\\", "BARREL", 0, false, 'S'},      // no full stop: static
      {"MODEL\\PROP\\", "BARREL.SMO", 0, false, 'S'},
      {"MODEL\\", "BARREL.AM1", 0, false, 'A'},  // another folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + c.file + " group " + std::to_string(c.group));
    const int32_t n = model_res.find_or_add(c.dir, c.file, c.group);
    EXPECT_EQ(n == first, c.same);
    ASSERT_NE(model_res[n], nullptr);
    EXPECT_EQ(model_res[n]->kind, c.kind);
    EXPECT_EQ(model_res[n]->anim_group, c.same ? 0 : c.group);
  }
  // A name without a full stop and the same name as ".SMO" are one static model.
  EXPECT_EQ(model_res.find_or_add("MODEL\\PROP\\", "BARREL", 0),
            model_res.find_or_add("MODEL\\PROP\\", "barrel.smo", 0));
  EXPECT_STREQ(model_res[first]->full_name, "MODEL\\PROP\\barrel");
  EXPECT_STREQ(model_res[first]->file, "barrel");
  // Numbers outside the table.
  EXPECT_EQ(model_res[0], nullptr);
  EXPECT_EQ(model_res[model_res.count() + 1], nullptr);
  EXPECT_FALSE(model_res.is_ready(model_res.count() + 1));
  EXPECT_FATAL(model_res.acquire(0), "ModelRes::acquire: there is no model 0 (the table holds " +
                                         std::to_string(model_res.count()) + ")");
  EXPECT_FATAL(model_res.release(-3), "ModelRes::release: there is no model -3 (the table holds " +
                                          std::to_string(model_res.count()) + ")");
}

TEST_F(ModelResTest, TheSampleTablesAndTheEffectLinkInBothOrders) {
  const int32_t figure = row("FIGURE");
  ASSERT_NE(figure, 0);
  const ModelRecord& f = *model_res[figure];
  EXPECT_STREQ(f.dir, "");
  EXPECT_STREQ(f.file, "MODEL\\UNIT\\FIGURE");
  EXPECT_EQ(f.kind, 'A');
  EXPECT_EQ(f.anim_group, 1);  // HUMANOID, the first row of ANIMATE
  ASSERT_EQ(f.morphs.size(), 1u);
  EXPECT_STREQ(f.morphs[0].name, "FACE");
  EXPECT_STREQ(f.morphs[0].data_name, "MODEL\\FACE");
  EXPECT_STREQ(f.morphs[0].animation_name, "FACE");
  // Every row, the last included (a group lookup must not lose the table being read).
  const int32_t knight = row("KNIGHT");
  ASSERT_EQ(knight, 11);
  EXPECT_EQ(model_res[knight]->anim_group, 1);
  const ModelRecord& barrel = *model_res[row("BARREL")];
  EXPECT_EQ(barrel.kind, 'S');
  EXPECT_EQ(barrel.anim_group, 0);
  EXPECT_TRUE(barrel.morphs.empty());

  // Registered before the effects load: the effect table links it. Registered after: it links itself.
  const int32_t before = model_res.find_or_add("MODEL\\PROP\\", "BARREL.SMO", 0);
  EXPECT_EQ(model_res[before]->effect, 0);
  texture_effect_res.init();
  const int32_t effect = texture_effect_res.find("BARREL");
  ASSERT_NE(effect, 0);
  EXPECT_EQ(model_res[before]->effect, effect);
  const int32_t after = model_res.find_or_add("ITEM\\", "barrel.am1", 0);
  EXPECT_EQ(model_res[after]->effect, effect);
  EXPECT_EQ(model_res[row("BOX")]->effect, 0);
}

TEST_F(ModelResTest, ReferencesLoadOnceAndFreeWithTheLast) {
  const int32_t n = model_res.find_or_add("MODEL\\PROP\\", "BOX.SMO", 0);
  EXPECT_EQ(model_res.acquire(n), 1);
  const ActorDef* loaded = model_res[n]->model;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->loaded, 1);
  EXPECT_EQ(model_res.acquire(n), 2);
  EXPECT_EQ(model_res[n]->model, loaded);  // the second only counts
  EXPECT_EQ(model_res.release(n), 1);
  EXPECT_NE(model_res[n]->model, nullptr);  // still held
  EXPECT_EQ(model_res.release(n), 0);
  EXPECT_EQ(model_res[n]->model, nullptr);

  // Releases without a reference keep the count at 0 and say so once.
  testing::internal::CaptureStderr();
  EXPECT_EQ(model_res.release(n), 0);
  EXPECT_EQ(model_res.release(n), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "[Tessarine] ModelRes::release: model MODEL\\PROP\\BOX is released without a reference\n");
  EXPECT_EQ(model_res[n]->ref_count, 0);
  // The next acquire loads again.
  EXPECT_EQ(model_res.acquire(n), 1);
  ASSERT_NE(model_res[n]->model, nullptr);
  EXPECT_EQ(model_res[n]->model->loaded, 1);
  EXPECT_EQ(calls.acquire, 0);  // no group
  EXPECT_EQ(model_res.release(n), 0);
  EXPECT_TRUE(captured_boxes().empty());
}

TEST_F(ModelResTest, WithoutOptionsTheModelLoadsWithItsGroupAndMorphs) {
  const int32_t n = row("FIGURE");
  ASSERT_NE(n, 0);
  ASSERT_EQ(model_res[n]->options_set, 0);
  const int32_t group = model_res[n]->anim_group;
  ASSERT_NE(group, 0);
  EXPECT_EQ(model_res.acquire(n), 1);
  EXPECT_EQ(calls.acquire, 1);
  const ModelRecord& r = *model_res[n];
  ASSERT_NE(r.model, nullptr);
  EXPECT_EQ(r.model->animation_group, group);
  EXPECT_TRUE(r.model->model->skinned);
  // The face morph with its weight tracks attached.
  const Morph* face = r.morphs[0].morph;
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->loaded, 1);
  EXPECT_STREQ(face->name, "FACE");
  EXPECT_EQ(face->target_count(), 3);
  ASSERT_NE(face->animation, nullptr);
  EXPECT_EQ(face->animation->loaded, 1);
  EXPECT_EQ(model_res.release(n), 0);
  EXPECT_EQ(calls.release, 1);
  EXPECT_EQ(r.morphs[0].morph, nullptr);
  EXPECT_TRUE(captured_boxes().empty());
}

// A world unloaded with its models still held, then a new game: the table hands back every group
// and entry its models hold, so the counts do not climb from game to game.
TEST_F(ModelResTest, DeinitHandsBackTheGroupsAndEntriesOfLoadedModels) {
  AnimDef figure;
  figure.load("ANIM\\", "FIGURE", 0);
  entry_calls.animation = &figure;
  for (int game = 1; game <= 2; ++game) {
    SCOPED_TRACE(game);
    const int32_t grouped = row("FIGURE");
    ASSERT_NE(grouped, 0);
    EXPECT_EQ(model_res.acquire(grouped), 1);
    const int32_t single = model_res.find_or_add("MODEL\\UNIT\\", "FIGURE.AM1", 0);
    model_res.set_load_options(single, 0, 1, 7);
    EXPECT_EQ(model_res.acquire(single), 1);
    // The one being loaded in steps holds its group already.
    const int32_t stepped = model_res.find_or_add("MODEL\\UNIT\\", "FIGURE.AM1", row_group(grouped));
    EXPECT_EQ(model_res.request(stepped), 1);
    model_res.load_step(stepped);
    model_res.deinit();
    EXPECT_EQ(calls.release, calls.acquire + calls.request);
    EXPECT_EQ(entry_calls.released.size(), size_t(entry_calls.acquire + entry_calls.request));
    model_res.init();
  }
  EXPECT_EQ(calls.acquire, 2);
  EXPECT_EQ(entry_calls.acquire, 2);
}

TEST_F(ModelResTest, TheTextureEffectMarksTheMainMeshMaterials) {
  // An effect of the barrel's name whose groups name materials 2 and 1 (and one the mesh lacks).
  TextureEffect device_form{};
  const int32_t effect = texture_effect_res.add(device_form);
  TextureEffectRecord& e = texture_effect_res.records[effect - 1];
  std::snprintf(e.name, sizeof e.name, "BARREL");
  e.group_count = 3;
  e.materials[0] = 2;
  e.materials[1] = 1;
  e.materials[2] = 7;
  const int32_t n = model_res.find_or_add("MODEL\\PROP\\", "BARREL.SMO", 0);
  ASSERT_EQ(model_res[n]->effect, effect);
  clock_tick = 1;
  model_res.request(n);
  load_in_steps(n);
  const Plane& plane = *model_res[n]->model->model->plane;
  ASSERT_EQ(plane.material_count, 2);
  EXPECT_EQ(plane.material(0).stage_mode, uint32_t(effect) | (1u << 16) | 0x1000000u);
  EXPECT_EQ(plane.material(1).stage_mode, uint32_t(effect) | 0x1000000u);
  for (int m = 0; m < 2; ++m) EXPECT_EQ(plane.material(m).state_d & 0x100, 0x100);
  EXPECT_EQ(model_res.release(n), 0);
}

TEST_F(ModelResTest, TheSampleBarrelTakesItsEffectTexturesAtOnce) {
  GpuDirect3D* d3d = nullptr;
  GpuDevice* device = nullptr;
  create_recording_device(&d3d, &device);
  ASSERT_NE(device, nullptr);
  render_device.device = device;
  texture_array.init(1);
  texture_effect_res.init();
  const int32_t effect = texture_effect_res.find("BARREL");
  ASSERT_NE(effect, 0);
  const int32_t n = model_res.find_or_add("MODEL\\PROP\\", "BARREL.SMO", 0);
  EXPECT_EQ(model_res.acquire(n), 1);
  const Plane& plane = *model_res[n]->model->model->plane;
  // Group 0 names material 1 with SKY1, group 1 material 2 with TRANS1.
  ASSERT_NE(plane.material(0).textures[0], nullptr);
  ASSERT_NE(plane.material(1).textures[0], nullptr);
  EXPECT_STREQ(plane.material(0).textures[0]->name, "SKY1");
  EXPECT_STREQ(plane.material(1).textures[0]->name, "TRANS1");
  EXPECT_EQ(plane.material(0).stage_mode, uint32_t(effect) | 0x1000000u);
  EXPECT_EQ(plane.material(1).stage_mode, uint32_t(effect) | (1u << 16) | 0x1000000u);
  // The materials hold the only references besides the texture list's cache.
  const Texture* sky = plane.material(0).textures[0];
  EXPECT_EQ(model_res.release(n), 0);
  EXPECT_EQ(texture_array.find("SKY1"), sky);
  EXPECT_EQ(sky->ref_count, 1);  // the keep-cache's
  EXPECT_TRUE(captured_boxes().empty());
  texture_array.deinit();
  tex_dir.deinit();
  render_device.device = nullptr;
  EXPECT_EQ(device->release(), 0u);
  d3d->release();
}

TEST_F(ModelResTest, StepsKeepToTheirBudget) {
  const int32_t n = row("FIGURE");
  calls.steps_until_ready = 2;
  calls.step_ms = 6;  // each group step spends the budget
  EXPECT_EQ(model_res.request(n), 1);
  EXPECT_EQ(model_res.request(n), 2);
  EXPECT_FALSE(model_res.is_ready(n));
  model_res.load_step(n);
  EXPECT_EQ(calls.request, 1);
  EXPECT_EQ(model_res[n]->load_state, ModelRecord::WAITING_FOR_ANIMATIONS);
  // The group's last step spends the budget: the model's load waits for the next step.
  model_res.load_step(n);
  model_res.load_step(n);
  EXPECT_EQ(calls.steps, 2);
  EXPECT_EQ(model_res[n]->load_state, ModelRecord::WAITING_FOR_ANIMATIONS);
  EXPECT_EQ(model_res[n]->model->model, nullptr);
  model_res.load_step(n);
  EXPECT_EQ(calls.steps, 2);  // a ready group is not stepped again
  EXPECT_EQ(model_res[n]->load_state, ModelRecord::LOADING_MODEL);
  EXPECT_NE(model_res[n]->model->model, nullptr);
  // Every reading of the clock spends the budget: the model's last step leaves the morphs for later.
  clock_tick = 5;
  while (model_res[n]->load_state == ModelRecord::LOADING_MODEL && !model_res[n]->model->is_idle()) {
    os::sleep_alertable(1);
    model_res.load_step(n);
  }
  EXPECT_EQ(model_res[n]->load_state, ModelRecord::LOADING_MODEL);
  model_res.load_step(n);
  EXPECT_EQ(model_res[n]->load_state, ModelRecord::LOADING_MORPHS);
  EXPECT_EQ(model_res[n]->morphs[0].morph, nullptr);
  model_res.load_step(n);
  EXPECT_TRUE(model_res.is_ready(n));
  EXPECT_NE(model_res[n]->morphs[0].morph, nullptr);
  // Two references, one released: still loaded.
  EXPECT_EQ(model_res.release(n), 1);
  EXPECT_NE(model_res[n]->model, nullptr);
  EXPECT_EQ(calls.release, 0);
  EXPECT_EQ(model_res.release(n), 0);
  EXPECT_EQ(calls.release, 1);
  EXPECT_EQ(calls.acquire, 0);  // the stepwise path requests the group
}

TEST_F(ModelResTest, AnAcquireFinishesARequestedLoad) {
  const int32_t n = row("FIGURE");
  calls.steps_until_ready = 3;
  EXPECT_EQ(model_res.request(n), 1);
  model_res.load_step(n);
  EXPECT_EQ(model_res.acquire(n), 2);
  EXPECT_TRUE(model_res.is_ready(n));
  EXPECT_EQ(model_res[n]->model->loaded, 1);
  EXPECT_NE(model_res[n]->morphs[0].morph, nullptr);
  EXPECT_EQ(calls.request, 1);
  EXPECT_EQ(calls.steps, 3);
  EXPECT_EQ(calls.acquire, 0);  // loaded once, by the steps
  EXPECT_EQ(model_res.release(n), 1);
  EXPECT_EQ(model_res.release(n), 0);
}

TEST_F(ModelResTest, AMissingModelFileEndsTheWaitNamingIt) {
  const int32_t at_once = model_res.find_or_add("MODEL\\", "NOTHERE.SMO", 0);
  EXPECT_FATAL(model_res.acquire(at_once), "Error loading 3D Model : MODEL\\NOTHERE.SMO");
  const int32_t in_steps = model_res.find_or_add("MODEL\\", "GONE.AM1", 0);
  model_res.request(in_steps);
  EXPECT_FATAL(model_res.acquire(in_steps), "Error loading 3D Model : MODEL\\GONE.AM1");
}

TEST_F(ModelResTest, AModelWithOneAnimationEntryLoadsWithIt) {
  // The sample figure's animation poses the figure's model wherever the model lies.
  AnimDef figure;
  figure.load("ANIM\\", "FIGURE", 0);
  ASSERT_GT(figure.bone_count, 0);
  entry_calls.animation = &figure;
  struct Case {
    const char* name;
    bool in_steps;
    int16_t entry;  // 0: the options name none
  };
  const Case cases[] = {{"at once", false, 7}, {"in steps", true, 7}, {"without an entry", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entry_calls = EntryCalls{};
    entry_calls.animation = &figure;
    const int32_t n = model_res.find_or_add("MODEL\\UNIT\\", "FIGURE.AM1", 0);
    ASSERT_EQ(model_res[n]->kind, 'A');
    model_res.set_load_options(n, 0, 1, c.entry);
    if (!c.in_steps) {
      EXPECT_EQ(model_res.acquire(n), 1);
    } else {
      // The entry takes two steps, each spending the budget: the model's load waits for a step
      // that has time left.
      entry_calls.steps_until_ready = 2;
      entry_calls.step_ms = 6;
      EXPECT_EQ(model_res.request(n), 1);
      model_res.load_step(n);
      EXPECT_EQ(entry_calls.request, 1);
      model_res.load_step(n);
      model_res.load_step(n);
      EXPECT_EQ(entry_calls.steps, 2);
      EXPECT_EQ(model_res[n]->load_state, ModelRecord::WAITING_FOR_ANIMATIONS);
      EXPECT_EQ(model_res[n]->model->model, nullptr);
      model_res.load_step(n);
      EXPECT_EQ(entry_calls.steps, 2);  // a ready entry is not stepped again
      EXPECT_EQ(model_res[n]->load_state, ModelRecord::LOADING_MODEL);
      load_in_steps(n);
    }
    const ModelRecord& r = *model_res[n];
    ASSERT_NE(r.model, nullptr);
    EXPECT_EQ(r.model->loaded, 1);
    EXPECT_EQ(r.model->animation_group, 0);
    EXPECT_EQ(calls.acquire + calls.request, 0);  // the group is not asked
    if (c.entry) {
      EXPECT_EQ(entry_calls.named, std::vector<int32_t>{c.entry});
      EXPECT_EQ(entry_calls.acquire, c.in_steps ? 0 : 1);
      EXPECT_EQ(r.model->skeleton_animation, &figure);
    } else {
      EXPECT_TRUE(entry_calls.named.empty());
      EXPECT_EQ(r.model->skeleton_animation, nullptr);
    }
    // Only a model posed by an animation binds its skeleton.
    EXPECT_EQ(r.model->model->bone_tree != nullptr, c.entry != 0);
    // Later options change only the entry; the release gives back the entry the model holds.
    model_res.set_load_options(n, 1, 0, 9);
    EXPECT_EQ(r.use_group, 0);
    EXPECT_EQ(r.anim_entry, 9);
    EXPECT_EQ(model_res.release(n), 0);
    EXPECT_EQ(r.model, nullptr);
    EXPECT_EQ(entry_calls.released, c.entry ? std::vector<int32_t>{c.entry} : std::vector<int32_t>{});
    EXPECT_EQ(calls.release, 0);
    // Each case its own record: options are kept from the first call.
    model_res.deinit();
    model_res.init();
  }
  EXPECT_TRUE(captured_boxes().empty());
}

}  // namespace
