// The texture-effect table (global `texture_effect_res`) of the records in engine3d/texture_effect.h.
// The render device reads a variant when a stage mode names a record and variant; init hands the
// device the table's lookup.
//
// This holds what the device reads; reading the table from "RESOURCE\texteff.res" comes with the
// rest of the game-data tables.
#pragma once

#include <cstdint>

#include "engine3d/texture_effect.h"

class TextureEffectRes {
 public:
  static constexpr int MAX_STAGES = TextureEffect::MAX_STAGES;
  static constexpr int VARIANTS = TextureEffect::VARIANTS;
  static constexpr uint8_t COORD_NORMAL = TextureEffect::COORD_NORMAL;
  static constexpr uint8_t COORD_OBJECT = TextureEffect::COORD_OBJECT;

  TextureEffectRes() = default;
  ~TextureEffectRes();
  TextureEffectRes(const TextureEffectRes&) = delete;
  TextureEffectRes& operator=(const TextureEffectRes&) = delete;

  // Empties the table and sets the engine's lookup hook to it.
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
