/*
 * Holds the contents of a 3D scene and answers which sectors lie in a box, on a segment or in a
 * camera's view. The scene deletes its sectors, lights, sprites and two meshes, while actors are
 * only detached. Queries go through a binary tree of boxes, built on first need and freed when a
 * sector is added, removed or detached. Queries that return a pointer share one result list, so
 * each overwrites the answer of the last. Anti-portals and the directional light pick are worked
 * out per camera.
 */
#include "engine3d/scene.h"

#include <algorithm>
#include <cmath>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/scene_sprite.h"
#include "engine3d/shader_cache.h"

Scene main_scene;
SceneSwitches scene_switches;

namespace {

void zero_box(BBox& b) {
  b.min = b.max = {0.0f, 0.0f, 0.0f};
}

// Keeps the best two usable directional lights by |dot(direction, forward)|, smallest first.
void pick_directional(const std::vector<Light*>& list, Camera& camera, Scene::DirectionalPick& pick) {
  pick = Scene::DirectionalPick();
  D3DVECTOR forward;
  matrix_get_z_axis(forward, camera.get_world_matrix());
  Light* best = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    Light* l = list[i];
    if (l->type != Light::DIRECTIONAL || !l->is_usable()) continue;
    l->update();
    const GpuVector3& d = l->record().direction;
    // With unit vectors a light square to the view scores 0 and one along or against it scores 1,
    // so the lowest score lies most across the view.
    const float score = std::fabs(dot_product(D3DVECTOR{d.x, d.y, d.z}, forward));
    // With start values above 1, scores 0.9, 0.3 and 0.5 run like this: 0.9 becomes best, 0.3
    // replaces it and pushes 0.9 to second, then 0.5 replaces that second. Of the second light
    // only the score is kept.
    if (score < pick.best) {
      if (pick.chosen) pick.second = pick.best;
      pick.best = score;
      pick.chosen = pick.chosen ? 2 : 1;
      // Counts in the list passed in, so for a sector's pick it is an index into the sector's
      // lights, not the scene's.
      pick.light_number = static_cast<int32_t>(i);
      pick.direction = {d.x, d.y, d.z};
      const GpuColourValue& c = l->record().diffuse;
      pick.diffuse[0] = c.r;
      pick.diffuse[1] = c.g;
      pick.diffuse[2] = c.b;
      pick.diffuse[3] = c.a;
      best = l;
    } else if (score < pick.second) {
      pick.second = score;
      pick.chosen = 2;
    }
  }
  if (best && render_device.shader_cache)
    render_device.shader_cache->set_sun_light(static_cast<uint32_t>(best->device_index()));
}

}  // namespace

Scene::Scene() {
  zero_box(bounds);
}

Scene::~Scene() {
  free_all();
}

// The flags are cleared here because free_all() leaves them; the bounds stay as they are.
void Scene::reset() {
  free_all();
  flags = 0;
}

void Scene::clear(const BBox* new_bounds) {
  // Must come before the sectors are deleted, because freeing the tree writes to the sector of
  // each leaf. Sprites survive clear() and go only in free_all().
  free_tree();
  anti_portals.clear();
  visible_anti_portals = 0;
  while (!sectors.empty()) {
    delete sectors.back();
    sectors.pop_back();
  }
  visible.clear();
  delete_lights();
  delete base_mesh;
  base_mesh = nullptr;
  if (new_bounds) bounds = *new_bounds;
  free_overlay_mesh();
  clear_actors();
}

// Swapping with an empty vector gives its memory back, whereas the clear() of a vector keeps its
// capacity for reuse.
void Scene::free_all() {
  clear(nullptr);
  std::vector<SceneAntiPortal>().swap(anti_portals);
  std::vector<SceneActor*>().swap(sort_work);
  std::vector<SceneSector*>().swap(visible);
  std::vector<SceneSector*>().swap(sectors);
  std::vector<Light*>().swap(lights);
  std::vector<SceneActor*>().swap(actors);
  anti_portal_vertices_.clear();
  anti_portal_debug = 0;
  anti_portals_enabled = 1;
  delete_sprites();
  std::vector<SceneSector*>().swap(query_results);
  sun_light = nullptr;
}

