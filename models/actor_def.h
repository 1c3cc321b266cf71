// The shared definition behind every actor of one model: the loaded Model, the binding between the
// model's bone Frames and the bones of the animations that drive it, and the per-definition draw
// batches. Loaded at once or in steps spread over frames, or built around a mesh made in code.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/math3d.h"

class Actor;
class ActorDef;
class AnimDef;
class AsyncReadRequest;
class FileMem;
class Frame;
class Model;
class Plane;

// A caller's list of definitions holding collected batch copies, oldest to newest.
struct ActorBatchList {
  ActorDef* oldest = nullptr;
  ActorDef* newest = nullptr;
};

class ActorDef {
 public:
  static constexpr int32_t NONE = -999;
  static constexpr int LODS = 5;  // 0 the main plane, 1..4 the level-of-detail children
  static constexpr int BATCH_COPIES = 16;
  // A group's stepwise load runs within what the model's step left of this many ms.
  static constexpr uint32_t STEP_BUDGET_MS = 5;

  // Load states: the steps of request_load and of request_load_group.
  enum : uint8_t {
    IDLE = 0,
    MODEL_STEP = 11,
    SKELETON_STEP = 12,
    FINISH_STEP = 13,
    GROUP_STEP = 21,
    GROUP_FINISH = 22
  };

  ActorDef() = default;
  ~ActorDef();
  ActorDef(const ActorDef&) = delete;
  ActorDef& operator=(const ActorDef&) = delete;

  // The model is dir + name + ".AM1" (skinned) or ".SMO"; the skeleton dir + name + ".AM3". dir
  // ends with its separator. A missing model file is fatal ("Error loading 3D Model : <path>").
  // Every load does nothing while the definition is loaded.
  void load(const char* dir, const char* name, int allow_hardware_skin, int skinned, AnimDef* skeleton_anim);
  // The stepwise form; load_step then brings it in, one state per call.
  void request_load(const char* dir, const char* name, int allow_hardware_skin, int skinned,
                    AnimDef* skeleton_anim);
  // With an animation group (1-based, 0 none); a group means a skinned model.
  void load_group(const char* dir, const char* name, int16_t group, int allow_hardware_skin);
  void request_load_group(const char* dir, const char* name, int16_t group, int allow_hardware_skin);
  // One step of a pending stepwise load; idle does nothing.
  void load_step();
  int is_idle() const { return load_state == IDLE; }
  // Sleeps alertably and steps until no stepwise load is pending.
  void wait_idle();
  // A definition around a mesh built in code (static; the sphere computed when none is given).
  // The definition takes the plane.
  void create_from_plane(Plane* plane, const Sphere* sphere);
  // Releases everything; the definition can be loaded again afterwards.
  void free();

  // Builds the skeleton binding; 1 when complete, 0 when the model keeps no skeleton.
  int map_skeleton(const char* dir, const char* name, AnimDef* skeleton_anim);
  // The same from a skeleton file image already read (null none).
  int map_skeleton_async(FileMem* image, AnimDef* skeleton_anim);

  // The animation the binding is made for: the group's when there is a group, else the one given.
  AnimDef* skeleton_source(AnimDef* given) const;
  // The model's bone Frame that animation bone i drives: through the map, or i itself; -999 none.
  int32_t map_bone(int32_t i) const;

  uint8_t loaded = 0;
  uint8_t load_state = IDLE;
  AsyncReadRequest* skeleton_request = nullptr;  // owned while a stepwise load runs
  AnimDef* skeleton_animation = nullptr;         // borrowed
  Model* model = nullptr;                        // owned
  int16_t animation_group = 0;
  // One entry per bone of the skeleton animation (bone_map_count): the model Frame, -999 none;
  // null when the two skeletons match.
  int32_t* bone_map = nullptr;
  int32_t bone_map_count = 0;

  // Draw batches, per level of detail.
  int32_t batch_initialised = 0;
  uint8_t batch_capacity[LODS] = {};
  uint8_t copy_count[LODS] = {};
  Plane* batch_planes[LODS] = {};
  D3DMATRIX* copy_matrices = nullptr;  // LODS x BATCH_COPIES
  Actor* copy_actors[LODS][BATCH_COPIES] = {};
  Frame* copy_frames[LODS][BATCH_COPIES] = {};
  ActorBatchList* batch_list = nullptr;
  ActorDef* newer = nullptr;
  ActorDef* older = nullptr;

 private:
  // Shared start of the loads: the model path, its fatal test and a new Model.
  void start(const char* dir, const char* name, int skinned, int allow_hardware_skin);
  void submit_skeleton(const char* dir, const char* name);
  // True when the model has nothing pending; a failed background read is redone at once.
  bool model_idle();
  int map_skeleton_from_request(AnimDef* anim);
  // Without a skeleton file: the model takes the animation's tree when its keys are relative.
  int adopt_animation_tree(const AnimDef& anim);
  int bind(const AnimDef& anim);
  void free_batches();
  void free_bone_map();
  void delete_skeleton_request();

  std::string path_;  // the model file
  uint8_t skinned_ = 0;
  uint8_t allow_hw_skin_ = 0;
  uint8_t group_held_ = 0;     // a reference to the group is held
  uint8_t group_pending_ = 0;  // the group's stepwise load is not done
};
