/*
 * Translates ps.1.0 to ps.1.3 token streams into the body of a GLSL fragment shader, and offers a
 * writer that assembles such streams. The translator walks the tokens once, appending GLSL for
 * each instruction, and a failed check stores a message in the output and returns false up the
 * chain. The generated text uses gpu_sample, v_tex0 to v_tex3, v_diffuse, v_specular and u_psc,
 * which the surrounding shader has to supply. The writer packs registers, masks, swizzles and
 * modifiers into the same bit positions the translator reads.
 */
#include "platform/gpu/gpu_pixel_shader.h"

#include <cstdio>
#include <cstring>

namespace {

struct OpInfo {
  uint32_t opcode;
  const char* name;
  int sources;  // -1: texture instruction with a destination only
};

// An opcode missing here is refused. A new arithmetic entry also needs a case in the switch in
// run, while a negative source count sends it down the texture path instead.
constexpr OpInfo ops[] = {
    {GPU_PS_NOP, "nop", 0},
    {GPU_PS_MOV, "mov", 1},
    {GPU_PS_ADD, "add", 2},
    {GPU_PS_SUB, "sub", 2},
    {GPU_PS_MAD, "mad", 3},
    {GPU_PS_MUL, "mul", 2},
    {GPU_PS_DP3, "dp3", 2},
    {GPU_PS_DP4, "dp4", 2},
    {GPU_PS_LRP, "lrp", 3},
    {GPU_PS_CND, "cnd", 3},
    {GPU_PS_CMP, "cmp", 3},
    {GPU_PS_TEX, "tex", -1},
    {GPU_PS_TEXCOORD, "texcoord", -1},
    {GPU_PS_TEXKILL, "texkill", -1},
};

const OpInfo* find_op(uint32_t opcode) {
  for (const OpInfo& o : ops)
    if (o.opcode == opcode) return &o;
  return nullptr;
}

struct Translator {
  const uint32_t* tokens;
  uint32_t count;
  uint32_t pos = 0;
  uint32_t minor = 0;
  GpuPixelShaderProgram* out;
  bool defined[8] = {};

  // Returns false so that callers can fail and return in one statement. The position reported is
  // that of the next unread token, as next has already stepped past the ones read.
  bool fail(const char* what) {
    char buf[128];
    snprintf(buf, sizeof buf, "%s at token %u", what, pos);
    out->error = buf;
    return false;
  }

  bool next(uint32_t* t) {
    if (pos >= count) return false;
    *t = tokens[pos++];
    return true;
  }

  // Register name of a parameter token, after checking its type and number.
  bool reg_name(uint32_t p, bool dest, std::string* name) {
    // Bit 31 marks a parameter token, bits 28 to 30 hold the register type and the low 11 bits its
    // number, so 0x80000001 is type 0, number 1.
    if (!(p & 0x80000000u)) return fail("parameter token expected");
    if (p & 0x1800u) return fail("register type not handled");
    uint32_t type = (p >> 28) & 7, num = p & 0x7FF;
    char buf[16];
    switch (type) {
      case GPU_PSR_TEMP:
        if (num > 1) return fail("temporary register out of range");
        snprintf(buf, sizeof buf, "r%u", num);
        break;
      case GPU_PSR_TEXTURE:
        if (num > 3) return fail("texture register out of range");
        snprintf(buf, sizeof buf, "t%u", num);
        break;
      case GPU_PSR_INPUT:
        // Colour inputs and constants can only be read, so using one as a destination fails here.
        if (dest || num > 1) return fail("colour register misused");
        snprintf(buf, sizeof buf, "v%u", num);
        break;
      case GPU_PSR_CONST:
        if (dest || num > 7) return fail("constant register misused");
        snprintf(buf, sizeof buf, "c%u", num);
        break;
      default:
        return fail("register type not handled");
    }
    *name = buf;
    return true;
  }

