/*
 * Holds a material's state, counts its texture references and converts it to and from the stored
 * form. Stage changes go through set_texture, which keeps the reference counts in step, and
 * release_textures empties the stages. Writing and reading follow the same field order, so a
 * change to one must be made in the other; stored textures are names, which reading turns back
 * into references through texture_array.
 */
#include "models/material.h"

#include <cstring>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"

void MaterialColours::to_d3dmaterial(GpuMaterial& out) const {
  // The packed colour has alpha in the top byte, then red, green and blue: the default 0xFFF0F0F0
  // gives 255 for alpha and 240 for the others before scaling.
  auto set = [](GpuColourValue& v, D3DCOLOR c) {
    v.r = float((c >> 16) & 0xFF) * Colour::BYTE_TO_FLOAT;
    v.g = float((c >> 8) & 0xFF) * Colour::BYTE_TO_FLOAT;
    v.b = float(c & 0xFF) * Colour::BYTE_TO_FLOAT;
    v.a = float(c >> 24) * Colour::BYTE_TO_FLOAT;
  };
  set(out.diffuse, diffuse);
  set(out.ambient, ambient);
  set(out.specular, specular);
  set(out.emissive, emissive);
  out.power = power;
}

Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  diffuse = other.diffuse;
  ambient = other.ambient;
  specular = other.specular;
  emissive = other.emissive;
  power = other.power;
  reflection_colour = other.reflection_colour;
  reflection = other.reflection;
  // Assigning the pointers directly would leave the reference counts wrong for both the old and
  // the new textures.
  for (int s = 0; s < STAGES; ++s) set_texture(s, other.textures[s]);
  stage_mode = other.stage_mode;
  render_mode = other.render_mode;
  state_c = other.state_c;
  pass = other.pass;
  state_d = other.state_d;
  colour = other.colour;
  return *this;
}

// Comparing floats by bits makes 0.0 and -0.0 differ, while a NaN equals an identical NaN.
bool Material::operator==(const Material& o) const {
  for (int s = 0; s < STAGES; ++s)
    if (textures[s] != o.textures[s] || frame_times[s] != o.frame_times[s]) return false;
  // Floats compare by their bits, as the stored records do.
  return diffuse == o.diffuse && ambient == o.ambient && specular == o.specular && emissive == o.emissive &&
         std::memcmp(&power, &o.power, 4) == 0 && reflection_colour == o.reflection_colour &&
         std::memcmp(&reflection, &o.reflection, 4) == 0 && colour == o.colour && state_d == o.state_d &&
         stage_mode == o.stage_mode && render_mode == o.render_mode && state_c == o.state_c && pass == o.pass;
}

void Material::release_textures() {
  for (Texture*& t : textures) {
    if (t) texture_array.release(t);
    t = nullptr;
  }
}

void Material::set_texture(int stage, Texture* texture) {
  if (stage < 0 || stage >= STAGES) return;
  if (texture) texture_array.add_ref(texture);
  Texture* old = textures[stage];
  textures[stage] = texture;
  if (old) texture_array.release(old);
}

void Material::write(bytes::Writer& out) const {
  out.u32(diffuse);
  out.u32(ambient);
  out.u32(specular);
  out.u32(emissive);
  out.f32(power);
  out.u32(reflection_colour);
  out.f32(reflection);
  out.u32(colour);
  out.i32(state_d);
  out.zeros(4 * STAGES);  // texture slots
  out.u32(stage_mode);
  out.u32(render_mode);
  out.u32(state_c);
  out.i32(pass);
  // These 16 bytes complete the 84-byte record, after 36 bytes of fields, 16 of texture slots and
  // 16 of state words.
  for (uint32_t t : frame_times) out.u32(t);
  for (const Texture* t : textures) {
    // A stage without a named texture is stored as a lone kind of 0, which read takes as empty;
    // otherwise the kind and name take 37 bytes.
    if (!t || !t->name[0]) {
      out.u32(0);
      continue;
    }
    out.u32(uint32_t(t->kind));
    out.fixed_string(t->name, NAME_SIZE);
  }
}

int Material::read(bytes::Reader& in, int asynchronous, const char** fault) {
  // The old textures go first, so none of them survive a failed read; the other fields may then be
  // partly overwritten.
  release_textures();
  diffuse = in.u32();
  ambient = in.u32();
  specular = in.u32();
  emissive = in.u32();
  power = in.f32();
  reflection_colour = in.u32();
  reflection = in.f32();
  colour = in.u32();
  state_d = in.i32();
  in.skip(4 * STAGES);  // texture slots: meaningless on disk
  stage_mode = in.u32();
  render_mode = in.u32();
  state_c = in.u32();
  pass = in.i32();
  in.skip(4 * STAGES);  // frame times
  for (uint32_t& t : frame_times) t = 0;
  if (!in.ok()) {
    *fault = "a material is cut short";
    return 0;
  }
  for (int s = 0; s < STAGES; ++s) {
    const uint32_t kind = in.u32();
    if (kind == 0) continue;
    if (kind > uint32_t(Texture::TARGET)) {
      *fault = "a material names an unknown texture kind";
      return 0;
    }
    char name[NAME_SIZE];
    // A name cut short leaves the loop for the final ok test, which sets the fault.
    if (!in.bytes(name, NAME_SIZE)) break;
    // The stored bytes may fill the whole field, so the end is forced before the name is used as a
    // string.
    name[NAME_SIZE - 1] = 0;
    // A render target has no file: its stage stays empty.
    Texture* t = kind <= uint32_t(Texture::BUMP) && name[0]
                     ? texture_array.get_texture(name, int32_t(kind), asynchronous)
                     : nullptr;
    if (t) {
      set_texture(s, t);
      // The stage now has its own reference from set_texture, so the one that came with the lookup
      // is given back.
      texture_array.release(t);
    }
  }
  if (!in.ok()) {
    *fault = "a material is cut short";
    return 0;
  }
  return 1;
}
