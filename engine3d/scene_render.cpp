// One view of a scene: the sky, clouds, lightning and sprites, the visible sectors (through the box
// tree, or through portals), the opaque pass front to back, the stencil shadows, the transparent pass
// back to front, and the glow lights.
#include <algorithm>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"
#include "engine3d/scene_sprite.h"
#include "engine3d/shader_cache.h"

namespace {

constexpr uint32_t SCATTERING_SKY = 16;

void set_stencil_marking(uint32_t state, uint32_t value) {
  render_device.device->set_render_state(state, value);
}

// The scattering block of the frame: the "Lightning" key's during a strike, else the light
// system's current one (null: the shader cache keeps its own).
const ScatterParams* frame_scatter_params() {
  if (engine_imports.strike_active())
    if (const ScatterParams* p = engine_imports.lightning_scatter_params()) return p;
  return engine_imports.scatter_params();
}

}  // namespace

// Compares the sector's flag with lights_off, the state left by the last switch, so a run of
// equally lit sectors costs one enable or disable. The sun light is passed on before the early
// return, even when nothing switches.
void Scene::switch_lights_for(SceneSector& sector) {
  if (render_device.shader_cache && sun_light)
    render_device.shader_cache->set_sun_light(static_cast<uint32_t>(sun_light->device_index()));
  if (sector.unlit == lights_off) return;
  if (sector.unlit)
    disable_lights();
  else
    enable_lights();
  lights_off = sector.unlit;
}

// Draws the sectors of visible for one pass, in three sort groups. It relies on the list running
// from near to far, since type 1 walks it forwards and other types backwards: with three sectors,
// type 2 takes indices 2, 1, 0.
void Scene::draw_sectors(Camera& camera, int type) {
  const int count = visible_count();
  const bool portals = camera.portal_mode && camera.current_sector;
  auto draw = [&](SceneSector* s, int group) {
    // A sector's planes are added just before its draw and cleared right after, so they do not cut
    // the next sector.
    if (portals)
      for (int p = 0; p < s->clip_plane_count; ++p) camera.add_clip_plane(s->clip_planes[p]);
    switch_lights_for(*s);
    s->render(camera, type, group);
    if (portals) camera.clear_clip_planes();
  };
  // Opaque front to back, transparent back to front.
  auto at = [&](int i) { return visible[static_cast<size_t>(type == 1 ? i : count - 1 - i)]; };
  // For sectors A and B this gives A1 B1 A2 B2 A3 B3; the other branch finishes a sector first, A1
  // A2 A3 B1 B2 B3.
  if (pass_major) {
    for (int g = 1; g <= 3; ++g)
      for (int i = 0; i < count; ++i) draw(at(i), g);
  } else {
    for (int i = 0; i < count; ++i)
      for (int g = 1; g <= 3; ++g) draw(at(i), g);
  }
}

