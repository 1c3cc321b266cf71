// Stencil shadows: z-pass volumes of the actors for each shadow-casting light, then a screen quad
// that darkens the pixels the volumes marked.
#include <cmath>
#include <vector>

#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/fog.h"
#include "engine3d/frame.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sector.h"

namespace {

// The screen quad goes through the want_ calls of render_device like other drawing, while the
// stencil and cull states are set on the device directly by rs.
constexpr uint32_t SHADOW_QUAD_STAGE_MODE = 0x20011;  // diffuse colour and alpha
constexpr uint32_t SHADOW_QUAD_STATE_D = 16;

// A vertex of format 0: screen position, rhw, colour, one texture pair.
struct ScreenVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(ScreenVertex) == 28);

// Writes straight to the device, past the want_ requests. States changed this way have to be put
// back by hand, as the passes below do for cull mode, depth bias, stencil enable and colour
// writes.
void rs(uint32_t state, uint32_t value) {
  render_device.device->set_render_state(state, value);
}

bool colour_writes_masked() {
  return (render_device.caps.primitive_misc_caps & D3DPMISCCAPS_COLORWRITEENABLE) != 0;
}

// Sets everything the volume passes share except STENCILPASS, which render_actor_shadows switches
// between increment and decrement. Volume faces that fail the depth test leave the count alone, so
// only faces in front of the visible surface are counted. The darkening quad overwrites these
// states, so this runs again for each light.
void stencil_marking_states() {
  rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  rs(D3DRS_STENCILREF, 1);
  rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
  rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
  if (colour_writes_masked()) rs(D3DRS_COLORWRITEENABLE, 0);
}

void want_quad_states() {
  render_device.want_render_mode(14);
  render_device.want_stage_mode(SHADOW_QUAD_STAGE_MODE);
  render_device.want_state_d(SHADOW_QUAD_STATE_D);
  render_device.want_flags(0);
}

GpuMatrix to_gpu(const D3DMATRIX& m) {
  GpuMatrix g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g.m[r][c] = m.m[r][c];
  return g;
}

// The brightness of a light colour: the length of its r, g, b bytes, truncated.
int magnitude(const Colour& c) {
  // White (255, 255, 255) gives 441, from 441.67, and (100, 100, 100) gives 173.
  const double r = c.r, g = c.g, b = c.b;
  return static_cast<int>(std::sqrt(r * r + g * g + b * b));
}

}  // namespace

