// The render-state cache of the render device: drawing code states the words it wants, and before
// each draw only the words that changed become device states.
#include "engine3d/pixel_shader_cache.h"
#include "engine3d/render_device.h"
#include "engine3d/shader_cache.h"
#include "engine3d/texture_effect.h"
#include "platform/gpu/gpu_device_state.h"

namespace {

constexpr uint32_t FLAG_DOT3 = 0x01;
// A test with & passes when either bit is set, and masking with ~ clears both.
constexpr uint32_t FLAG_FOG_TEXTURE = 0x04 | 0x08;  // linear or height fog through a fog texture
constexpr uint32_t FLAG_VERTEX_FOG = 0x02;
constexpr uint32_t FLAG_RENDER_MODE_15 = 0x20;
constexpr uint32_t FLAG_SKY = 0x40;
constexpr uint32_t FLAG_TINT = 0x80;
constexpr uint32_t WHITE = 0xFFFFFFFF;

constexpr int8_t SAME = -1;  // a state the render mode leaves as it is

struct RenderModeRow {
  int8_t lighting, z_enable, z_write;
  int8_t blend;  // 0 off, 1 on with the factors below, SAME
  uint8_t source, destination;
  int8_t stencil;  // STENCILENABLE, or SAME
  int8_t alpha_test, local_viewer, specular;
  uint8_t address_stages;  // stages from 0 that get `address`; 0 none
  uint32_t address;
};

constexpr uint32_t WRAP = D3DTADDRESS_WRAP;
constexpr uint32_t CLAMP = D3DTADDRESS_CLAMP;
constexpr uint8_t SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA, ONE = D3DBLEND_ONE,
                  ZERO = D3DBLEND_ZERO;

// Indexed by the mode itself, so apply_render_mode() must turn away numbers above 20; a new row
// needs a higher limit there.
constexpr RenderModeRow render_modes[21] = {
    {1, 1, 1, 0, 0, 0, SAME, 0, 0, 0, 1, WRAP},                     // 0 lit, opaque
    {1, 1, 1, 1, SA, ISA, SAME, 1, 0, 0, 1, WRAP},                  // 1 lit, alpha blended
    {0, 0, 0, 0, 0, 0, SAME, 0, 0, 0, 1, WRAP},                     // 2 unlit, no depth
    {0, 0, 0, 1, SA, ISA, SAME, 0, 0, 0, 1, CLAMP},                 // 3 2D blended
    {0, 0, 0, 1, SA, ONE, SAME, 0, 0, 0, 1, CLAMP},                 // 4 2D additive
    {0, 1, 1, 0, 0, 0, SAME, 0, 0, 0, 1, WRAP},                     // 5
    {0, 1, 1, 1, SA, ISA, SAME, 1, 0, 0, 1, WRAP},                  // 6
    {0, 1, 1, 1, SA, ONE, SAME, 1, 0, 0, 1, WRAP},                  // 7
    {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3, WRAP},                        // 8 dot3
    {0, 1, 1, 1, SA, ISA, 0, 1, 0, 0, 3, WRAP},                     // 9 dot3 blended
    {1, 1, 1, 1, SA, ZERO, SAME, SAME, SAME, SAME, 2, WRAP},        // 10
    {0, 0, 0, 1, SA, ONE, SAME, 1, 0, 0, 1, WRAP},                  // 11
    {0, 1, 0, 1, SA, ISA, SAME, 0, 0, 0, 0, 0},                     // 12
    {0, 1, 0, 1, ZERO, ONE, SAME, 0, 0, 0, 0, 0},                   // 13 (blending by caps)
    {0, 0, 0, 1, SA, ISA, SAME, 0, 0, 0, 0, 0},                     // 14
    {1, 1, 1, 1, D3DBLEND_SRCCOLOR, ZERO, SAME, 0, 0, 0, 1, WRAP},  // 15
    {1, 0, 0, 1, SA, ISA, SAME, 1, 0, 0, 1, WRAP},                  // 16
    {0, 0, 0, 1, SA, ONE, SAME, 1, 0, 0, 1, WRAP},                  // 17
    {1, 1, 1, 0, 0, 0, SAME, 0, 1, 1, 1, WRAP},                     // 18 specular
    {0, 1, 0, 1, SA, ISA, SAME, 1, 0, 0, 1, WRAP},                  // 19
    {1, 1, 1, 0, 0, 0, SAME, 0, 1, 1, 1, WRAP},                     // 20 as 18
};

// The low byte of a free blend word holds both factors, source in the low nibble and destination
// in the next: 0x10065 gives source 5 (SRCALPHA) and destination 6 (INVSRCALPHA).
bool is_blend_word(uint32_t mode) {
  return (mode & 0xFFFFFF00u) == 0x10000u;
}

// Factor index of a free blend word: 0 and 1 ZERO, 2 to 13 the blend value of that number, else 0.
uint32_t blend_factor(uint32_t index) {
  if (index <= 1) return D3DBLEND_ZERO;
  if (index <= 13) return index;
  return 0;
}

}  // namespace

