/*
 * Keeps the contents of one box of the scene and draws them for a camera, a pass type and a sort
 * group. Actors hang in a linked list through their own links, mirrored by an array in the same
 * order, and both must change together. A draw turns the sector's usable lights on, draws the
 * meshes and projectors in group 1, then the group's actors, and turns the lights off again.
 * Meshes, far actor, lights, projectors and portals are deleted with the sector, while actors in
 * the list are merely detached. The last part bakes light colours into vertices.
 */
#include "engine3d/scene_sector.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/portal.h"
#include "engine3d/projector.h"
#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"

namespace {

constexpr float FADE_START = 1450.0f;
constexpr float FADE_END = 3072.0f;

// The drawable actors of one group whose visibility holds, in list order.
template <typename Fn>
void for_each_visible(SceneActor* oldest, Camera& camera, int type, int group, Fn fn) {
  // The newer link is read after fn returns, so fn must not unlink or delete the actor it is
  // given.
  for (SceneActor* a = oldest; a; a = a->newer)
    if (a->sort_group() == group && a->check_visible(camera, type)) fn(a);
}

}  // namespace

SceneSector::~SceneSector() {
  free();
}

// Frees first, so a sector in use can be set up again. The owner and the tree leaf are left as
// they were.
void SceneSector::init(const BBox& sector_box) {
  free();
  box = sector_box;
  mesh = far_mesh = nullptr;
  far_actor = nullptr;
  unlit = 0;
  active_ = 1;
}

// Leaves the pointers null and the containers empty, so a second call, as from init and later the
// destructor, finds nothing to delete twice.
void SceneSector::free() {
  remove_all_actors();
  while (!lights.empty()) {
    delete lights.back();
    lights.pop_back();
  }
  lights.shrink_to_fit();
  delete mesh;
  delete far_mesh;
  delete far_actor;
  mesh = far_mesh = nullptr;
  far_actor = nullptr;
  clip_plane_count = 0;
  for (Projector* p : projectors) delete p;
  projectors.clear();
  projectors.shrink_to_fit();
  remove_all_portals();
}

void SceneSector::remove_all_portals() {
  // A portal joins two sectors: when one of them goes, so does the portal.
  while (!portals.empty()) {
    // The portal is asked for its other sector before it is deleted, and that sector drops its
    // pointer first, so neither list keeps a dead portal and it is deleted once.
    Portal* p = portals.back();
    portals.pop_back();
    if (SceneSector* other = p->other_sector(this)) other->forget_portal(p);
    delete p;
  }
}

void SceneSector::set_mesh(SceneMesh* m) {
  // Setting the same mesh again must do nothing; otherwise the delete below would destroy the mesh
  // about to be kept.
  if (m == mesh) return;
  delete mesh;
  mesh = m;
}

void SceneSector::set_far_mesh(SceneMesh* m) {
  if (m == far_mesh) return;
  delete far_mesh;
  far_mesh = m;
}

void SceneSector::set_far_actor(SceneActor* a) {
  if (a == far_actor) return;
  delete far_actor;
  far_actor = a;
}

// ---- actor list --------------------------------------------------------------------------------

void SceneSector::unlink(SceneActor* actor) {
  // The list is found through the actor's own sector field, so callers change that field after
  // this call. With no sector there is nothing to patch and the links are just cleared.
  SceneSector* from = actor->sector;
  if (from) {
    if (actor->older)
      actor->older->newer = actor->newer;
    else if (from->oldest == actor)
      from->oldest = actor->newer;
    if (actor->newer)
      actor->newer->older = actor->older;
    else if (from->newest == actor)
      from->newest = actor->older;
    // Goes by the flag set on entry rather than by the actor's present kind, so the count stays
    // right if the kind has changed since.
    if (actor->counted_other) --from->other_actors;
    // Actors leave mostly from the new end.
    auto& list = from->in_order;
    // A reverse iterator's base lies one element further on, hence the next: in A, B, C, finding B
    // has its base at C, and the step moves it back to B.
    if (const auto at = std::find(list.rbegin(), list.rend(), actor); at != list.rend())
      list.erase(std::next(at).base());
  }
  actor->counted_other = 0;
  actor->newer = actor->older = nullptr;
}

