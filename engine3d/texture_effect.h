// The texture-effect records as the render device reads them: up to six variants, each a small
// stack of texture stages that scroll, scale, bump, reflect or project their textures. A stage
// mode names a record and a variant.
//
// The table of these records belongs to the game-data tables above the engine
// (data/texture_effect_res.h); it hands the engine its lookup when it starts.
#pragma once

#include <cstdint>

class Texture;

struct TextureEffectStage {
  Texture* texture;  // non-null when the stage is used
  uint32_t colour_op, colour_arg1, colour_arg2;
  uint32_t alpha_op, alpha_arg1, alpha_arg2;
  uint32_t address_u, address_v;  // texture address modes
  float u_speed, v_speed;         // scroll in texture widths per second
  float u_offset, v_offset;
  float u_scale, v_scale;
  int32_t bump;          // set the bump-environment values below
  float bump_values[6];  // matrix 00, 01, 10, 11, luminance scale, luminance offset
  int32_t reflection;    // camera-space reflection coordinates
  int32_t projected;     // projected camera-space position coordinates
  uint8_t coord_mode;    // TextureEffect::COORD_NORMAL or COORD_OBJECT
};

struct TextureEffectVariant {
  int16_t stage_count;  // 0 to TextureEffect::MAX_STAGES
  uint8_t factor_alpha;
  TextureEffectStage stages[4];
};

struct TextureEffect {
  static constexpr int MAX_STAGES = 4;
  static constexpr int VARIANTS = 6;
  static constexpr uint8_t COORD_NORMAL = 0;
  static constexpr uint8_t COORD_OBJECT = 1;

  TextureEffectVariant variants[VARIANTS];
};

// Record `n` (1-based) of the texture-effect table, or null when there is none.
const TextureEffect* find_texture_effect(int32_t n);
// The first stage below the stage count of variant `group` of effect `effect` whose texture is
// set; -1 when there is none.
int32_t texture_effect_stage(int32_t effect, int32_t group);