// Counts shadow volumes into the stencil buffer for one light. The caller must have enabled the
// stencil and set the marking states. The result tells whether anything was drawn, and inside
// returns how many drawn volumes hold the camera, which the caller subtracts from its reference
// value.
bool SceneSector::render_actor_shadows(Camera& camera, const Light& light, int& inside) {
  inside = 0;
  if (light.type == Light::AMBIENT) return false;
  GpuDevice* device = render_device.device;
  if (!device) return false;
  rs(D3DRS_ZBIAS, 1);
  bool drawn = false;
  const D3DVECTOR target = camera.view.target;
  const bool cut_scene_rule = render_device.stencil_bits >= 4 && engine_imports.scenario_number() == 1 &&
                              engine_imports.cut_scene_active();
  const int option = engine_imports.shadow_option();
  const bool command_mode = engine_imports.control_mode() == 4;
  for (SceneActor* a = oldest; a; a = a->newer) {
    if (!a->get_shadow() || !a->can_draw() || !a->mesh || !a->mesh->has_geometry()) continue;
    const Sphere sphere = a->get_sphere(true);
    if (camera.sphere_visible(sphere, 3.0f * sphere.radius) == 0) continue;
    const D3DVECTOR pos = a->position();
    const float d = length(pos - target);
    // Outside control mode 4, an actor higher above the camera target than its limit casts no
    // shadow.
    if (!command_mode && pos.z - target.z > engine_imports.shadow_height_limit(a)) continue;

    const bool player = engine_imports.player_actor(a);
    // Real volumes need a distance of at most 1000 and option 3, or option 2 for the player; the
    // cut scene rule grants them at any distance. Other actors up to 2000 away use their shadow
    // mesh, and beyond that nothing is drawn.
    const bool dynamic = (d <= 1000.0f && (option == 3 || (option == 2 && player))) || cut_scene_rule;
    if (dynamic) {
      SceneMesh* caster = nullptr;
      Frame* caster_frame = nullptr;
      a->blend_pose(&caster, &caster_frame);
      // An actor chosen for a real volume does not fall back to its shadow mesh when this or a
      // later check fails; it goes without a shadow for this light.
      if (!caster) continue;
      D3DMATRIX world;
      if (caster_frame)
        world = *caster_frame->get_world_matrix();
      else
        matrix_identity(world);
      ShadowVolume volume;
      if (!caster->build_shadow_volume(camera, light, world, a->shadow_extrusion(), volume)) continue;
      // A volume larger than the shared buffers is not drawn.
      if (!volume.vertices || !volume.indices || volume.vertex_count == 0 || volume.index_count < 3 ||
          volume.vertex_count > RenderDevice::DYNAMIC_VERTICES ||
          volume.index_count > RenderDevice::DYNAMIC_INDICES)
        continue;
      // Counted only after the size checks, because the correction must match the volumes that
      // really reach the stencil buffer.
      if (volume.camera_inside) ++inside;
      render_device.want_render_mode(13);
      render_device.want_stage_mode(1);
      render_device.want_flags(0);
      render_device.append_vertices(1, volume.vertices, volume.vertex_count);
      render_device.append_indices(volume.indices, volume.index_count, 0);
      render_device.set_material_states(0);
      const GpuMatrix w = to_gpu(world);
      device->set_transform(D3DTS_WORLD, &w);
      const uint32_t triangles = volume.index_count / 3;
      // Culling clockwise faces first leaves one side of the volume to increment, and the second
      // draw decrements with the other side. A pixel behind the whole volume gets +1 and -1 and
      // ends unchanged, while a surface inside it keeps the +1.
      rs(D3DRS_CULLMODE, D3DCULL_CW);
      rs(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
      render_device.draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, triangles);
      rs(D3DRS_CULLMODE, D3DCULL_CCW);
      rs(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
      render_device.draw_indexed_primitive(D3DPT_TRIANGLELIST, 0, triangles);
      drawn = true;
    } else if (d <= 2000.0f) {
      SceneMesh* shadow = a->shadow_mesh();
      if (!shadow || !shadow->get_frame()) continue;
      Frame* f = shadow->get_frame();
      // The shadow mesh's frame hangs under the actor's frame only while it is drawn. The detach
      // below must follow both renders, since the placement comes from that parent.
      f->set_parent(a->frame);
      shadow->set_material_flags(16);
      // The material flags change between the two renders, so the mesh is marked changed each
      // time. Flags 16 go with the increment and 17 with the decrement.
      shadow->mark_changed(0xFFFFFFFFu);
      rs(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
      shadow->render(camera, 1, 0);
      shadow->set_material_flags(17);
      shadow->mark_changed(0xFFFFFFFFu);
      rs(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
      shadow->render(camera, 1, 0);
      f->detach();
      drawn = true;
    }
  }
  rs(D3DRS_CULLMODE, D3DCULL_CW);
  // The bias goes back to what the state cache holds for the applied cull word.
  const uint32_t bias = (render_device.applied_cull_word >> 4) & 0xF;
  rs(D3DRS_ZBIAS, bias <= 3 ? bias : 0);
  return drawn;
}

// Darkens the screen once for each usable shadow-casting light of this sector. It clears the whole
// stencil buffer for each light, so it destroys any marks an earlier pass left there.
void SceneSector::render_shadow_volumes(Camera& camera, Light* const* scene_lights, int scene_light_count,
                                        int stencil_bits) {
  GpuDevice* device = render_device.device;
  if (!device || stencil_bits < 1) return;
  std::vector<Light*> casting;
  for (Light* l : lights)
    if (l->is_usable() && l->casts_shadows()) casting.push_back(l);
  if (casting.empty()) return;
  rs(D3DRS_STENCILENABLE, 1);
  for (uint32_t s = 0; s < 4; ++s) device->set_texture(s, nullptr);

  double ambient = 0.0, direct = 0.0;
  for (int i = 0; i < scene_light_count; ++i) {
    const Light* l = scene_lights[i];
    if (!l || !l->is_usable()) continue;
    (l->type == Light::AMBIENT ? ambient : direct) += magnitude(l->colour);
  }
  // Scene lights weigh half and the sector's casting lights count in full. An ambient casting
  // light adds to the ambient sum although it draws no volumes.
  ambient /= 2.0;
  direct /= 2.0;
  for (const Light* l : casting) (l->type == Light::AMBIENT ? ambient : direct) += magnitude(l->colour);

  // The camera rectangle includes its last column and row, hence the + 1: x1 = 0 and x2 = 639 span
  // 0 to 640.
  const float left = static_cast<float>(camera.x1), top = static_cast<float>(camera.y1);
  const float right = static_cast<float>(camera.x2 + 1), bottom = static_cast<float>(camera.y2 + 1);

  const int32_t fog_was = camera.fog_on;
  camera.fog_on = 0;
  if (camera.fog) camera.fog->disable();
  // Counting starts at the middle of the range so that decrements have room below it: 8 stencil
  // bits give 128.
  const uint32_t middle = 1u << (stencil_bits - 1);
  for (const Light* l : casting) {
    if (l->type == Light::AMBIENT) continue;
    device->clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, middle);
    stencil_marking_states();
    int n = 0;
    const bool drew = render_actor_shadows(camera, *l, n);
    if (!drew) continue;
    if (colour_writes_masked()) rs(D3DRS_COLORWRITEENABLE, 15);
    rs(D3DRS_CULLMODE, D3DCULL_CW);
    // The darkening of this light's share of the brightness; a black light darkens nothing.
    double alpha = 0.0;
    // With one white casting light (441) and a scene ambient light of magnitude 173, ambient is
    // 86.5 and direct 441. The light's share is 255, times 1 - 86.5 / 527.5, plus 0.5, which
    // truncates to an alpha of 213.
    if (direct > 0.0 && ambient + direct > 0.0)
      alpha = magnitude(l->colour) * 255.0 / direct * (1.0 - ambient / (ambient + direct)) + 0.5;
    const uint32_t a = alpha >= 255.0 ? 255u : alpha > 0.0 ? static_cast<uint32_t>(alpha) : 0u;
    const uint32_t colour = a << 24;
    const ScreenVertex quad[6] = {
        {left, top, 1.0f, 1.0f, colour, 0.0f, 0.0f},     {right, top, 1.0f, 1.0f, colour, 0.0f, 0.0f},
        {left, bottom, 1.0f, 1.0f, colour, 0.0f, 0.0f},  {right, top, 1.0f, 1.0f, colour, 0.0f, 0.0f},
        {right, bottom, 1.0f, 1.0f, colour, 0.0f, 0.0f}, {left, bottom, 1.0f, 1.0f, colour, 0.0f, 0.0f},
    };
    want_quad_states();
    render_device.append_vertices(0, quad, 6);
    render_device.set_material_states(0);
    // The stencil test passes where the reference is less than the stored count. With the camera
    // inside one volume the near side is never counted, so lit pixels behind it hold 127 and
    // shadowed ones 128; lowering the reference from 128 to 127 separates them again.
    rs(D3DRS_STENCILREF, middle - static_cast<uint32_t>(n));
    rs(D3DRS_STENCILFUNC, D3DCMP_LESS);
    // Every outcome writes the reference back, so a touched pixel no longer passes the strict
    // comparison and cannot be darkened twice.
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    // The quad lies at depth 1.0, so GREATER accepts only pixels with a nearer stored depth and
    // leaves the cleared background alone. LESSEQUAL is put back straight after the draw.
    rs(D3DRS_ZFUNC, D3DCMP_GREATER);
    render_device.draw_primitive(D3DPT_TRIANGLELIST, 0, 2);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  }
  camera.fog_on = fog_was;
  rs(D3DRS_STENCILENABLE, 0);
  if (colour_writes_masked()) rs(D3DRS_COLORWRITEENABLE, 15);
}

// Handles the scene's own lights over all listed sectors first, then lets each active sector
// handle its lights. That order matters: this part relies on the stencil marks left by
// render_shadow_pass, which the sectors clear.
void Scene::draw_stencil_shadows(Camera& camera, SceneSector* const* list, int count, int stencil_bits) {
  GpuDevice* device = render_device.device;
  if (!device || stencil_bits < 1) return;
  rs(D3DRS_STENCILENABLE, 1);
  for (uint32_t s = 0; s < 4; ++s) device->set_texture(s, nullptr);
  const float left = static_cast<float>(camera.x1), top = static_cast<float>(camera.y1);
  const float right = static_cast<float>(camera.x2 + 1), bottom = static_cast<float>(camera.y2 + 1);
  // Scene lights darken with a fixed alpha of 128, whatever their brightness.
  const uint32_t colour = 0x80000000u;
  const ScreenVertex quad[4] = {
      {left, top, 1.0f, 1.0f, colour, 0.0f, 0.0f},
      {left, bottom, 1.0f, 1.0f, colour, 0.0f, 0.0f},
      {right, top, 1.0f, 1.0f, colour, 0.0f, 0.0f},
      {right, bottom, 1.0f, 1.0f, colour, 0.0f, 0.0f},
  };
  const int32_t fog_was = camera.fog_on;
  camera.fog_on = 0;
  if (camera.fog) camera.fog->disable();
  const uint32_t middle = 1u << (stencil_bits - 1);
  for (Light* light : lights) {
    if (!light->casts_shadows() || light->type == Light::AMBIENT) continue;
    stencil_marking_states();
    bool drawn = false;
    int sum = 0;
    for (int i = 0; i < count; ++i) {
      SceneSector* s = list[i];
      if (!s->is_active()) continue;
      int n = 0;
      if (s->render_actor_shadows(camera, *light, n)) drawn = true;
      // One quad serves all sectors, so the cameras-inside counts of every sector add up into a
      // single reference.
      sum += n;
    }
    if (colour_writes_masked()) rs(D3DRS_COLORWRITEENABLE, 15);
    if (!drawn) continue;
    rs(D3DRS_CULLMODE, D3DCULL_CW);
    want_quad_states();
    render_device.append_vertices(0, quad, 4);
    render_device.set_material_states(0);
    rs(D3DRS_STENCILREF, middle - static_cast<uint32_t>(sum));
    rs(D3DRS_STENCILFUNC, D3DCMP_LESS);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    render_device.draw_primitive(D3DPT_TRIANGLESTRIP, 0, 2);
  }
  camera.fog_on = fog_was;
  rs(D3DRS_STENCILENABLE, 0);
  for (int i = 0; i < count; ++i) {
    SceneSector* s = list[i];
    if (s->is_active()) s->render_shadow_volumes(camera, light_array(), light_count(), stencil_bits);
  }
}

void Scene::render_shadow_pass(Camera& camera, SceneSector* const* list, int count) {
  GpuDevice* device = render_device.device;
  const int bits = render_device.stencil_bits;
  // Four bits are the minimum here, giving a middle value of 8.
  if (!device || !shadows_enabled() || bits < 4) return;
  device->clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
  rs(D3DRS_STENCILENABLE, 1);
  rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  rs(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  // Stencil starts at 0 and becomes the middle value only where render_for_shadows draws. With 8
  // bits, other pixels count up from 0 and stay far below the reference near 128, so the scene
  // lights' quad passes them by.
  rs(D3DRS_STENCILREF, 1u << (bits - 1));
  rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
  rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
  for (int i = 0; i < count; ++i) list[i]->render_for_shadows(camera, 1);
  draw_stencil_shadows(camera, list, count, bits);
}