void SceneSector::add_actor(SceneActor* actor) {
  if (!actor) return;
  // An actor already here keeps its place in the order and just has its link set again. One from
  // another sector is unlinked there before it joins at the newest end.
  if (actor->sector != this) {
    unlink(actor);
    actor->older = newest;
    actor->newer = nullptr;
    if (newest)
      newest->newer = actor;
    else
      oldest = actor;
    newest = actor;
    in_order.push_back(actor);
    actor->sector = this;
    if (actor->kind != SceneActor::KIND_UNIT) {
      actor->counted_other = 1;
      ++other_actors;
    }
  }
  actor->set_sector_link(this);
}

void SceneSector::remove_actor(SceneActor* actor) {
  if (!actor) return;
  unlink(actor);
  actor->sector = nullptr;
  actor->set_sector_link(nullptr);
}

void SceneSector::remove_all_actors() {
  SceneActor* a = newest;
  while (a) {
    // Read before the links are cleared in the next line, which would otherwise end the walk at
    // the first actor.
    SceneActor* next = a->older;
    a->newer = a->older = nullptr;
    a->counted_other = 0;
    a->set_sector_link(nullptr);
    a = next;
  }
  oldest = newest = nullptr;
  in_order.clear();
  other_actors = 0;
}

SceneActor* SceneSector::next_actor(const SceneActor* actor) const {
  return actor ? actor->newer : nullptr;
}

SceneActor* SceneSector::prev_actor(const SceneActor* actor) const {
  return actor ? actor->older : nullptr;
}

// ---- lights, projectors, portals ----------------------------------------------------------------

Light* SceneSector::add_light() {
  lights.push_back(new Light());
  return lights.back();
}

// A light that is not in this sector's list is left alone and not deleted.
void SceneSector::remove_light(Light* light) {
  auto it = std::find(lights.begin(), lights.end(), light);
  if (it == lights.end()) return;
  lights.erase(it);
  delete light;
}

void SceneSector::delete_lights() {
  while (!lights.empty()) {
    delete lights.back();
    lights.pop_back();
  }
}

Light* SceneSector::light(int i) const {
  return i >= 0 && i < light_count() ? lights[static_cast<size_t>(i)] : nullptr;
}

// The sector takes ownership: free deletes what was added here.
void SceneSector::add_projector(Projector* projector) {
  if (projector) projectors.push_back(projector);
}

void SceneSector::add_portal(Portal* portal) {
  if (portal) portals.push_back(portal);
}

// Does not delete, which lets the sector that is removing a portal tell the other one and then
// delete it itself.
void SceneSector::forget_portal(Portal* portal) {
  auto it = std::find(portals.begin(), portals.end(), portal);
  if (it != portals.end()) portals.erase(it);
}

void SceneSector::remove_portal(Portal* portal) {
  auto it = std::find(portals.begin(), portals.end(), portal);
  if (it == portals.end()) return;
  portals.erase(it);
  if (SceneSector* other = portal->other_sector(this)) other->forget_portal(portal);
  delete portal;
}

// ---- drawing ------------------------------------------------------------------------------------

bool SceneSector::fade(SceneMesh* m, const BBox& sector_box, Camera& camera) {
  D3DVECTOR centre;
  sector_box.centre(centre);
  // The distance is flat, in x and y, and runs from the view's target, not the eye; height plays
  // no part.
  const float dx = centre.x - camera.view.target.x, dy = centre.y - camera.view.target.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  if (d <= FADE_START) {
    m->set_tint_enabled(0);
    return true;
  }
  if (d > FADE_END) return false;
  // Falls in a straight line from 255 to 0 across the fade range: at distance 2261, 811 of 1622
  // units in, it is 127.5, cut to 127.
  const int alpha = static_cast<int>(255.0f - (d - FADE_START) / (FADE_END - FADE_START) * 255.0f);
  m->set_tint_enabled(1);
  D3DCOLOR tint = 0;
  Colour(255, 255, 255, alpha).to_d3dcolor(&tint);
  m->set_tint(tint);
  m->clear_material_flags(0x0F00);
  return true;
}