void Scene::render(Camera& camera) {
  GpuDevice* device = render_device.device;
  const bool perspective = camera.view.projection == 0;

  // 1. Sky, centred on the eye.
  if (scene_switches.draw_sky_and_clouds && perspective && base_mesh && base_mesh->has_geometry()) {
    if (Frame* f = base_mesh->get_frame()) {
      // The eye goes into the translation row of the frame's matrix, so moving the camera brings
      // it no nearer to the sky. The direct write to local is why invalidate follows.
      const D3DVECTOR eye = camera.eye_position();
      f->local.m[3][0] = eye.x;
      f->local.m[3][1] = eye.y;
      f->local.m[3][2] = eye.z;
      f->invalidate();
    }
    if (base_mesh->mesh_material_count() > 0 && base_mesh->material_stage_mode(0) == SCATTERING_SKY &&
        render_device.shader_cache)
      if (const ScatterParams* p = frame_scatter_params()) render_device.shader_cache->set_scatter_params(*p);
    base_mesh->render(camera, 1, 0);
  }
  // 2., 3. Clouds and lightning.
  if (scene_switches.draw_sky_and_clouds && base_mesh && engine_imports.clouds_enabled())
    engine_imports.draw_clouds(camera, 1);
  engine_imports.draw_lightning(camera);

  // 4. Sprites.
  for (SceneSprite* sprite : sprites) {
    sprite->update(camera);
    const float hw = sprite->half_width(), hh = sprite->half_height();
    const float radius = hw > hh ? hw : hh;
    if (camera.point_visible(sprite->offset_position(camera, radius), radius) != 0)
      if (SceneMesh* plane = sprite->plane()) plane->render(camera, 1, 0);
  }

  // 5. Clip planes, occluders, lights.
  camera.apply_device_clip_planes();
  cull_anti_portals(camera);
  // Turning the lights on and zeroing lights_off belong together: with a stale value
  // switch_lights_for could return early and leave the first sector under the wrong lighting.
  enable_lights();
  lights_off = 0;

  // 6., 7. The visible sectors.
  visible.clear();
  // Cleared first, because the test further down takes a null here as the sign that portals gave
  // no list, be it that the mode is off or that the target lies in no sector.
  camera.current_sector = nullptr;
  if (camera.portal_mode) {
    // The loop runs to the end, so where boxes overlap the last matching sector wins.
    for (SceneSector* s : sectors)
      if (s->box.contains(camera.view.target)) camera.current_sector = s;
    if (camera.current_sector) portal_traversal(camera, camera.current_sector);
  }
  if (!camera.current_sector) {
    build_tree();
    if (!tree.empty()) tree[0].collect_visible(&camera, visible);
    D3DVECTOR forward;
    matrix_get_z_axis(forward, camera.get_world_matrix());
    D3DXPLANE eye_plane;
    plane_from_point_normal(eye_plane, camera.eye_position(), forward);
    sort_sectors_by_plane(visible.data(), visible_count(), eye_plane);
  }

  // 8. Stencil marking of everything drawn in the opaque pass.
  const int bits = render_device.stencil_bits;
  // Kept for the whole frame, so the marking here and the shadow step after the opaque pass are
  // either both done or both left out.
  const bool shadows = device && shadows_enabled() && bits >= 4;
  if (shadows) {
    set_stencil_marking(D3DRS_STENCILENABLE, 1);
    set_stencil_marking(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    // A pixel that passes the depth test takes the reference value, while one hidden by nearer
    // geometry keeps what it had.
    set_stencil_marking(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    set_stencil_marking(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    set_stencil_marking(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    set_stencil_marking(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    set_stencil_marking(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
  }

  // 9. Opaque pass.
  if (RenderQueue* queue = camera.render_queue) {
    queue->begin_frame();
    for (SceneSector* s : visible) s->queue_render(*queue, camera, 1);
    queue->reset_frame();
    queue->flush(*this, camera, 1);
    const bool portals = camera.portal_mode && camera.current_sector;
    // With a queue set, SceneSector::render leaves out the sector mesh and far parts for type 1,
    // so this walk draws the actors. It goes sector by sector whatever pass_major says.
    for (SceneSector* s : visible) {
      if (portals)
        for (int p = 0; p < s->clip_plane_count; ++p) camera.add_clip_plane(s->clip_planes[p]);
      switch_lights_for(*s);
      for (int g = 1; g <= 3; ++g) s->render(camera, 1, g);
      if (portals) camera.clear_clip_planes();
    }
  } else {
    draw_sectors(camera, 1);
  }

  // 10. Shadows.
  if (shadows) draw_stencil_shadows(camera, visible.data(), visible_count(), bits);

  // 11. Overlay, scene actors, debug occluders.
  if (overlay_mesh && overlay_mesh->has_geometry()) overlay_mesh->render(camera, 1, 0);
  for (SceneActor* a : actors)
    if (a->can_draw()) a->render(camera, 1);
  if (anti_portal_debug) draw_anti_portal_debug();
  if (overlay_mesh && overlay_mesh->has_geometry()) overlay_mesh->render(camera, 2, 0);

  // 12., 13. Transparent pass.
  draw_sectors(camera, 2);
  for (SceneActor* a : actors)
    if (a->can_draw()) a->render(camera, 2);

  // 14., 15., 16.
  if (camera.portal_mode)
    for (SceneSector* s : visible) s->clip_plane_count = 0;
  if (scene_switches.draw_sky_and_clouds && base_mesh && engine_imports.clouds_enabled())
    engine_imports.draw_clouds(camera, 2);
  // A non-zero lights_off means the last switch has already turned them off.
  if (!lights_off) disable_lights();
  reset_visible_anti_portals();
  camera.disable_device_clip_planes();
  engine_imports.draw_glowing_lights(camera);
}

// Takes the box tree route even in portal mode and refills visible, so a list left by render is
// lost. What it queues is type 1, the opaque pass.
void Scene::queue_render(RenderQueue& queue, Camera& camera) {
  build_tree();
  visible.clear();
  if (!tree.empty()) tree[0].collect_visible(&camera, visible);
  D3DVECTOR forward;
  matrix_get_z_axis(forward, camera.get_world_matrix());
  D3DXPLANE eye_plane;
  plane_from_point_normal(eye_plane, camera.eye_position(), forward);
  sort_sectors_by_plane(visible.data(), visible_count(), eye_plane);
  for (SceneSector* s : visible) s->queue_render(queue, camera, 1);
}

void Scene::render_mirrors(Camera& camera) {
  for (SceneSector* s : sectors) s->render_mirrors(camera);
}
