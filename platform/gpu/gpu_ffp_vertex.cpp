// The vertex side of the fixed-function pipeline: transform, vertex blend, lighting, texture
// coordinate generation and transforms, vertex fog, clip planes and point size.
#include <algorithm>
#include <cstdio>

#include "platform/gpu/gpu_ffp.h"

// Direct3D puts pixel centres on integer coordinates, OpenGL half a pixel further; a hair less than
// half a pixel keeps edges that run through pixel centres on the side Direct3D's fill rule puts them.
const char* const gpu_glsl_vertex_outputs = R"(
const float PIXEL_SHIFT = 0.5 - 1.0 / 128.0;
out vec4 v_diffuse;
out vec4 v_specular;
out vec4 v_tex0, v_tex1, v_tex2, v_tex3;
out float v_fog;
out float v_depth;
)";

// The size runs to the highest plane on, not the number on, because main() indexes gl_ClipDistance
// by plane number: planes 0x24 (2 and 5) declare six.
std::string gpu_glsl_clip_distances(uint8_t planes) {
  int count = 0;
  for (int i = 0; i < 6; ++i)
    if (planes >> i & 1) count = i + 1;
  return count ? "out float gl_ClipDistance[" + std::to_string(count) + "];\n" : std::string();
}

namespace {

// Floats of texture coordinate set `set` of a vertex format.
uint32_t set_size(uint32_t fvf, uint32_t set) {
  // The format holds a two-bit size code per set from bit 16 up. Code 0 means two floats, so a
  // format that states no size gets 2.
  static const uint32_t sizes[] = {2, 3, 4, 1};
  return sizes[(fvf >> (16 + 2 * set)) & 3];
}

}  // namespace

// Settings that cannot apply to the format are left at zero, so states that differ only in them
// share a key. Transformed (XYZRHW) vertices drop blending, lighting, clip planes and the vertex
// fog formula. stage_states is read only for stages whose bit is set in texcoords.
GpuFfpVertexDesc gpu_ffp_vertex_desc(const GpuFfpState& state) {
  const uint32_t* rs = state.render_states;
  GpuFfpVertexDesc d;
  d.fvf = state.fvf;
  const bool rhw = (d.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  d.blend = state.blend && !rhw;
  d.lighting = !rhw && rs[D3DRS_LIGHTING] != 0;
  if (!rhw) {
    d.local_viewer = rs[D3DRS_LOCALVIEWER] != 0;
    d.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
    d.clip_planes = static_cast<uint8_t>(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
  }
  d.fog = rs[D3DRS_FOGENABLE] != 0;
  // A table mode takes precedence over the vertex formula. fog_mode stays none for that case, for
  // transformed vertices and for a mode above LINEAR, and the generated code then takes the factor
  // from the specular alpha.
  if (d.fog && !rhw && !gpu_fog_table_mode(rs) && rs[D3DRS_FOGVERTEXMODE] <= D3DFOG_LINEAR) {
    d.fog_mode = static_cast<uint8_t>(rs[D3DRS_FOGVERTEXMODE]);
    d.range_fog = d.fog_mode != D3DFOG_NONE && rs[D3DRS_RANGEFOGENABLE] != 0;
  }
  d.points = state.points;
  d.texcoords = state.texcoords & 0xF;
  // Lights and colour sources are copied only with lighting on, so switching lights does not
  // change the key of an unlit program.
  if (d.lighting) {
    d.specular = rs[D3DRS_SPECULARENABLE] != 0;
    d.light_count = static_cast<uint8_t>(std::min<uint32_t>(state.light_count, gpu_ffp_max_lights));
    for (uint32_t i = 0; i < d.light_count; ++i) d.light_type[i] = state.light_type[i];
    // A vertex colour named as a source but missing from the format leaves the material's.
    auto source = [&](uint32_t which) -> uint8_t {
      if (!rs[D3DRS_COLORVERTEX]) return GPU_FFP_SRC_MATERIAL;
      if (which == D3DMCS_COLOR1 && (d.fvf & D3DFVF_DIFFUSE)) return GPU_FFP_SRC_DIFFUSE;
      if (which == D3DMCS_COLOR2 && (d.fvf & D3DFVF_SPECULAR)) return GPU_FFP_SRC_SPECULAR;
      return GPU_FFP_SRC_MATERIAL;
    };
    d.diffuse_src = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
    d.specular_src = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
    d.ambient_src = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
    d.emissive_src = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
  }
  for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s) {
    if (!(d.texcoords >> s & 1)) continue;
    const uint32_t* t = state.stage_states[s];
    const uint32_t gen = t[D3DTSS_TEXCOORDINDEX] >> 16;
    // The high word picks the generator and the low bits the vertex set: 0x00020001 gives
    // generator 2 (camera-space position) and set 1. Transformed vertices have no camera space, so
    // they fall back to the vertex's own set, as an unknown generator does.
    d.gen[s] = rhw || gen > 3 ? 0 : static_cast<uint8_t>(gen);
    d.set[s] = static_cast<uint8_t>(t[D3DTSS_TEXCOORDINDEX] & 7);
    // PROJECTED lies above the low byte, so the field needs 16 bits. The vertex source reads only
    // the count in the low three.
    d.transform[s] = static_cast<uint16_t>(t[D3DTSS_TEXTURETRANSFORMFLAGS] & (D3DTTFF_PROJECTED | 7));
  }
  return d;
}

// A field that changes the generated source must be printed here, or the cache would hand one
// state the program of another. A lit vertex of format 0x112 with one directional light (kind 3),
// stage 0 written and everything else zero gives "112l30:0:1:0000:;0,0,0".
std::string GpuFfpVertexDesc::key() const {
  char buf[160];
  char lights[gpu_ffp_max_lights + 1] = {};
  for (uint32_t i = 0; i < light_count && i < gpu_ffp_max_lights; ++i) lights[i] = char('0' + light_type[i]);
  snprintf(buf, sizeof buf, "%x%s%s%s%s%s%s%s%u%s%s:%x:%x:%u%u%u%u:", fvf, blend ? "b" : "",
           lighting ? "l" : "", specular ? "s" : "", lights, local_viewer ? "v" : "", normalize ? "n" : "",
           fog ? "f" : "", fog_mode, range_fog ? "r" : "", points ? "p" : "", clip_planes, texcoords,
           diffuse_src, specular_src, ambient_src, emissive_src);
  std::string k = buf;
  for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s) {
    // Skipped stages leave no mark of their own. The texcoords mask printed earlier tells which
    // stage each group belongs to: with mask 5 the second group is stage 2.
    if (!(texcoords >> s & 1)) continue;
    snprintf(buf, sizeof buf, ";%u,%u,%u", gen[s], set[s], transform[s]);
    k += buf;
  }
  return k;
}

