/*
 * Brings in a model together with its skeleton binding, and releases both. The direct loads do
 * everything in one call, while the request functions start background reads and set load_state,
 * which load_step then moves forward until loaded is set. Both ways end in bind, which compares
 * the model's bones with those of the animation and builds bone_map where the numbers alone will
 * not do. The model has to be in before its skeleton is mapped, because the mapping needs the
 * plane's Frames. Group loads also hold a reference to an animation group, which free gives back.
 */
#include "models/actor_def.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "models/anim_def.h"
#include "models/bone_tree.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"

namespace {

// A null dir or name counts as empty text.
std::string model_path(const char* dir, const char* name, int skinned) {
  return std::string(dir ? dir : "") + (name ? name : "") + (skinned ? ".AM1" : ".SMO");
}

std::string skeleton_path(const char* dir, const char* name) {
  return std::string(dir ? dir : "") + (name ? name : "") + ".AM3";
}

}  // namespace

ActorDef::~ActorDef() {
  free();
}

// ---- loading -------------------------------------------------------------------------------------

void ActorDef::wait_idle() {
  while (!is_idle()) {
    // The sleep is alertable so that completion callbacks queued for this thread can run while it
    // waits.
    os::sleep_alertable(5);
    load_step();
  }
}

// Path and flags are kept in members because model_idle may have to read the same file again long
// after the caller's arguments are gone.
void ActorDef::start(const char* dir, const char* name, int skinned, int allow_hardware_skin) {
  path_ = model_path(dir, name, skinned);
  if (!Misc::file_exists(path_.c_str())) error_reporter.fatal("Error loading 3D Model : %s", path_.c_str());
  skinned_ = uint8_t(skinned ? 1 : 0);
  allow_hw_skin_ = uint8_t(allow_hardware_skin ? 1 : 0);
  delete model;
  model = new Model();
}

void ActorDef::load(const char* dir, const char* name, int allow_hardware_skin, int skinned,
                    AnimDef* skeleton_anim) {
  // Waiting comes before the test of loaded: a pending stepwise load is finished first, and this
  // call then finds the definition loaded and returns.
  wait_idle();
  if (loaded) return;
  start(dir, name, skinned, allow_hardware_skin);
  model->load(path_.c_str(), skinned, allow_hardware_skin);
  skeleton_animation = skeleton_anim;
  if (skinned) map_skeleton(dir, name, skeleton_anim);
  // Makes the next ActorBatch::add build batch planes from the new model.
  batch_initialised = 0;
  loaded = 1;
}

void ActorDef::load_group(const char* dir, const char* name, int16_t group, int allow_hardware_skin) {
  wait_idle();
  if (loaded) return;
  start(dir, name, group != 0, allow_hardware_skin);
  animation_group = group;
  model->load(path_.c_str(), group != 0, allow_hardware_skin);
  if (group) {
    // The group has to be acquired before the mapping, since skeleton_source takes the group's
    // first animation.
    models_imports.group_acquire(group);
    group_held_ = 1;
    map_skeleton(dir, name, nullptr);
  }
  batch_initialised = 0;
  loaded = 1;
}

void ActorDef::request_load(const char* dir, const char* name, int allow_hardware_skin, int skinned,
                            AnimDef* skeleton_anim) {
  // A request made while another one is running is dropped, not queued.
  if (loaded || !is_idle()) return;
  start(dir, name, skinned, allow_hardware_skin);
  model->request_load(path_.c_str(), skinned, allow_hardware_skin);
  if (skinned) {
    skeleton_animation = skeleton_anim;
    submit_skeleton(dir, name);
  }
  batch_initialised = 0;
  load_state = MODEL_STEP;
}

void ActorDef::request_load_group(const char* dir, const char* name, int16_t group, int allow_hardware_skin) {
  if (loaded || !is_idle()) return;
  start(dir, name, group != 0, allow_hardware_skin);
  animation_group = group;
  model->request_load(path_.c_str(), group != 0, allow_hardware_skin);
  if (group) {
    models_imports.group_request(group);
    // Marked at once so that free gives the group back. group_pending_ separately tracks whether
    // its stepwise load still has work to do.
    group_held_ = 1;
    group_pending_ = 1;
    submit_skeleton(dir, name);
  }
  batch_initialised = 0;
  load_state = GROUP_STEP;
}

void ActorDef::submit_skeleton(const char* dir, const char* name) {
  // Drops an earlier request first, as the member can own only one.
  delete_skeleton_request();
  skeleton_request = new AsyncReadRequest();
  // The skeleton file is required here: a missing one is fatal.
  skeleton_request->set_path(skeleton_path(dir, name).c_str());
  skeleton_request->submit(nullptr, 0, -1);
}

