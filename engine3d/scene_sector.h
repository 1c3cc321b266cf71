// One box-shaped piece of a scene: its static mesh, the actors standing in it (a doubly linked list
// through the actors' own links, oldest to newest), its own lights and texture projectors, its
// portals, and the drawing of all that for a camera and pass, stencil shadow volumes included.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"

class Camera;
class Light;
class Portal;
class Projector;
class RenderQueue;
class Scene;
class SceneActor;
class SceneMesh;
struct SceneTreeNode;

class SceneSector {
 public:
  static constexpr int MAX_CLIP_PLANES = 6;

  SceneSector() = default;
  ~SceneSector();
  SceneSector(const SceneSector&) = delete;
  SceneSector& operator=(const SceneSector&) = delete;

  void init(const BBox& sector_box);
  void free();
  void set_mesh(SceneMesh* m);
  SceneMesh* get_mesh() const { return mesh; }
  // Owned: deleted with the sector or by the next set.
  void set_far_mesh(SceneMesh* m);
  void set_far_actor(SceneActor* a);

  // Actor list.
  void add_actor(SceneActor* actor);
  void remove_actor(SceneActor* actor);
  void remove_all_actors();
  SceneActor* first_actor() const { return oldest; }
  SceneActor* next_actor(const SceneActor* actor) const;
  SceneActor* last_actor() const { return newest; }
  SceneActor* prev_actor(const SceneActor* actor) const;
  // The same actors, oldest to newest, in one array: a walk that reads each actor's fields loads
  // them side by side instead of one link after another.
  const std::vector<SceneActor*>& actors_in_order() const { return in_order; }
  // How many of its actors were not units when they came in.
  int other_actor_count() const { return other_actors; }

  // Lights, projectors, portals.
  Light* add_light();
  void remove_light(Light* light);
  void delete_lights();
  Light* light(int i) const;
  int light_count() const { return static_cast<int>(lights.size()); }
  void add_projector(Projector* projector);
  int projector_count() const { return static_cast<int>(projectors.size()); }
  void add_portal(Portal* portal);
  // Deletes the portal (it leaves the other sector's list too).
  void remove_portal(Portal* portal);
  // Deletes every portal of the sector (each leaves the other sector's list too).
  void remove_all_portals();
  // Takes the portal off this sector's list only.
  void forget_portal(Portal* portal);
  int portal_count() const { return static_cast<int>(portals.size()); }
  Portal* portal(int i) const { return portals[static_cast<size_t>(i)]; }

  void set_active(uint8_t flag) { active_ = flag; }
  uint8_t active() const { return active_; }
  bool is_active() const { return active_ && owner; }
  bool is_unlit() const { return unlit != 0; }

  // Drawing.
  void render(Camera& camera, int type, int group);
  void queue_render(RenderQueue& queue, Camera& camera, int type);
  void render_projectors(Camera& camera, int type);
  // The far mesh and far actor, faded by their distance from the view's target (a camera that sees
  // all draws each whole and faded).
  void render_far(Camera& camera, int type);
  bool fade_far_mesh(Camera& camera);
  bool fade_far_actor(Camera& camera);
  // Z-pass shadow volumes of the sector's actors for one light into the stencil buffer; `inside`
  // counts the volumes that hold the eye. Answers whether anything was drawn.
  bool render_actor_shadows(Camera& camera, const Light& light, int& inside);
  // The darkening of the sector's own shadow-casting lights after the scene pass.
  void render_shadow_volumes(Camera& camera, Light* const* scene_lights, int scene_light_count,
                             int stencil_bits);
  void render_mirrors(Camera& camera);
  void render_for_shadows(Camera& camera, int type);
  void render_lit(SceneMesh& plane, Camera& camera, int type);
  void bake_vertex_lighting(SceneMesh& plane, D3DCOLOR colour);
  void pick_directional_lights(Camera& camera);

  Scene* owner = nullptr;
  SceneTreeNode* tree_leaf = nullptr;
  BBox box;                   // the drawing box
  BBox exact_box;             // the sector's own extent, without the drawing margin (the world locates in it)
  SceneMesh* mesh = nullptr;  // owned
  SceneActor* far_actor = nullptr;  // owned
  SceneMesh* far_mesh = nullptr;    // owned
  std::vector<Portal*> portals;
  int32_t inbound = 0;
  uint8_t done = 0, reached = 0;
  D3DXPLANE clip_planes[MAX_CLIP_PLANES] = {};
  int32_t clip_plane_count = 0;
  std::vector<Projector*> projectors;  // owned
  SceneActor* oldest = nullptr;
  SceneActor* newest = nullptr;
  int other_actors = 0;
  std::vector<Light*> lights;  // owned
  uint8_t unlit = 0;
  int32_t queue_lights = 0;  // the sector's light set in a render queue

 private:
  static bool fade(SceneMesh* m, const BBox& box, Camera& camera);
  void unlink(SceneActor* actor);
  void draw_actors(Camera& camera, int type, int group);

  std::vector<SceneActor*> in_order;
  uint8_t active_ = 0;
};
