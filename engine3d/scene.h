// The container of everything a camera draws: the sectors (boxes of space with their meshes, actors
// and lights) with a box tree over them that answers which sectors a box touches and which a camera
// sees; the scene-wide lights; camera-facing sprites; actors that belong to no sector; anti-portals
// (occluder quads); the sky mesh and an overlay mesh. The world lives in the global `main_scene`.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/colour.h"
#include "engine3d/math3d.h"

class Camera;
class Light;
class RenderQueue;
class SceneActor;
class SceneMesh;
class SceneSector;
class SceneSprite;

// Process-wide drawing switches (constant in the game; tools and tests may turn them).
struct SceneSwitches {
  uint8_t draw_sky_and_clouds = 1;
  uint8_t draw_sector_extras = 1;  // far meshes, far actors and actors of kind 10
  uint8_t queue_sector_meshes = 1;
  uint8_t queue_actors = 0;
  uint8_t draw_sector_meshes = 1;
  uint8_t draw_actors = 1;
};
extern SceneSwitches scene_switches;

// A node of the box tree over the sectors (2n - 1 nodes for n sectors, built in one array).
struct SceneTreeNode {
  SceneTreeNode* parent = nullptr;
  int32_t axis = 3;  // 0 x, 1 y, 2 z; 3 before the node is filled
  SceneTreeNode* left = nullptr;
  SceneTreeNode* right = nullptr;
  BBox box;  // union of the sector boxes below
  D3DVECTOR split_centre{0.0f, 0.0f, 0.0f};
  SceneSector* sector = nullptr;  // leaves only

  void collect_in_box(const BBox& query, std::vector<SceneSector*>& out) const;
  void collect_on_segment(const Segment& segment, std::vector<SceneSector*>& out) const;
  // Active sectors the camera sees (every active sector without a camera).
  void collect_visible(Camera* camera, std::vector<SceneSector*>& out) const;
};

// The four corners of a portal quad and two words of the loader.
struct PortalDesc {
  D3DVECTOR corners[4] = {};
  int32_t words[2] = {};
};

// An occluder quad; its planes are recomputed for every camera.
struct SceneAntiPortal {
  static constexpr int MAX_PLANES = 5;
  PortalDesc head;
  D3DXPLANE planes[MAX_PLANES] = {};
  int32_t plane_count = 0;
  int32_t words[2] = {};
};

class Scene {
 public:
  static constexpr uint32_t FLAG_SHADOWS = 0x10;

  // The best two directional lights for a camera (Scene::pick_directional_lights).
  struct DirectionalPick {
    int32_t chosen = 0;
    int32_t spare = 0;
    int32_t light_number = 0;
    float best = 999999.0f;
    float second = 999999.0f;
    D3DVECTOR direction{0.0f, 0.0f, 0.0f};
    float diffuse[4] = {};
  };

  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void reset();
  // Empties the scene; `new_bounds` (when given) becomes the world bounds.
  void clear(const BBox* new_bounds);
  void free_all();
  void set_base_mesh(SceneMesh* m);
  SceneMesh* get_base_mesh() const { return base_mesh; }
  void set_overlay_mesh(SceneMesh* m);
  void free_overlay_mesh();

  // Sectors and the tree.
  SceneSector* add_sector();
  void remove_sector(SceneSector* sector);
  // Takes the sector out of the scene (its lists, the tree, its actors and portals) without freeing
  // it: the caller deletes it later. Answers it, or null when the scene has no such sector.
  SceneSector* detach_sector(SceneSector* sector);
  int sector_count() const { return static_cast<int>(sectors.size()); }
  // 1-based; null outside 1..count.
  SceneSector* sector(int i) const;
  void set_sectors_active(uint8_t flag);
  void build_tree();
  void free_tree();
  bool has_tree() const { return !tree.empty(); }
  const SceneTreeNode* tree_root() const { return tree.empty() ? nullptr : &tree[0]; }
  int tree_node_count() const { return static_cast<int>(tree.size()); }
  // The sectors whose boxes overlap `box`, in tree order; valid until the next query.
  SceneSector* const* sectors_in_box(const BBox& box, int& count);
  // The same sectors into the caller's list, which no other query touches.
  void sectors_in_box(const BBox& box, std::vector<SceneSector*>& out);
  // What sectors_in_box(box) answers, in its order, picked from `held`, the answer for a box that
  // holds `box`, without a walk of the tree.
  static void pick_sectors_in_box(const BBox& box, const std::vector<SceneSector*>& held,
                                  std::vector<SceneSector*>& out);
  SceneSector* const* sectors_on_segment(const Segment& segment, int& count);
  // The active sectors the camera sees.
  SceneSector* const* visible_sectors(Camera& camera, int& count);
  static void sort_sectors_by_plane(SceneSector** list, int count, const D3DXPLANE& plane);

