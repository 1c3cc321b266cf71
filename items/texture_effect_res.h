// The texture-effect table (global `texture_effect_res`): records of up to six variants, each a
// small stack of texture stages that scroll, scale, bump, reflect or project their textures. The
// render device reads a variant when a stage mode names a record and variant.
//
// This holds what the device reads; reading the table from "RESOURCE\texteff.res" comes with the
// rest of the game-data tables.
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
  uint8_t coord_mode;    // COORD_NORMAL or COORD_OBJECT
};

struct TextureEffectVariant {
  int16_t stage_count;  // 0 to MAX_STAGES
  uint8_t factor_alpha;
  TextureEffectStage stages[4];
};

struct TextureEffect {
  TextureEffectVariant variants[6];
};

class TextureEffectRes {
 public:
  static constexpr int MAX_STAGES = 4;
  static constexpr int VARIANTS = 6;
  static constexpr uint8_t COORD_NORMAL = 0;
  static constexpr uint8_t COORD_OBJECT = 1;

  TextureEffectRes() = default;
  ~TextureEffectRes();
  TextureEffectRes(const TextureEffectRes&) = delete;
  TextureEffectRes& operator=(const TextureEffectRes&) = delete;

  void init();
  void deinit();

  // Appends a copy of `effect` (stage counts limited to 0..MAX_STAGES); answers its record number.
  int32_t add(const TextureEffect& effect);
  // The record `n` (1-based), or null outside 1..count.
  TextureEffect* operator[](int32_t n);

  // A stage with no texture, its operations disabled, addressing wrap, no scroll and scale 1.
  static TextureEffectStage plain_stage();

  int32_t count = 0;
  TextureEffect* records = nullptr;
};

extern TextureEffectRes texture_effect_res;
