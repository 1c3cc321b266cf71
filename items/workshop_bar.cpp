// The workshop's progress bar: a life-bar frame with a fill over the building, kept the same size on
// screen and hidden from afar outside the command mode.
#include <algorithm>

#include "engine3d/camera.h"
#include "engine3d/scene.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "gui/quad_sprite.h"
#include "items/workshop.h"
#include "models/material.h"
#include "world/world.h"

namespace {

const Colour WHITE{255, 255, 255, 255};
constexpr float FILL_LEFT = 3.0f / 64.0f, FILL_RIGHT = 11.0f / 64.0f;
constexpr float FILL_TOP = 3.0f / 16.0f, FILL_BOTTOM = 15.0f / 32.0f;
constexpr float FILL_U = 0.78125f, FILL_V = 0.625f;
constexpr float FILL_LIFT = 0.25f;
constexpr TexCoord FILL_UV[4] = {{0.0f, 0.0f}, {0.0f, FILL_V}, {FILL_U, 0.0f}, {FILL_U, FILL_V}};

Vertex24* vertices_of(QuadSprite& s) {
  return reinterpret_cast<Vertex24*>(s.plane()->get_vertices(nullptr));
}

}  // namespace

void Workshop::make_bars() {
  if (bar) return;
  bar = new QuadSprite();
  bar->create(position.x, position.y, position.z + BAR_HEIGHT, 16.0f, 2.0f, "LifeBarre", 0, WHITE, 0.0f, 0.0f,
              0.0f, 0.0f, QuadSprite::TEXT_PRESET, QuadSprite::TEXT_STAGE_MODULATE, 1);
  if (!bar->plane()) return;
  Plane& p = *bar->plane();
  const int32_t material = p.add_materials(1);
  Texture* fill = texture_array.get_texture("bar_workshop", Texture::TWO_D, 0);
  ::Material& m = p.material(material);
  m.set_texture(0, fill);
  m.render_mode = QuadSprite::TEXT_PRESET;
  m.stage_mode = QuadSprite::TEXT_STAGE_MODULATE;
  m.pass = 1;
  if (fill) texture_array.release(fill);  // the material holds its own reference
  // A background and a fill, a little in front of the frame.
  const int32_t first = p.add_vertices(8);
  const int32_t tri = p.add_triangles(4);
  Vertex24* v = vertices_of(*bar);
  for (int q = 0; q < 2; ++q) {
    const int32_t base = first + 4 * q;
    for (int c = 0; c < 4; ++c) {
      Vertex24 x = v[c];
      x.position.x += FILL_LIFT * float(q + 1);
      x.position.y += c < 2 ? FILL_LEFT : -FILL_RIGHT;
      x.position.z += (c % 2 == 0) ? -FILL_TOP : FILL_BOTTOM;
      x.tex = FILL_UV[c];
      v[base + c] = x;
    }
    p.set_triangle(tri + 2 * q, uint16_t(material), uint16_t(base), uint16_t(base + 1), uint16_t(base + 2));
    p.set_triangle(tri + 2 * q + 1, uint16_t(material), uint16_t(base + 2), uint16_t(base + 1),
                   uint16_t(base + 3));
  }
  p.group_by_material(1);
  p.mark_changed(Plane::CHANGE_ALL);
}

void Workshop::free_bars() {
  if (!bar) return;
  if (bar_scene_) bar_scene_->remove_sprite(bar);
  bar_scene_ = nullptr;
  delete bar;
  bar = nullptr;
}

void Workshop::draw_bars(Camera& camera, int32_t control_mode) {
  const Place* p = place();
  Scene* scene = p && p->world ? p->world->engine_scene() : nullptr;
  if (!bars_shown || !scene) {
    if (bar && bar_scene_) bar_scene_->remove_sprite(bar);
    bar_scene_ = nullptr;
    return;
  }
  make_bars();
  if (!bar || !bar->plane()) return;
  if (bar_scene_ != scene) {
    if (bar_scene_) bar_scene_->remove_sprite(bar);
    scene->add_sprite(bar);
    bar_scene_ = scene;
  }
  const float at[3] = {p->position.x, p->position.y, p->position.z + BAR_HEIGHT};
  bar->set_position(at[0], at[1], at[2]);
  Vertex24* v = vertices_of(*bar);
  const float w = (v[2].position.y - FILL_RIGHT) - (v[0].position.y + FILL_LEFT);
  const float f = progress();
  Vertex24* fill = v + 8;
  fill[2].position.y = v[0].position.y + FILL_LEFT + f * w;
  fill[3].position.y = v[1].position.y + FILL_LEFT + f * w;
  fill[2].tex.u = fill[3].tex.u = FILL_U * f;
  bar->plane()->mark_changed(Plane::CHANGE_VERTICES);

  camera.update_projection();
  float far = 0.0f;
  const float scale = QuadSprite::screen_scale(camera, at, &far);
  float height = 0.06f * scale, width = 0.24f * scale;
  if (far > FAR_DISTANCE && control_mode != COMMAND_MODE) height = width = HIDDEN_SIZE;
  bar->set_height(height);
  bar->set_width(width);
}