// Sorts a stage mode by its upper bits, once the plain presets 0 to 19 are out of the way.
// 0x01020007 has top byte 1 and so is an effect, with variant 2 in bits 16 to 23 and effect number
// 7 in the low 16 bits.
RenderDevice::StageKind RenderDevice::stage_kind(uint32_t mode) {
  if (mode <= 19) return STAGE_PLAIN;
  if ((mode & 0xFFFFFF00u) == 0x10000u) return STAGE_SELECTOR_1;
  if ((mode & 0xFFFFFF00u) == 0x20000u) return STAGE_SELECTOR_2;
  if ((mode >> 24) == 0x01) return STAGE_EFFECT;
  if ((mode & 0xFFFFFF00u) == 0x2000000u) return STAGE_PROJECTED;
  return STAGE_OTHER;
}

// Going back to the applied colour leaves dirty as it was, since other words may still be waiting
// to be sent.
void RenderDevice::want_texture_factor(const Colour& colour) {
  D3DCOLOR value = 0;
  colour.to_d3dcolor(&value);
  if (value == wanted_texture_factor) return;
  wanted_texture_factor = value;
  if (value != applied_texture_factor) dirty = 1;
}

// Writes past the cache, then sets the applied and the wanted word alike, so no later comparison
// sees a pending change.
void RenderDevice::reset_texture_factor() {
  if (device) device->set_render_state(D3DRS_TEXTUREFACTOR, WHITE);
  applied_texture_factor = wanted_texture_factor = WHITE;
}