// The scene takes ownership and deletes the mesh it held; null just drops that one. Without the
// equality test, setting the same mesh again would delete it and keep a dangling pointer.
void Scene::set_base_mesh(SceneMesh* m) {
  if (m == base_mesh) return;
  delete base_mesh;
  base_mesh = m;
}

void Scene::set_overlay_mesh(SceneMesh* m) {
  if (m == overlay_mesh) return;
  delete overlay_mesh;
  overlay_mesh = m;
}

void Scene::free_overlay_mesh() {
  delete overlay_mesh;
  overlay_mesh = nullptr;
}

// ---- sectors and the tree -----------------------------------------------------------------------

SceneSector* Scene::add_sector() {
  SceneSector* s = new SceneSector();
  s->owner = this;
  sectors.push_back(s);
  // build_tree() does nothing while a tree stands, so the old one must go or queries would miss
  // the new sector.
  free_tree();
  return s;
}

void Scene::remove_sector(SceneSector* sector) {
  auto it = std::find(sectors.begin(), sectors.end(), sector);
  if (it == sectors.end()) return;
  free_tree();
  sectors.erase(it);
  // The visible list of the last frame must not keep it.
  visible.erase(std::remove(visible.begin(), visible.end(), sector), visible.end());
  delete sector;
}

// Passes ownership to the caller, who must delete the sector; null means it was not in this scene.
SceneSector* Scene::detach_sector(SceneSector* sector) {
  auto it = std::find(sectors.begin(), sectors.end(), sector);
  if (it == sectors.end()) return nullptr;
  free_tree();
  sectors.erase(it);
  visible.erase(std::remove(visible.begin(), visible.end(), sector), visible.end());
  // Nothing of the scene reaches it any more: no actor stands in it, no portal leads into it.
  sector->remove_all_actors();
  sector->remove_all_portals();
  sector->owner = nullptr;
  return sector;
}

// Sector and actor numbers start at 1, while light() counts from 0.
SceneSector* Scene::sector(int i) const {
  return i >= 1 && i <= sector_count() ? sectors[static_cast<size_t>(i - 1)] : nullptr;
}

void Scene::set_sectors_active(uint8_t flag) {
  for (SceneSector* s : sectors) s->set_active(flag);
}

// Leaves live inside the vector, so each sector's pointer to its leaf is cleared before the nodes
// go.
void Scene::free_tree() {
  for (SceneTreeNode& node : tree)
    if (node.sector) node.sector->tree_leaf = nullptr;
  tree.clear();
}

// A tree with n leaves and two children per inner node has 2n - 1 nodes, 9 for 5 sectors. They are
// allocated at once because nodes point at each other, and growing the vector would move them.
// Sorting works on a copy, so sector numbers do not change.
void Scene::build_tree() {
  if (!tree.empty() || sectors.empty()) return;
  std::vector<SceneSector*> work(sectors);
  tree.assign(2 * sectors.size() - 1, SceneTreeNode());
  int next = 0;
  build_tree_node(nullptr, work, 0, static_cast<int>(work.size()), next);
}

