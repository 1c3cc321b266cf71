#include "engine3d/texture_effect.h"

TextureEffectLookup texture_effect_lookup = nullptr;