bool ActorDef::model_idle() {
  if (!model->is_loaded()) return false;
  // A failed background read leaves the model empty and idle: read it at once, with error reports.
  if (!model->loaded) model->load(path_.c_str(), skinned_, allow_hw_skin_);
  return true;
}

// Without a successful read the null image makes map_skeleton_async fall back to the animation's
// own bone tree. The request is deleted one state later, so its buffer is still there during the
// mapping.
int ActorDef::map_skeleton_from_request(AnimDef* anim) {
  if (skeleton_request && skeleton_request->succeeded()) {
    FileMem image;
    image.open_memory(skeleton_request->buffer, uint32_t(std::max(skeleton_request->bytes_read, 0)), 1, 0);
    std::snprintf(image.name, sizeof image.name, "%s", skeleton_request->path);
    return map_skeleton_async(&image, anim);
  }
  return map_skeleton_async(nullptr, anim);
}

// Each call handles one state and returns, which spreads the work over frames. loaded is set only
// in the finishing states, after the skeleton has been mapped.
void ActorDef::load_step() {
  switch (load_state) {
    case MODEL_STEP:
      model->load_step();
      if (model_idle()) load_state = SKELETON_STEP;
      return;
    case SKELETON_STEP:
      // A model without a skin has no request and passes straight through.
      if (skeleton_request) {
        if (!skeleton_request->is_done()) return;
        map_skeleton_from_request(skeleton_animation);
      }
      load_state = FINISH_STEP;
      return;
    case FINISH_STEP:
      delete_skeleton_request();
      load_state = IDLE;
      loaded = 1;
      return;
    // This state repeats until model, group and skeleton file are all ready within one call.
    case GROUP_STEP: {
      bool ready = true;
      // The clock starts before the model's step. If that took 3 ms the group gets its step in
      // this call; if it took 6 ms the group waits for the next one.
      const uint32_t start = Misc::now_ms();
      if (!model->is_loaded()) {
        ready = false;
        model->load_step();
      }
      if (ready && !model_idle()) ready = false;
      if (animation_group) {
        // The group's own steps run while the model's step left time of the frame's 5 ms.
        if (group_pending_ && Misc::now_ms() - start < STEP_BUDGET_MS &&
            models_imports.group_load_step(animation_group))
          group_pending_ = 0;
        if (group_pending_) ready = false;
        if (skeleton_request && !skeleton_request->is_done()) ready = false;
      }
      if (!ready) return;
      // Null is enough here, because skeleton_source picks the group's first animation by itself.
      // That animation is wanted only now, with the group's load done.
      if (animation_group) map_skeleton_from_request(nullptr);
      load_state = GROUP_FINISH;
      return;
    }
    case GROUP_FINISH:
      delete_skeleton_request();
      loaded = 1;
      load_state = IDLE;
      return;
    // An unknown state falls back to idle, so wait_idle cannot loop on it.
    default:
      load_state = IDLE;
      return;
  }
}

void ActorDef::create_from_plane(Plane* plane, const Sphere* sphere) {
  wait_idle();
  if (loaded) return;
  delete model;
  model = new Model();
  model->init_from_plane(plane, sphere);
  // Group 0 keeps skeleton_source from looking for a group's animation.
  animation_group = 0;
  batch_initialised = 0;
  loaded = 1;
}

// ---- freeing -------------------------------------------------------------------------------------

void ActorDef::free_batches() {
  // Leaves the caller's list first, so that a later flush_list does not reach a definition whose
  // batches are gone.
  if (batch_list) {
    if (older)
      older->newer = newer;
    else
      batch_list->oldest = newer;
    if (newer)
      newer->older = older;
    else
      batch_list->newest = older;
    batch_list = nullptr;
    newer = older = nullptr;
  }
  for (int i = 0; i < LODS; ++i) {
    delete batch_planes[i];
    batch_planes[i] = nullptr;
    batch_capacity[i] = 0;
    copy_count[i] = 0;
    std::fill(std::begin(copy_actors[i]), std::end(copy_actors[i]), nullptr);
    std::fill(std::begin(copy_frames[i]), std::end(copy_frames[i]), nullptr);
  }
  if (copy_matrices) mem.del(copy_matrices, "actordeg", __LINE__);
  copy_matrices = nullptr;
  batch_initialised = 0;
}

void ActorDef::free_bone_map() {
  if (bone_map) mem.del(bone_map, "actordef", __LINE__);
  bone_map = nullptr;
  bone_map_count = 0;
}

