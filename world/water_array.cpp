/*
 * Keeps the table of water rectangles and builds the meshes drawn for them. An entry is read from
 * map text, make_water turns it into a lattice mesh for its sector, and its rectangle goes into
 * the global table, where lookups by position find it. The mesh path runs from the material choice
 * through the lattice size to vertices, texture coordinates and triangles. Record numbers start at
 * 1 and a deleted one is handed out again, so a number kept after its region is deleted may come
 * to name another region.
 */
#include "world/water_array.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/texture_effect_res.h"
#include "engine3d/render_device.h"
#include "engine3d/scene_sector.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "engine3d/texture_effect.h"
#include "engine3d/texture_target.h"
#include "engine3d/vertex_records.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "models/plane.h"
#include "world/map_text.h"
#include "world/world_imports.h"

WaterArray water_array;

void WaterArray::deinit() {
  // Deleted slots hold null, which delete ignores. Clearing the free list together with the table
  // makes the next add start again at 1.
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) delete *it;
  regions_.clear();
  free_slots_.clear();
}

// The slot freed last is reused first, and the table grows only when none is free. Record n lives
// at index n - 1: after three adds and del(2), the next add answers 2 again.
int WaterArray::add(uint8_t ripple, const BBox& box, SceneSector* sector) {
  auto* r = new WaterRegion();
  r->ripple = ripple;
  r->box = box;
  r->sector = sector;
  int recno;
  if (!free_slots_.empty()) {
    recno = free_slots_.back();
    free_slots_.pop_back();
    regions_[static_cast<size_t>(recno - 1)] = r;
  } else {
    regions_.push_back(r);
    recno = size();
  }
  r->recno = static_cast<int16_t>(recno);
  return recno;
}

// is_deleted is also true for numbers outside the table, so a bad number or a second del does
// nothing and no slot enters the free list twice.
void WaterArray::del(int recno) {
  if (is_deleted(recno)) return;
  delete regions_[static_cast<size_t>(recno - 1)];
  regions_[static_cast<size_t>(recno - 1)] = nullptr;
  free_slots_.push_back(recno);
}

WaterRegion* WaterArray::operator[](int recno) const {
  return recno >= 1 && recno <= size() ? regions_[static_cast<size_t>(recno - 1)] : nullptr;
}

// Goes from the highest record number down, so where rectangles overlap the higher number wins.
// Edges count as inside and z is not compared: a box from x 100 to 200 with margin 50 takes x from
// 50 to 250.
WaterRegion* WaterArray::find_region(const D3DVECTOR& point, int margin) const {
  const auto m = static_cast<float>(margin);
  for (auto it = regions_.rbegin(); it != regions_.rend(); ++it) {
    const WaterRegion* r = *it;
    if (r && point.x >= r->box.min.x - m && point.x <= r->box.max.x + m && point.y >= r->box.min.y - m &&
        point.y <= r->box.max.y + m)
      return *it;
  }
  return nullptr;
}

void WaterRegion::add_particle_script(const char* name) {
  // An empty name takes no slot, but a given one does, whatever the lookup answers.
  if (script_count >= 2 || !name || !name[0]) return;
  const std::string file = std::string(name) + ".TXT";
  scripts[script_count++] = world_imports.find_particle_script(file.c_str());
}

// The entry.

void WaterEntry::read(FileTxt& text, float origin_x, float origin_y) {
  // The calls follow the order of the text, so values that are not kept must still be read to
  // reach the next one. Each length limit is one below its array's size, and only x and y move
  // with the origin.
  char skipped[65];
  text.get_word();
  text.get_word();
  map_text::line(text, skipped, 64);
  map_text::word_line(text, effect, 64);
  map_text::word_line(text, sound, 48);
  x = map_text::pair_float(text) + origin_x;
  y = map_text::pair_float(text) + origin_y;
  z = map_text::pair_float(text);
  rotation = map_text::pair_int(text);
  tile = map_text::pair_int(text);
  map_text::word_line(text, second_texture, 64);
  map_text::pair_int(text);
  ripple = map_text::pair_int(text) != 0 ? 1 : 0;
  width = map_text::pair_float(text);
  length = map_text::pair_float(text);
  map_text::word_line(text, scripts[0], 32);
  map_text::word_line(text, scripts[1], 32);
  map_text::skip_line(text);
}

// x and y are the centre: x 1000 with width 400 spans 800 to 1200.
BBox WaterEntry::box() const {
  BBox b;
  b.min = D3DVECTOR{x - width / 2, y - length / 2, z};
  b.max = D3DVECTOR{x + width / 2, y + length / 2, z};
  return b;
}