// Reduces the wanted words to a combination the device can take, compares them with the applied
// words and sends the differences. The reduced values stay in the wanted words: a mode 8 turned
// into 0 here remains 0 until mode 8 is stated again.
void RenderDevice::set_material_states(int keep_transforms) {
  if (!device) return;
  if (dirty) {
    // Flags that the wanted modes cannot use.
    uint32_t& flags = wanted_flags;
    const bool sky_stage = wanted_stage_mode == 15 || wanted_stage_mode == 16;
    // The sky flag needs stage mode 15 or 16, and those modes rule out fog. A sky flag that
    // survives then stands alone, dropping tint and dot3 too.
    if (!sky_stage) flags &= ~FLAG_SKY;
    if (sky_stage) flags &= ~(FLAG_VERTEX_FOG | FLAG_FOG_TEXTURE);
    if (flags & FLAG_SKY) flags = FLAG_SKY;
    // Mode 15 and its flag stand or fall together; without the flag the mode becomes 0, lit and
    // opaque.
    if (wanted_render_mode != 15) flags &= ~FLAG_RENDER_MODE_15;
    if (wanted_render_mode == 15 && !(flags & FLAG_RENDER_MODE_15)) wanted_render_mode = 0;
    if (stage_kind(wanted_stage_mode) == STAGE_EFFECT) flags &= ~FLAG_TINT;
    if (wanted_texture_factor == WHITE) flags &= ~FLAG_TINT;

    // Tests the applied mode, not the wanted one, because the transforms to switch off belong to
    // the preset still on the device.
    if (stage_kind(applied_stage_mode) == STAGE_EFFECT && !keep_transforms)
      for (uint32_t s = 0; s < 4; ++s)
        device->set_texture_stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    if (applied_stage_mode == 16)
      device->set_texture_stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);

    const uint32_t textures = caps.max_simultaneous_textures;
    if (stage_combiner_ok && (wanted_render_mode == 8 || wanted_render_mode == 9) && wanted_stage_mode == 9 &&
        wanted_format == 5 && (flags & FLAG_DOT3)) {
      // Dot3 bump mapping: the fog texture on stage 2, the tint on stage 3.
      if ((flags & FLAG_FOG_TEXTURE) && textures >= 3) {
        wanted_fog_stage = 2;
      } else {
        wanted_fog_stage = -1;
        flags &= ~FLAG_FOG_TEXTURE;
      }
      // Stage 3 is the fourth stage, hence four textures. The 2 set here lasts only until the flag
      // test below moves the tint to 3.
      if ((flags & FLAG_TINT) && textures >= 4) {
        wanted_tint_stage = 2;
      } else {
        wanted_tint_stage = -1;
        flags &= ~FLAG_TINT;
      }
      if (flags & FLAG_TINT) wanted_tint_stage = 3;
    } else {
      if (wanted_render_mode == 8)
        wanted_render_mode = 0;
      else if (wanted_render_mode == 9)
        wanted_render_mode = 1;
      if (wanted_stage_mode == 9) wanted_stage_mode = 1;
      flags &= ~FLAG_DOT3;
      // The stage after the preset's own stages takes the fog texture and the tint.
      const uint32_t mode = wanted_stage_mode;
      // Presets not named below, such as 7 or 10, keep -1 and so lose fog texture and tint further
      // down.
      int32_t stage = -1;
      bool placed = true;
      switch (stage_kind(mode)) {
        case STAGE_PLAIN:
          // Presets 0 to 4 fill as many stages as their number: preset 2 takes stages 0 and 1, so
          // stage 2 is free.
          if (mode <= 4)
            stage = int32_t(mode);
          else if (mode == 5 || mode == 6 || mode == 8 || mode == 13)
            stage = 2;
          else if (mode == 14)
            stage = 1;
          break;
        case STAGE_SELECTOR_1:
          wanted_fog_stage = -1;
          wanted_tint_stage = 1;
          placed = false;
          break;
        case STAGE_SELECTOR_2:
          if (wanted_render_mode == 3 || wanted_render_mode == 4) {
            wanted_fog_stage = -1;
            wanted_tint_stage = 1;
            placed = false;
          } else {
            stage = 1;
          }
          break;
        case STAGE_EFFECT: {
          // The stage after the effect's last one.
          const TextureEffect* effect = find_texture_effect(int32_t(mode & 0xFFFF));
          // The stage count serves as an index: two stages fill 0 and 1 and leave 2. An unknown
          // effect or variant keeps -1.
          uint32_t variant = (mode >> 16) & 0xFF;
          if (effect && variant < uint32_t(TextureEffect::VARIANTS))
            stage = effect->variants[variant].stage_count;
          break;
        }
        case STAGE_PROJECTED:
          placed = false;  // keeps the stages it had
          break;
        case STAGE_OTHER:
          break;
      }
      // Fog texture and tint share one stage here. Presets 18 and 19 arrive with -1 but can still
      // get a tint below: 18 on stage 2 if the device has three textures, 19 on stage 3 if it has
      // four.
      if (placed) wanted_fog_stage = wanted_tint_stage = stage;
      // Lightmapped ground (one texture or two, then the lightmap) takes its tint, the light of the
      // hour, after the lightmap.
      if ((mode == 18 || mode == 19) && (flags & FLAG_TINT) && mode - 15 <= textures)
        wanted_tint_stage = int32_t(mode) - 16;
      // Makes flags and stages agree: a flag without a stage is dropped, and a stage without its
      // flag returns to -1. Otherwise requests with the same result would differ in the comparison
      // below.
      if (wanted_fog_stage < 0) flags &= ~FLAG_FOG_TEXTURE;
      // Either fog-texture flag uses the fog stage.
      if (!(flags & FLAG_FOG_TEXTURE)) wanted_fog_stage = -1;
      if (wanted_tint_stage < 0) flags &= ~FLAG_TINT;
      if (!(flags & FLAG_TINT)) wanted_tint_stage = -1;
      // Stage n needs n + 1 textures, so a device with two gives up a fog stage of 2.
      if (wanted_fog_stage >= 0 && uint32_t(wanted_fog_stage) + 1 > textures) {
        wanted_fog_stage = -1;
        flags &= ~FLAG_FOG_TEXTURE;
      }
    }

    const bool same = wanted_format == applied_format && wanted_render_mode == applied_render_mode &&
                      wanted_stage_mode == applied_stage_mode && wanted_filter_mode == applied_filter_mode &&
                      wanted_flags == applied_flags && wanted_fog_stage == applied_fog_stage &&
                      wanted_tint_stage == applied_tint_stage &&
                      wanted_texture_factor == applied_texture_factor &&
                      wanted_cull_word == applied_cull_word;
    if (!same) {
      if (wanted_render_mode != applied_render_mode) apply_render_mode(wanted_render_mode);
      // Called on any difference, as fog stage, tint stage and texture factor have no call of
      // their own here and can change while the mode stays.
      apply_stage_mode();
      if (wanted_filter_mode != applied_filter_mode) apply_filter_mode(wanted_filter_mode);
      if (wanted_cull_word != applied_cull_word) apply_cull_word(wanted_cull_word);
      dirty = 0;
    }
  }
  // Stands outside the dirty test because transforms, lights or material can change on the device
  // while the words stay the same, leaving a linked shader's constants stale.
  apply_vertex_shader();
}

