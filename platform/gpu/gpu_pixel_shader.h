// Pixel shaders from ps.1.x token streams: a reader that checks the stream and translates it into
// GLSL, and a small writer of such streams.
//
// Token stream: a version token 0xFFFF01mm, instructions (opcode in the low 16 bits, bit 30 marks a
// co-issued instruction) each followed by its parameter tokens (bit 31 set; register number in bits
// 0..10, register type in bits 28..30; destinations carry the write mask in bits 16..19, saturate in
// bit 20 and the shift in bits 24..27; sources the swizzle in bits 16..23 and the modifier in bits
// 24..27), comments 0xFFFE with their length in bits 16..30, and the end token 0x0000FFFF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opcodes and register types of the stream.
enum : uint32_t {
  GPU_PS_NOP = 0,
  GPU_PS_MOV = 1,
  GPU_PS_ADD = 2,
  GPU_PS_SUB = 3,
  GPU_PS_MAD = 4,
  GPU_PS_MUL = 5,
  GPU_PS_DP3 = 8,
  GPU_PS_DP4 = 9,
  GPU_PS_LRP = 18,
  GPU_PS_TEXCOORD = 64,
  GPU_PS_TEXKILL = 65,
  GPU_PS_TEX = 66,
  GPU_PS_CND = 80,
  GPU_PS_DEF = 81,
  GPU_PS_CMP = 88,
  GPU_PS_COMMENT = 0xFFFE,
  GPU_PS_END = 0xFFFF,
};
enum : uint32_t { GPU_PSR_TEMP = 0, GPU_PSR_INPUT = 1, GPU_PSR_CONST = 2, GPU_PSR_TEXTURE = 3 };
enum : uint32_t {
  GPU_PSM_NONE = 0,
  GPU_PSM_NEG = 1,
  GPU_PSM_BIAS = 2,
  GPU_PSM_BIASNEG = 3,
  GPU_PSM_SIGN = 4,
  GPU_PSM_SIGNNEG = 5,
  GPU_PSM_COMP = 6,
  GPU_PSM_X2 = 7,
  GPU_PSM_X2NEG = 8,
};
constexpr uint32_t GPU_PS_COISSUE = 0x40000000;
constexpr uint32_t GPU_PS_SATURATE = 0x00100000;

// A translated shader. `body` is GLSL statements that leave the colour in `r0`; it reads
// `v_diffuse`, `v_specular`, `v_tex0..3`, `u_psc[0..7]` and calls `gpu_sample(stage, coord)`.
struct GpuPixelShaderProgram {
  uint32_t version = 0;
  std::string body;
  uint32_t stages_sampled = 0;  // bit n: texture stage n is sampled
  std::string error;            // why a stream was refused
};

// Checks and translates a stream of `count` tokens; false (with `error` set) for a stream that is
// cut short, malformed, newer than `max_version`, or uses an instruction or register not handled.
bool gpu_translate_pixel_shader(const uint32_t* tokens, uint32_t count, uint32_t max_version,
                                GpuPixelShaderProgram* out);

// Builds a token stream instruction by instruction.
class GpuPixelShaderWriter {
 public:
  explicit GpuPixelShaderWriter(uint32_t minor_version = 1);
  // Destination: register type and number, write mask (bits 1 x, 2 y, 4 z, 8 w), saturate flag.
  static uint32_t dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF, bool saturate = false);
  // Source: register type and number, swizzle (0xE4 = xyzw, 0xFF = wwww), modifier.
  static uint32_t src(uint32_t type, uint32_t reg, uint32_t swizzle = 0xE4, uint32_t modifier = GPU_PSM_NONE);
  GpuPixelShaderWriter& op(uint32_t opcode, std::initializer_list<uint32_t> params, bool coissue = false);
  GpuPixelShaderWriter& def(uint32_t reg, float x, float y, float z, float w);
  // The finished stream, end token included.
  std::vector<uint32_t> finish() const;

 private:
  std::vector<uint32_t> tokens_;
};
