/*
 * Builds vertex shaders by linking named fragments and keeps them for reuse, keyed by vertex
 * format, flags, fog stage, lighting states and light counts. A lookup returns a matching entry or
 * links a new one; a null result means no linked shader for that draw. The constants upload then
 * copies matrices, material, lights, fog and clip plane from the device into registers, skipping
 * state groups whose serials have not moved since the same entry was last written. Fixed registers
 * are addressed by number, the other constants by name through the entry's own linker.
 */
#include "engine3d/shader_cache.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine3d/engine_imports.h"
#include "engine3d/render_device.h"
#include "engine3d/vertex_format.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "platform/d3dx/d3dx_math.h"
#include "platform/d3dx/d3dx_shader.h"
#include "platform/gpu/gpu_device_state.h"
#include "platform/matrix_product.h"
#include "platform/shaderlink/shader_linker.h"

static const char* const MEM_SOURCE = "vshader";

// The position in this table is the constant's index, so it must stay in step with the C_ values
// used by write_named. Names are looked up in the linked shader by exact spelling.
static const char* const constant_names[ShaderCache::NAMED_CONSTANT_COUNT] = {
    "c_fog_constant",
    "c_ambient_color",
    "c_point_light_position",
    "c_point_light_attenuation",
    "c_point_light_ambient",
    "c_point_light_diffuse",
    "c_point_light_specular",
    "c_directional_light_direction",
    "c_directional_light_ambient",
    "c_directional_light_diffuse",
    "c_directional_light_specular",
    "c_spot_light_position",
    "c_spot_light_direction",
    "c_spot_light_attenuation",
    "c_spot_light_ambient",
    "c_spot_light_diffuse",
    "c_spot_light_specular",
    "c_spot_light_falloff",
    "c_dot3_light_direction",
    "c_dot3_light_diffuse",
    "c_sun_direction",
    "c_sun_color",
    "c_f_hg",
    "c_beta1_plus_beta2",
    "c_one_over_beta1_plus_beta2",
    "c_beta_dash_1",
    "c_beta_dash_2",
    "c_terrain_reflectance",
    "c_term_multpliers",
    "c_texture_coordinate_transformation1_1",
    "c_texture_coordinate_transformation1_2",
    "c_clip_plane",
};

