// What the scene and its sectors need of an actor. The model subsystem's `Actor` derives from it and
// fills the drawing, posing and shadow operations; the fields below are the ones the scene code
// reads and writes. A sector keeps its actors in a doubly linked list through `newer` and `older`.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"

class Camera;
class Frame;
class RenderQueue;
class Scene;
class SceneMesh;
class SceneSector;

// A batch of static actors of one definition, drawn together after a sector's actors were offered
// to it; batches of one pass are linked through `next_batch`.
class SceneBatch {
 public:
  virtual ~SceneBatch() = default;
  // Draws the collected copies and empties the batch.
  virtual void flush(Camera& camera, int type, int lod) = 0;
  SceneBatch* next_batch = nullptr;
};

class SceneActor {
 public:
  enum : int32_t { KIND_SECTOR_EXTRA = 10, KIND_UNIT = 11 };

  SceneActor() = default;
  virtual ~SceneActor() = default;
  SceneActor(const SceneActor&) = delete;
  SceneActor& operator=(const SceneActor&) = delete;

  // The actor belongs to the scene directly (and to no sector).
  void set_scene(Scene* s);
  // The actor stands in the sector (null: in none) and so in the sector's scene.
  void set_sector_link(SceneSector* s);

  // The draw-actors switch is on, the sector-extras switch is on or the actor is no sector extra,
  // the actor is enabled and its mesh has geometry.
  virtual bool can_draw();
  // Type 1 tests the world sphere against the camera (and the distance limit for sector extras),
  // stores the depth and caches the answer; other types answer the cache.
  virtual bool check_visible(Camera& camera, int type);
  virtual void render(Camera& camera, int type) = 0;
  virtual void queue_render(RenderQueue&, Camera&, int) {}
  // 3 for kinds 2, 16 and 39, 1 for unit actors, else 2.
  int sort_group() const;
  // The bounding sphere, in world space with `world` set.
  virtual Sphere get_sphere(bool world) = 0;
  bool get_shadow() const { return shadow != 0; }
  // Poses the actor and gives the mesh that casts its stencil shadow and that mesh's frame (either
  // may be null: then no dynamic volume is drawn).
  virtual void blend_pose(SceneMesh** caster, Frame** caster_frame) {
    *caster = nullptr;
    *caster_frame = nullptr;
  }
  // The length a shadow volume is extruded by (the model's two length values summed).
  virtual float shadow_extrusion() const { return 0.0f; }
  // The model's precomputed shadow-volume mesh, or null.
  virtual SceneMesh* shadow_mesh() { return nullptr; }
  // Takes a static actor into its definition's batch for this pass; false when it cannot be
  // batched (the sector then draws it itself).
  virtual bool add_to_batch(Camera&, int, SceneBatch**) { return false; }
  // The position: the translation of the frame's world matrix (the origin without a frame).
  D3DVECTOR position() const;

  // The fields a walk of a sector's list reads (the kind, the owner, the link on) lead, so that
  // each actor costs one cache line.
  int32_t kind = 0;
  int32_t collision = 0;  // collision handle, 0 none
  void* owner = nullptr;  // what the actor shows: a unit, an item, a projectile; null none
  SceneActor* newer = nullptr;
  SceneActor* older = nullptr;
  Frame* frame = nullptr;
  SceneMesh* mesh = nullptr;
  SceneSector* sector = nullptr;
  Scene* scene = nullptr;
  uint8_t counted_other = 0;  // its sector counts it among the actors that are not units
  uint8_t visible = 0;        // cached answer of check_visible
  float depth = 0.0f;         // distance from the camera's near plane, written by check_visible
  uint8_t shadow = 0;
  uint8_t enabled = 1;
};