  bool source(std::string* expr) {
    uint32_t p;
    if (!next(&p)) return fail("stream ends inside an instruction");
    std::string name;
    if (!reg_name(p, false, &name)) return false;
    // Two bits select each component, lowest pair first. 0xE4 is the identity and gets no suffix;
    // 0x1B becomes ".wzyx".
    uint32_t swz = (p >> 16) & 0xFF;
    std::string s = name;
    if (swz != 0xE4) {
      s += ".";
      for (int i = 0; i < 4; ++i) s += "xyzw"[(swz >> (2 * i)) & 3];
    }
    // Every modified form is parenthesised, so it can stand inside a product or take the ".xyz"
    // that dp3 appends.
    switch ((p >> 24) & 0xF) {
      case GPU_PSM_NONE:
        break;
      case GPU_PSM_NEG:
        s = "(-" + s + ")";
        break;
      case GPU_PSM_BIAS:
        s = "(" + s + " - 0.5)";
        break;
      case GPU_PSM_BIASNEG:
        s = "(0.5 - " + s + ")";
        break;
      case GPU_PSM_SIGN:
        s = "(2.0 * " + s + " - 1.0)";
        break;
      case GPU_PSM_SIGNNEG:
        s = "(1.0 - 2.0 * " + s + ")";
        break;
      case GPU_PSM_COMP:
        s = "(1.0 - " + s + ")";
        break;
      case GPU_PSM_X2:
        s = "(2.0 * " + s + ")";
        break;
      case GPU_PSM_X2NEG:
        s = "(-2.0 * " + s + ")";
        break;
      default:
        return fail("source modifier not handled");
    }
    *expr = s;
    return true;
  }

  // Hands back the whole token as well, because store still needs its shift and saturate bits.
  bool dest(std::string* name, uint32_t* mask, uint32_t* p_out) {
    uint32_t p;
    if (!next(&p)) return fail("stream ends inside an instruction");
    if (!reg_name(p, true, name)) return false;
    *mask = (p >> 16) & 0xF;
    if (*mask == 0) return fail("empty write mask");
    *p_out = p;
    return true;
  }

  std::string store(const std::string& name, uint32_t mask, uint32_t p, const std::string& value) {
    // The parentheses make the scale apply to the whole expression, such as a sum from add or mad.
    std::string v = "(" + value + ")";
    // The shift is a signed 4-bit power of two: 1 to 3 multiply by 2, 4 and 8, while 0xF, 0xE and
    // 0xD stand for -1, -2 and -3 and divide by the same amounts.
    switch ((p >> 24) & 0xF) {
      case 0:
        break;
      case 1:
        v = "(" + v + " * 2.0)";
        break;
      case 2:
        v = "(" + v + " * 4.0)";
        break;
      case 3:
        v = "(" + v + " * 8.0)";
        break;
      case 0xF:
        v = "(" + v + " * 0.5)";
        break;
      case 0xE:
        v = "(" + v + " * 0.25)";
        break;
      case 0xD:
        v = "(" + v + " * 0.125)";
        break;
      default:
        break;
    }
    // Clamping follows the scaling. Without saturate, results are still held to -1..1.
    v = (p & GPU_PS_SATURATE) ? "clamp(" + v + ", 0.0, 1.0)" : "clamp(" + v + ", -1.0, 1.0)";
    std::string code = "  tmp = " + v + ";\n";
    if (mask == 0xF) return code + "  " + name + " = tmp;\n";
    std::string m;
    // Bit 0 is x, so mask 0x3 writes "name.xy = tmp.xy" and leaves z and w as they were.
    for (int i = 0; i < 4; ++i)
      if (mask & (1u << i)) m += "xyzw"[i];
    return code + "  " + name + "." + m + " = tmp." + m + ";\n";
  }