void SceneSector::render_far(Camera& camera, int type) {
  if (!camera.sees_all) {
    if (far_mesh && far_mesh->has_geometry() && fade_far_mesh(camera)) far_mesh->render(camera, type, 0);
    // The fade comes last in the condition because it also sets the tint, so it runs just for an
    // actor that can be drawn.
    if (far_actor && far_actor->can_draw() && fade_far_actor(camera)) far_actor->render(camera, type);
    return;
  }
  // Seen from everywhere at once: whole and half faded, the two ways play draws them.
  auto both = [](SceneMesh* m, auto&& draw) {
    // The tint is left on at the end. That does no harm to the ordinary path, where fade sets it
    // afresh before a draw.
    m->set_tint_enabled(0);
    draw();
    m->set_tint_enabled(1);
    D3DCOLOR tint = 0;
    Colour(255, 255, 255, 128).to_d3dcolor(&tint);
    m->set_tint(tint);
    draw();
  };
  if (far_mesh && far_mesh->has_geometry()) both(far_mesh, [&] { far_mesh->render(camera, type, 0); });
  if (far_actor && far_actor->can_draw() && far_actor->mesh)
    both(far_actor->mesh, [&] { far_actor->render(camera, type); });
}

bool SceneSector::fade_far_mesh(Camera& camera) {
  return far_mesh && fade(far_mesh, box, camera);
}

bool SceneSector::fade_far_actor(Camera& camera) {
  return far_actor && far_actor->mesh && fade(far_actor->mesh, box, camera);
}

void SceneSector::draw_actors(Camera& camera, int type, int group) {
  // An actor that add_to_batch refuses is drawn at once; the others wait in this list and are
  // flushed after the walk.
  SceneBatch* batches = nullptr;
  auto draw = [&](SceneActor* a) {
    if (!a->add_to_batch(camera, type, &batches)) a->render(camera, type);
  };
  if (type == 1) {
    for_each_visible(oldest, camera, type, group, draw);
  } else {
    std::vector<SceneActor*> local;
    // The scene's array is borrowed as scratch space to spare an allocation per call, so its
    // contents hold only until the next sector sorts.
    std::vector<SceneActor*>& sorted = owner ? owner->sort_array() : local;
    sorted.clear();
    for_each_visible(oldest, camera, type, group, [&](SceneActor* a) { sorted.push_back(a); });
    // Largest depth first, and stable, so actors of equal depth keep their list order: depths 5,
    // 9, 5 become 9, 5, 5 with the older 5 ahead.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SceneActor* a, const SceneActor* b) { return a->depth > b->depth; });
    for (SceneActor* a : sorted) draw(a);
  }
  for (SceneBatch* b = batches; b; b = b->next_batch) b->flush(camera, type, -1);
}

void SceneSector::render(Camera& camera, int type, int group) {
  for (Light* l : lights)
    if (l->is_usable()) l->enable();
  // The group test keeps the meshes from being drawn again in groups 2 and 3. With a render queue,
  // the type 1 meshes come from queue_render instead.
  if (group == 1 && (type != 1 || !camera.render_queue)) {
    if (scene_switches.draw_sector_meshes && mesh && mesh->has_geometry()) {
      mesh->render(camera, type, 0);
      if (!projectors.empty()) render_projectors(camera, type);
    }
    if (scene_switches.draw_sector_extras) render_far(camera, type);
  }
  draw_actors(camera, type, group);
  for (auto it = lights.rbegin(); it != lights.rend(); ++it)
    if ((*it)->is_usable()) (*it)->disable();
}