// The mode is recorded first, so one outside the table, or a call without a device, counts as
// applied though no state is sent.
void RenderDevice::apply_render_mode(uint32_t mode) {
  applied_render_mode = mode;
  if (!device) return;
  auto rs = [this](uint32_t state, uint32_t value) { device->set_render_state(state, value); };
  if (is_blend_word(mode)) {
    rs(D3DRS_LIGHTING, 0);
    rs(D3DRS_ZENABLE, 1);
    rs(D3DRS_ZWRITEENABLE, 0);
    rs(D3DRS_ALPHABLENDENABLE, 1);
    rs(D3DRS_SRCBLEND, blend_factor(mode & 0xF));
    rs(D3DRS_DESTBLEND, blend_factor((mode >> 4) & 0xF));
    rs(D3DRS_ALPHATESTENABLE, 0);
    rs(D3DRS_LOCALVIEWER, 0);
    rs(D3DRS_SPECULARENABLE, 0);
    return;
  }
  if (mode > 20) return;
  const RenderModeRow& row = render_modes[mode];
  rs(D3DRS_LIGHTING, uint32_t(row.lighting));
  rs(D3DRS_ZENABLE, uint32_t(row.z_enable));
  rs(D3DRS_ZWRITEENABLE, uint32_t(row.z_write));
  // Mode 13 (shadow volumes) blends colour writes away only where the device cannot mask them.
  bool blend =
      row.blend != SAME && !(mode == 13 && (caps.primitive_misc_caps & D3DPMISCCAPS_COLORWRITEENABLE));
  // When mode 13 skips this, the blend states of the mode before stay on. Its factors ZERO and ONE
  // give source * 0 + target * 1, which leaves the target colour unchanged.
  if (blend) {
    rs(D3DRS_ALPHABLENDENABLE, uint32_t(row.blend));
    if (row.blend) {
      rs(D3DRS_SRCBLEND, row.source);
      rs(D3DRS_DESTBLEND, row.destination);
    }
  }
  if (row.stencil != SAME) rs(D3DRS_STENCILENABLE, uint32_t(row.stencil));
  if (row.alpha_test != SAME) rs(D3DRS_ALPHATESTENABLE, uint32_t(row.alpha_test));
  if (row.local_viewer != SAME) rs(D3DRS_LOCALVIEWER, uint32_t(row.local_viewer));
  if (row.specular != SAME) rs(D3DRS_SPECULARENABLE, uint32_t(row.specular));
  for (uint32_t s = 0; s < row.address_stages; ++s) {
    device->set_texture_stage_state(s, D3DTSS_ADDRESSU, row.address);
    device->set_texture_stage_state(s, D3DTSS_ADDRESSV, row.address);
  }
}

