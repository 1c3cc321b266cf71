/*
 * Builds a bar as a single sprite plane: the frame's four vertices, then a background quad and a
 * fill quad made by copying and shifting them. Both added quads share a second material with the
 * bar texture.
 */
#include "gui/life_bar.h"

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "engine3d/vertex_records.h"
#include "models/material.h"

namespace life_bar {

namespace {

const Colour WHITE{255, 255, 255, 255};
// Indexed by corner: 0 and 1 lie on the u = 0 side, 2 and 3 on the other, and odd corners take the
// far v.
constexpr TexCoord FILL_UV[4] = {{0.0f, 0.0f}, {0.0f, FILL_V}, {FILL_U, 0.0f}, {FILL_U, FILL_V}};

}  // namespace

Vertex24* vertices(QuadSprite& sprite) {
  return reinterpret_cast<Vertex24*>(sprite.plane()->get_vertices(nullptr));
}

QuadSprite* make(float x, float y, float z, const char* fill_texture, float lift, float fill_extra_lift) {
  QuadSprite* bar = new QuadSprite();
  bar->create(x, y, z, 16.0f, 2.0f, "LifeBarre", 0, WHITE, 0.0f, 0.0f, 0.0f, 0.0f, QuadSprite::TEXT_PRESET,
              QuadSprite::TEXT_STAGE_MODULATE, 1);
  if (!bar->plane()) return bar;
  Plane& p = *bar->plane();
  const int32_t material = p.add_materials(1);
  Texture* fill = texture_array.get_texture(fill_texture, Texture::TWO_D, 0);
  ::Material& m = p.material(material);
  m.set_texture(0, fill);
  m.render_mode = QuadSprite::TEXT_PRESET;
  m.stage_mode = QuadSprite::TEXT_STAGE_MODULATE;
  m.pass = 1;
  if (fill) texture_array.release(fill);  // the material holds its own reference

  const int32_t first = p.add_vertices(8);
  const int32_t tri = p.add_triangles(4);
  // Fetched after add_vertices, so that the pointer covers the eight new vertices too.
  Vertex24* v = vertices(*bar);
  for (int q = 0; q < 2; ++q) {
    const int32_t base = first + 4 * q;
    for (int c = 0; c < 4; ++c) {
      // The sprite's local Y runs along the bar, Z up it; X points at the eye.
      Vertex24 corner = v[c];
      corner.position.x += lift + fill_extra_lift * float(q);
      // The insets leave 1 - 3/64 - 11/64 = 50/64 of the frame's width.
      corner.position.y += c < 2 ? FILL_LEFT : -FILL_RIGHT;
      corner.position.z += (c % 2 == 0) ? -FILL_TOP : FILL_BOTTOM;
      corner.tex = FILL_UV[c];
      v[base + c] = corner;
    }
    // The two triangles share the edge from base + 1 to base + 2 and wind the same way, so both
    // face the same side.
    p.set_triangle(tri + 2 * q, uint16_t(material), uint16_t(base), uint16_t(base + 1), uint16_t(base + 2));
    p.set_triangle(tri + 2 * q + 1, uint16_t(material), uint16_t(base + 2), uint16_t(base + 1),
                   uint16_t(base + 3));
  }
  p.group_by_material(1);
  p.mark_changed(Plane::CHANGE_ALL);
  return bar;
}

}  // namespace life_bar