namespace {

constexpr uint32_t FLAG_DOT3 = 0x01, FLAG_VERTEX_FOG = 0x02, FLAG_LINEAR_FOG = 0x04, FLAG_HEIGHT_FOG = 0x08,
                   FLAG_SCATTER = 0x40;
constexpr uint32_t SKINNED = 7, BUMPED = 5;
// Last registers that upload_constants or the bones may address by number. link_entry reserves
// everything from 0 up to them, so the linker places named constants above: from 23 on, or from 89
// on for skinned shaders.
constexpr uint32_t BONE_REGISTER_LAST = 88, FIXED_REGISTER_LAST = 22;

struct Vec4 {
  float v[4];
};

GpuDevice* device() {
  return render_device.device;
}

uint32_t render_state(uint32_t state) {
  uint32_t value = 0;
  if (device()) device()->get_render_state(state, &value);
  return value;
}

// Direct3D passes float render states as the bits of a 32-bit integer, so the value is copied
// bitwise and not converted.
float state_float(uint32_t state) {
  uint32_t bits = render_state(state);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

GpuMatrix transform(uint32_t type) {
  GpuMatrix m = GpuMatrix::identity();
  if (device()) device()->get_transform(type, &m);
  return m;
}

// A matrix without an inverse yields the identity, so callers always get usable values.
GpuMatrix inverse(const GpuMatrix& m) {
  D3DMATRIX in, out;
  std::memcpy(&in, &m, sizeof in);
  if (!d3dx_matrix_inverse(&out, nullptr, &in)) return GpuMatrix::identity();
  GpuMatrix r;
  std::memcpy(r.m, out.m, sizeof r.m);
  return r;
}

// Writes `rows` rows of the transposed matrix (its columns) from register `reg` on.
void set_transposed(uint32_t reg, const GpuMatrix& m, int rows) {
  // Each register receives one matrix column, so the shader can form one output component with one
  // dot product. Three rows leave out the last column, which is enough for affine matrices.
  for (int i = 0; i < rows; ++i) {
    float c[4] = {m.m[0][i], m.m[1][i], m.m[2][i], m.m[3][i]};
    device()->set_vertex_shader_constant(reg + static_cast<uint32_t>(i), c, 1);
  }
}

void set_register(uint32_t reg, float x, float y, float z, float w) {
  float c[4] = {x, y, z, w};
  device()->set_vertex_shader_constant(reg, c, 1);
}

void set_colour(uint32_t reg, const GpuColourValue& c) {
  set_register(reg, c.r, c.g, c.b, c.a);
}

// The AMBIENT render state as floats.
void set_ambient() {
  // The render state is packed as ARGB: 0x00FF8000 becomes (1.0, 0.502, 0.0, 0.0), with alpha in
  // w.
  uint32_t a = render_state(D3DRS_AMBIENT);
  set_register(9, float((a >> 16) & 255) / 255.0f, float((a >> 8) & 255) / 255.0f, float(a & 255) / 255.0f,
               float(a >> 24) / 255.0f);
}

// The enabled device lights, in index order: every light the fixed-function pipeline would use,
// whoever set it, not only those handed out by the render device.
template <typename F>
void for_each_light(F&& f) {
  GpuDevice* d = device();
  if (!d) return;
  for (uint32_t i = 0; i < GpuDeviceState::max_lights; ++i) {
    int32_t enabled = 0;
    // A light that cannot be queried is skipped like one that is off, so callbacks see only lights
    // with valid data.
    if (d->get_light_enable(i, &enabled) != D3D_OK || !enabled) continue;
    GpuLight light;
    if (d->get_light(i, &light) != D3D_OK) continue;
    f(i, light);
  }
}

// Packs the render states that alter the choice of fragments into the entry key. A state that
// build_fragment_list comes to depend on must be added here too, or a shader linked for other
// settings would be reused.
uint32_t current_states() {
  uint32_t s = 0;
  if (render_state(D3DRS_LIGHTING)) s |= ShaderCache::STATE_LIGHTING;
  if (render_state(D3DRS_COLORVERTEX)) s |= ShaderCache::STATE_COLORVERTEX;
  if (render_state(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_MATERIAL)
    s |= ShaderCache::STATE_DIFFUSE_FROM_MATERIAL;
  if (render_state(D3DRS_SPECULARMATERIALSOURCE) == D3DMCS_MATERIAL)
    s |= ShaderCache::STATE_SPECULAR_FROM_MATERIAL;
  return s;
}

// Whether a shader of this key gets light fragments.
bool links_lights(const VertexFormat& f, uint32_t flags, uint32_t states) {
  // Has to agree with build_fragment_list about when light fragments are added. If it returned
  // true where none are linked, the entry's counts would stay 0 and never satisfy the search in
  // find_or_link.
  if (f.unlit || (flags & FLAG_SCATTER)) return false;
  if (states & ShaderCache::STATE_LIGHTING) return true;
  return (flags & FLAG_DOT3) && (f.id == SKINNED || f.id == BUMPED);
}

class NameList {
 public:
  NameList(const char** names, int capacity) : names_(names), capacity_(capacity) {}
  void add(const char* name) {
    // One slot is kept for the closing null, so a capacity of 4 holds three names. Further names
    // are dropped and finish then returns -1 instead of a shortened list.
    if (count_ + 1 < capacity_)
      names_[count_++] = name;
    else
      overflow_ = true;
  }
  int finish() {
    if (capacity_ > 0) names_[count_ < capacity_ ? count_ : capacity_ - 1] = nullptr;
    return overflow_ ? -1 : count_;
  }

 private:
  const char** names_;
  int capacity_;
  int count_ = 0;
  bool overflow_ = false;
};

const char* const texcoord_fragments[] = {
    "write_default_texture_coordinate_0", "write_default_texture_coordinate_1",
    "write_default_texture_coordinate_2", "write_default_texture_coordinate_3",
    "write_default_texture_coordinate_4", "write_default_texture_coordinate_5",
    "write_default_texture_coordinate_6", "write_default_texture_coordinate_7",
};

}  // namespace

ShaderCache::ShaderCache()
    : entries(nullptr),
      capacity(0),
      count(0),
      last_entry(nullptr),
      sun_light(-1),
      linker_state(0),
      constants{} {
  // Each slot carries its own index and name, while its value starts at zero.
  for (int i = 0; i < NAMED_CONSTANT_COUNT; ++i) {
    constants[i].index = i;
    constants[i].name = constant_names[i];
  }
}

ShaderCache::~ShaderCache() {
  destroy();
}

const char* ShaderCache::constant_name(int index) {
  return index >= 0 && index < NAMED_CONSTANT_COUNT ? constant_names[index] : nullptr;
}

// Returns the entry to draw with, or null when the device is missing, the format is out of range,
// the combination needs no shader, or linking fails. The entry stays owned by the cache.
ShaderCache::Entry* ShaderCache::find_or_link(uint8_t format, uint32_t, uint32_t, uint32_t flags) {
  // set_constant without an entry writes to what this call answers, none included.
  last_entry = nullptr;
  if (!device() || format >= VERTEX_FORMAT_COUNT) return nullptr;
  // Skinned vertices get a shader whatever the flags; other formats only when a flag asks for one.
  if (!(flags & NEEDS_SHADER_FLAGS) && format != SKINNED) return nullptr;
  const VertexFormat* f = &get_vertex_format(format);
  // The fog stage is part of the key because it decides which texture coordinate the fog fragment
  // writes.
  int32_t fog_stage = render_device.get_fog_stage();
  uint32_t states = current_states();
  int32_t points = 0, directionals = 0, spots = 0;
  if (links_lights(*f, flags, states)) {
    for_each_light([&](uint32_t, const GpuLight& l) {
      if (l.type == D3DLIGHT_POINT)
        ++points;
      else if (l.type == D3DLIGHT_SPOT)
        ++spots;
      else if (l.type == D3DLIGHT_DIRECTIONAL)
        ++directionals;
    });
    // The same limits as in build_fragment_list: one point light, one directional light and no
    // spots. Without them, two point lights would never match an entry that records one, and every
    // call would link another shader.
    if (format == SKINNED) {
      if (points > 1) points = 1;
      if (directionals > 1) directionals = 1;
      spots = 0;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    Entry* e = entries[i];
    // An entry with more lights than needed also matches: one linked for three point lights serves
    // two, and upload_lights sends black for the third. The first match in link order wins, not
    // the closest.
    if (e->format == f && e->flags == flags && e->fog_stage == fog_stage && e->states == states &&
        e->point_lights >= points && e->directional_lights >= directionals && e->spot_lights >= spots) {
      last_entry = e;
      return e;
    }
  }
  last_entry = link_entry(f, flags, fog_stage, states);
  return last_entry;
}

// Fills names with the fragments in the order they are linked and returns their number, or -1 when
// they do not fit. It also records in the entry how many lights of each type were linked, counting
// up from the zeros of a fresh entry.
int ShaderCache::build_fragment_list(Entry* entry, const char** names, int capacity) {
  NameList list(names, capacity);
  const VertexFormat& f = *entry->format;
  uint32_t flags = entry->flags;
  uint32_t states = entry->states;
  bool lighting = (states & STATE_LIGHTING) != 0;
  bool colour_vertex = (states & STATE_COLORVERTEX) != 0;
  bool diffuse_material = (states & STATE_DIFFUSE_FROM_MATERIAL) != 0;
  bool specular_material = (states & STATE_SPECULAR_FROM_MATERIAL) != 0;
  // Limited to 8, the length of texcoord_fragments.
  int sets = f.tex_sets < 8 ? f.tex_sets : 8;
  // Adds one fragment per enabled light, in device order. upload_lights walks the lights the same
  // way, so the n-th light of a type finds its values in element n of that type's constants.
  auto add_lights = [&](const char* point, const char* directional, const char* spot) {
    for_each_light([&](uint32_t, const GpuLight& l) {
      if (l.type == D3DLIGHT_POINT) {
        list.add(point);
        ++entry->point_lights;
      } else if (l.type == D3DLIGHT_DIRECTIONAL) {
        list.add(directional);
        ++entry->directional_lights;
      } else if (l.type == D3DLIGHT_SPOT) {
        list.add(spot);
        ++entry->spot_lights;
      }
    });
  };

  if (f.id == SKINNED) {
    list.add("calculate_skin_vertex");
    for (int i = 0; i < sets; ++i) list.add(texcoord_fragments[i]);
    // Dot3 lighting lights a skinned shader even with the LIGHTING state off, as in links_lights.
    bool lit = !f.unlit && ((flags & FLAG_DOT3) || lighting);
    if (lit) {
      list.add("clear_diffuse_color");
      list.add("clear_specular_color");
      int32_t points = 0, directionals = 0;
      for_each_light([&](uint32_t, const GpuLight& l) {
        if (l.type == D3DLIGHT_POINT)
          ++points;
        else if (l.type == D3DLIGHT_DIRECTIONAL)
          ++directionals;
      });
      entry->point_lights = points > 1 ? 1 : points;
      entry->directional_lights = directionals > 1 ? 1 : directionals;
      entry->spot_lights = 0;
      for (int32_t i = 0; i < entry->point_lights; ++i) list.add("add_point_light_no_specular");
      for (int32_t i = 0; i < entry->directional_lights; ++i) list.add("add_directional_light_no_specular");
    } else {
      list.add("set_default_diffuse_color");
    }
    if (f.unlit)
      list.add("write_vertex_diffuse_color");
    else if (lit)
      list.add(diffuse_material ? "write_diffuse_color_with_material_diffuse"
                                : "write_diffuse_color_with_vertex_diffuse");
    else
      list.add("write_diffuse_color");
    // Among these lists only the skinned one has this fragment, and upload_constants writes
    // c_clip_plane only for skinned entries.
    list.add("clip_plane");
  } else {
    // Formats without D3DFVF_XYZ bring screen positions, which must not go through the matrices.
    list.add((f.fvf & D3DFVF_XYZ) ? "transform_and_write_position" : "write_untransformed_position");
    if (f.fvf & D3DFVF_PSIZE) list.add("write_vertex_psize");
    if (flags & (FLAG_LINEAR_FOG | FLAG_HEIGHT_FOG)) list.add("clear_texture_coordinates");
    for (int i = 0; i < sets; ++i) list.add(texcoord_fragments[i]);
    // Scattering replaces the whole lighting and colour choice below, so no light is counted for
    // such an entry.
    if (flags & FLAG_SCATTER) {
      list.add("calculate_objectspace_position");
      list.add("transform_to_eyespace");
      list.add("create_normalized_eye_to_vertex");
      list.add("scattering");
    } else {
      bool dot3 = (flags & FLAG_DOT3) && f.id == BUMPED;
      if (!f.unlit) {
        if (dot3) {
          // The sums are cleared before the light fragments add to them, and the write fragments
          // follow once all lights are in.
          list.add("clear_diffuse_color");
          list.add("clear_specular_color");
          list.add("calculate_objectspace_position");
          list.add("calculate_objectspace_normal");
          add_lights("add_point_light_no_specular", "add_directional_light_no_specular",
                     "add_spot_light_no_specular");
          list.add("calculate_dot3_light");
        } else if (lighting) {
          list.add("clear_diffuse_color");
          list.add("clear_specular_color");
          list.add("calculate_objectspace_position");
          list.add("calculate_objectspace_normal");
          list.add("create_normalized_eye_to_vertex");
          add_lights("add_point_light", "add_directional_light", "add_spot_light");
        } else {
          list.add("set_default_diffuse_color");
          list.add("set_default_specular_color");
        }
      }
      if (f.unlit) {
        list.add("write_vertex_diffuse_color");
        list.add("write_vertex_specular_color");
      } else if (lighting || colour_vertex) {
        // Material colour comes first, then the vertex colour if the format has one, and otherwise
        // the plain computed colour.
        if (diffuse_material)
          list.add("write_diffuse_color_with_material_diffuse");
        else if (f.fvf & D3DFVF_DIFFUSE)
          list.add("write_diffuse_color_with_vertex_diffuse");
        else
          list.add("write_diffuse_color");
        if (dot3)
          list.add("write_specular_color");
        else if (specular_material)
          list.add("write_specular_color_with_material_specular");
        else if (f.fvf & D3DFVF_SPECULAR)
          list.add("write_specular_color_with_vertex_specular");
        else
          list.add("write_specular_color");
      } else {
        list.add("write_diffuse_color");
      }
    }
  }

  // Fog, last.
  const char* fog_texcoord =
      entry->fog_stage == 1 ? "write_fog_to_texture_coordinate_1" : "write_fog_to_texture_coordinate_2";
  // Only one fog kind is linked. Vertex fog wins over linear, and linear over height fog, when
  // several flags are set.
  if (flags & FLAG_VERTEX_FOG) {
    list.add("transform_to_eyespace");
    list.add("create_normalized_eye_to_vertex");
    list.add("calculate_linear_normal_fog_factor");
    list.add("write_d3d_fog_factor");
  } else if (flags & FLAG_LINEAR_FOG) {
    list.add("transform_to_eyespace");
    list.add("create_normalized_eye_to_vertex");
    list.add("calculate_linear_normal_fog_factor");
    list.add(fog_texcoord);
  } else if (flags & FLAG_HEIGHT_FOG) {
    list.add("transform_to_eyespace");
    list.add("create_normalized_eye_to_vertex");
    list.add("calculate_objectspace_position");
    list.add("calculate_height_fog_factor");
    list.add(fog_texcoord);
  }
  return list.finish();
}

// Links a shader for the key and appends it to the cache. The entry joins the array only after
// everything succeeded, so the array never holds a half-built one, and each failure path frees
// what was made so far.
ShaderCache::Entry* ShaderCache::link_entry(const VertexFormat* format, uint32_t flags, int32_t fog_stage,
                                            uint32_t states) {
  GpuDevice* d = device();
  // A negative state means an earlier load of the fragments failed; no further attempt is made
  // until destroy resets it.
  if (!d || linker_state < 0) return nullptr;
  // The array grows by 8 slots at a time. Only pointers move, so entries already handed out stay
  // valid.
  if (count == capacity) {
    int32_t grown = capacity + 8;
    auto** bigger =
        static_cast<Entry**>(mem.get(sizeof(Entry*) * static_cast<size_t>(grown), MEM_SOURCE, __LINE__));
    if (!bigger) {
      error_reporter.out_of_memory();
      return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) bigger[i] = entries[i];
    if (entries) mem.del(entries, MEM_SOURCE, __LINE__);
    entries = bigger;
    capacity = grown;
  }
  // Zeroed memory is needed because build_fragment_list counts the lights up from whatever the
  // entry holds.
  auto* entry = static_cast<Entry*>(mem.get_zero(sizeof(Entry), MEM_SOURCE, __LINE__));
  if (!entry) {
    error_reporter.out_of_memory();
    return nullptr;
  }
  entry->format = format;
  entry->flags = flags;
  entry->fog_stage = fog_stage;
  entry->states = states;

  ShaderLinker::LoadResult loaded = ShaderLinker::LoadResult::ok;
  // Every entry has a linker of its own, released together with the entry.
  entry->linker = ShaderLinker::load(&loaded);
  if (!entry->linker) {
    // No fragments, no shaders: the fixed-function path from now on.
    if (loaded == ShaderLinker::LoadResult::bad)
      error_reporter.warn("Cannot use the vertex shader fragments (%s).", shaderlink_last_error().c_str());
    linker_state = -1;
    mem.del(entry, MEM_SOURCE, __LINE__);
    return nullptr;
  }
  linker_state = 1;

  GpuVertexElement declaration[MAX_FVF_DECL_SIZE];
  uint32_t elements = 0;
  auto add = [&](uint8_t reg, uint8_t type, uint32_t offset) {
    declaration[elements++] = GpuVertexElement{offset, type, reg};
  };
  bool ok = true;
  // Offsets are bytes within the vertex and must follow its memory layout: the last element starts
  // at 60 and takes 12, so the described data ends at 72. Register numbers need not rise with the
  // offsets.
  if (format->id == BUMPED) {
    add(0, D3DVSDT_FLOAT3, 0);
    add(3, D3DVSDT_FLOAT3, 12);
    add(5, D3DVSDT_D3DCOLOR, 24);
    add(7, D3DVSDT_FLOAT2, 28);
    add(8, D3DVSDT_FLOAT3, 36);
    add(9, D3DVSDT_FLOAT3, 48);
    add(10, D3DVSDT_FLOAT3, 60);
  } else if (format->id == SKINNED) {
    // This layout also ends at byte 72: the colour at 60 takes 4 bytes and the final pair at 64
    // takes 8. The packed pair at 48 takes only 4, which puts the next element at 52.
    add(0, D3DVSDT_FLOAT3, 0);
    add(1, D3DVSDT_FLOAT3, 12);
    add(8, D3DVSDT_FLOAT3, 24);
    add(9, D3DVSDT_FLOAT3, 36);
    add(12, D3DVSDT_SHORT2, 48);
    add(13, D3DVSDT_FLOAT2, 52);
    add(5, D3DVSDT_D3DCOLOR, 60);
    add(7, D3DVSDT_FLOAT2, 64);
  } else {
    ok = d3dx_declarator_from_fvf(format->fvf, declaration, &elements) == D3D_OK;
  }

  const char* names[MAX_FRAGMENTS];
  uint32_t ids[MAX_FRAGMENTS];
  int n = ok ? build_fragment_list(entry, names, MAX_FRAGMENTS) : -1;
  ok = n > 0;
  // Stops at the first fragment name the linker does not know; an empty list fails as well.
  for (int i = 0; ok && i < n; ++i)
    ok = entry->linker->get_fragment_id(names[i], &ids[i]) == ShaderLinker::OK;
  if (ok) {
    // The id list ends with 0. There is room for it because NameList returns at most MAX_FRAGMENTS
    // - 1 names.
    ids[n] = 0;
    entry->linker->clear_constants();
    entry->linker->clear_reserved();
    // Reserved before linking, since otherwise a named constant could land in a register that
    // upload_constants overwrites by number.
    entry->linker->reserve_registers(0, format->id == SKINNED ? BONE_REGISTER_LAST : FIXED_REGISTER_LAST);
    // The shader has to be created for the same kind of vertex processing the device uses; 0
    // stands for software here.
    uint32_t usage = render_device.vertex_processing == 0 ? uint32_t(D3DUSAGE_SOFTWAREPROCESSING) : 0u;
    ok = entry->linker->link(d, declaration, elements, ids, &entry->handle, usage, 0) == ShaderLinker::OK;
  }
  if (!ok) {
    entry->linker->release();
    mem.del(entry, MEM_SOURCE, __LINE__);
    return nullptr;
  }
  entries[count++] = entry;
  return entry;
}

// Element `element` of a named constant in the entry's shader, when it uses it.
static void write_named(ShaderCache::Entry* entry, int index, uint32_t element, const float value[4]) {
  // Does nothing when the shader lacks the constant or the element. Callers can therefore send
  // every value they have without knowing which fragments were linked.
  if (!entry || !entry->linker || !device()) return;
  uint32_t id = 0;
  int32_t reg = -1;
  if (entry->linker->get_constant_id(constant_names[index], &id) != ShaderLinker::OK) return;
  if (entry->linker->get_constant_register(id, element, &reg) != ShaderLinker::OK || reg < 0) return;
  device()->set_vertex_shader_constant(static_cast<uint32_t>(reg), value, 1);
}

static void write_named(ShaderCache::Entry* entry, int index, uint32_t element, float x, float y, float z,
                        float w) {
  const float v[4] = {x, y, z, w};
  write_named(entry, index, element, v);
}

static void write_named(ShaderCache::Entry* entry, int index, uint32_t element, const GpuColourValue& c) {
  write_named(entry, index, element, c.r, c.g, c.b, c.a);
}

namespace {

// The device state groups a shader's constants copy, in the order of ShaderCache::uploaded_serials.
constexpr uint32_t constant_groups[ShaderCache::CONSTANT_GROUP_COUNT] = {
    GPU_GROUP_TRANSFORM, GPU_GROUP_LIGHTS, GPU_GROUP_MATERIAL, GPU_GROUP_FOG, GPU_GROUP_CLIP};

}  // namespace

// Tells whether the registers still hold this entry's constants, apart from changes in the given
// groups. A change in any other group gives false, and so does another entry or device being the
// last one uploaded.
bool ShaderCache::uploaded_with_changes_in(const Entry* entry, uint32_t groups) const {
  const GpuDevice* d = device();
  if (!entry || !d || entry != uploaded_entry || d != uploaded_device) return false;
  for (int i = 0; i < CONSTANT_GROUP_COUNT; ++i) {
    const uint32_t bit = gpu_group_bit(constant_groups[i]);
    if (!(groups & bit) && d->state_serial(bit) != uploaded_serials[i]) return false;
  }
  return true;
}

// Brings the registers up to date for the entry that is about to draw. Fixed registers: 1 to 4 the
// projection product, 5 to 7 world, 9 ambient, 10 camera position, 11 and 12 material, 13 to 16
// the view product, and 17 to 22 for unskinned shaders only.
void ShaderCache::upload_constants(Entry* entry) {
  if (!entry || !device()) return;
  GpuDevice* d = device();
  // The groups whose state changed since this entry's last write on this device: all of them for
  // another entry (the registers hold its constants) or another device.
  uint32_t changed = 0;
  const bool same = entry == uploaded_entry && d == uploaded_device;
  for (int i = 0; i < CONSTANT_GROUP_COUNT; ++i) {
    const uint32_t bit = gpu_group_bit(constant_groups[i]);
    const uint64_t serial = d->state_serial(bit);
    // Serials are recorded even when nothing changed, so the next call compares against the state
    // sent now.
    if (!same || serial != uploaded_serials[i]) changed |= bit;
    uploaded_serials[i] = serial;
  }
  uploaded_entry = entry;
  uploaded_device = d;
  bool transforms = changed & gpu_group_bit(GPU_GROUP_TRANSFORM);
  const bool lights = changed & gpu_group_bit(GPU_GROUP_LIGHTS);
  const bool material = changed & gpu_group_bit(GPU_GROUP_MATERIAL);
  const bool fog = changed & gpu_group_bit(GPU_GROUP_FOG);
  const bool clip = changed & gpu_group_bit(GPU_GROUP_CLIP);
  const VertexFormat& f = *entry->format;
  uint32_t flags = entry->flags;
  GpuMaterial material_values;
  if (material) d->get_material(&material_values);
  if (!same) set_register(0, 0.0f, 0.5f, 1.0f, 1.442695f);
  // Read on every call, not only when transforms changed: the skinned branch compares it with the
  // stored copy and also picks lights by it.
  GpuMatrix view = transform(D3DTS_VIEW);

  if (f.id == SKINNED) {
    if (material) {
      set_colour(11, material_values.ambient);
      set_colour(12, material_values.diffuse);
    }
    GpuMatrix projection = transform(D3DTS_PROJECTION);
    // A moved world matrix raises the transform serial as well, but the skinned registers do not
    // use it. Comparing view and projection avoids sending them again for each skinned mesh. The
    // shortcut needs the same entry, as another one may have overwritten the registers.
    if (transforms && same && std::memcmp(uploaded_view_projection[0], view.m, sizeof view.m) == 0 &&
        std::memcmp(uploaded_view_projection[1], projection.m, sizeof projection.m) == 0)
      transforms = false;  // only the world matrix moved
    std::memcpy(uploaded_view_projection[0], view.m, sizeof view.m);
    std::memcpy(uploaded_view_projection[1], projection.m, sizeof projection.m);
    if (transforms) {
      // The last row of the inverse view matrix is the camera's world position, sent to register
      // 10.
      GpuMatrix camera = inverse(view);
      set_transposed(1, matrix_product(view, projection), 4);
      set_transposed(13, view, 4);
      // World registers 5 to 7 hold the identity, so no world matrix is applied on top of the
      // bones.
      set_transposed(5, GpuMatrix::identity(), 3);
      set_register(10, camera.m[3][0], camera.m[3][1], camera.m[3][2], 1.0f);
    }
    if (!f.unlit) {
      if (material) set_ambient();
      // The lights are picked by the view (sent in the lights group as it changes).
      if (lights && render_state(D3DRS_LIGHTING)) upload_skinned_lights(entry, view);
    }
    if (clip) {
      float plane[4] = {0, 0, 0, 0};
      uint32_t enabled = render_state(D3DRS_CLIPPLANEENABLE);
      // Only the lowest enabled plane is used: a mask of 6 picks plane 1. With none enabled, or if
      // the query fails, a zero plane is sent so that no old plane stays in the register.
      for (uint32_t i = 0; i < 6; ++i)
        if (enabled & (1u << i)) {
          if (d->get_clip_plane(i, plane) != D3D_OK) std::memset(plane, 0, sizeof plane);
          break;
        }
      write_named(entry, C_CLIP_PLANE, 0, plane);
    }
  } else {
    if (material) {
      set_colour(11, material_values.ambient);
      set_colour(12, material_values.diffuse);
      set_colour(20, material_values.specular);
      set_colour(21, material_values.emissive);
      // The specular power is copied into all four components.
      set_register(22, material_values.power, material_values.power, material_values.power,
                   material_values.power);
    }
    if (transforms) {
      GpuMatrix projection = transform(D3DTS_PROJECTION);
      GpuMatrix camera = inverse(view);
      GpuMatrix world = transform(D3DTS_WORLD);
      // Matrices multiply row vectors, so the order is world, view, projection. Registers 1 to 4
      // take object space to clip space, and 13 to 16 take it to eye space.
      GpuMatrix world_view = matrix_product(world, view);
      set_transposed(1, matrix_product(world_view, projection), 4);
      set_transposed(5, world, 3);
      set_register(10, camera.m[3][0], camera.m[3][1], camera.m[3][2], 1.0f);
      set_transposed(13, world_view, 4);
      set_transposed(17, inverse(world_view), 3);
    }
    // The scattering values are the cache's own, not device state: written with any change.
    if (flags & FLAG_SCATTER)
      upload_scattering(entry);
    else if (!f.unlit && (lights || material))
      upload_lights(entry);
  }

  if ((flags & FLAG_VERTEX_FOG) && fog) {
    float start = state_float(D3DRS_FOGSTART), end = state_float(D3DRS_FOGEND);
    // Start 100 and end 300 give 1 / 200 = 0.005 and an offset of -0.5, so a distance of 200 maps
    // to 0.005 * 200 - 0.5 = 0.5. Equal start and end would divide by zero and send 0 instead.
    float range = end - start;
    float inv = range != 0.0f ? 1.0f / range : 0.0f;
    float v[4] = {start, end, inv, -start * inv};
    for (int i = 0; i < 4; ++i) constants[C_FOG_CONSTANT].value[i] = v[i];
    write_named(entry, C_FOG_CONSTANT, 0, v);
  }
}

// Sends every enabled light to the constants of its type, then fills the elements the shader was
// linked for but no light uses.
void ShaderCache::upload_lights(Entry* entry) {
  set_ambient();
  uint32_t flags = entry->flags;
  if (!render_state(D3DRS_LIGHTING) && !(flags & FLAG_DOT3)) return;
  // Counted separately for each type, because each type has its own constant arrays starting at
  // element 0.
  uint32_t points = 0, directionals = 0, spots = 0;
  for_each_light([&](uint32_t index, const GpuLight& l) {
    if (l.type == D3DLIGHT_POINT) {
      write_named(entry, C_POINT_LIGHT_POSITION, points, l.position.x, l.position.y, l.position.z, 1.0f);
      write_named(entry, C_POINT_LIGHT_ATTENUATION, points, l.attenuation0, l.attenuation1, l.attenuation2,
                  l.range);
      write_named(entry, C_POINT_LIGHT_AMBIENT, points, l.ambient);
      write_named(entry, C_POINT_LIGHT_DIFFUSE, points, l.diffuse);
      write_named(entry, C_POINT_LIGHT_SPECULAR, points, l.specular);
      ++points;
    } else if (l.type == D3DLIGHT_DIRECTIONAL) {
      write_named(entry, C_DIRECTIONAL_LIGHT_DIRECTION, directionals, l.direction.x, l.direction.y,
                  l.direction.z, 0.0f);
      write_named(entry, C_DIRECTIONAL_LIGHT_AMBIENT, directionals, l.ambient);
      write_named(entry, C_DIRECTIONAL_LIGHT_DIFFUSE, directionals, l.diffuse);
      write_named(entry, C_DIRECTIONAL_LIGHT_SPECULAR, directionals, l.specular);
      // Only the light registered by set_sun_light feeds the dot3 direction. It is negated, so the
      // vector points towards the light.
      if (static_cast<int32_t>(index) == sun_light && (flags & FLAG_DOT3))
        write_named(entry, C_DOT3_LIGHT_DIRECTION, 0, -l.direction.x, -l.direction.y, -l.direction.z, 0.0f);
      ++directionals;
    } else if (l.type == D3DLIGHT_SPOT) {
      // Theta and phi are full cone angles, hence the halves. With 60 and 90 degrees the cosines
      // are 0.866 and 0.707, and the reciprocal of their difference is about 6.29. Equal cones
      // send 0 instead of dividing by zero.
      float inner = std::cos(l.theta * 0.5f), outer = std::cos(l.phi * 0.5f);
      float span = inner - outer;
      write_named(entry, C_SPOT_LIGHT_POSITION, spots, l.position.x, l.position.y, l.position.z, 1.0f);
      write_named(entry, C_SPOT_LIGHT_DIRECTION, spots, l.direction.x, l.direction.y, l.direction.z, 0.0f);
      write_named(entry, C_SPOT_LIGHT_ATTENUATION, spots, l.attenuation0, l.attenuation1, l.attenuation2,
                  l.range);
      write_named(entry, C_SPOT_LIGHT_AMBIENT, spots, l.ambient);
      write_named(entry, C_SPOT_LIGHT_DIFFUSE, spots, l.diffuse);
      write_named(entry, C_SPOT_LIGHT_SPECULAR, spots, l.specular);
      write_named(entry, C_SPOT_LIGHT_FALLOFF, spots, inner, outer, l.falloff,
                  span != 0.0f ? 1.0f / span : 0.0f);
      ++spots;
    }
  });
  // Lights the shader was linked for but that are no longer on.
  const GpuColourValue black;
  for (uint32_t i = points; i < static_cast<uint32_t>(entry->point_lights); ++i) {
    write_named(entry, C_POINT_LIGHT_POSITION, i, 0, 0, 0, 0);
    // A constant term of 1 keeps the usual division by the attenuation sum away from zero, while
    // the black colours make the light add nothing.
    write_named(entry, C_POINT_LIGHT_ATTENUATION, i, 1, 0, 0, 0);
    write_named(entry, C_POINT_LIGHT_AMBIENT, i, black);
    write_named(entry, C_POINT_LIGHT_DIFFUSE, i, black);
    write_named(entry, C_POINT_LIGHT_SPECULAR, i, black);
  }
  for (uint32_t i = directionals; i < static_cast<uint32_t>(entry->directional_lights); ++i) {
    write_named(entry, C_DIRECTIONAL_LIGHT_DIRECTION, i, 0, 0, 0, 0);
    write_named(entry, C_DIRECTIONAL_LIGHT_AMBIENT, i, black);
    write_named(entry, C_DIRECTIONAL_LIGHT_DIFFUSE, i, black);
    write_named(entry, C_DIRECTIONAL_LIGHT_SPECULAR, i, black);
  }
  for (uint32_t i = spots; i < static_cast<uint32_t>(entry->spot_lights); ++i) {
    write_named(entry, C_SPOT_LIGHT_POSITION, i, 0, 0, 0, 0);
    write_named(entry, C_SPOT_LIGHT_DIRECTION, i, 1, 0, 0, 0);
    write_named(entry, C_SPOT_LIGHT_ATTENUATION, i, 1, 0, 0, 0);
    write_named(entry, C_SPOT_LIGHT_AMBIENT, i, black);
    write_named(entry, C_SPOT_LIGHT_DIFFUSE, i, black);
    write_named(entry, C_SPOT_LIGHT_SPECULAR, i, black);
    write_named(entry, C_SPOT_LIGHT_FALLOFF, i, black);
  }
}

// Reduces the enabled lights to the one point and one directional light a skinned shader can take.
// Only position or direction, attenuation and diffuse are sent, as its light fragments have no
// specular part.
void ShaderCache::upload_skinned_lights(Entry* entry, const GpuMatrix& view) {
  // The point light nearest the origin (the skinned world transform is the identity); one at the
  // world light's place only when there is no other.
  const GpuLight* world_light = engine_imports.world_light();
  bool have_point = false, point_is_world = false, have_directional = false;
  float best_distance = 0, best_alignment = 0;
  GpuLight point, directional;
  // The third column of the view matrix is the camera's viewing direction in world space.
  GpuVector3 forward{view.m[0][2], view.m[1][2], view.m[2][2]};
  for_each_light([&](uint32_t, const GpuLight& l) {
    if (l.type == D3DLIGHT_POINT) {
      bool is_world = world_light && l.position.x == world_light->position.x &&
                      l.position.y == world_light->position.y && l.position.z == world_light->position.z;
      // Squared distances are enough for comparing. If the world light has 4 and two others have
      // 100 and 25, the one with 25 wins: any other light beats the world light, and among equals
      // the nearer one does.
      float dist = l.position.x * l.position.x + l.position.y * l.position.y + l.position.z * l.position.z;
      bool better = !have_point || (point_is_world && !is_world) ||
                    (point_is_world == is_world && dist < best_distance);
      if (better) {
        point = l;
        have_point = true;
        point_is_world = is_world;
        best_distance = dist;
      }
    } else if (l.type == D3DLIGHT_DIRECTIONAL) {
      // The larger the dot product, the more the light shines along the viewing direction. The
      // most aligned one is kept, and on a tie the first found stays.
      float a = l.direction.x * forward.x + l.direction.y * forward.y + l.direction.z * forward.z;
      if (!have_directional || a > best_alignment) {
        directional = l;
        have_directional = true;
        best_alignment = a;
      }
    }
  });
  const GpuColourValue black;
  if (have_point) {
    write_named(entry, C_POINT_LIGHT_POSITION, 0, point.position.x, point.position.y, point.position.z, 1.0f);
    write_named(entry, C_POINT_LIGHT_ATTENUATION, 0, point.attenuation0, point.attenuation1,
                point.attenuation2, point.range);
    write_named(entry, C_POINT_LIGHT_DIFFUSE, 0, point.diffuse);
  } else {
    // Without a matching light the constants are still overwritten, so values from an earlier
    // light do not linger.
    write_named(entry, C_POINT_LIGHT_POSITION, 0, 0, 0, 0, 0);
    write_named(entry, C_POINT_LIGHT_ATTENUATION, 0, 1, 0, 0, 0);
    write_named(entry, C_POINT_LIGHT_DIFFUSE, 0, black);
  }
  if (have_directional) {
    write_named(entry, C_DIRECTIONAL_LIGHT_DIRECTION, 0, directional.direction.x, directional.direction.y,
                directional.direction.z, 0.0f);
    write_named(entry, C_DIRECTIONAL_LIGHT_DIFFUSE, 0, directional.diffuse);
  } else {
    write_named(entry, C_DIRECTIONAL_LIGHT_DIRECTION, 0, 0, 0, 0, 0);
    write_named(entry, C_DIRECTIONAL_LIGHT_DIFFUSE, 0, black);
  }
}

void ShaderCache::upload_scattering(Entry* entry) {
  const ScatterParams& s = scatter;
  float g = s.hg_g;
  // Turned round, so the vector points towards the sun.
  write_named(entry, C_SUN_DIRECTION, 0, -s.sun_direction[0], -s.sun_direction[1], -s.sun_direction[2], 0.0f);
  write_named(entry, C_SUN_COLOR, 0, s.sun_colour[0], s.sun_colour[1], s.sun_colour[2], s.sun_intensity);
  write_named(entry, C_F_HG, 0, 1.0f - g * g, 1.0f + g, 2.0f * g, 0.0f);
  float b1[3], b2[3], sum[3], inv[3], dash1[3], dash2[3];
  for (int i = 0; i < 3; ++i) {
    b1[i] = s.beta_rayleigh[i] * s.rayleigh_multiplier * 100.0f;
    b2[i] = (s.beta_mie[i] + s.beta_mie_extra[i]) * s.mie_multiplier * 100.0f;
    // The distance modifier scales only this sum; the reciprocal below is taken from the unscaled
    // one. A channel whose coefficients add up to zero gets 0 as its reciprocal.
    sum[i] = (b1[i] + b2[i]) * s.distance_modifier;
    inv[i] = b1[i] + b2[i] != 0.0f ? 1.0f / (b1[i] + b2[i]) : 0.0f;
    dash1[i] = s.beta_rayleigh[i] * s.rayleigh_multiplier * 5.968310f;
    // The extra Mie coefficients enter the sums above but not this term.
    dash2[i] = s.beta_mie[i] * s.mie_multiplier * 7.957747f;
  }
  write_named(entry, C_BETA1_PLUS_BETA2, 0, sum[0], sum[1], sum[2], 0.0f);
  write_named(entry, C_ONE_OVER_BETA1_PLUS_BETA2, 0, inv[0], inv[1], inv[2], 0.0f);
  write_named(entry, C_BETA_DASH_1, 0, dash1[0], dash1[1], dash1[2], 0.0f);
  write_named(entry, C_BETA_DASH_2, 0, dash2[0], dash2[1], dash2[2], 0.0f);
  write_named(entry, C_TERRAIN_REFLECTANCE, 0, s.terrain_reflectance[0], s.terrain_reflectance[1],
              s.terrain_reflectance[2], 0.0f);
  write_named(entry, C_TERM_MULTPLIERS, 0, 0.0f, s.inscattering_multiplier, 0.0f, 0.0f);
  GpuMatrix t = transform(D3DTS_TEXTURE0);
  // The first two columns of the texture matrix, so u and v each need one dot product in the
  // shader.
  write_named(entry, C_TEXTURE_COORDINATE_TRANSFORMATION1_1, 0, t.m[0][0], t.m[1][0], t.m[2][0], t.m[3][0]);
  write_named(entry, C_TEXTURE_COORDINATE_TRANSFORMATION1_2, 0, t.m[0][1], t.m[1][1], t.m[2][1], t.m[3][1]);
}

// Keeps the value in the cache's own table and writes it to the shader when there is one. An index
// out of range or a null value is ignored. A null entry means the result of the latest
// find_or_link, which may itself be null; then only the stored copy changes.
void ShaderCache::set_constant(Entry* entry, int index, const float value[4]) {
  if (index < 0 || index >= NAMED_CONSTANT_COUNT || !value) return;
  for (int i = 0; i < 4; ++i) constants[index].value[i] = value[i];
  write_named(entry ? entry : last_entry, index, 0, value);
}

void ShaderCache::set_sun_light(uint32_t light_index) {
  sun_light = static_cast<int32_t>(light_index);
  // The next write sends every constant, the sun's direction among them.
  uploaded_entry = nullptr;
}

// Only stores the values. They reach the registers with the next upload_constants for an entry
// that has the scattering flag.
void ShaderCache::set_scatter_params(const ScatterParams& params) {
  scatter = params;
}

ScatterParams& ShaderCache::scatter_params() {
  return scatter;
}

// Deletes all shaders and entries but keeps the pointer array for reuse. Entry pointers obtained
// earlier are invalid afterwards.
void ShaderCache::release_shaders() {
  for (int32_t i = 0; i < count; ++i) {
    Entry* e = entries[i];
    if (e->linker) {
      // The shader is deleted through the linker before the linker itself is released; without a
      // device only the linker goes.
      if (device()) e->linker->delete_shader(device(), e->handle);
      e->linker->release();
    }
    mem.del(e, MEM_SOURCE, __LINE__);
  }
  count = 0;
  last_entry = nullptr;
  // Cleared because a new entry could be allocated at the address of a freed one, and its
  // constants would then be taken as already uploaded.
  uploaded_entry = nullptr;
  uploaded_device = nullptr;
}

// May run more than once, since everything is reset to empty. Setting linker_state back to 0 also
// allows the fragments to be loaded again after an earlier failure.
void ShaderCache::destroy() {
  release_shaders();
  if (entries) mem.del(entries, MEM_SOURCE, __LINE__);
  entries = nullptr;
  capacity = 0;
  linker_state = 0;
}