  // Actors that belong to no sector (not owned).
  void add_actor(SceneActor* actor);
  void remove_actor(SceneActor* actor);
  void clear_actors();
  int actor_count() const { return static_cast<int>(actors.size()); }
  // 1-based; null outside 1..count.
  SceneActor* actor(int i) const;
  void forget_actor(SceneActor*, Scene*) {}

  // Scene-wide lights (owned).
  Light* add_light();
  void remove_light(Light* light);
  void delete_lights();
  int light_count() const { return static_cast<int>(lights.size()); }
  // 0-based; null outside.
  Light* light(int i) const;
  Light* const* light_array() const { return lights.data(); }
  void set_sun_light(Light* light);
  void enable_lights();
  void disable_lights();

  // Sprites (deleted by delete_sprites).
  int add_sprite(SceneSprite* sprite);
  void remove_sprite(SceneSprite* sprite);
  void delete_sprites();
  int sprite_count() const { return static_cast<int>(sprites.size()); }

  // Flags.
  void set_shadows(int on);
  uint32_t get_flags() const { return flags; }
  bool shadows_enabled() const;
  void set_pass_major(int32_t flag) { pass_major = flag; }
  int32_t get_pass_major() const { return pass_major; }
  int always_true() const { return 1; }

  // Anti-portals.
  int add_anti_portal();
  SceneAntiPortal& anti_portal(int i) { return anti_portals[static_cast<size_t>(i)]; }
  int anti_portal_count() const { return static_cast<int>(anti_portals.size()); }
  void clear_anti_portals(int i);
  void set_anti_portals_enabled(int32_t flag) { anti_portals_enabled = flag; }
  int32_t anti_portals_on() const { return anti_portals_enabled; }
  void set_anti_portal_debug(int32_t flag) { anti_portal_debug = flag; }
  void cull_anti_portals(Camera& camera);
  void reset_visible_anti_portals() { visible_anti_portals = 0; }
  int visible_anti_portal_count() const { return visible_anti_portals; }

  void pick_directional_lights(Camera& camera);

  // Drawing (scene rendering).
  void render(Camera& camera);
  void queue_render(RenderQueue& queue, Camera& camera);
  void draw_stencil_shadows(Camera& camera, SceneSector* const* list, int count, int stencil_bits);
  void render_shadow_pass(Camera& camera, SceneSector* const* list, int count);
  void render_mirrors(Camera& camera);
  // The sectors of the last visibility pass, in drawing order.
  int visible_count() const { return static_cast<int>(visible.size()); }
  SceneSector* visible_sector(int i) const { return visible[static_cast<size_t>(i)]; }
  // The scene actors sorted by the last sector drawing (the back-to-front work array).
  std::vector<SceneActor*>& sort_array() { return sort_work; }

  BBox bounds;
  SceneMesh* base_mesh = nullptr;  // owned
  int32_t pass_major = 0;
  std::vector<SceneSector*> sectors;  // owned
  std::vector<SceneTreeNode> tree;
  std::vector<SceneSector*> visible;
  std::vector<Light*> lights;  // owned
  std::vector<SceneAntiPortal> anti_portals;
  int32_t visible_anti_portals = 0;
  int32_t anti_portal_debug = 0;
  int32_t anti_portals_enabled = 1;
  uint8_t lights_off = 0;
  SceneMesh* overlay_mesh = nullptr;  // owned
  std::vector<SceneActor*> actors;
  DirectionalPick directional_pick;
  Light* sun_light = nullptr;
  uint32_t flags = 0;
  std::vector<SceneSprite*> sprites;
  std::vector<SceneSector*> query_results;
  std::vector<SceneActor*> sort_work;

 private:
  SceneTreeNode* build_tree_node(SceneTreeNode* parent, std::vector<SceneSector*>& work, int start, int end,
                                 int& next_node);
  void draw_anti_portal_debug();
  void portal_traversal(Camera& camera, SceneSector* start);
  void draw_sectors(Camera& camera, int type);
  void switch_lights_for(SceneSector& sector);

  // Vertices of the visible anti-portals (debug drawing).
  std::vector<uint8_t> anti_portal_vertices_;
};

extern Scene main_scene;
