// Writer of the texture-effect table "RESOURCE\texteff.res": a long-name pack with one entry per
// effect, each the effect's text of label and value words.
//
// Source: sample/texteff/<NAME>.txt, one effect per file, written as the game reads it: "Version",
// "Groups" and "Name" lines, then per group a line "Material m Stages s Third t Factor f" followed
// by its stages, each with seven state codes (names of the game's code table), frame time, frame
// count, texture name ("none" for none), U speed, U wrap, V speed, V wrap, the bump flag with six
// bump values when it is "true", the reflection and projected flags, U scale, V scale, U offset,
// V offset and the coordinate kind ("NORMAL" or "OBJECT"). The writer checks each source and writes
// the text again with its own labels and CR LF line ends; the entry takes the effect's name.
#pragma once

#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

struct EffectStageSource {
  std::string codes[7] = {"disable", "texture", "current", "disable", "texture", "current", "current"};
  float frame_time = 0.0f;
  int frame_count = 0;
  std::string texture = "none";
  float u_speed = 0.0f;
  bool wrap_u = true;
  float v_speed = 0.0f;
  bool wrap_v = true;
  bool bump = false;
  float bump_values[6] = {};
  bool reflection = false;
  bool projected = false;
  float u_scale = 1.0f, v_scale = 1.0f, u_offset = 0.0f, v_offset = 0.0f;
  bool object_coords = false;
};

struct EffectGroupSource {
  int material = 0;
  int third = 0;
  float factor = 1.0f;
  std::vector<EffectStageSource> stages;  // at most 4
};

struct EffectSource {
  std::string name;                       // at most 32 characters
  std::vector<EffectGroupSource> groups;  // at most 6
};

// Parses an effect source; errors name `source_name`.
EffectSource parse_effect_source(const std::string& text, const std::string& source_name);
// The text of one pack entry.
Bytes write_effect_text(const EffectSource& effect);

}  // namespace build_data
