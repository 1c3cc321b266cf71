// Texture-stage presets of the render device: a stage-mode word becomes the colour and alpha
// operations of the stages, their coordinate sources, transforms and addressing, with the fog
// texture and tint stages placed after them.
#include <cmath>
#include <cstring>

#include "engine3d/render_device.h"
#include "engine3d/texture_effect.h"
#include "foundation/v3d_lib.h"

namespace {

constexpr uint32_t NO_ARG = 0xFFFFFFFF;  // an argument the preset leaves as it is
// Short names for the argument sources, to keep the preset tables readable. CURRENT is the result
// of the stage before; in stage 0, which has none, it reads as diffuse.
constexpr uint32_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, S = D3DTA_SPECULAR,
                   F = D3DTA_TFACTOR;
// stage_op finds the argument states by adding 1 and 2 to these, which works because ARG1 and ARG2
// directly follow the operation in the D3DTSS numbering, for colour and alpha alike.
constexpr uint32_t COLOUR = D3DTSS_COLOROP, ALPHA = D3DTSS_ALPHAOP;

// Stage states are 32-bit words, so float values travel as their bit pattern: 1.0f goes out as
// 0x3F800000, not as the integer 1.
uint32_t float_word(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Copies the sixteen floats as they lie, with no transposing, so both matrix types must keep the
// same row order and size.
D3DMATRIX to_d3d(const GpuMatrix& m) {
  D3DMATRIX r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

GpuMatrix to_gpu(const D3DMATRIX& m) {
  GpuMatrix r;
  std::memcpy(r.m, m.m, sizeof r.m);
  return r;
}

// Camera-space reflection vectors to cube-map directions for stage modes 10 and 12.
constexpr D3DMATRIX AXIS_SWAP = {{{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}}};
// Camera-space reflection vectors to the 0..1 range for reflecting texture effects.
constexpr D3DMATRIX HALF_OFFSET = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 1}}};

}  // namespace

// Every stage write of the presets comes through here. Stages the device lacks are dropped
// silently, so a preset may name stage 3 or 4 without asking how many there are.
void RenderDevice::stage_state(uint32_t stage, uint32_t type, uint32_t value) {
  if (device && stage < gpu_stage_count) device->set_texture_stage_state(stage, type, value);
}

// An operation with its two arguments; op_state is COLOROP or ALPHAOP, the arguments follow it.
void RenderDevice::stage_op(uint32_t stage, uint32_t op_state, uint32_t op, uint32_t arg1, uint32_t arg2) {
  // An argument given as NO_ARG keeps whatever an earlier preset wrote, so it may only stand where
  // the operation ignores it, as SELECTARG1 ignores the second argument.
  stage_state(stage, op_state, op);
  if (arg1 != NO_ARG) stage_state(stage, op_state + 1, arg1);
  if (arg2 != NO_ARG) stage_state(stage, op_state + 2, arg2);
}