  bool run() {
    uint32_t version;
    if (!next(&version)) return fail("empty stream");
    // The upper 24 bits identify a pixel shader of major version 1; the low byte is the minor
    // version.
    if ((version & 0xFFFFFF00u) != 0xFFFF0100u) return fail("not a ps.1.x stream");
    minor = version & 0xFF;
    if (minor > 3) return fail("pixel shader version not handled");
    out->version = version;
    std::string code;
    bool ended = false;
    while (!ended) {
      uint32_t t;
      if (!next(&t)) return fail("stream ends without an end token");
      uint32_t opcode = t & 0xFFFF;
      if (opcode == GPU_PS_END) {
        ended = true;
        break;
      }
      if (opcode == GPU_PS_COMMENT) {
        uint32_t len = (t >> 16) & 0x7FFF;
        // Measured against the tokens left, since pos never exceeds count and the difference
        // cannot wrap.
        if (len > count - pos) return fail("comment runs past the stream");
        pos += len;
        continue;
      }
      // The co-issue flag is accepted but has no effect on the output: paired instructions are
      // written one after the other in stream order.
      if (t & 0x3F000000u & ~GPU_PS_COISSUE) return fail("instruction token not handled");
      if (opcode == GPU_PS_DEF) {
        uint32_t p;
        if (!next(&p)) return fail("stream ends inside an instruction");
        if (!(p & 0x80000000u) || ((p >> 28) & 7) != GPU_PSR_CONST || (p & 0x7FF) > 7)
          return fail("def needs a constant");
        if (count - pos < 4) return fail("stream ends inside an instruction");
        float f[4];
        std::memcpy(f, tokens + pos, 16);
        pos += 4;
        char buf[160];
        // Nine significant digits are enough to reproduce any float exactly. Whole numbers print
        // without a decimal point, which the vec4 constructor accepts.
        snprintf(buf, sizeof buf, "  c%u = vec4(%.9g, %.9g, %.9g, %.9g);\n", p & 0x7FF, f[0], f[1], f[2],
                 f[3]);
        // NaN fails the comparison with itself. It and infinity would print as words that are not
        // GLSL literals.
        for (float x : f)
          if (!(x == x) || x > 3.4e38f || x < -3.4e38f) return fail("def value not finite");
        defined[p & 0x7FF] = true;
        code = buf + code;  // definitions take effect before the first instruction
        continue;
      }
      const OpInfo* op = find_op(opcode);
      if (!op) return fail("instruction not handled");
      if (opcode == GPU_PS_CMP && minor < 2) return fail("cmp needs ps.1.2");
      // Must come before the destination is read, because nop has no parameters.
      if (opcode == GPU_PS_NOP) continue;
      std::string name;
      uint32_t mask = 0, p = 0;
      if (!dest(&name, &mask, &p)) return false;
      if (op->sources < 0) {
        if (name[0] != 't') return fail("texture instruction needs a texture register");
        // Texture register numbers stop at 3, so the single digit after the "t" is the stage; t2
        // samples with v_tex2 and sets bit 2 of stages_sampled.
        char stage = name[1];
        std::string coord = std::string("v_tex") + stage;
        if (opcode == GPU_PS_TEX) {
          code += "  " + name + " = gpu_sample(" + stage + ", " + coord + ");\n";
          out->stages_sampled |= 1u << (stage - '0');
        } else if (opcode == GPU_PS_TEXCOORD) {
          code += "  " + name + " = vec4(clamp(" + coord + ".xyz, 0.0, 1.0), 1.0);\n";
        } else {
          // Tests the interpolated coordinate itself, not the current contents of the t register.
          code += "  if (any(lessThan(" + coord + ".xyz, vec3(0.0)))) discard;\n";
        }
        continue;
      }
      std::string s[3];
      for (int i = 0; i < op->sources; ++i)
        if (!source(&s[i])) return false;
      std::string value;
      switch (opcode) {
        case GPU_PS_MOV:
          value = s[0];
          break;
        case GPU_PS_ADD:
          value = s[0] + " + " + s[1];
          break;
        case GPU_PS_SUB:
          value = s[0] + " - " + s[1];
          break;
        case GPU_PS_MUL:
          value = s[0] + " * " + s[1];
          break;
        case GPU_PS_MAD:
          value = s[0] + " * " + s[1] + " + " + s[2];
          break;
        case GPU_PS_DP3:
          value = "vec4(dot(" + s[0] + ".xyz, " + s[1] + ".xyz))";
          break;
        case GPU_PS_DP4:
          value = "vec4(dot(" + s[0] + ", " + s[1] + "))";
          break;
        case GPU_PS_LRP:
          // mix takes its weight last, so the operands are reversed: sources 0.25, 8 and 4 give 4
          // * 0.75 + 8 * 0.25 = 5.
          value = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")";
          break;
        case GPU_PS_CND:
          // The comparison yields 1 or 0 per component, making mix a selector. Exactly 0.5 picks
          // the third source, whereas cmp below picks the second at exactly 0.
          value = "mix(" + s[2] + ", " + s[1] + ", vec4(greaterThan(" + s[0] + ", vec4(0.5))))";
          break;
        case GPU_PS_CMP:
          value = "mix(" + s[2] + ", " + s[1] + ", vec4(greaterThanEqual(" + s[0] + ", vec4(0.0))))";
          break;
        default:
          return fail("instruction not handled");
      }
      code += store(name, mask, p, value);
    }
    // Assembled last but placed first. Registers are locals because the code assigns to them: t
    // registers start as their coordinates, and constants start from u_psc so that a def line can
    // override them.
    std::string head = "  vec4 tmp;\n  vec4 r0 = vec4(0.0), r1 = vec4(0.0);\n";
    for (int i = 0; i < 4; ++i)
      head += "  vec4 t" + std::to_string(i) + " = v_tex" + std::to_string(i) + ";\n";
    head += "  vec4 v0 = v_diffuse, v1 = v_specular;\n";
    for (int i = 0; i < 8; ++i)
      head += "  vec4 c" + std::to_string(i) + " = u_psc[" + std::to_string(i) + "];\n";
    out->body = head + code;
    return true;
  }
};

}  // namespace

