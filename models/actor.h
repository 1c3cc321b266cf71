// An actor: one placed, drawable instance of a model definition. It owns a transform node and a
// private instance of the model's main mesh, plays one action of an animation definition at a
// time, schedules the particle effects of the action's timed events, chooses the level of detail,
// poses its mesh lazily (at most once per clock tick, only when drawn), applies its morphs, fades,
// goes see-through, and is drawn by the scene sectors that hold it (one by one or through its
// definition's batches). Owners construct it, set the definition and their fields, call init(),
// and call deinit() before freeing it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/math3d.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sprite.h"

class Actor;
class ActorDef;
class AnimDef;
class Frame;
class Morph;
class Plane;
struct AnimEvent;
struct AnimKey;

class Actor : public SceneActor {
 public:
  enum : int32_t {
    KIND_PREVIEW = -1,
    KIND_ITEM = 1,
    KIND_EFFECT = 2,
    KIND_PROJECTILE_FIRST = 6,
    KIND_PROJECTILE_LAST = 9,
    KIND_ITEM_CLASS_6 = 10,
    KIND_GROUP_3 = 16,
    KIND_TRAIL = 39
  };
  enum : int32_t { ATTACH_NONE = 0, ATTACH_SPRITE = 1, ATTACH_EMITTER = 2, ATTACH_OWNED_DEFINITION = 3 };
  enum : int32_t { SHAPE_POINT = 0, SHAPE_SPHERE = 1, SHAPE_BOX = 2, SHAPE_CYLINDER = 3 };
  static constexpr uint8_t SEE_THROUGH_ALPHA = 96;

  Actor();
  ~Actor() override;

  void init();
  void deinit();

  // Placement.
  void set_position(const D3DVECTOR& at);
  void set_position_xyz(float x, float y, float z);
  void get_position(D3DVECTOR& out) const;
  void set_rotation(const D3DMATRIX& m);
  void get_rotation(D3DMATRIX& out) const;
  void set_heading(float h);
  void set_pitch(float p);
  void set_roll(float r);
  void set_angles(float h, float p, float r);
  float get_heading() const { return heading; }
  float get_pitch() const { return pitch; }
  float get_roll() const { return roll; }
  void get_angles(float& h, float& p, float& r) const {
    h = heading;
    p = pitch;
    r = roll;
  }
  Frame* get_frame() const { return frame; }
  void get_world_matrix(D3DMATRIX& out) const;
  // The model's bounding sphere; with `world` placed by the attachment mode and scaled.
  Sphere& get_sphere(Sphere& out, bool world) const;
  Sphere get_sphere(bool world) override;

  // Actions. The pose follows lazily at the next draw.
  void set_action(AnimDef* anim, const char* action_id, uint32_t start_ms, int loop, int blend,
                  float blend_ms);
  // The clock the actor runs on: real time for interface previews, else the game clock.
  uint32_t now() const;

  // Drawing.
  bool can_draw() override;
  Plane* update_pose(Camera& camera, int pass, Plane** out_plane, Frame** out_frame);
  Plane* select_plane(Camera& camera, int pass, Plane** out_plane, Frame** out_frame) {
    return update_pose(camera, pass, out_plane, out_frame);
  }
  void pose_shadow_mesh(Plane** out_plane, Frame** out_frame);
  // Poses the full-detail skeleton at the actor's time for a reader of its bones (a shot's launch
  // point): what play reads from a bone must not depend on whether, or at which detail, the actor
  // was last drawn. Draws still pose as before.
  void pose_bones();
  void render(Camera& camera, int pass) override;
  void queue_render(RenderQueue& queue, Camera& camera, int pass) override;
  void blend_pose(SceneMesh** caster, Frame** caster_frame) override;
  float shadow_extrusion() const override;
  SceneMesh* shadow_mesh() override;
  bool add_to_batch(Camera& camera, int pass, SceneBatch** batches) override;

