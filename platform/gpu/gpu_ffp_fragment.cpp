// The texture-stage combiner of the fixed-function pipeline, and the GLSL every fragment program shares.
#include <cstdio>

#include "platform/gpu/gpu_ffp.h"

// The text closes the main() the caller has left open and works on a `vec4 colour` the caller has
// declared. It must get the same options as gpu_glsl_fragment_head, because gpu_alpha_pass and
// gpu_fog_factor are defined there only when their flags are set.
std::string gpu_glsl_fragment_tail(const GpuGlslFragmentOptions& o) {
  std::string s;
  if (o.alpha_test) s += "  if (!gpu_alpha_pass(colour.a)) discard;\n";
  // The factor weighs the program's own colour: 0.75 keeps three quarters of it and takes a
  // quarter of the fog colour. Alpha is left alone, so blending sees the value that was tested.
  if (o.fog) s += "  colour.rgb = mix(u_fog_colour.rgb, colour.rgb, gpu_fog_factor());\n";
  s += "  frag_colour = colour;\n}\n";
  return s;
}

// Must come first in a program's source, since GLSL wants #version ahead of every declaration. The
// optional parts are added only when asked for, so a plain program carries no unused helper.
std::string gpu_glsl_fragment_head(const GpuGlslFragmentOptions& o) {
  std::string s = R"(#version 450 compatibility
in vec4 v_diffuse;
in vec4 v_specular;
in vec4 v_tex0, v_tex1, v_tex2, v_tex3;
in float v_fog;
in float v_depth;
layout(location = 0) out vec4 frag_colour;
uniform vec4 u_psc[8];
uniform vec4 u_tfactor;
)";
  // Alpha is rounded to a whole number from 0 to 255 before the comparison, so u_alpha_ref has to
  // be on that scale too: an alpha of 0.5 becomes floor(128.0) = 128. The cases are the D3DCMP_*
  // values, and whatever is not listed, D3DCMP_ALWAYS included, passes.
  if (o.alpha_test) {
    s += R"(uniform int u_alpha_func;
uniform float u_alpha_ref;
bool gpu_alpha_pass(float a) {
  float v = floor(a * 255.0 + 0.5);
  switch (u_alpha_func) {
    case 1: return false;
    case 2: return v < u_alpha_ref;
    case 3: return v == u_alpha_ref;
    case 4: return v <= u_alpha_ref;
    case 5: return v > u_alpha_ref;
    case 6: return v != u_alpha_ref;
    case 7: return v >= u_alpha_ref;
    default: return true;
  }
}
)";
  }
  if (o.fog) {
    // 1 keeps the colour, 0 is all fog: per pixel from the eye depth with a table mode, else the
    // interpolated vertex fog. Only the program's own formula: a test of the mode per pixel costs
    // the software rasteriser as much as the rest of a plain program.
    s += "uniform vec4 u_fog_colour;\nuniform vec4 u_fog_table;\nfloat gpu_fog_factor() {\n";
    switch (o.fog_table) {
      case D3DFOG_LINEAR:
        // With start 10 and end 50, a depth of 20 gives (50 - 20) / 40 = 0.75. The lower limit on
        // the divisor avoids a division by zero when start and end are equal; fog then sets in as
        // a step at the end distance.
        s += "  return clamp((u_fog_table.y - v_depth) / max(u_fog_table.y - u_fog_table.x, 1e-6), 0.0, "
             "1.0);\n";
        break;
      case D3DFOG_EXP:
        s += "  return clamp(exp(-u_fog_table.z * v_depth), 0.0, 1.0);\n";
        break;
      case D3DFOG_EXP2:
        // The product is squared by hand: density 0.5 at depth 2 gives exp(-1), about 0.37, and at
        // depth 4 exp(-4), about 0.02.
        s += "  return clamp(exp(-(u_fog_table.z * v_depth) * (u_fog_table.z * v_depth)), 0.0, 1.0);\n";
        break;
      default:
        s += "  return clamp(v_fog, 0.0, 1.0);\n";
    }
    s += "}\n";
  }
  // The fixed-function source leaves this off because it declares u_tex0..3 itself, as 2D or cube
  // samplers by stage; both together would declare the names twice.
  if (o.samplers_2d) {
    s += R"(uniform sampler2D u_tex0, u_tex1, u_tex2, u_tex3;
uniform int u_bound[4];
vec4 gpu_sample(int stage, vec4 c) {
)";
    s += o.sprite ? "  vec2 uv = gl_PointCoord;\n" : "  vec2 uv = c.xy;\n";
    // An unbound stage reads as white, so multiplying by it changes nothing. The samplers are
    // picked by constant comparisons, and any stage other than 0, 1 or 2 reads u_tex3.
    s += R"(  if (u_bound[stage] == 0) return vec4(1.0);
  if (stage == 0) return texture(u_tex0, uv);
  if (stage == 1) return texture(u_tex1, uv);
  if (stage == 2) return texture(u_tex2, uv);
  return texture(u_tex3, uv);
}
)";
  }
  return s;
}