bool gpu_translate_pixel_shader(const uint32_t* tokens, uint32_t count, uint32_t max_version,
                                GpuPixelShaderProgram* out) {
  *out = GpuPixelShaderProgram();
  if (!tokens) {
    out->error = "no stream";
    return false;
  }
  // Initialised by position, so reordering the fields of Translator would break this line.
  Translator t{tokens, count, 0, 0, out};
  if (!t.run()) return false;
  // Checked after translation, so on this failure the output holds a body as well as an error;
  // callers must go by the return value.
  if (out->version > max_version) {
    out->error = "pixel shader version above the device's";
    return false;
  }
  return true;
}

GpuPixelShaderWriter::GpuPixelShaderWriter(uint32_t minor_version) {
  tokens_.push_back(0xFFFF0100u | minor_version);
}

// Type 0, register 1 and a full mask without saturate give 0x800F0001.
uint32_t GpuPixelShaderWriter::dst(uint32_t type, uint32_t reg, uint32_t mask, bool saturate) {
  return 0x80000000u | type << 28 | (mask & 0xF) << 16 | (saturate ? GPU_PS_SATURATE : 0) | (reg & 0x7FF);
}

// Type 0, register 1, swizzle 0xE4 and no modifier bits give 0x80E40001.
uint32_t GpuPixelShaderWriter::src(uint32_t type, uint32_t reg, uint32_t swizzle, uint32_t modifier) {
  return 0x80000000u | type << 28 | (modifier & 0xF) << 24 | (swizzle & 0xFF) << 16 | (reg & 0x7FF);
}

// The parameter count is not checked against the opcode; a mismatch only shows when the stream is
// translated.
GpuPixelShaderWriter& GpuPixelShaderWriter::op(uint32_t opcode, std::initializer_list<uint32_t> params,
                                               bool coissue) {
  tokens_.push_back(opcode | (coissue ? GPU_PS_COISSUE : 0));
  tokens_.insert(tokens_.end(), params.begin(), params.end());
  return *this;
}

GpuPixelShaderWriter& GpuPixelShaderWriter::def(uint32_t reg, float x, float y, float z, float w) {
  tokens_.push_back(GPU_PS_DEF);
  tokens_.push_back(dst(GPU_PSR_CONST, reg));
  for (float f : {x, y, z, w}) {
    uint32_t v;
    // Stores the raw bits of the float, which the translator copies back the same way.
    std::memcpy(&v, &f, 4);
    tokens_.push_back(v);
  }
  return *this;
}

std::vector<uint32_t> GpuPixelShaderWriter::finish() const {
  // Works on a copy, so the writer can take more instructions and be finished again without a
  // stray end token in the middle.
  std::vector<uint32_t> t = tokens_;
  t.push_back(GPU_PS_END);
  return t;
}