// Draws the sector mesh again with projector textures, as many per draw as there are stages, up to
// 4. Ten active projectors on 4 stages take three draws of 4, 4 and 2.
void SceneSector::render_projectors(Camera& camera, int type) {
  GpuDevice* device = render_device.device;
  if (!device || !mesh) return;
  const GpuCaps& caps = render_device.caps;
  uint32_t stages = std::min({caps.max_texture_blend_stages, caps.max_simultaneous_textures, 4u});
  if (stages == 0) return;
  GpuMatrix view;
  device->get_transform(D3DTS_VIEW, &view);
  D3DMATRIX camera_to_world;
  D3DMATRIX v;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) v.m[r][c] = view.m[r][c];
  // The inverted view matrix leads from camera space to world space; update_matrix builds each
  // texture transform from it.
  matrix_inverse(camera_to_world, v);
  size_t i = 0;
  while (i < projectors.size()) {
    MaterialOverride m;
    m.render_mode = 19;
    m.flags = 0x110;
    uint32_t used = 0;
    // The index carries on from the last draw, and a skipped projector uses up no stage.
    for (; i < projectors.size() && used < stages; ++i) {
      const Projector* p = projectors[i];
      // A disabled projector or one without a texture casts nothing.
      if (p->disabled || !p->get_texture()) continue;
      D3DMATRIX t;
      p->update_matrix(camera_to_world, t);
      GpuMatrix g;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) g.m[r][c] = t.m[r][c];
      device->set_transform(D3DTS_TEXTURE0 + used, &g);
      m.textures[used++] = p->get_texture();
    }
    // Reached when the projectors left over are all disabled or without texture, so no empty draw
    // is made.
    if (!used) break;
    // The number of textures goes into the low bits: three give 0x2000003.
    m.stage_mode = used | 0x2000000u;
    mesh->render_with_material(camera, type, m);
  }
}

void SceneSector::queue_render(RenderQueue& queue, Camera& camera, int type) {
  // The handle from the last call is passed in and the returned one kept, so the light holds on to
  // its queue entry between calls.
  for (Light* l : lights) l->queue_handle = queue.add_light(l->queue_handle, *l);
  queue_lights = queue.add_light_set(queue_lights, *this);
  // Set before the meshes and actors are queued, so that the batch key already names this sector's
  // lights.
  queue.current_batch_key().light_set = queue_lights;
  if (scene_switches.queue_sector_meshes) {
    if (mesh && mesh->has_geometry()) mesh->queue_render(queue, camera, type);
    if (far_mesh && far_mesh->has_geometry()) far_mesh->queue_render(queue, camera, type);
    if (far_actor && far_actor->can_draw()) far_actor->queue_render(queue, camera, type);
  }
  if (!scene_switches.queue_actors) return;
  // The limit holds back the actors alone; the sector's meshes have been queued by now.
  if (camera.distance_limit_on && !camera.box_before_limit(box)) return;
  for (int group = 1; group <= 3; ++group) {
    if (type == 1) {
      for_each_visible(oldest, camera, type, group,
                       [&](SceneActor* a) { a->queue_render(queue, camera, type); });
    } else {
      std::vector<SceneActor*> local;
      std::vector<SceneActor*>& sorted = owner ? owner->sort_array() : local;
      sorted.clear();
      for_each_visible(oldest, camera, type, group, [&](SceneActor* a) { sorted.push_back(a); });
      std::stable_sort(sorted.begin(), sorted.end(),
                       [](const SceneActor* a, const SceneActor* b) { return a->depth > b->depth; });
      for (SceneActor* a : sorted) a->queue_render(queue, camera, type);
    }
  }
}

void SceneSector::render_mirrors(Camera& camera) {
  if (!camera.box_visible(box)) return;
  auto mirror = [&](SceneMesh* m) {
    if (m && m->has_geometry() && m->has_transparent_material()) m->render_mirror(camera);
  };
  mirror(mesh);
  mirror(far_mesh);
  for (SceneActor* a = oldest; a; a = a->newer) {
    if (!a->can_draw()) continue;
    // Actors are tested one by one, since a visible box may hold actors that are out of view.
    if (camera.sphere_visible(a->get_sphere(true), 0.0f) == 0) continue;
    mirror(a->mesh);
  }
}

// Like group 1 of render, but without the scene switches or the render queue test, and without the
// actors of the list.
void SceneSector::render_for_shadows(Camera& camera, int type) {
  if (type != 1) return;
  for (Light* l : lights)
    if (l->is_usable()) l->enable();
  if (mesh && mesh->has_geometry()) {
    mesh->render(camera, type, 0);
    if (!projectors.empty()) render_projectors(camera, type);
  }
  render_far(camera, type);
  for (auto it = lights.rbegin(); it != lights.rend(); ++it)
    if ((*it)->is_usable()) (*it)->disable();
}