// The text depends on the description alone. The pieces of main() share GLSL locals, so their
// order matters: position code declares normal and eye in both branches, to_eye follows from eye,
// and lighting and texture coordinates read all three.
std::string gpu_ffp_vertex_source(const GpuFfpVertexDesc& d) {
  const bool rhw = (d.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
  const bool has_normal = (d.fvf & D3DFVF_NORMAL) != 0;
  bool reflection = false;
  for (uint32_t st = 0; st < gpu_ffp_texture_stages; ++st)
    reflection =
        reflection || ((d.texcoords >> st & 1) && d.gen[st] == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16);
  std::string s = "#version 450 compatibility\n";
  s += gpu_glsl_vertex_outputs;
  s += gpu_glsl_clip_distances(d.clip_planes);
  s += R"(layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec4 a_weight;
layout(location = 3) in vec4 a_normal;
layout(location = 4) in vec4 a_psize;
layout(location = 5) in vec4 a_diffuse;
layout(location = 6) in vec4 a_specular;
)";
  // All eight sets are declared, at locations 7 to 14, since a stage may name any set from 0 to 7.
  for (int i = 0; i < 8; ++i)
    s += "layout(location = " + std::to_string(7 + i) + ") in vec4 a_tex" + std::to_string(i) + ";\n";
  s += R"(uniform mat4 u_world0, u_world1, u_view, u_proj;
uniform mat3 u_normal0, u_normal1;
uniform mat4 u_texmat[4];
uniform vec4 u_viewport;
)";
  if (d.points) s += "uniform vec4 u_point;\nuniform vec4 u_point_scale;\n";
  if (d.clip_planes) s += "uniform vec4 u_clip_planes[6];\n";
  if (d.fog) s += "uniform vec4 u_fog;\n";
  if (d.lighting) {
    s +=
        R"(uniform vec4 u_light_pos[8], u_light_dir[8], u_light_diffuse[8], u_light_specular[8], u_light_ambient[8];
uniform vec4 u_light_atten[8], u_light_spot[8];
uniform vec4 u_mat_diffuse, u_mat_ambient, u_mat_specular, u_mat_emissive;
uniform float u_mat_power;
uniform vec4 u_ambient;
)";
  }
  s += "void main() {\n";
  // A missing diffuse colour is opaque white and a missing specular is zero, alpha included, so
  // fog taken from the specular alpha then gets a factor of 0.
  s += std::string("  vec4 diffuse = ") + ((d.fvf & D3DFVF_DIFFUSE) ? "a_diffuse" : "vec4(1.0)") + ";\n";
  s += std::string("  vec4 specular = ") + ((d.fvf & D3DFVF_SPECULAR) ? "a_specular" : "vec4(0.0)") + ";\n";
  if (d.points)
    s += "  float size = " + std::string((d.fvf & D3DFVF_PSIZE) ? "a_psize.x" : "u_point.x") + ";\n";
  if (rhw) {
    // Pixel positions become clip space by undoing the viewport, flipping y and multiplying by w,
    // which OpenGL's later divide cancels. a_pos.w holds 1/w: 0.5 gives w = 2, keeping
    // interpolation perspective-correct, and 0 falls back to w = 1.
    s += R"(  vec2 ndc = vec2((a_pos.x + PIXEL_SHIFT - u_viewport.x) / u_viewport.z * 2.0 - 1.0,
                  1.0 - (a_pos.y + PIXEL_SHIFT - u_viewport.y) / u_viewport.w * 2.0);
  float w = a_pos.w != 0.0 ? 1.0 / a_pos.w : 1.0;
  gl_Position = vec4(ndc * w, a_pos.z * w, w);
  vec3 normal = vec3(0.0);
  vec4 eye = vec4(0.0, 0.0, 0.0, 1.0);
)";
    if (d.fog) s += "  v_depth = w;\n  v_fog = specular.a;\n";
  } else {
    s += d.blend ? "  vec4 world = a_weight.x * (u_world0 * vec4(a_pos.xyz, 1.0)) + (1.0 - a_weight.x) * "
                   "(u_world1 * vec4(a_pos.xyz, 1.0));\n"
                 : "  vec4 world = u_world0 * vec4(a_pos.xyz, 1.0);\n";
    // Without a normal the zero vector makes every light's ndl 0, leaving only ambient and
    // emissive light.
    if (!has_normal)
      s += "  vec3 normal = vec3(0.0);\n";
    else if (d.blend)
      s += "  vec3 normal = a_weight.x * (u_normal0 * a_normal.xyz) + (1.0 - a_weight.x) * (u_normal1 * "
           "a_normal.xyz);\n";
    else
      s += "  vec3 normal = u_normal0 * a_normal.xyz;\n";
    // The test keeps a zero normal from turning into NaN through normalize.
    if (d.normalize) s += "  if (dot(normal, normal) > 0.0) normal = normalize(normal);\n";
    s += "  vec4 eye = u_view * world;\n  gl_Position = u_proj * eye;\n";
    // u_proj[2][3] is column 2, row 3: how much eye z feeds w. It is non-zero for a perspective
    // projection, where w serves as the depth; otherwise z does.
    if (d.fog) s += "  v_depth = u_proj[2][3] != 0.0 ? gl_Position.w : gl_Position.z;\n";
    // The shift is multiplied by w so that it is constant after the divide: at width 640 it is
    // about 0.00154 in x, the same offset transformed vertices get above.
    s += "  gl_Position.xy += vec2(2.0 * PIXEL_SHIFT / u_viewport.z, -2.0 * PIXEL_SHIFT / u_viewport.w) * "
         "gl_Position.w;\n";
    for (int i = 0; i < 6; ++i) {
      if (!(d.clip_planes >> i & 1)) continue;
      const std::string n = std::to_string(i);
      // The dot product uses the blended world position, so the planes are expected in world
      // space.
      s += "  gl_ClipDistance[" + n + "] = dot(u_clip_planes[" + n + "], world);\n";
    }
    // One declaration of d serves both range fog and point scaling.
    if (d.range_fog || d.points) s += "  float d = length(eye.xyz);\n";
    if (d.points) {
      // With scaling on, the size is relative to the viewport height: height 480, size 1, factors
      // (0, 0, 1) and distance 10 give 480 * sqrt(1 / 100) = 48. The 1e-6 floor keeps the division
      // finite.
      s += "  if (u_point_scale.w != 0.0) size = u_viewport.w * size * sqrt(1.0 / max(u_point_scale.x + "
           "u_point_scale.y * d + u_point_scale.z * d * d, 1e-6));\n";
    }
    // Only the formula of the program's mode, by distance or by depth.
    if (d.fog) {
      const std::string z = d.range_fog ? "d" : "eye.z";
      switch (d.fog_mode) {
        case D3DFOG_LINEAR:
          // The factor falls from 1 at the start to 0 at the end: start 10, end 50 and depth 20
          // give 30 / 40 = 0.75. It is not clamped here, and the floor covers an end at or before
          // the start.
          s += "  v_fog = (u_fog.y - " + z + ") / max(u_fog.y - u_fog.x, 1e-6);\n";
          break;
        case D3DFOG_EXP:
          s += "  v_fog = exp(-u_fog.z * " + z + ");\n";
          break;
        case D3DFOG_EXP2:
          s += "  v_fog = exp(-(u_fog.z * " + z + ") * (u_fog.z * " + z + "));\n";
          break;
        default:
          s += "  v_fog = specular.a;\n";
      }
    }
  }
  // The direction to the viewer: from the vertex to the eye, or straight back along the view axis.
  if (!rhw && ((d.lighting && d.specular) || reflection)) {
    s += std::string("  vec3 to_eye = ") +
         (d.local_viewer ? "length(eye.xyz) > 0.0 ? -normalize(eye.xyz) : vec3(0.0, 0.0, -1.0)"
                         : "vec3(0.0, 0.0, -1.0)") +
         ";\n";
  }
  if (d.lighting) {
    static const char* const sources[] = {"", "diffuse", "specular"};
    auto src = [&](uint8_t which, const char* material) {
      return which == GPU_FFP_SRC_MATERIAL ? std::string(material) : std::string(sources[which]);
    };
    s += "  vec4 c_diffuse = " + src(d.diffuse_src, "u_mat_diffuse") + ";\n";
    s += "  vec4 c_ambient = " + src(d.ambient_src, "u_mat_ambient") + ";\n";
    s += "  vec4 c_specular = " + src(d.specular_src, "u_mat_specular") + ";\n";
    s += "  vec4 c_emissive = " + src(d.emissive_src, "u_mat_emissive") + ";\n";
    // The global ambient starts the sum, so the ambient material colour scales it together with
    // the lights' ambient.
    s += "  vec3 l_ambient = u_ambient.rgb, l_diffuse = vec3(0.0), l_specular = vec3(0.0);\n";
    // Each light's code for its kind, with its own uniforms: the software rasteriser runs both
    // sides of a branch and gathers what a loop index picks.
    for (uint32_t li = 0; li < d.light_count; ++li) {
      const std::string i = std::to_string(li);
      // The GLSL braces give each light its own scope, so l, k and the other names can repeat.
      s += "  {\n    vec3 l;\n    float k = 1.0;\n";
      if (d.light_type[li] == D3DLIGHT_DIRECTIONAL) {
        s += "    vec3 dir = u_light_dir[" + i + "].xyz;\n";
        s += "    l = dot(dir, dir) > 0.0 ? -normalize(dir) : vec3(0.0);\n";
      } else {
        s +=
            "    vec3 to_light = u_light_pos[" + i + "].xyz - eye.xyz;\n    float dist = length(to_light);\n";
        s += "    l = dist > 0.0 ? to_light / dist : vec3(0.0);\n";
        s += "    vec4 att = u_light_atten[" + i + "];\n";
        s += "    float denom = att.x + att.y * dist + att.z * dist * dist;\n";
        // Past its range a light adds nothing, ambient included. Factors (1, 0.1, 0) at distance
        // 10 give k = 1 / 2; a denominator of zero or less counts as 1.
        s += "    k = dist > att.w ? 0.0 : (denom > 0.0 ? 1.0 / denom : 1.0);\n";
        if (d.light_type[li] == D3DLIGHT_SPOT) {
          s += "    vec4 cone = u_light_spot[" + i + "];\n";
          s += "    vec3 axis = u_light_dir[" + i + "].xyz;\n";
          s += "    float rho = dot(axis, axis) > 0.0 ? dot(normalize(axis), -l) : 0.0;\n";
          // cone.y is the outer edge and must be tested first: the next branch then runs only when
          // cone.x > cone.y, so its division is never by zero. With cone.x 0.9, cone.y 0.7,
          // falloff 1 and rho 0.8, k is halved.
          s += "    if (rho <= cone.y) k = 0.0;\n";
          s += "    else if (rho <= cone.x) k *= pow(clamp((rho - cone.y) / (cone.x - cone.y), 0.0, 1.0), "
               "cone.z);\n";
        }
      }
      s += "    float ndl = max(dot(normal, l), 0.0);\n";
      s += "    l_ambient += k * u_light_ambient[" + i + "].rgb;\n";
      s += "    l_diffuse += k * ndl * u_light_diffuse[" + i + "].rgb;\n";
      if (d.specular) {
        s += "    vec3 h = to_eye + l;\n";
        // A surface facing away gets no highlight, and the test on h avoids normalizing zero when
        // light and viewer are exactly opposite.
        s += "    if (ndl > 0.0 && dot(h, h) > 0.0) {\n";
        s += "      float ndh = max(dot(normal, normalize(h)), 0.0);\n";
        // A power of 0 is handled apart because GLSL leaves pow(0, 0) undefined.
        s += "      l_specular += k * (u_mat_power > 0.0 ? pow(ndh, u_mat_power) : 1.0) * u_light_specular[" +
             i + "].rgb;\n";
        s += "    }\n";
      }
      s += "  }\n";
    }
    s += "  v_diffuse = vec4(clamp(c_emissive.rgb + c_ambient.rgb * l_ambient + c_diffuse.rgb * l_diffuse, "
         "0.0, 1.0), c_diffuse.a);\n";
    // The alpha stays the vertex's own, not the lit material's, since it may carry a fog factor.
    s += "  v_specular = vec4(clamp(c_specular.rgb * l_specular, 0.0, 1.0), specular.a);\n";
  } else {
    s += "  v_diffuse = diffuse;\n  v_specular = specular;\n";
  }
  // Texture coordinates: a set of the vertex or one generated in camera space, then the stage's
  // matrix (row vectors) on the coordinates padded as Direct3D pads them.
  for (uint32_t st = 0; st < gpu_ffp_texture_stages; ++st) {
    if (!(d.texcoords >> st & 1)) continue;
    const std::string n = std::to_string(st);
    const uint32_t count = d.transform[st] & 7;
    std::string t;
    switch (d.gen[st]) {
      case D3DTSS_TCI_CAMERASPACENORMAL >> 16:
        t = "vec4(normal, 1.0)";
        break;
      case D3DTSS_TCI_CAMERASPACEPOSITION >> 16:
        t = "vec4(eye.xyz, 1.0)";
        break;
      case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR >> 16:
        // The normal is renormalized here whatever the normalize state says, because the
        // reflection formula holds only for unit normals. The stage number in the name keeps two
        // reflecting stages from clashing.
        s += "  vec3 n" + n + " = dot(normal, normal) > 0.0 ? normalize(normal) : vec3(0.0);\n";
        t = "vec4(2.0 * dot(to_eye, n" + n + ") * n" + n + " - to_eye, 1.0)";
        break;
      default: {
        const std::string a = "a_tex" + std::to_string(d.set[st]);
        const uint32_t sets = (d.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        const uint32_t size = d.set[st] < sets ? set_size(d.fvf, d.set[st]) : 2;
        // Two floats are padded to (u, v, 1, 0), so the matrix's third row acts as the
        // translation. Without a transform, or with three floats or more, the attribute goes
        // through as it is.
        if (count == 0 || size >= 3)
          t = a;
        else if (size == 2)
          t = "vec4(" + a + ".xy, 1.0, 0.0)";
        else
          t = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
        break;
      }
    }
    if (count == 0) {
      s += "  v_tex" + n + " = " + t + ";\n";
    } else {
      // The mask zeroes components past the count: count 2 keeps x and y. Counts 5 to 7 fit the
      // three bits but not the table, so they are treated as 4.
      static const char* const keep[] = {"", "vec4(1.0, 0.0, 0.0, 0.0)", "vec4(1.0, 1.0, 0.0, 0.0)",
                                         "vec4(1.0, 1.0, 1.0, 0.0)", "vec4(1.0)"};
      s += "  v_tex" + n + " = (u_texmat[" + n + "] * " + t + ") * " + keep[count > 4 ? 4 : count] + ";\n";
    }
  }
  // Clamping comes last so that the limits apply to the scaled size as well as to one taken
  // straight from the vertex.
  if (d.points) s += "  gl_PointSize = clamp(size, u_point.y, u_point.z);\n";
  s += "}\n";
  return s;
}