namespace {

// Whole units of a size, held to a range where the grid arithmetic stays exact.
int whole(float v) {
  // The negated test makes NaN give 0 too, along with zero and negative sizes.
  if (!(v > 0.0f)) return 0;
  return static_cast<int>(std::min(v, 1.0e7f));
}

}  // namespace

// The step only decides how many cells there are; the mesh then spreads its vertices evenly over
// the exact size. Width 1000 and length 2000 keep step 800 and get 3 columns and 4 rows, so the
// columns lie 500 apart. Width 300 and length 900 get step 100, 5 columns and 11 rows.
WaterGrid water_grid(float width, float length) {
  WaterGrid g;
  const int w = whole(width), l = whole(length);
  g.step = 800;
  if (width < 800 || length < 800) g.step = whole(std::min(width, length) / 3);
  // Water narrower than 3 units: a step of at least one unit.
  g.step = std::max(1, g.step);
  // A mesh keeps its vertex numbers in 16 bits: a wider step where the lattice would not fit.
  while (int64_t(w / g.step + 2) * int64_t(l / g.step + 2) > 65535) g.step *= 2;
  // The + 2 gives at least two columns and two rows, so later divisions by columns - 1 and rows -
  // 1 never meet zero.
  g.columns = w / g.step + 2;
  g.rows = l / g.step + 2;
  return g;
}

void water_uv(const WaterEntry& entry, const WaterGrid& grid, int j, int k, float& u, float& v) {
  const int tile = std::max(1, entry.tile);
  // The inner divisions are between integers, so repeats are whole: width 1000 with tile 300 gives
  // U = 3. A size below the tile gives 0, which holds that coordinate constant.
  const float U = float(whole(entry.width) / tile), V = float(whole(entry.length) / tile);
  // Corners: first vertex, end of the first row, start of the last row.
  float c[3][2];
  // With rotation 90, u falls from V to 0 over the rows while v rises from 0 to U along the
  // columns. An angle not listed is treated as 0.
  switch (entry.rotation) {
    case 90:
      c[0][0] = V, c[0][1] = 0, c[1][0] = V, c[1][1] = U, c[2][0] = 0, c[2][1] = 0;
      break;
    case 180:
      c[0][0] = U, c[0][1] = V, c[1][0] = 0, c[1][1] = V, c[2][0] = U, c[2][1] = 0;
      break;
    case 270:
      c[0][0] = 0, c[0][1] = U, c[1][0] = 0, c[1][1] = 0, c[2][0] = V, c[2][1] = U;
      break;
    default:
      c[0][0] = 0, c[0][1] = 0, c[1][0] = U, c[1][1] = 0, c[2][0] = 0, c[2][1] = V;
      break;
  }
  const float fk = float(k) / float(grid.columns - 1), fj = float(j) / float(grid.rows - 1);
  float out[2];
  for (int i = 0; i < 2; ++i) {
    // A coordinate that changes along the first row follows the column, any other the row.
    if (c[1][i] != c[0][i])
      out[i] = c[0][i] + (c[1][i] - c[0][i]) * fk;
    else
      out[i] = c[0][i] + (c[2][i] - c[0][i]) * fj;
  }
  u = out[0];
  v = out[1];
}