SceneTreeNode* Scene::build_tree_node(SceneTreeNode* parent, std::vector<SceneSector*>& work, int start,
                                      int end, int& next_node) {
  if (start >= end) return nullptr;
  BBox box, centres;
  for (int i = start; i < end; ++i) {
    D3DVECTOR c;
    work[static_cast<size_t>(i)]->box.centre(c);
    if (i == start) {
      box = work[static_cast<size_t>(i)]->box;
      centres.set_point(c);
    } else {
      box.add_box(work[static_cast<size_t>(i)]->box);
      centres.add_point(c);
    }
  }
  // Splits along the axis where the box centres spread widest, with ties going to x, then y.
  const D3DVECTOR extent = centres.max - centres.min;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
  SceneTreeNode* node = &tree[static_cast<size_t>(next_node++)];
  node->parent = parent;
  node->axis = axis;
  node->left = node->right = nullptr;
  node->box = box;
  centres.centre(node->split_centre);
  if (end - start == 1) {
    node->sector = work[static_cast<size_t>(start)];
    node->sector->tree_leaf = node;
    return node;
  }
  auto coordinate = [axis](const D3DVECTOR& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  int split = (start + end) / 2;
  if (extent.x != 0.0f || extent.y != 0.0f || extent.z != 0.0f) {
    const float middle = coordinate(node->split_centre);
    int front = start, last = end - 1;
    // Centres 1, 9, 2, 8 with middle 5 end as 1, 2, 8, 9 and front at 2. After a swap front stays,
    // because the entry just brought in is still untested.
    while (front <= last) {
      D3DVECTOR c;
      work[static_cast<size_t>(front)]->box.centre(c);
      if (coordinate(c) < middle) {
        ++front;
      } else {
        std::swap(work[static_cast<size_t>(front)], work[static_cast<size_t>(last)]);
        --last;
      }
    }
    // An empty side would pass the same range down again without end, so both halves must hold at
    // least one sector.
    split = front;
    // Centres too close for the float middle to part them are halved instead.
    if (split == start || split == end) split = (start + end) / 2;
  }
  node->left = build_tree_node(node, work, start, split, next_node);
  node->right = build_tree_node(node, work, split, end, next_node);
  return node;
}

namespace {

// The walk below a node whose box meets the query: a child is entered only when its box meets it
// too, so that most of the nodes tested cost no call.
void collect_below(const SceneTreeNode& node, const BBox& query, std::vector<SceneSector*>& out) {
  if (node.sector) out.push_back(node.sector);
  if (node.left && node.left->box.overlaps(query)) collect_below(*node.left, query, out);
  if (node.right && node.right->box.overlaps(query)) collect_below(*node.right, query, out);
}

}  // namespace

// Tests the top box here, since collect_below() takes it for granted that its own node meets the
// query.
void SceneTreeNode::collect_in_box(const BBox& query, std::vector<SceneSector*>& out) const {
  if (box.overlaps(query)) collect_below(*this, query, out);
}

void SceneTreeNode::collect_on_segment(const Segment& segment, std::vector<SceneSector*>& out) const {
  if (!segment_intersects_box(segment, box)) return;
  if (sector) out.push_back(sector);
  if (left) left->collect_on_segment(segment, out);
  if (right) right->collect_on_segment(segment, out);
}

// A box outside the view or occluded cuts off everything below it; a null camera skips both tests.
// Inactive sectors are left out here, though the box and segment queries return them.
void SceneTreeNode::collect_visible(Camera* camera, std::vector<SceneSector*>& out) const {
  if (camera && (camera->box_visible(box) == 0 || camera->box_occluded(box))) return;
  if (sector && sector->is_active()) out.push_back(sector);
  if (left) left->collect_visible(camera, out);
  if (right) right->collect_visible(camera, out);
}

// The returned list lasts until the next query that uses query_results, and removing a sector does
// not take it out of there. Go by count, not by the pointer, which may be non-null when nothing
// was found.
SceneSector* const* Scene::sectors_in_box(const BBox& box, int& count) {
  build_tree();
  query_results.clear();
  if (sectors.empty() || tree.empty()) {
    count = 0;
    return nullptr;
  }
  tree[0].collect_in_box(box, query_results);
  count = static_cast<int>(query_results.size());
  return query_results.data();
}

void Scene::sectors_in_box(const BBox& box, std::vector<SceneSector*>& out) {
  build_tree();
  out.clear();
  if (!sectors.empty() && !tree.empty()) tree[0].collect_in_box(box, out);
}

// Narrows a list the caller already holds instead of walking the tree. It does not build the tree,
// so sectors without a leaf are skipped. The two vectors must be different objects, as out is
// emptied before held is read.
void Scene::pick_sectors_in_box(const BBox& box, const std::vector<SceneSector*>& held,
                                std::vector<SceneSector*>& out) {
  out.clear();
  // The tree enters a leaf when its box meets the query, and the boxes above it hold the leaf's.
  for (SceneSector* s : held)
    if (s->tree_leaf && s->tree_leaf->box.overlaps(box)) out.push_back(s);
}

SceneSector* const* Scene::sectors_on_segment(const Segment& segment, int& count) {
  build_tree();
  query_results.clear();
  if (sectors.empty() || tree.empty()) {
    count = 0;
    return nullptr;
  }
  tree[0].collect_on_segment(segment, query_results);
  count = static_cast<int>(query_results.size());
  return query_results.data();
}

SceneSector* const* Scene::visible_sectors(Camera& camera, int& count) {
  build_tree();
  query_results.clear();
  if (sectors.empty() || tree.empty()) {
    count = 0;
    return nullptr;
  }
  tree[0].collect_visible(&camera, query_results);
  count = static_cast<int>(query_results.size());
  return query_results.data();
}

// Distances are worked out once per sector, and the stable sort keeps sectors at equal distance in
// their given order.
void Scene::sort_sectors_by_plane(SceneSector** list, int count, const D3DXPLANE& plane) {
  if (!list || count < 2) return;
  std::vector<std::pair<float, SceneSector*>> keyed;
  keyed.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    keyed.emplace_back(plane_box_near_distance(plane, list[i]->box, nullptr), list[i]);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < count; ++i) list[i] = keyed[static_cast<size_t>(i)].second;
}

