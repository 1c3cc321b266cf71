// The texture-effect table (global `texture_effect_res`), read at start-up from the long-name pack
// "RESOURCE\texteff.res": one pack entry per effect, a text of label and value words (the label
// before each value is skipped whatever it says). An effect describes, for up to six material
// groups of a model, up to four texture stages each.
//
// Each record keeps what the text holds and, made from it, the form the render device reads
// (engine3d/texture_effect.h) and the flip-book rows the mesh drawing reads. Loading an effect links the
// last model of the model table whose file has the effect's name.
#pragma once

#include <cstdint>

#include "engine3d/texture_effect.h"
#include "models/models_imports.h"

// One stage of a group as the text gives it.
struct TextureEffectStageText {
  // Colour operation, colour arguments 1 and 2, alpha operation, alpha arguments 1 and 2, and a
  // seventh code kept as read.
  int32_t codes[7];
  float value_a;    // flip-book frame time in ms
  int32_t value_b;  // flip-book frame count
  char texture_name[33];
  uint8_t coord_kind;  // 0 "NORMAL", 1 "OBJECT" (coordinates projected in model space)
  float value_c;       // U scroll speed
  int32_t address_u;   // 1 wrap ("true"), 3 clamp
  float value_d;       // V scroll speed
  int32_t address_v;
  int32_t matrix_flag;  // 1: the six matrix values are bump-environment values
  float matrix[6];
  int32_t flags[2];  // reflection, projected
  float values[4];   // U scale, V scale, U offset, V offset
};

struct TextureEffectRecord {
  static constexpr int GROUPS = TextureEffect::VARIANTS;
  static constexpr int STAGES = TextureEffect::MAX_STAGES;

  int16_t number;  // the pack entry's 1-based index
  char name[33];
  int16_t group_count;
  int16_t materials[GROUPS];  // 1-based material of the model's main mesh, 0 none
  int16_t stage_counts[GROUPS];
  int16_t thirds[GROUPS];
  float factors[GROUPS];  // texture-factor alpha, 0..1
  TextureEffectStageText stages[GROUPS][STAGES];
  TextureEffect effect;  // what the render device reads
};

class TextureEffectRes {
 public:
  static constexpr int MAX_STAGES = TextureEffect::MAX_STAGES;
  static constexpr int VARIANTS = TextureEffect::VARIANTS;
  static constexpr uint8_t COORD_NORMAL = TextureEffect::COORD_NORMAL;
  static constexpr uint8_t COORD_OBJECT = TextureEffect::COORD_OBJECT;
  static constexpr const char* PACK_PATH = "RESOURCE\\texteff.res";

  TextureEffectRes() = default;
  ~TextureEffectRes();
  TextureEffectRes(const TextureEffectRes&) = delete;
  TextureEffectRes& operator=(const TextureEffectRes&) = delete;

  // Reads the table from PACK_PATH (an empty table when the pack is missing). An entry whose text ends early
  // or whose counts are out of range is fatal, naming the pack and the entry.
  void init();
  // Reads the effects of one pack.
  void load(const char* pack_path);
  void deinit();

  // Appends an effect given in the device's form (stage counts limited to 0..MAX_STAGES); answers
  // its record number.
  int32_t add(const TextureEffect& effect);
  // The record `n` (1-based) in the device's form, or null outside 1..count.
  TextureEffect* operator[](int32_t n);
  // The whole record `n`, or null outside 1..count.
  const TextureEffectRecord* record(int32_t n) const;
  // The flip-book row of group `variant` of record `n` as the mesh drawing reads it; 0 when there
  // is none.
  int32_t mesh_row(int32_t n, int32_t variant, MeshEffectRow& out) const;
  // The record number of the first effect of that name (case ignored), 0 when none.
  int32_t find(const char* name) const;

  // A named state code (case ignored, the first match counts); 0 for any other word.
  static int32_t parse_code(const char* word);
  // A stage with no texture, its operations disabled, addressing wrap, no scroll and scale 1.
  static TextureEffectStage plain_stage();

  int32_t count = 0;
  TextureEffectRecord* records = nullptr;
  int32_t loaded = 0;

 private:
  TextureEffectRecord& append();
};

extern TextureEffectRes texture_effect_res;