  void set_shadow(int on) { shadow = uint8_t(on != 0); }
  void set_visible(int on) { enabled = uint8_t(on != 0); }
  char is_visible() const { return char(enabled); }
  void set_stencil_mark(int32_t mark) { stencil_mark = int8_t(mark); }
  int32_t get_stencil_mark() const { return stencil_mark; }

  // Appearance.
  int set_see_through(char on);
  void apply_fade(Camera& camera);
  // The alpha of the fade now (fade alpha when no fade runs).
  int32_t fade_alpha_now() const;

  // Morphs.
  void add_morph(const char* name, const char* dir, const char* file, const D3DMATRIX* m);
  void add_morph_copy(const Morph* source, const D3DMATRIX* m);
  void set_morph_animation(const char* morph_name, const char* dir, const char* file);
  Morph* find_morph(const char* name) const;
  void select_morph_target(const char* name, const char* target);
  void blend_morph_target(const char* name, const char* target, uint32_t duration_ms);
  void blend_morph_target_at(const char* name, const char* target, uint32_t start_ms, uint32_t duration_ms);
  int32_t get_morph_count() const { return morph_count; }

  // An operation that does nothing; ActorList::touch_all calls it for every actor.
  void hook() {}

  // Fields (the transform node, sector links, owner, shown flag, shadow flag, collision handle,
  // visible flag and camera distance are the scene actor's).
  ActorDef* definition = nullptr;
  AnimDef* animation = nullptr;
  int32_t attachment_mode = ATTACH_NONE;
  void* attachment =
      nullptr;  // mode 1: a SceneSprite the actor owns; mode 2: the emitter's position (3 floats)
  float scale = 1.0f;
  int32_t texture_variant = 0;
  float fade_rate = 0.0f;
  int32_t fade_alpha = 255;
  uint32_t fade_start = 0;
  int32_t looping_effect = 0;
  int32_t list_number = 0;
  int32_t action = 1;
  int32_t sub_definition = 0;
  uint32_t action_start = 0;
  int32_t loop = 0;
  uint32_t pose_time = 0;
  uint32_t shadow_pose_time = 0;
  AnimKey* blend_keys = nullptr;
  int32_t blending = 0;
  float blend_time = 0.0f;
  const AnimDef* key_cache_owner = nullptr;
  int32_t* key_cursors = nullptr;
  Plane* plane = nullptr;
  Plane* last_plane = nullptr;
  int32_t last_lod = 0;
  int32_t morph_capacity = 0;
  int32_t morph_count = 0;
  Morph** morphs = nullptr;
  int32_t shape_kind = SHAPE_POINT;
  float sphere[4] = {};
  BBox box;
  float cylinder[5] = {};
  int8_t see_through = 0;
  int8_t stencil_mark = 0;
  float heading = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;
  // Poses evaluated so far (the lazy-posing proof of tests and benchmarks).
  uint32_t pose_count = 0;

 private:
  // The mesh the scene sees: the instance plane, or the posed shadow mesh.
  class Mesh : public SceneMesh {
   public:
    explicit Mesh(Actor& a) : actor(a) {}
    bool has_geometry() const override;
    void render(Camera& camera, int type, int flags) override;
    Frame* get_frame() override;
    void mark_changed(uint32_t flags) override;
    void set_material_flags(uint32_t flags) override;
    bool build_shadow_volume(Camera& camera, const Light& light, const D3DMATRIX& world, float extrusion,
                             ShadowVolume& out) override;
    bool owner_sphere(Sphere& out) const override;
    Actor& actor;
    Plane* target = nullptr;  // null: the actor's instance plane
  };

  void apply_angles();
  void owner_moved(const D3DVECTOR& at, bool from_xyz);
  void schedule_events();
  void pose(Plane* lod_plane, const void* skin, bool cached);
  void restore_materials_from_model(Plane& p);
  void free_morphs();
  void grow_morphs();

  bool owns_frame_ = false;  // the transform node was made by init()
  Mesh scene_mesh_{*this};
  Mesh shadow_caster_{*this};
  Mesh model_shadow_volume_{*this};
};
