// What the 2D benchmarks draw with, without a device: textures whose device texture is a stand-in,
// and a font of 8 x 14 glyphs for codes 32..126 on such a texture, spacing 1.
#pragma once

#include <cstdio>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/mem.h"
#include "gui/font_2d.h"

inline int fake_device_texture = 0;

inline Texture* fake_texture(const char* name, int32_t size = 512) {
  Texture* t = texture_array.new_texture_2d();
  t->set_name(name);
  t->width = t->height = size;
  t->kind = Texture::TWO_D;
  t->base = reinterpret_cast<GpuBaseTexture*>(&fake_device_texture);
  return t;
}

inline void make_font(Font2D& f, const char* texture) {
  f.loaded = 1;
  std::snprintf(f.name, sizeof f.name, "%s", texture);
  f.first_char = 32;
  f.last_char = 126;
  f.glyphs = static_cast<FontGlyph*>(mem_get_zero(sizeof(FontGlyph) * 95));
  for (int c = 33; c <= 126; ++c) {
    FontGlyph& g = f.glyphs[c - 32];
    g.x1 = int16_t((c % 16) * 16);
    g.y1 = int16_t((c / 16) * 16);
    g.x2 = int16_t(g.x1 + 6);
    g.y2 = int16_t(g.y1 + 13);
    g.width = 7;
    g.height = 14;
  }
  f.max_width = 7;
  f.max_height = f.line_height_px = f.text_height_px = 14;
  f.space_width_px = 4;
  f.spacing = 1;
}