// ---- actors, lights, sprites --------------------------------------------------------------------

void Scene::add_actor(SceneActor* actor) {
  if (!actor || std::find(actors.begin(), actors.end(), actor) != actors.end()) return;
  actors.push_back(actor);
  actor->set_scene(this);
}

void Scene::remove_actor(SceneActor* actor) {
  if (!actor) return;
  actor->set_scene(nullptr);
  auto it = std::find(actors.begin(), actors.end(), actor);
  if (it != actors.end()) actors.erase(it);
}

void Scene::clear_actors() {
  for (auto it = actors.rbegin(); it != actors.rend(); ++it) (*it)->set_scene(nullptr);
  actors.clear();
}

SceneActor* Scene::actor(int i) const {
  return i >= 1 && i <= actor_count() ? actors[static_cast<size_t>(i - 1)] : nullptr;
}

Light* Scene::add_light() {
  lights.push_back(new Light());
  return lights.back();
}

void Scene::remove_light(Light* light) {
  auto it = std::find(lights.begin(), lights.end(), light);
  if (it == lights.end()) return;
  lights.erase(it);
  if (sun_light == light) sun_light = nullptr;
  delete light;
}

void Scene::delete_lights() {
  while (!lights.empty()) {
    delete lights.back();
    lights.pop_back();
  }
  sun_light = nullptr;
}

Light* Scene::light(int i) const {
  return i >= 0 && i < light_count() ? lights[static_cast<size_t>(i)] : nullptr;
}

// Passing null clears only the pointer; the shader cache keeps the light index it had.
void Scene::set_sun_light(Light* light) {
  sun_light = light;
  if (light && render_device.shader_cache)
    render_device.shader_cache->set_sun_light(static_cast<uint32_t>(light->device_index()));
}

void Scene::enable_lights() {
  for (Light* l : lights)
    if (l->is_usable()) l->enable();
}

void Scene::disable_lights() {
  for (auto it = lights.rbegin(); it != lights.rend(); ++it)
    if ((*it)->is_usable()) (*it)->disable();
}

// The answer is a position counted from 1, the existing one for a sprite already listed. Removing
// a sprite moves later ones down by one.
int Scene::add_sprite(SceneSprite* sprite) {
  auto it = std::find(sprites.begin(), sprites.end(), sprite);
  if (it != sprites.end()) return static_cast<int>(it - sprites.begin()) + 1;
  sprites.push_back(sprite);
  return static_cast<int>(sprites.size());
}

void Scene::remove_sprite(SceneSprite* sprite) {
  auto it = std::find(sprites.begin(), sprites.end(), sprite);
  if (it != sprites.end()) sprites.erase(it);
}

void Scene::delete_sprites() {
  for (SceneSprite* s : sprites) {
    s->destroy(0);
    delete s;
  }
  std::vector<SceneSprite*>().swap(sprites);
}

// ---- flags --------------------------------------------------------------------------------------

void Scene::set_shadows(int on) {
  if (on)
    flags |= FLAG_SHADOWS;
  else
    flags &= ~FLAG_SHADOWS;
}

// With the flag off, shadows still count as on during a cut scene of scenario 1 if there are at
// least 4 stencil bits.
bool Scene::shadows_enabled() const {
  if (flags & FLAG_SHADOWS) return true;
  return render_device.stencil_bits >= 4 && engine_imports.scenario_number() == 1 &&
         engine_imports.cut_scene_active();
}

// ---- anti-portals -------------------------------------------------------------------------------