namespace {

// D3DTOP_DISABLE lies just below this range, so a disabled operation and an unknown value get the
// same answer: as a colour operation they end the stages, as an alpha operation they become
// D3DTOP_DISABLE.
bool known_op(uint32_t op) {
  return op >= D3DTOP_SELECTARG1 && op <= D3DTOP_LERP;
}

bool is_bump(uint32_t op) {
  return op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE;
}

// Clears the arguments (0, 1, 2 as in op_value) that the operation does not read, so that states
// left over from other draws make no other program.
void keep_read_args(uint32_t op, uint32_t args[3]) {
  const bool none = op == D3DTOP_DISABLE || op == D3DTOP_PREMODULATE || is_bump(op);
  const bool three = op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP;
  // For example, SELECTARG1 with arguments {1, 2, 1} is left with {0, 2, 0}. The zeros are still
  // turned into text by op_value, but its result does not use them.
  if (!three) args[0] = 0;
  if (none || op == D3DTOP_SELECTARG2) args[1] = 0;
  if (none || op == D3DTOP_SELECTARG1) args[2] = 0;
}

// Returns a GLSL operand that is a plain name, a parenthesised expression or a vec4(...) call, so
// op_value can append .a or .rgb to it without more brackets. The modifiers wrap the name.
std::string arg(uint32_t a, uint32_t stage) {
  std::string s;
  switch (a & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      s = "v_diffuse";
      break;
    case D3DTA_TEXTURE:
      s = "tex" + std::to_string(stage);
      break;
    case D3DTA_TFACTOR:
      s = "u_tfactor";
      break;
    case D3DTA_SPECULAR:
      s = "v_specular";
      break;
    case D3DTA_TEMP:
      s = "temp";
      break;
    default:
      s = "cur";
      break;
  }
  // The complement goes on before the replication: with both flags a texture argument becomes
  // vec4((vec4(1.0) - tex0).a), which is one minus alpha in every channel.
  if (a & D3DTA_COMPLEMENT) s = "(vec4(1.0) - " + s + ")";
  if (a & D3DTA_ALPHAREPLICATE) s = "vec4(" + s + ".a)";
  return s;
}

// The value of an operation as a vec4 expression; its colour or alpha part is taken.
std::string op_value(uint32_t op, const uint32_t args[3], uint32_t stage) {
  const std::string a1 = arg(args[1], stage), a2 = arg(args[2], stage), a0 = arg(args[0], stage);
  const std::string tex = "tex" + std::to_string(stage);
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a1;
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return a1 + " * " + a2;
    case D3DTOP_MODULATE2X:
      return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X:
      return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD:
      return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED:
      return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X:
      return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT:
      return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH:
      return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // In the blends argument 1 is the second operand of mix, so a factor of 1 gives argument 1 and
    // a factor of 0 gives argument 2.
    case D3DTOP_BLENDDIFFUSEALPHA:
      return "mix(" + a2 + ", " + a1 + ", v_diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA:
      return "mix(" + a2 + ", " + a1 + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA:
      return "mix(" + a2 + ", " + a1 + ", u_tfactor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return a1 + " + " + a2 + " * (1.0 - " + tex + ".a)";
    case D3DTOP_BLENDCURRENTALPHA:
      return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return a1 + " + " + a1 + ".a * " + a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return a1 + " * " + a2 + " + " + a1 + ".a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".a";
    case D3DTOP_DOTPRODUCT3:
      // Taking 0.5 from each side and scaling by 4 equals the dot product of the vectors expanded
      // to -1..1. Two inputs of (0.5, 0.5, 1.0) give 4 * 0.25 = 1.0.
      return "vec4(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5))";
    case D3DTOP_MULTIPLYADD:
      return a0 + " + " + a1 + " * " + a2;
    case D3DTOP_LERP:
      return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default:
      return "cur";  // bump mapping and premodulation pass the current colour on
  }
}

}  // namespace

