// The material of a mesh: lighting colours, the reflection of reflecting water, the texture-factor
// colour, up to four textures, the device's preset words and the pass it is drawn in. Materials own
// one reference on each texture they hold. The stored form is an 84-byte record in which the
// texture references are 4-byte slots (written 0, cleared on reading), followed by the texture
// names.
#pragma once

#include <cstdint>

#include "engine3d/colour.h"
#include "foundation/byte_io.h"
#include "platform/gpu/gpu_types.h"

class Texture;

struct MaterialColours {
  static constexpr D3DCOLOR DEFAULT_COLOUR = 0xFFF0F0F0;  // opaque light grey

  D3DCOLOR diffuse = DEFAULT_COLOUR;
  D3DCOLOR ambient = DEFAULT_COLOUR;
  D3DCOLOR specular = 0;
  D3DCOLOR emissive = 0;
  float power = 0.0f;

  // The four colours as floats and the power.
  void to_d3dmaterial(GpuMaterial& out) const;
};

class Material : public MaterialColours {
 public:
  static constexpr int STAGES = 4;
  static constexpr uint32_t RECORD_SIZE = 84;  // the stored record, texture names excluded
  static constexpr uint32_t NAME_SIZE = 33;    // a stored texture name with its NUL

  Material() = default;
  // A material is copied with operator=, which takes texture references; owners release.
  Material(const Material&) = delete;
  // Copies everything but the frame times, taking references on the textures.
  Material& operator=(const Material& other);
  // Every field equal (texture pointers and frame times included).
  bool operator==(const Material& other) const;

  void release_textures();
  void set_diffuse(D3DCOLOR c) { diffuse = c; }
  void set_ambient(D3DCOLOR c) { ambient = c; }
  void set_specular(D3DCOLOR c, float specular_power) {
    specular = c;
    power = specular_power;
  }
  void set_emissive(D3DCOLOR c) { emissive = c; }
  void set_reflection(D3DCOLOR c, float amount) {
    reflection_colour = c;
    reflection = amount;
  }
  // Takes a reference on the new texture before it drops the old one (setting the same texture
  // again is safe). Stages outside 0..3 are ignored.
  void set_texture(int stage, Texture* texture);

  // The stored record and its texture names.
  void write(bytes::Writer& out) const;
  // Reads one stored material over this one (texture slots and frame times cleared); stages name
  // their textures, which are looked up (asynchronously when asked). Answers 1, or 0 when the data
  // ends early or a texture kind is unknown; `fault` then says what was wrong.
  int read(bytes::Reader& in, int asynchronous, const char** fault);

  D3DCOLOR reflection_colour = 0;
  float reflection = 0.0f;  // above 0: receives a reflection texture
  D3DCOLOR colour = 0xFFFFFFFF;
  int32_t state_d = 0;
  Texture* textures[STAGES] = {};
  uint32_t stage_mode = 1;   // 0x01vvxxxx: texture effect xxxx, variant row vv
  uint32_t render_mode = 0;  // 15: mirror
  uint32_t state_c = 0;
  int32_t pass = 1;
  uint32_t frame_times[STAGES] = {};  // game ms of each stage's last flip-book step
};