int Scene::add_anti_portal() {
  anti_portals.emplace_back();
  // This index holds only until cull_anti_portals() reorders the list or an earlier entry is
  // erased.
  return anti_portal_count() - 1;
}

// Erases entry i alone. The visible ones stand at the front, so the count drops when i lies among
// them.
void Scene::clear_anti_portals(int i) {
  if (i < 0 || i >= anti_portal_count()) return;
  anti_portals.erase(anti_portals.begin() + i);
  if (i < visible_anti_portals) --visible_anti_portals;
}

void Scene::cull_anti_portals(Camera& camera) {
  if (!anti_portals_enabled) {
    visible_anti_portals = 0;
    return;
  }
  camera.update_projection();
  visible_anti_portals = 0;
  int i = anti_portal_count() - 1;
  // Gathers accepted entries at the front. With A B C D, where B and D are accepted, D swaps with
  // A to give D B C A, then A and C are passed over and B stays at 1, leaving two visible. After a
  // swap i stays put, as the entry brought in is untested.
  while (i >= visible_anti_portals) {
    if (camera.cull_by_anti_portal(anti_portals[static_cast<size_t>(i)])) {
      std::swap(anti_portals[static_cast<size_t>(i)],
                anti_portals[static_cast<size_t>(visible_anti_portals)]);
      ++visible_anti_portals;
    } else {
      --i;
    }
  }
  if (anti_portal_debug) {
    // Four corners per visible anti-portal, drawn unlit (vertex format 4) in both windings.
    struct DebugVertex {
      D3DVECTOR position;
      uint32_t diffuse;
      float u, v;
    };
    static_assert(sizeof(DebugVertex) == 24);
    anti_portal_vertices_.resize(static_cast<size_t>(visible_anti_portals) * 4 * sizeof(DebugVertex));
    auto* out = reinterpret_cast<DebugVertex*>(anti_portal_vertices_.data());
    for (int a = 0; a < visible_anti_portals; ++a)
      for (int k = 0; k < 4; ++k)
        out[a * 4 + k] = {anti_portals[static_cast<size_t>(a)].head.corners[k], 0xFFF0F0F0u, 0, 0};
  }
}

void Scene::draw_anti_portal_debug() {
  // A quad takes 96 bytes, four vertices of 24, so 192 bytes are two quads.
  const size_t quads = anti_portal_vertices_.size() / (4 * 24);
  if (!quads || !render_device.device) return;
  std::vector<uint16_t> indices;
  for (size_t q = 0; q < quads; ++q) {
    const uint16_t b = static_cast<uint16_t>(q * 4);
    // Two triangles per side, the second pair in reverse order, so the quad shows whichever
    // winding is culled.
    const uint16_t tri[12] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3),
                              b, uint16_t(b + 2), uint16_t(b + 1), b, uint16_t(b + 3), uint16_t(b + 2)};
    indices.insert(indices.end(), tri, tri + 12);
  }
  const uint32_t vertices = static_cast<uint32_t>(quads * 4);
  // The quads are drawn together or not at all: nothing is split when they exceed the shared
  // buffers.
  if (vertices > RenderDevice::DYNAMIC_VERTICES || indices.size() > RenderDevice::DYNAMIC_INDICES) return;
  render_device.want_render_mode(5);
  render_device.want_stage_mode(0);
  render_device.want_flags(0);
  GpuMaterial m;
  m.ambient = GpuColourValue{0.0f, 0.0f, 0.0f, 1.0f};
  render_device.device->set_material(&m);
  const GpuMatrix identity = GpuMatrix::identity();
  render_device.device->set_transform(D3DTS_WORLD, &identity);
  render_device.append_vertices(4, anti_portal_vertices_.data(), vertices);
  render_device.append_indices(indices.data(), static_cast<uint32_t>(indices.size()), 0);
  // Sends the modes stated above to the device, so it has to follow them and precede the draw.
  render_device.set_material_states(0);
  render_device.draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(indices.size() / 3));
}

void Scene::pick_directional_lights(Camera& camera) {
  pick_directional(lights, camera, directional_pick);
}

// Writes to the owner's single pick, replacing what the scene or another sector chose before; a
// sector without an owner does nothing.
void SceneSector::pick_directional_lights(Camera& camera) {
  if (!owner) return;
  pick_directional(lights, camera, owner->directional_pick);
}