void ActorDef::delete_skeleton_request() {
  if (!skeleton_request) return;
  // Cancelled before the delete, so that no running read is left with a deleted request.
  skeleton_request->cancel();
  delete skeleton_request;
  skeleton_request = nullptr;
}

void ActorDef::free() {
  // A pending load still uses the model and the requests, so it is finished before anything is
  // released.
  wait_idle();
  delete_skeleton_request();
  free_batches();
  free_bone_map();
  // animation_group must still hold the number the group was taken with.
  if (group_held_) models_imports.group_release(animation_group);
  group_held_ = 0;
  group_pending_ = 0;
  delete model;
  model = nullptr;
  skeleton_animation = nullptr;
  loaded = 0;
}

// ---- the skeleton binding ------------------------------------------------------------------------

AnimDef* ActorDef::skeleton_source(AnimDef* given) const {
  // A group's actors are posed by the bones of the group's first animation.
  if (animation_group) return models_imports.group_first_animation(animation_group);
  return given;
}

// A skeleton file that exists but cannot be read ends with 0; the animation's tree is tried only
// when there is no file.
int ActorDef::map_skeleton(const char* dir, const char* name, AnimDef* skeleton_anim) {
  AnimDef* anim = skeleton_source(skeleton_anim);
  if (!anim || !model || !model->plane) return 0;
  const std::string path = skeleton_path(dir, name);
  if (Misc::file_exists(path.c_str())) {
    if (!model->load_am3(path.c_str())) return 0;
  } else if (!adopt_animation_tree(*anim)) {
    return 0;
  }
  return bind(*anim);
}

int ActorDef::map_skeleton_async(FileMem* image, AnimDef* skeleton_anim) {
  AnimDef* anim = skeleton_source(skeleton_anim);
  if (!anim || !model || !model->plane) return 0;
  if (image) {
    if (!model->read_am3(*image)) return 0;
  } else if (!adopt_animation_tree(*anim)) {
    return 0;
  }
  return bind(*anim);
}

int ActorDef::adopt_animation_tree(const AnimDef& anim) {
  // Absolute keys need no tree: the model keeps none.
  if (!anim.keys_relative || !anim.bone_tree) return 0;
  return model->copy_bone_tree(*anim.bone_tree);
}

// Answers 1 without a map when the bone numbers already agree, and map_bone then passes its number
// through. An older map is dropped first, since it belonged to another pairing.
int ActorDef::bind(const AnimDef& anim) {
  // Relative keys pose each bone against its parent, so the model's Frames have to be linked in
  // the same way.
  if (anim.keys_relative) model->link_skeleton_frames();
  free_bone_map();
  const BoneTree* model_tree = model->bone_tree;
  const BoneTree* anim_tree = anim.bone_tree;
  const int32_t frames = model->plane->frame_count;
  // A model without a tree counts one bone for each Frame.
  const int32_t model_bones = model_tree ? model_tree->count : frames;
  const int32_t anim_bones = anim_tree ? anim_tree->count : 0;
  // One entry per animation track, and per bone of its tree where the tree is longer.
  const int32_t entries = std::max(anim.bone_count, anim_bones);
  const bool by_index = !model_tree || !anim_tree || model_tree->unnamed() || anim_tree->unnamed();
  bool needed = model_tree && anim_tree ? model_tree->needs_map(*anim_tree) != 0 : entries > model_bones;
  // A map also keeps tracks and bones off Frames the mesh does not have.
  if (entries > frames) needed = true;
  if (!needed) return 1;
  bone_map =
      static_cast<int32_t*>(mem.get(sizeof(int32_t) * size_t(std::max(entries, 1)), "actordef", __LINE__));
  bone_map_count = entries;
  if (model_tree && anim_tree) model_tree->map_bones(bone_map, *anim_tree);
  for (int32_t j = anim_tree ? anim_bones : 0; j < entries; ++j)
    bone_map[j] = by_index && j < model_bones ? j : NONE;
  // Clears what points outside the mesh: with 20 Frames an entry of 25 becomes NONE. Users of the
  // map then need to test only for a negative number.
  for (int32_t j = 0; j < entries; ++j)
    if (bone_map[j] >= frames || bone_map[j] < 0) bone_map[j] = NONE;
  return 1;
}

int32_t ActorDef::map_bone(int32_t i) const {
  // Without a map the number is returned as it is, with no range check. With a map, a number
  // outside it gives NONE.
  if (!bone_map) return i;
  return i >= 0 && i < bone_map_count ? bone_map[i] : NONE;
}
