/*
 * Fades halo sprites by distance and occlusion, and works out the squares of the sun's lens flare.
 * Each array update first steps the alpha of the lights by the elapsed time, following the `seen`
 * flag left by earlier tests, then walks on from `cursor` to give at most one light a fresh
 * occlusion test. Drawing turns alpha into the tint of the halo's mesh. The lens flare shares no
 * state with the lights: it takes its settings and elements first, and layout then returns quads
 * without drawing them.
 */
#include "world/glowing_light_array.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine3d/camera.h"
#include "engine3d/scene_mesh.h"
#include "engine3d/scene_sprite.h"
#include "foundation/frame_clock.h"
#include "foundation/v3d_lib.h"
#include "models/plane.h"
#include "world/light_occlusion.h"
#include "world/world_imports.h"

GlowingLightArray glowing_light_array;

namespace {

constexpr float FULL_FADE_DISTANCE = 1000.0f;
// The ramp ends at 1000 + 1500 = 2500, equal to GLOW_RANGE, so it reaches 0 just where the cut-off
// starts; changing one of the three alone breaks that join.
constexpr float FADE_SPAN = 1500.0f;
// A full rise from 0 to 1 takes about 143 ms of game time.
constexpr float ALPHA_PER_MS = 0.007f;
constexpr uint32_t GLOW_PRESET = 11;
constexpr uint32_t HALO_FLAGS = 256;
constexpr int8_t UNLIT_FORMAT = 4;

}  // namespace

// At 1750 the result is 1 - 750 / 1500 = 0.5.
float glow_distance_fade(float d) {
  if (d > GLOW_RANGE) return 0.0f;
  if (d > FULL_FADE_DISTANCE) return 1.0f - (d - FULL_FADE_DISTANCE) / FADE_SPAN;
  return 1.0f;
}

// The light owns its sprite, which is why copying is deleted: a copy would destroy it twice.
GlowLight::~GlowLight() {
  if (!sprite) return;
  sprite->destroy(0);
  delete sprite;
}

void GlowLight::init(int32_t k, const D3DVECTOR& at, const D3DVECTOR& dir, float s, const char* texture,
                     uint32_t now) {
  kind = k;
  position = at;
  direction = dir;
  size = s;
  SpriteDesc desc;
  desc.texture = texture;
  desc.position = at;
  desc.width = desc.height = s;
  desc.preset = GLOW_PRESET;
  desc.stage_mode = 1;
  desc.pass = 2;
  sprite = world_imports.create_effect_sprite(desc);
  if (sprite)
    if (SceneMesh* mesh = sprite->plane()) {
      mesh->set_material_flags(HALO_FLAGS);
      if (auto* plane = dynamic_cast<Plane*>(mesh)) plane->convert_vertex_format(UNLIT_FORMAT);
      mesh->set_tint_enabled(1);
      mesh->mark_changed(0xFFFFFFFFu);
    }
  // A new halo starts dark and unseen, so it stays invisible until its turn for an occlusion test
  // comes.
  alpha = fade = 0.0f;
  seen = 0;
  last_update = now;
}

// Alpha is capped at the fade, so it also drops at once when the fade falls below it.
void GlowLight::rise(float step) {
  if (alpha < fade) alpha += step;
  if (alpha >= fade) alpha = fade;
}

void GlowLight::sink(float step) {
  if (alpha > 0.0f) alpha = std::max(0.0f, alpha - step);
}

int GlowLight::update(bool test, uint32_t now, Camera& camera, Scene* scene) {
  // The array's untested pass has already set last_update to `now`, so in the tested call that
  // follows the step is 0 and in effect only `seen` changes.
  const float step = static_cast<float>(now - last_update) * ALPHA_PER_MS;
  fade = glow_distance_fade(length(position - camera.current_view().target));
  int result = 0;
  if (test) {
    if (fade != 0.0f) {
      if (sprite) {
        result = 1;
        if (glow_point_seen(camera, scene, position)) {
          rise(step);
          seen = 1;
        } else if (alpha > 0.0f) {
          sink(step);
          seen = 0;
        }
      }
    } else if (alpha > 0.0f) {
      sink(step);
      seen = 0;
    }
  } else if (seen) {
    rise(step);
  } else {
    sink(step);
  }
  last_update = now;
  return result;
}

void GlowLight::draw(Camera& camera) {
  if (!sprite) return;
  SceneMesh* mesh = sprite->plane();
  if (!mesh) return;
  // Alpha 0.5 gives 127 in the top byte; the colour bytes stay white, so only opacity varies.
  const auto a = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
  mesh->set_tint(D3DCOLOR(uint32_t(a) << 24 | 0xFFFFFFu));
  sprite->update(camera);
  mesh->render(camera, 2, 0);
}

