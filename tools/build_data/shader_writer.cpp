// Writes the clip-plane pixel shaders as ps.1.1 token streams: the texture times the diffuse colour
// and the colour constant c0, with pixels killed where texture coordinate set 1 (the clip-plane
// distance the vertex shader writes) is negative.
#include <cstdint>
#include <initializer_list>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

constexpr uint32_t VERSION_1_1 = 0xFFFF0101;
constexpr uint32_t END = 0x0000FFFF;
constexpr uint32_t OP_MOV = 1, OP_MUL = 5, OP_TEXKILL = 65, OP_TEX = 66;
constexpr uint32_t COISSUE = 0x40000000;
constexpr uint32_t TEMP = 0, INPUT = 1, CONST = 2, TEXTURE = 3;
constexpr uint32_t RGB = 0x7, ALPHA = 0x8, ALL = 0xF;

uint32_t dst(uint32_t type, uint32_t reg, uint32_t mask = ALL) {
  return 0x80000000u | type << 28 | mask << 16 | reg;
}
uint32_t src(uint32_t type, uint32_t reg) {
  return 0x80000000u | type << 28 | 0xE4u << 16 | reg;
}

struct Stream {
  ByteWriter out;
  Stream() { out.u32(VERSION_1_1); }
  Stream& op(uint32_t opcode, std::initializer_list<uint32_t> params) {
    out.u32(opcode);
    for (uint32_t p : params) out.u32(p);
    return *this;
  }
  Bytes finish() {
    out.u32(END);
    return out.bytes;
  }
};

// tex t0; texkill t1: the start of both shaders.
Stream clip_start() {
  Stream s;
  s.op(OP_TEX, {dst(TEXTURE, 0)}).op(OP_TEXKILL, {dst(TEXTURE, 1)});
  return s;
}

}  // namespace

void step_clip_shaders(Builder& b) {
  // Alpha from the texture: mul r0.rgb, t0, v0 + mov r0.a, t0; mul r0, r0, c0.
  Stream at = clip_start();
  at.op(OP_MUL, {dst(TEMP, 0, RGB), src(TEXTURE, 0), src(INPUT, 0)})
      .op(OP_MOV | COISSUE, {dst(TEMP, 0, ALPHA), src(TEXTURE, 0)})
      .op(OP_MUL, {dst(TEMP, 0), src(TEMP, 0), src(CONST, 0)});
  b.write("SHADER\\clip_at.pso", at.finish());
  // Alpha from the texture times the diffuse alpha: mul r0, t0, v0; mul r0, r0, c0.
  Stream am = clip_start();
  am.op(OP_MUL, {dst(TEMP, 0), src(TEXTURE, 0), src(INPUT, 0)})
      .op(OP_MUL, {dst(TEMP, 0), src(TEMP, 0), src(CONST, 0)});
  b.write("SHADER\\clip_am.pso", am.finish());
}

}  // namespace build_data