// Mode 0 is linear throughout, mode 1 samples stage 0 by nearest point, and mode 2 takes mipmaps
// off stage 1. Higher numbers are recorded but send nothing.
void RenderDevice::apply_filter_mode(uint32_t mode) {
  applied_filter_mode = mode;
  if (!device || mode > 2) return;
  const uint32_t mip = video.trilinear_filter ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  for (uint32_t s = 0; s < caps.max_simultaneous_textures && s < gpu_stage_count; ++s) {
    uint32_t mag = D3DTEXF_LINEAR, min = D3DTEXF_LINEAR, mip_filter = mip;
    if (mode == 1 && s == 0) mag = min = mip_filter = D3DTEXF_POINT;
    if (mode == 2 && s == 1) mip_filter = D3DTEXF_NONE;
    device->set_texture_stage_state(s, D3DTSS_MAGFILTER, mag);
    device->set_texture_stage_state(s, D3DTSS_MINFILTER, min);
    device->set_texture_stage_state(s, D3DTSS_MIPFILTER, mip_filter);
  }
}

// XOR with 1 swaps the two culled sides under a flip; values of 2 and above cull nothing either
// way.
static uint32_t cull_mode_of(uint32_t word, int32_t flip) {
  uint32_t cull = word & 0xF;
  if (flip && cull <= 1) cull ^= 1;
  return cull == 0 ? D3DCULL_CW : cull == 1 ? D3DCULL_CCW : D3DCULL_NONE;
}

// The word holds cull mode, depth bias and alpha reference in its three lowest nibbles. Unflipped,
// 0x121 gives counter-clockwise culling, bias 2 and alpha reference 4. A nibble out of range
// leaves its state as it was.
void RenderDevice::apply_cull_word(uint32_t word) {
  applied_cull_word = word;
  if (!device) return;
  if ((word & 0xF) <= 2) device->set_render_state(D3DRS_CULLMODE, cull_mode_of(word, cull_flip));
  uint32_t bias = (word >> 4) & 0xF;
  if (bias <= 3) device->set_render_state(D3DRS_ZBIAS, bias);
  uint32_t ref = (word >> 8) & 0xF;
  if (ref == 0)
    device->set_render_state(D3DRS_ALPHAREF, 128);
  else if (ref == 1)
    device->set_render_state(D3DRS_ALPHAREF, 4);
}

// The flip is not part of the cull word, so set_material_states() would find the words equal and
// send nothing.
void RenderDevice::set_cull_flip(int32_t flag) {
  if (flag == cull_flip) return;
  cull_flip = flag;
  // The applied word is on the device now, pending words or not: flip it at once.
  if (device && (applied_cull_word & 0xF) <= 2)
    device->set_render_state(D3DRS_CULLMODE, cull_mode_of(applied_cull_word, cull_flip));
}

// The device's enable state is the record of taken indices, so a caller must enable its light
// before asking again or it gets the same index twice. With 8 slots, each enabled, the answer is 8
// and light_slots becomes 9. A failed query counts as free.
uint32_t RenderDevice::alloc_light_index() {
  for (uint32_t i = 0; i < light_slots; ++i) {
    int32_t enabled = 0;
    if (!device || device->get_light_enable(i, &enabled) != D3D_OK || !enabled) return i;
  }
  return light_slots++;
}

// Nothing to release: an index is free again once its light is disabled on the device.
void RenderDevice::free_light_index(uint32_t) {}