void SceneSector::render_lit(SceneMesh& plane, Camera& camera, int type) {
  GpuDevice* device = render_device.device;
  const int bits = render_device.stencil_bits;
  // The owner is tested first because the rest reads through it, and a sector without actors has
  // nothing in it to cast a shadow.
  const bool shadows = owner && owner->shadows_enabled() && oldest && device && bits >= 4;
  if (shadows) {
    device->clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    device->set_render_state(D3DRS_STENCILENABLE, 1);
    device->set_render_state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->set_render_state(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->set_render_state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->set_render_state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    // The reference is the top stencil bit: 128 with 8 bits, 8 with 4.
    device->set_render_state(D3DRS_STENCILREF, 1u << (bits - 1));
    device->set_render_state(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    device->set_render_state(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
  }
  plane.render(camera, type, 0);
  if (shadows) render_shadow_volumes(camera, owner->light_array(), owner->light_count(), bits);
}

namespace {

// Adds factor x colour to the r, g and b bytes of a diffuse word, each clamped to 255.
void add_light(uint32_t& diffuse, const Colour& c, float factor) {
  // Written as a negated test so that NaN is turned away along with zero and negative factors,
  // such as a surface facing away from the light.
  if (!(factor > 0.0f)) return;
  auto channel = [&](int shift, uint8_t value) {
    // A byte of 200 with factor 0.5 and value 160 reaches 280 and is held at 255; without the
    // limit it would spill into the next channel.
    const float v = static_cast<float>((diffuse >> shift) & 0xFF) + factor * static_cast<float>(value);
    const uint32_t b = v >= 255.0f ? 255u : static_cast<uint32_t>(v);
    diffuse = (diffuse & ~(0xFFu << shift)) | b << shift;
  };
  channel(16, c.r);
  channel(8, c.g);
  channel(0, c.b);
}

// Holds the light list by reference, so the list must outlive the visitor, as it does in
// bake_vertex_lighting.
class Baker : public SceneMesh::VertexVisitor {
 public:
  Baker(const std::vector<Light*>& used, D3DCOLOR base) : used_(used), base_(base) {}
  void vertex(const D3DVECTOR& position, const D3DVECTOR* normal, uint32_t& diffuse) override {
    // Keeps the alpha and starts the colour again from the base, so baking twice does not add the
    // lights twice.
    diffuse = (diffuse & 0xFF000000u) | (base_ & 0x00FFFFFFu);
    for (const Light* l : used_) {
      const GpuLight& r = l->record();
      float factor = 0.0f;
      switch (l->type) {
        case Light::AMBIENT:
          factor = l->intensity;
          break;
        case Light::DIRECTIONAL:
          if (normal)
            factor =
                dot_product(*normal, D3DVECTOR{r.direction.x, r.direction.y, r.direction.z}) * l->intensity;
          break;
        case Light::SPOT:
          factor = 1.0f;
          break;
        case Light::POINT: {
          if (!normal) break;
          const D3DVECTOR to = l->sphere.centre - position;
          const float d = length(to);
          // Also keeps a zero radius out of the division below.
          if (d > l->sphere.radius || l->sphere.radius <= 0.0f) break;
          D3DVECTOR unit = to;
          vector_normalize(unit);
          // Fades evenly to zero at the radius: head on, at 2.5 of radius 10 with intensity 1, the
          // factor is 0.75.
          factor = dot_product(*normal, unit) * (1.0f - d / l->sphere.radius) * l->intensity;
          break;
        }
        default:
          break;
      }
      add_light(diffuse, l->colour, factor);
    }
  }

 private:
  const std::vector<Light*>& used_;
  D3DCOLOR base_;
};

}  // namespace

void SceneSector::bake_vertex_lighting(SceneMesh& plane, D3DCOLOR colour) {
  Sphere owner_sphere;
  const bool of_actor = plane.owner_sphere(owner_sphere);
  std::vector<Light*> used;
  for (Light* l : lights) {
    if (!l->is_on() || !l->is_baked()) continue;
    // Point lights alone can be ruled out by reach; the other types are kept wherever the actor
    // stands.
    if (l->type == Light::POINT && of_actor && !owner_sphere.overlaps(l->sphere)) continue;
    // Brought up to date before the visitor reads the light's record.
    l->update();
    used.push_back(l);
  }
  Baker baker(used, colour);
  if (plane.visit_vertices(baker) && !used.empty()) plane.mark_changed(2);
}
