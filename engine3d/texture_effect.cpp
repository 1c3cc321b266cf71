/*
 * Finds texture-effect records through the lookup in engine_imports, and the first textured stage
 * of a variant.
 */
#include "engine3d/texture_effect.h"

#include "engine3d/engine_imports.h"

const TextureEffect* find_texture_effect(int32_t n) {
  return engine_imports.texture_effect(n);
}

int32_t texture_effect_stage(int32_t effect, int32_t group) {
  const TextureEffect* e = find_texture_effect(effect);
  if (!e || group < 0 || group >= TextureEffect::VARIANTS) return -1;
  const TextureEffectVariant& v = e->variants[group];
  // The count comes from the record, so the array length bounds it too.
  for (int32_t i = 0; i < v.stage_count && i < TextureEffect::MAX_STAGES; ++i)
    if (v.stages[i].texture) return i;
  return -1;
}