// A disabled colour operation ends the texture cascade, so switching off the first unused stage is
// enough; settings left in the stages after it have no effect.
void RenderDevice::stage_off(uint32_t stage) {
  stage_state(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  stage_state(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Sets the wanted value along with the applied one, so that the cache agrees with the device and
// apply_stage_mode does not take the preset's factor for a pending tint change.
void RenderDevice::set_preset_texture_factor(uint32_t value) {
  if (device) device->set_render_state(D3DRS_TEXTUREFACTOR, value);
  applied_texture_factor = wanted_texture_factor = value;
}

// TEXTUREn = the view's rotation transposed (camera space back to world space) times `axes`.
void RenderDevice::set_reflection_transform(uint32_t stage, const D3DMATRIX& axes) {
  if (!device) return;
  GpuMatrix view = GpuMatrix::identity();
  // The view is read back from the device at this moment, so it has to be set before the preset is
  // applied.
  device->get_transform(D3DTS_VIEW, &view);
  D3DMATRIX rotation = to_d3d(view);
  // Without its translation row the view is a plain rotation, whose transpose is also its inverse;
  // this holds only while the view carries no scale.
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
  D3DMATRIX transposed, result;
  matrix_transpose(transposed, rotation);
  matrix_multiply(result, transposed, axes);
  GpuMatrix out = to_gpu(result);
  device->set_transform(D3DTS_TEXTURE0 + stage, &out);
}

// Layers n textures: the first is lit by diffuse, each later one covers the result by its own
// alpha. Alpha accumulates as a + b - a*b, so two layers of 0.5 give 0.75.
void RenderDevice::set_layer_stages(uint32_t n) {
  stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
  stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
  for (uint32_t s = 1; s < n; ++s) {
    stage_op(s, COLOUR, D3DTOP_BLENDTEXTUREALPHA, T, C);
    stage_op(s, ALPHA, D3DTOP_ADDSMOOTH, T, C);
  }
  // With all blend stages in use there is no following stage to switch off; the cascade ends by
  // itself.
  if (n < caps.max_texture_blend_stages) stage_off(n);
}

void RenderDevice::apply_stage_mode() {
  const uint32_t mode = wanted_stage_mode;
  // Presets that set their own texture factor keep it; the cache mirrors what the device holds.
  const bool preset_factor = mode == 9 || mode == 14 || stage_kind(mode) == STAGE_EFFECT;
  // The factor is brought up to date before the early return below, so a change of tint colour
  // alone reaches the device without the stages being set again.
  if (wanted_tint_stage >= 0 && !preset_factor) {
    if (wanted_texture_factor != applied_texture_factor) {
      if (device) device->set_render_state(D3DRS_TEXTUREFACTOR, wanted_texture_factor);
      applied_texture_factor = wanted_texture_factor;
    }
  } else {
    // With no tint stage, or a preset that owns the factor, the requested value is dropped and the
    // cache goes back to what the device holds.
    wanted_texture_factor = applied_texture_factor;
  }
  if (mode == applied_stage_mode && wanted_fog_stage == applied_fog_stage &&
      wanted_tint_stage == applied_tint_stage)
    return;
  // Has to run before the new preset and with the old mode: both may touch the same states, and
  // undoing afterwards would wipe out what the new preset had just set.
  undo_stage_leftovers(applied_stage_mode);
  switch (stage_kind(mode)) {
    case STAGE_PLAIN:
      apply_plain_stage_mode(mode);
      break;
    case STAGE_SELECTOR_1:
    case STAGE_SELECTOR_2:
      apply_selector_stage_mode(mode);
      break;
    case STAGE_EFFECT:
      apply_texture_effect(mode);
      break;
    case STAGE_PROJECTED:
      apply_projected_stages(mode & 0xFF);
      break;
    case STAGE_OTHER:
      break;
  }
  // Comes after the preset because it takes over stages the preset has just switched off, or
  // rewrites stage 0 in mode 0.
  apply_fog_and_tint_stages(mode);
  applied_stage_mode = mode;
  applied_fog_stage = wanted_fog_stage;
  applied_tint_stage = wanted_tint_stage;
}

// What a stage mode set outside the operations goes back to the defaults of the others; render
// states it changed go back to what the applied render mode and cull word say.
void RenderDevice::undo_stage_leftovers(uint32_t mode) {
  switch (stage_kind(mode)) {
    case STAGE_PLAIN:
      switch (mode) {
        case 17:
          stage_state(1, D3DTSS_TEXCOORDINDEX, 1);
          break;
        case 19:
          for (uint32_t s = 0; s < 3; ++s) stage_state(s, D3DTSS_TEXCOORDINDEX, s);
          stage_state(2, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
          stage_state(2, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
          break;
        case 18:
          stage_state(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
          stage_state(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
          break;
        case 10:
          stage_state(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
          stage_state(2, D3DTSS_TEXCOORDINDEX, 2);
          break;
        case 12:
          stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
          stage_state(1, D3DTSS_TEXCOORDINDEX, 1);
          stage_state(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
          apply_render_mode(applied_render_mode);  // the local viewer
          break;
        case 11:
          stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
          stage_state(1, D3DTSS_TEXCOORDINDEX, 1);
          apply_render_mode(applied_render_mode);  // the blending
          break;
        case 9:
          // Stage 0 must write to CURRENT again; otherwise its result would keep going to the
          // temporary register and the next stage's CURRENT would miss it.
          stage_state(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
          break;
        default:
          break;
      }
      break;
    case STAGE_EFFECT: {
      for (uint32_t s = 0; s < 4; ++s) {
        stage_state(s, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        stage_state(s, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
      }
      GpuMatrix identity = GpuMatrix::identity();
      if (device) device->set_transform(D3DTS_TEXTURE0, &identity);
      for (uint32_t s = 0; s < 4; ++s) {
        stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        stage_state(s, D3DTSS_TEXCOORDINDEX, s);
      }
      apply_render_mode(applied_render_mode);  // the local viewer
      apply_cull_word(applied_cull_word);      // the alpha reference
      break;
    }
    case STAGE_PROJECTED: {
      // The low byte is the texture count, read the same way as when the stages were set, so
      // exactly the stages that were changed are restored.
      uint32_t n = mode & 0xFF;
      for (uint32_t s = 0; s < n && s < caps.max_texture_blend_stages; ++s) {
        stage_state(s, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        stage_state(s, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        stage_state(s, D3DTSS_TEXCOORDINDEX, s);
      }
      break;
    }
    default:
      break;
  }
}

void RenderDevice::apply_plain_stage_mode(uint32_t mode) {
  const uint32_t textures = caps.max_simultaneous_textures;
  switch (mode) {
    case 0:
      // Untextured: colour and alpha are the vertex's diffuse, and the first argument is left
      // alone because SELECTARG2 does not read it.
      stage_op(0, COLOUR, D3DTOP_SELECTARG2, NO_ARG, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG2, NO_ARG, D);
      stage_off(1);
      break;
    case 1:
    case 2:
    case 3:
    case 4:
      // Here the mode is the number of layers, cut to what the device can sample at once: mode 4
      // with two textures available gives two layers.
      set_layer_stages(mode < textures ? mode : textures);
      break;
    case 5:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_MODULATE, T, C);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      stage_off(2);
      break;
    case 6:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      // The second texture adds nothing to the colour; only its alpha counts, multiplied by the
      // diffuse alpha in the next line.
      stage_op(1, COLOUR, D3DTOP_SELECTARG1, C, NO_ARG);
      stage_op(1, ALPHA, D3DTOP_MODULATE, T, D);
      stage_state(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
      break;
    case 7:
      // The two stages can brighten up to eight times, with clamping. Texture 0.5 and diffuse 0.5
      // give 0.5 here; a second texture of 0.5 then gives 0.5 * 0.5 * 4 = 1, while one of 0.25
      // would leave the colour unchanged.
      stage_op(0, COLOUR, D3DTOP_MODULATE2X, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_MODULATE4X, T, C);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, C, NO_ARG);
      stage_off(2);
      break;
    case 8:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      // The vertex alpha picks the mix: at 0.25 the second texture gives a quarter and the first
      // three quarters.
      stage_op(1, COLOUR, D3DTOP_BLENDDIFFUSEALPHA, T, C);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_off(2);
      break;
    case 9:
      // Dot3: N.L into the temporary register, then lerp the half-grey factor and diffuse by it.
      stage_op(0, COLOUR, D3DTOP_DOTPRODUCT3, T, S);
      stage_state(0, D3DTSS_RESULTARG, D3DTA_TEMP);
      set_preset_texture_factor(0x80808080);
      stage_op(1, COLOUR, D3DTOP_LERP, F, D);
      // The third argument is the weight of the lerp, which stage_op does not set: 1 in the
      // temporary register gives the grey factor, 0 gives diffuse, 0.25 gives a quarter grey and
      // three quarters diffuse.
      stage_state(1, D3DTSS_COLORARG0, D3DTA_TEMP);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(2, COLOUR, D3DTOP_MODULATE, C, T);
      break;
    case 10:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, D);
      stage_op(1, COLOUR, D3DTOP_BUMPENVMAPLUMINANCE, T, C);
      // An identity matrix with luminance scale 1 and offset 0 passes the bump texture's offsets
      // and luminance through unchanged.
      stage_state(1, D3DTSS_BUMPENVMAT00, float_word(1.0f));
      stage_state(1, D3DTSS_BUMPENVMAT01, float_word(0.0f));
      stage_state(1, D3DTSS_BUMPENVMAT10, float_word(0.0f));
      stage_state(1, D3DTSS_BUMPENVMAT11, float_word(1.0f));
      stage_state(1, D3DTSS_BUMPENVLSCALE, float_word(1.0f));
      stage_state(1, D3DTSS_BUMPENVLOFFSET, float_word(0.0f));
      stage_op(2, COLOUR, D3DTOP_MODULATE, T, C);
      stage_state(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      stage_state(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
      // For a row vector, AXIS_SWAP makes (x, y, z) into (-y, z, x), so (1, 2, 3) looks up the
      // direction (-2, 3, 1).
      set_reflection_transform(2, AXIS_SWAP);
      break;
    case 11:
      stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_state(1, D3DTSS_TEXCOORDINDEX, 1);
      stage_op(1, COLOUR, D3DTOP_SELECTARG2, T, C);
      // Alpha is (1 - texture) + current - 0.5: a texture alpha of 0.25 over a current alpha of
      // 0.5 gives 0.75. The colour is stage 0's, since SELECTARG2 above passes CURRENT on.
      stage_op(1, ALPHA, D3DTOP_ADDSIGNED, T | D3DTA_COMPLEMENT, C);
      if (device) {
        // Source alpha over zero scales the colour by its alpha and discards what was in the
        // target. These are render states, which is why undoing this mode applies the render mode
        // again.
        device->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
        device->set_render_state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->set_render_state(D3DRS_DESTBLEND, D3DBLEND_ZERO);
      }
      break;
    case 12:
      stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
      stage_op(0, COLOUR, D3DTOP_SELECTARG2, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_MODULATE, T, C);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      stage_state(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
      stage_state(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
      set_reflection_transform(1, AXIS_SWAP);
      // Reflection vectors are then worked out from the direction to each vertex instead of one
      // fixed viewing direction.
      if (device) device->set_render_state(D3DRS_LOCALVIEWER, 1);
      stage_off(2);
      break;
    case 13:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      // The arguments are the other way round than in the layer presets: a texture alpha of 1
      // keeps the first stage's colour, 0 shows the second texture.
      stage_op(1, COLOUR, D3DTOP_BLENDTEXTUREALPHA, C, T);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, D, NO_ARG);
      stage_off(2);
      break;
    case 14:
      // Adds 0x32, which is 50, to each colour channel of the texture, with clamping: 100 becomes
      // 150 and 230 becomes 255.
      set_preset_texture_factor(0xFF323232);
      stage_op(0, COLOUR, D3DTOP_ADD, F, T);
      stage_off(1);
      break;
    case 15:
      stage_op(0, COLOUR, D3DTOP_SELECTARG1, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_MODULATE, C, S);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, C, NO_ARG);
      stage_off(2);
      break;
    case 16:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, S);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      // Adds specular on top with soft saturation, a + b - a*b. With texture and specular both
      // 0.5, stage 0 gives 0.25 and this stage 0.625.
      stage_op(1, COLOUR, D3DTOP_ADDSMOOTH, C, S);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_off(2);
      break;
    case 17:
      stage_op(0, COLOUR, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_BLENDDIFFUSEALPHA, T, C);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      // Both textures use coordinate set 0. Diffuse colour is multiplied in only at stage 2, after
      // the blend, so it shades both textures alike while its alpha serves as the blend weight.
      stage_state(1, D3DTSS_TEXCOORDINDEX, 0);
      stage_op(2, COLOUR, D3DTOP_MODULATE, C, D);
      stage_op(2, ALPHA, D3DTOP_SELECTARG1, C, NO_ARG);
      stage_off(3);
      break;
    case 18:
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_MODULATE, C, T);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, C, NO_ARG);
      stage_state(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
      stage_state(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
      stage_off(2);
      break;
    case 19:
      stage_op(0, COLOUR, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(1, COLOUR, D3DTOP_BLENDDIFFUSEALPHA, T, C);
      stage_op(1, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_state(1, D3DTSS_TEXCOORDINDEX, 0);
      stage_op(2, COLOUR, D3DTOP_MODULATE, T, C);
      stage_op(2, ALPHA, D3DTOP_SELECTARG1, C, NO_ARG);
      // Stage 1 already shares set 0, so the third texture takes set 1. It is clamped, so
      // coordinates past its edge repeat the edge texels instead of tiling.
      stage_state(2, D3DTSS_TEXCOORDINDEX, 1);
      stage_state(2, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
      stage_state(2, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
      stage_op(3, COLOUR, D3DTOP_MODULATE, C, D);
      stage_op(3, ALPHA, D3DTOP_SELECTARG1, C, C);
      stage_off(4);
      break;
    default:
      break;
  }
}

// Stage 0 from two selectors, stage 1 off. Selector 0 modulates texture and diffuse, 1 takes
// diffuse, 2 texture, 3 and 4 modulate twice and four times.
void RenderDevice::apply_selector_stage_mode(uint32_t mode) {
  struct Choice {
    uint32_t op, arg1, arg2;
  };
  static constexpr Choice choices[5] = {{D3DTOP_MODULATE, T, D},
                                        {D3DTOP_SELECTARG2, NO_ARG, D},
                                        {D3DTOP_SELECTARG1, T, NO_ARG},
                                        {D3DTOP_MODULATE2X, T, D},
                                        {D3DTOP_MODULATE4X, T, D}};
  const bool first = stage_kind(mode) == STAGE_SELECTOR_1;
  const uint32_t mask = first ? 0xF : 0x3;
  const uint32_t limit = first ? 5 : 3;
  // The colour selector is in the low bits and the alpha selector starts at bit 4 for both kinds;
  // only the width differs. A low byte of 0x21 means colour from diffuse (1) and alpha from the
  // texture (2).
  const uint32_t colour = mode & mask, alpha = (mode >> 4) & mask;
  // A selector past the limit leaves that operation as the previous preset set it.
  if (colour < limit) stage_op(0, COLOUR, choices[colour].op, choices[colour].arg1, choices[colour].arg2);
  if (alpha < limit) stage_op(0, ALPHA, choices[alpha].op, choices[alpha].arg1, choices[alpha].arg2);
  stage_off(1);
}

// Textures projected from camera-space positions: stage 0 takes the first, the others modulate
// colour and add alpha; outside the projection the border colour 0 shows.
void RenderDevice::apply_projected_stages(uint32_t count) {
  const uint32_t stages = caps.max_texture_blend_stages;
  for (uint32_t s = 0; s < count && s < stages; ++s) {
    if (s == 0) {
      stage_op(0, COLOUR, D3DTOP_SELECTARG1, T, NO_ARG);
      stage_op(0, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
    } else {
      // Because later stages multiply, the black border makes the colour 0 wherever any of these
      // projections misses, while its zero alpha adds nothing to the sum.
      stage_op(s, COLOUR, D3DTOP_MODULATE, T, C);
      stage_op(s, ALPHA, D3DTOP_ADD, T, C);
    }
    stage_state(s, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
    stage_state(s, D3DTSS_ADDRESSV, D3DTADDRESS_BORDER);
    stage_state(s, D3DTSS_BORDERCOLOR, 0);
    stage_state(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    // Only the flag is set here. The projection itself is the stage's texture transform, which
    // this method does not write, so it must be on the device by the time of the draw.
    stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
  }
  // A count of 0 switches off stage 0 itself, which leaves plain diffuse.
  if (count < stages) stage_off(count);
}

void RenderDevice::apply_texture_effect(uint32_t mode) {
  // The low 16 bits name the effect and the next 8 its variant: low bits of 0x020005 mean effect
  // 5, variant 2. If either is not found, no state is set.
  const TextureEffect* effect = find_texture_effect(int32_t(mode & 0xFFFF));
  const uint32_t variant_index = (mode >> 16) & 0xFF;
  if (!effect || variant_index >= uint32_t(TextureEffect::VARIANTS)) return;
  const TextureEffectVariant& variant = effect->variants[variant_index];
  // White with the variant's alpha: an alpha of 0x80 gives 0x80FFFFFF, so stages that multiply by
  // the factor fade without changing colour.
  set_preset_texture_factor(uint32_t(variant.factor_alpha) << 24 | 0xFFFFFF);
  if (device) device->set_render_state(D3DRS_ALPHAREF, 4);
  int32_t count = variant.stage_count;
  // The count is held within 0 and MAX_STAGES, as it indexes the variant's stage array below.
  if (count < 0) count = 0;
  if (count > TextureEffect::MAX_STAGES) count = TextureEffect::MAX_STAGES;
  const double t = double(game_clock());  // stands still while the game is paused
  for (uint32_t s = 0; s < uint32_t(count); ++s) {
    // The coordinate sources exclude one another in the order tested: bump, reflection,
    // projection, object, then plain. A bump stage leaves its coordinate index as it stands.
    const TextureEffectStage& st = variant.stages[s];
    const bool object = st.coord_mode == TextureEffect::COORD_OBJECT;
    // 1. Coordinate source.
    if (st.bump) {
      // The four matrix states are numbered consecutively, so i walks through 00, 01, 10 and 11.
      for (uint32_t i = 0; i < 4; ++i) stage_state(s, D3DTSS_BUMPENVMAT00 + i, float_word(st.bump_values[i]));
      stage_state(s, D3DTSS_BUMPENVLSCALE, float_word(st.bump_values[4]));
      stage_state(s, D3DTSS_BUMPENVLOFFSET, float_word(st.bump_values[5]));
    } else if (st.reflection) {
      if (device) device->set_render_state(D3DRS_LOCALVIEWER, 1);
      set_reflection_transform(s, HALF_OFFSET);
      stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
      // With generated coordinates the low bits no longer select a vertex coordinate set; they
      // only choose which wrapping mode applies.
      stage_state(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | s);
    } else if (st.projected) {
      // PROJECTED divides the coordinates by the last of the three, which gives the perspective of
      // the projection.
      stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
      stage_state(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | s);
    } else if (object) {
      stage_state(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | s);
    } else {
      stage_state(s, D3DTSS_TEXCOORDINDEX, 0);
    }
    // 2. Operations.
    stage_op(s, ALPHA, st.alpha_op, st.alpha_arg1, st.alpha_arg2);
    stage_op(s, COLOUR, st.colour_op, st.colour_arg1, st.colour_arg2);
    // 3. Scroll and scale.
    if (object) {
      stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    } else if (st.u_speed == 0.0f && st.v_speed == 0.0f && st.u_offset == 0.0f && st.v_offset == 0.0f &&
               st.u_scale == 1.0f && st.v_scale == 1.0f) {
      // Nothing to scroll or scale, so the transform is switched off, except where reflection or
      // projection has set its own flags above and still needs them.
      if (!st.reflection && !st.projected) stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    } else {
      GpuMatrix m = GpuMatrix::identity();
      m.m[0][0] = st.u_scale;
      m.m[1][1] = st.v_scale;
      double u = st.u_offset, v = st.v_offset;
      // 1000 / speed is the clock time for one full texture width, and whole widths are dropped so
      // the offset stays small and precise however long the clock runs. At speed 0.25 the period
      // is 4000; a clock of 9000 leaves 1000, an offset of 0.25.
      if (st.u_speed != 0.0f) u += std::fmod(t, 1000.0 / st.u_speed) * st.u_speed / 1000.0;
      if (st.v_speed != 0.0f) v += std::fmod(t, 1000.0 / st.v_speed) * st.v_speed / 1000.0;
      // Two-component coordinates are transformed as (u, v, 1), so the shift belongs in the third
      // row, not the fourth.
      m.m[2][0] = float(u);
      m.m[2][1] = float(v);
      if (device) device->set_transform(D3DTS_TEXTURE0 + s, &m);
      stage_state(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    // 4. Addressing.
    stage_state(s, D3DTSS_ADDRESSU, st.address_u);
    stage_state(s, D3DTSS_ADDRESSV, st.address_v);
  }
  stage_off(uint32_t(count));
}

void RenderDevice::apply_fog_and_tint_stages(uint32_t mode) {
  if (wanted_fog_stage >= 0) {
    const uint32_t f = uint32_t(wanted_fog_stage);
    if (mode == 0) {
      stage_op(0, COLOUR, D3DTOP_MODULATE, T, D);
      stage_op(0, ALPHA, D3DTOP_MODULATE, T, D);
    } else {
      // The fog texture covers the result by its own alpha: 0 leaves the colour alone, 1 replaces
      // it with fog.
      stage_op(f, COLOUR, D3DTOP_BLENDTEXTUREALPHA, T, C);
      stage_op(f, ALPHA, D3DTOP_SELECTARG1, T, NO_ARG);
      if (mode == 9) {
        // Mode 9 gets one more stage after the fog, which adds diffuse with soft saturation, so
        // the cascade ends a stage later.
        stage_op(f + 1, COLOUR, D3DTOP_ADDSMOOTH, C, D);
        stage_off(f + 2);
      } else {
        stage_off(f + 1);
      }
    }
    // Without mipmaps and with clamping, coordinates beyond the fog texture's range stay on its
    // edge texel instead of being averaged or wrapping to the opposite end.
    stage_state(f, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    stage_state(f, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    stage_state(f, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  }
  if (wanted_tint_stage >= 0) {
    const uint32_t t = uint32_t(wanted_tint_stage);
    if (mode == 0) {
      stage_op(0, COLOUR, D3DTOP_MODULATE, F, D);
      stage_op(0, ALPHA, D3DTOP_MODULATE, F, D);
    } else {
      // Multiplies the finished colour and alpha by the factor: 0x80FFFFFF keeps the colour and
      // roughly halves the alpha. This follows the fog block because that one switches off the
      // stage after the fog; with fog in 2 and tint in 3, stage 3 is switched off there and on
      // again here.
      stage_op(t, COLOUR, D3DTOP_MODULATE, F, C);
      stage_op(t, ALPHA, D3DTOP_MODULATE, F, C);
      stage_off(t + 1);
    }
  }
}