// State that cannot affect the code is reduced to fixed values here, so that draws differing only
// in it share one key and one program.
GpuFfpFragmentDesc gpu_ffp_fragment_desc(const GpuFfpState& state) {
  GpuFfpFragmentDesc d;
  for (uint32_t s = 0; s < gpu_ffp_blend_stages; ++s) {
    const uint32_t* t = state.stage_states[s];
    // The first disabled or unknown colour operation ends the combiner, whatever the later stages
    // hold. If that is stage 0, stage_count stays 0 and the program starts from the plain diffuse
    // colour.
    if (!known_op(t[D3DTSS_COLOROP])) break;
    GpuFfpStage& st = d.stages[s];
    st.colour_op = t[D3DTSS_COLOROP];
    // The mask keeps the source selector and the complement and alpha-replicate flags, which is
    // all that arg looks at.
    st.colour_arg[0] = t[D3DTSS_COLORARG0] & 0x3F;
    st.colour_arg[1] = t[D3DTSS_COLORARG1] & 0x3F;
    st.colour_arg[2] = t[D3DTSS_COLORARG2] & 0x3F;
    st.alpha_op = known_op(t[D3DTSS_ALPHAOP]) ? t[D3DTSS_ALPHAOP] : D3DTOP_DISABLE;
    st.alpha_arg[0] = t[D3DTSS_ALPHAARG0] & 0x3F;
    st.alpha_arg[1] = t[D3DTSS_ALPHAARG1] & 0x3F;
    st.alpha_arg[2] = t[D3DTSS_ALPHAARG2] & 0x3F;
    keep_read_args(st.colour_op, st.colour_arg);
    // A dot product writes alpha as well, so the alpha arguments are cleared as if the alpha
    // operation were disabled.
    keep_read_args(st.colour_op == D3DTOP_DOTPRODUCT3 ? D3DTOP_DISABLE : st.alpha_op, st.alpha_arg);
    st.result = (t[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? D3DTA_TEMP : D3DTA_CURRENT;
    // Later stages keep no texture and no transform; they can still combine colours, and their
    // texture argument reads as white.
    if (s < gpu_ffp_texture_stages) {
      st.texture = state.texture_kind[s];
      st.transform = static_cast<uint16_t>(t[D3DTSS_TEXTURETRANSFORMFLAGS] & (D3DTTFF_PROJECTED | 7));
    }
    d.stage_count = s + 1;
  }
  d.specular = state.render_states[D3DRS_SPECULARENABLE] != 0;
  d.fog = state.render_states[D3DRS_FOGENABLE] != 0;
  d.fog_table = d.fog ? gpu_fog_table_mode(state.render_states) : uint8_t(D3DFOG_NONE);
  d.alpha_test = state.render_states[D3DRS_ALPHATESTENABLE] != 0;
  // Sprite mode counts only while points are drawn; otherwise a state left on would make triangles
  // sample by gl_PointCoord.
  d.sprite = state.points && state.render_states[D3DRS_POINTSPRITEENABLE] != 0;
  return d;
}

// The bit is the stage's own number, as stage n reads v_tex n: textures on stages 0 and 2 give
// binary 101, or 5.
uint8_t GpuFfpFragmentDesc::texcoords() const {
  uint8_t mask = 0;
  for (uint32_t s = 0; s < stage_count && s < gpu_ffp_texture_stages; ++s)
    if (stages[s].texture != GPU_FFP_TEX_NONE) mask = static_cast<uint8_t>(mask | 1u << s);
  return mask;
}

// Whatever changes the text made by gpu_ffp_fragment_source must show up here, or two different
// programs would share a cache entry. One modulate stage with linear table fog and alpha test
// might read "4,0,2,1,2,0,2,0,1,1,0;F3A".
std::string GpuFfpFragmentDesc::key() const {
  std::string k;
  char buf[128];
  for (uint32_t s = 0; s < stage_count; ++s) {
    const GpuFfpStage& t = stages[s];
    // The longest possible text fits the buffer: nine 32-bit numbers of 10 digits, one of 3, one
    // of 5 and 11 separators make 109 characters.
    snprintf(buf, sizeof buf, "%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u;", t.colour_op, t.colour_arg[0],
             t.colour_arg[1], t.colour_arg[2], t.alpha_op, t.alpha_arg[0], t.alpha_arg[1], t.alpha_arg[2],
             t.result, t.texture, t.transform);
    k += buf;
  }
  k += specular ? "S" : "";
  if (fog) k += "F" + std::to_string(fog_table);
  k += alpha_test ? "A" : "";
  k += sprite ? "P" : "";
  return k;
}

// Writes main() as straight-line code, stage by stage. `cur` and `temp` carry colours between
// stages, while `bump` and `lum` carry a bump stage's result to the next one. The same options go
// to the head and the tail.
std::string gpu_ffp_fragment_source(const GpuFfpFragmentDesc& d) {
  GpuGlslFragmentOptions options;
  options.alpha_test = d.alpha_test;
  options.fog = d.fog;
  options.fog_table = d.fog_table;
  options.sprite = d.sprite;
  std::string s = gpu_glsl_fragment_head(options);
  for (uint32_t i = 0; i < gpu_ffp_texture_stages; ++i) {
    const uint8_t kind = i < d.stage_count ? d.stages[i].texture : uint8_t(GPU_FFP_TEX_NONE);
    if (kind == GPU_FFP_TEX_2D) s += "uniform sampler2D u_tex" + std::to_string(i) + ";\n";
    if (kind == GPU_FFP_TEX_CUBE) s += "uniform samplerCube u_tex" + std::to_string(i) + ";\n";
  }
  s += "uniform vec4 u_bump[8];\nuniform vec4 u_bump_l[8];\n";
  // These starting values make the first stage's current colour the diffuse one, and leave
  // coordinates and brightness alone until a bump stage sets them.
  s += "void main() {\n  vec4 cur = v_diffuse, temp = vec4(0.0);\n  vec2 bump = vec2(0.0);\n  float lum = "
       "1.0;\n";
  for (uint32_t i = 0; i < d.stage_count; ++i) {
    const GpuFfpStage& t = d.stages[i];
    const GpuFfpStage* prev = i > 0 ? &d.stages[i - 1] : nullptr;
    const std::string n = std::to_string(i), tex = "tex" + n;
    s += "  // stage " + n + "\n";
    if (i < gpu_ffp_texture_stages && t.texture != GPU_FFP_TEX_NONE) {
      s += "  vec4 tc" + n + " = v_tex" + n + ";\n";
      const uint32_t count = t.transform & 7;
      // The count names the component to divide by: with 3, coordinates (2, 4, 2) are divided by z
      // and become (1, 2, 1).
      if ((t.transform & D3DTTFF_PROJECTED) && count >= 2) {
        static const char* const last[] = {"x", "x", "y", "z", "w"};
        s += "  tc" + n + ".xyz /= tc" + n + "." + last[count] + ";\n";
      }
      // The offset is added after the projection, so it is not divided along with the coordinates.
      if (prev && is_bump(prev->colour_op)) s += "  tc" + n + ".xy += bump;\n";
      if (t.texture == GPU_FFP_TEX_CUBE) {
        s += "  vec4 " + tex + " = texture(u_tex" + n + ", tc" + n + ".xyz);\n";
      } else {
        s += "  vec4 " + tex + " = texture(u_tex" + n + ", " +
             (d.sprite ? "gl_PointCoord" : "tc" + n + ".xy") + ");\n";
      }
    } else {
      // `texN` is declared even without a texture, since this stage's arguments and a premodulate
      // on it may name it.
      s += "  vec4 " + tex + " = vec4(1.0);\n";
    }
    if (prev && prev->colour_op == D3DTOP_BUMPENVMAPLUMINANCE) s += "  " + tex + ".rgb *= lum;\n";
    // A premodulate stage itself passes `cur` on; its effect comes here, where its texture is
    // multiplied into the following stage's sample before that stage's operation reads it.
    if (prev && prev->colour_op == D3DTOP_PREMODULATE)
      s += "  " + tex + " *= tex" + std::to_string(i - 1) + ";\n";
    // This comes after the stage's own sampling, which still used the previous stage's offset.
    // With matrix values 0.1, 0.2, 0.3, 0.4 in u_bump order, a sample of (1, 0) gives the offset
    // (0.1, 0.2).
    if (is_bump(t.colour_op)) {
      // The bump map's (du, dv, luminance) in its first three channels moves the next stage's
      // coordinates through the stage's matrix (and scales its colour by the luminance).
      s += "  bump = vec2(dot(u_bump[" + n + "].xz, " + tex + ".rg), dot(u_bump[" + n + "].yw, " + tex +
           ".rg));\n";
      if (t.colour_op == D3DTOP_BUMPENVMAPLUMINANCE)
        s += "  lum = clamp(" + tex + ".b * u_bump_l[" + n + "].x + u_bump_l[" + n + "].y, 0.0, 1.0);\n";
    }
    const std::string colour = op_value(t.colour_op, t.colour_arg, i);
    std::string alpha;
    if (t.colour_op == D3DTOP_DOTPRODUCT3)
      alpha = colour;  // the dot product fills alpha too
    else if (t.alpha_op == D3DTOP_DISABLE)
      alpha = "cur";
    else
      alpha = op_value(t.alpha_op, t.alpha_arg, i);
    // A disabled alpha operation takes its alpha from `cur` even when the stage writes `temp`.
    const char* target = t.result == D3DTA_TEMP ? "temp" : "cur";
    // The braces let each stage reuse the names `rgb` and `alpha`. Clamping after each stage keeps
    // overflow from reaching the next: 2.0 * 0.8 * 0.9 = 1.44 is passed on as 1.0.
    s += "  {\n    vec4 rgb = " + colour + ";\n    vec4 alpha = " + alpha + ";\n";
    s += std::string("    ") + target + " = clamp(vec4(rgb.rgb, alpha.a), 0.0, 1.0);\n  }\n";
  }
  // Specular is added after the last stage and only to the colour, so the alpha test still sees
  // the combiner's alpha.
  if (d.specular) s += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
  s += "  vec4 colour = cur;\n";
  s += gpu_glsl_fragment_tail(options);
  return s;
}

// Relies on D3DFOG_LINEAR being the highest of the fog modes, so one comparison turns away every
// unknown value.
uint8_t gpu_fog_table_mode(const uint32_t* render_states) {
  const uint32_t mode = render_states[D3DRS_FOGTABLEMODE];
  return mode <= D3DFOG_LINEAR ? static_cast<uint8_t>(mode) : uint8_t(D3DFOG_NONE);
}