// The device state a linked shader's constants are taken from.
constexpr uint32_t SHADER_CONSTANT_GROUPS =
    gpu_group_bit(GPU_GROUP_TRANSFORM) | gpu_group_bit(GPU_GROUP_LIGHTS) | gpu_group_bit(GPU_GROUP_MATERIAL) |
    gpu_group_bit(GPU_GROUP_FOG) | gpu_group_bit(GPU_GROUP_CLIP);

// Tries the cheapest outcome first: return at once, upload constants to the shader in use, or look
// up the shader again and fall back to the fixed-function format.
void RenderDevice::apply_vertex_shader() {
  const bool words_changed = wanted_format != applied_format || wanted_flags != applied_flags;
  // A linked shader depends on the render mode (lighting), the stage mode and the fog stage too,
  // and so does the clip pixel shader of the skinned format.
  const bool key_changed = applied_render_mode != shader_render_mode_ ||
                           applied_stage_mode != shader_stage_mode_ || applied_fog_stage != shader_fog_stage_;
  // A shader's constants are copies of device state: any change to that state since the upload
  // uploads them again, and may need a shader linked for more lights.
  const bool constants_stale =
      shader_active && device && device->state_serial(SHADER_CONSTANT_GROUPS) != shader_constants_serial_;
  if (!words_changed && !constants_stale && !(key_changed && (shader_active || applied_format == 7))) return;
  // Moved or re-coloured, with the same lights: the same shader takes the changed constants.
  constexpr uint32_t SAME_SHADER_GROUPS =
      gpu_group_bit(GPU_GROUP_TRANSFORM) | gpu_group_bit(GPU_GROUP_MATERIAL) | gpu_group_bit(GPU_GROUP_FOG);
  // With words and key unchanged, only stale constants lead here, which already implies a device
  // and an active shader. A change to lights or clip planes fails this test and goes on to
  // find_or_link().
  if (!words_changed && !key_changed && shader_cache && shader_cache->last_entry &&
      shader_cache->uploaded_with_changes_in(shader_cache->last_entry, SAME_SHADER_GROUPS)) {
    device->set_vertex_shader(shader_cache->last_entry->handle);
    shader_cache->upload_constants(shader_cache->last_entry);
    shader_constants_serial_ = device->state_serial(SHADER_CONSTANT_GROUPS);
    return;
  }
  const uint8_t old_format = applied_format;
  applied_format = wanted_format;
  applied_flags = wanted_flags;
  shader_render_mode_ = applied_render_mode;
  shader_stage_mode_ = applied_stage_mode;
  shader_fog_stage_ = applied_fog_stage;
  if (!device || applied_format >= VERTEX_FORMAT_COUNT) return;
  if (!shader_cache) shader_cache = new ShaderCache();
  ShaderCache::Entry* shader =
      shader_cache->find_or_link(applied_format, applied_render_mode, applied_stage_mode, applied_flags);
  if (shader) {
    device->set_vertex_shader(shader->handle);
    shader_cache->upload_constants(shader);
    // Read after the upload, so that later state changes make the number differ. The other branch
    // needs none, as shader_active 0 switches the stale test off.
    shader_constants_serial_ = device->state_serial(SHADER_CONSTANT_GROUPS);
    shader_active = 1;
  } else {
    device->set_vertex_shader(get_vertex_format(applied_format).fvf);
    shader_active = 0;
  }
  // Sent only on entering or leaving format 8. One weight blends two matrices, hence the test for
  // at least two.
  if (old_format != applied_format && caps.max_vertex_blend_matrices >= 2) {
    if (applied_format == 8)
      device->set_render_state(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    else if (old_format == 8)
      device->set_render_state(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
  }
  PixelShaderCache::Entry* clip =
      pixel_shader_cache ? pixel_shader_cache->get_clip_shader(applied_format, applied_stage_mode) : nullptr;
  if (clip) {
    device->set_pixel_shader(clip->handle);
    pixel_shader_cache->set_constants(clip, (applied_flags & FLAG_TINT) != 0);
  } else {
    device->set_pixel_shader(0);
  }
}