namespace {

// The directory is asked first, so an unknown name gives null, which put_texture accepts. A
// texture that is found carries a reference that put_texture gives back.
Texture* named_texture(const char* name) {
  if (!name || !name[0] || !tex_dir.find(name)) return nullptr;
  return texture_array.get_texture(name, 1, 0);
}

// Sets a stage's texture with the material's own reference; the one taken here goes back.
void put_texture(Material& m, int stage, Texture* t) {
  m.set_texture(stage, t);
  if (t) texture_array.release(t);
}

Texture* render_target() {
  auto* t = static_cast<TextureTarget*>(texture_array.new_texture_target());
  if (t && !t->create(1024, 1024, 1)) {
    texture_array.release(t);
    return nullptr;
  }
  return t;
}

// A stage of the effect that draws a reflection or projection takes a render target.
bool marks_stage(int32_t effect, int stage) {
  // Only the effect's first variant is looked at. A stage past its count answers false, so the
  // caller may loop over every material stage.
  const TextureEffect* e = find_texture_effect(effect);
  if (!e || stage >= e->variants[0].stage_count) return false;
  const TextureEffectStage& st = e->variants[0].stages[stage];
  return st.reflection || st.projected;
}

// Effect 5 gives 0x1000005; zero or a negative number gives 0x20000.
uint32_t effect_word(int32_t effect) {
  return effect > 0 ? 0x1000000u | uint32_t(effect) : 0x20000u;
}

// The textures and effect word of the water's material (the quality table of the video options).
void choose_water_material(const WaterEntry& entry, Material& m) {
  // The cases are tried in order: ice ignores the quality setting, and quality 0 or less takes the
  // normal water whatever else the entry asks for. normal_water sets stage 0 only, so a stage 1
  // texture put in place before it stays.
  const int q = config.water_detail;
  const bool bump = config.bump_water != 0;
  const bool cube = (render_device.caps.texture_caps & D3DPTEXTURECAPS_CUBEMAP) != 0;
  const int32_t own = texture_effect_res.find(entry.effect);
  const auto normal_water = [&] {
    put_texture(m, 0, named_texture("waterpool"));
    m.stage_mode = effect_word(texture_effect_res.find("NormalWater"));
  };
  if (Misc::equal_nocase(entry.effect, "ice")) {
    put_texture(m, 0, named_texture("icelake"));
    m.stage_mode = effect_word(own);
  } else if (q <= 0) {
    normal_water();
  } else if (bump) {
    put_texture(m, 1, named_texture(entry.second_texture));
    const std::string reflecting = std::string(entry.effect) + "R";
    // At quality 2 an effect "Sea" first looks for "SeaR". If that exists, its reflection and
    // projection stages get render targets, replacing a texture already set there.
    const int32_t r = q == 2 ? texture_effect_res.find(reflecting.c_str()) : 0;
    if (r > 0) {
      m.stage_mode = effect_word(r);
      for (int s = 0; s < Material::STAGES; ++s)
        if (marks_stage(r, s)) put_texture(m, s, render_target());
    } else if (entry.second_texture[0] && cube && own > 0) {
      m.stage_mode = effect_word(own);
    } else {
      normal_water();
    }
  } else if (own <= 0) {
    normal_water();
  } else if (q >= 2) {
    put_texture(m, 0, render_target());
    m.colour = 0xFFFFFFFFu;
    m.stage_mode = 0x20010u;
  } else {
    put_texture(m, 1, named_texture(entry.second_texture));
    m.stage_mode = 0xcu;
  }
}

}  // namespace

Plane* build_water_mesh(const WaterEntry& entry) {
  auto* plane = new Plane(1, 0);
  plane->init(0, 0, 0, 1);
  const int32_t mi = plane->add_materials(1);
  Material& m = plane->material(mi);
  m.render_mode = 1;
  m.pass = 2;
  m.state_d |= 0x100;
  choose_water_material(entry, m);

  const WaterGrid g = water_grid(entry.width, entry.length);
  const uint32_t colour = Misc::equal_nocase(entry.effect, "BumpEnvWaterSea") ? 0xB46FC8D5u : 0xB4413350u;
  const float x0 = entry.x - entry.width / 2, y0 = entry.y - entry.length / 2;
  plane->add_vertices(g.columns * g.rows);
  // The vertices are filled in as Vertex36, so this must be finished before convert_vertex_format
  // changes their layout.
  auto* v = reinterpret_cast<Vertex36*>(plane->get_vertices(nullptr));
  for (int j = 0; j < g.rows; ++j)
    for (int k = 0; k < g.columns; ++k) {
      Vertex36& q = v[j * g.columns + k];
      q.position = D3DVECTOR{x0 + float(k) * entry.width / float(g.columns - 1),
                             y0 + float(j) * entry.length / float(g.rows - 1), entry.z};
      q.normal = D3DVECTOR{0, 0, 1};
      q.diffuse = colour;
      water_uv(entry, g, j, k, q.tex.u, q.tex.v);
    }
  const int32_t t0 = plane->add_triangles(2 * (g.columns - 1) * (g.rows - 1));
  for (int j = 0; j + 1 < g.rows; ++j)
    for (int k = 0; k + 1 < g.columns; ++k) {
      // The 16-bit cast holds because water_grid keeps columns times rows at 65535 or less.
      const auto at = [&](int jj, int kk) { return uint16_t(jj * g.columns + kk); };
      // Two triangles per cell, numbered row by row: with 3 columns, the cell at j = 1, k = 0
      // starts at t0 + 4.
      const int32_t t = t0 + 2 * (k + (g.columns - 1) * j);
      plane->set_triangle(t, 0, at(j, k), at(j, k + 1), at(j + 1, k));
      plane->set_triangle(t + 1, 0, at(j, k + 1), at(j + 1, k + 1), at(j + 1, k));
    }
  plane->convert_vertex_format(2);
  plane->mark_changed(0xFFFFFFFFu);
  plane->group_by_material(1);
  return plane;
}

// The sector is used unchecked, so it must not be null. The mesh is handed to it and the region
// only points back at it.
int make_water(const WaterEntry& entry, SceneSector* sector) {
  sector->set_mesh(build_water_mesh(entry));
  const int recno = water_array.add(entry.ripple, entry.box(), sector);
  WaterRegion* r = water_array[recno];
  for (const char* script : entry.scripts) r->add_particle_script(script);
  return recno;
}