void GlowingLightArray::deinit() {
  slots_.clear();
  cursor = 1;
}

int GlowingLightArray::add(int32_t kind, float x, float y, float z, float dx, float dy, float dz, float size,
                           const char* texture) {
  auto light = std::make_unique<GlowLight>();
  light->init(kind, D3DVECTOR{x, y, z}, D3DVECTOR{dx, dy, dz}, size, texture, frame_clock.game_ms);
  const int recno = slots_.add(std::move(light));
  slots_[recno]->recno = recno;
  return recno;
}

void GlowingLightArray::update() {
  update(frame_clock.game_ms, main_camera, main_camera.scene);
}

void GlowingLightArray::update(uint32_t now, Camera& camera, Scene* scene) {
  const int n = count();
  if (n == 0) return;
  // The walk wraps only on meeting n exactly; a cursor above n would run past the end.
  if (cursor > n) cursor = n;
  if (cursor < 1) cursor = 1;
  for (auto [recno, g] : slots_.backward()) g.update(false, now, camera, scene);
  // Round robin: from the cursor on, the first light that takes an occlusion test ends the walk.
  int at = cursor;
  do {
    if (GlowLight* g = (*this)[at]; g && g->update(true, now, camera, scene)) break;
    at = at == n ? 1 : at + 1;
  } while (at != cursor);
  // The next tick starts after the light just tested. With n = 3 and cursor 2, if light 2 is out
  // of range and light 3 is tested, the cursor becomes 1.
  cursor = at == n ? 1 : at + 1;
}

void GlowingLightArray::draw(Camera& camera) {
  for (auto [recno, g] : slots_.backward()) g.draw(camera);
}

// ---- lens flare --------------------------------------------------------------------------------

void LensFlare::init(int16_t fade, float lo, float hi, int16_t cx, int16_t cy) {
  fade_distance = fade;
  minimum = lo;
  maximum = hi;
  centre_x = cx;
  centre_y = cy;
  initialised_ = true;
}

void LensFlare::add_element(Colour colour, int16_t size, float position, const char* bitmap) {
  elements.push_back(LensFlareElement{colour, size, position, bitmap ? bitmap : ""});
}

void LensFlare::free() {
  elements.clear();
  initialised_ = false;
}

std::vector<LensFlareQuad> LensFlare::layout(int32_t x, int32_t y, float intensity, int32_t width,
                                             int32_t height) const {
  std::vector<LensFlareQuad> out;
  const int32_t over_x = x < 0 ? -x : x > width ? x - width : 0;
  const int32_t over_y = y < 0 ? -y : y > height ? y - height : 0;
  // The larger overshoot counts, not the sum, so a sun 30 pixels off one side and 10 off the other
  // is 30 out.
  const int32_t over = std::max(over_x, over_y);
  // No fade distance: the flare is cut off at the screen's edge.
  float f = fade_distance > 0 ? minimum + (maximum - minimum) / fade_distance * static_cast<float>(over)
                              : (over > 0 ? maximum : minimum);
  // With minimum 0, maximum 1 and a fade distance of 100, a sun 25 pixels outside gives f = 0.25
  // and keeps 0.75 of the alpha.
  f = std::min(f, maximum);
  const float fade = 1.0f - f;
  for (const LensFlareElement& e : elements) {
    LensFlareQuad q;
    // The quad points into `elements`, so it is valid only until that vector is changed or freed.
    q.element = &e;
    q.colour = e.colour;
    const float a = static_cast<float>(e.colour.a) * fade * intensity;
    q.colour.a = static_cast<uint8_t>(std::clamp(a, 0.0f, 255.0f));
    // With the centre at 400, the sun at 600 and position -0.5, px is 300; a size of 32 then spans
    // 284 to 315, both edges included.
    const int32_t px = static_cast<int32_t>(static_cast<float>(x - centre_x) * e.position) + centre_x;
    const int32_t py = static_cast<int32_t>(static_cast<float>(y - centre_y) * e.position) + centre_y;
    q.left = px - e.size / 2;
    q.top = py - e.size / 2;
    q.right = q.left + e.size - 1;
    q.bottom = q.top + e.size - 1;
    if (q.left < width && q.top < height && q.right >= 0 && q.bottom >= 0 && q.colour.a > 0) out.push_back(q);
  }
  return out;
}
