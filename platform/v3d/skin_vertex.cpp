// The skin-vertex record, the same in every variant.
#include "platform/v3d/v3d_exports.h"

void SkinVertex::init() {
  // The count goes to zero and the slots are cleared too, so no old bone or weight stays in the
  // record.
  influence_count = 0;
  for (Influence& inf : influences) inf = Influence{0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f};
}

void SkinVertex::deinit() {
  init();
}

int SkinVertex::add_bone(int bone, const D3DVECTOR* position, const D3DVECTOR* normal, float weight) {
  if (bone < 0 || !position || !normal) return 0;
  int slot = influence_count;
  if (slot < 0) slot = 0;
  if (slot >= max_influences) {
    // Full: the new influence replaces the lightest one when it is heavier.
    slot = 0;
    for (int i = 1; i < max_influences; ++i) {
      // Strictly less, so among equal weights the earliest slot is the one replaced.
      if (influences[i].weight < influences[slot].weight) slot = i;
    }
    // Written as a negation so that a NaN weight is refused here, as an equal weight is.
    if (!(weight > influences[slot].weight)) return 0;
  } else {
    influence_count = slot + 1;
  }
  influences[slot] = Influence{bone, *position, *normal, weight};
  return 1;
}

void SkinVertex::normalize() {
  // The fields are public, so the count is clamped before it is used as an index limit.
  int n = influence_count < 0 ? 0 : (influence_count > max_influences ? max_influences : influence_count);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += influences[i].weight;
  if (!(sum > 0.0f)) return;
  // Weights 2, 1 and 1 become 0.5, 0.25 and 0.25.
  float inv = 1.0f / sum;
  for (int i = 0; i < n; ++i) influences[i].weight *= inv;
}
