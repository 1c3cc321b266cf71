/*
 * Keeps a growing array of texture effects and gives the engine a function to look them up by
 * number. init() must run on the global table to set that hook; add() then appends records that
 * the hook can find at once.
 */
#include "items/texture_effect_res.h"

#include "foundation/mem.h"
#include "platform/gpu/gpu_types.h"

TextureEffectRes texture_effect_res;

TextureEffectRes::~TextureEffectRes() {
  deinit();
  // Only the global table clears the hook, since the hook reads that table and no other.
  if (this == &texture_effect_res) texture_effect_lookup = nullptr;
}

void TextureEffectRes::init() {
  deinit();
  if (this == &texture_effect_res)
    texture_effect_lookup = [](int32_t n) -> const TextureEffect* { return texture_effect_res[n]; };
}

void TextureEffectRes::deinit() {
  if (records) mem_del(records);
  records = nullptr;
  count = 0;
}

int32_t TextureEffectRes::add(const TextureEffect& effect) {
  // The array is reassigned on each add, so a pointer got from operator[] must not be kept across
  // one.
  records = static_cast<TextureEffect*>(mem_resize(records, sizeof(TextureEffect) * size_t(count + 1)));
  TextureEffect& r = records[count];
  r = effect;
  for (TextureEffectVariant& v : r.variants) {
    if (v.stage_count < 0) v.stage_count = 0;
    if (v.stage_count > MAX_STAGES) v.stage_count = MAX_STAGES;
  }
  // The raised count is also the new record's 1-based number.
  return ++count;
}

TextureEffect* TextureEffectRes::operator[](int32_t n) {
  if (n < 1 || n > count) return nullptr;
  return &records[n - 1];
}

TextureEffectStage TextureEffectRes::plain_stage() {
  TextureEffectStage s{};
  s.colour_op = s.alpha_op = D3DTOP_DISABLE;
  s.colour_arg1 = s.alpha_arg1 = D3DTA_TEXTURE;
  s.colour_arg2 = s.alpha_arg2 = D3DTA_CURRENT;
  s.address_u = s.address_v = D3DTADDRESS_WRAP;
  s.u_scale = s.v_scale = 1.0f;
  s.coord_mode = COORD_NORMAL;
  return s;
}
