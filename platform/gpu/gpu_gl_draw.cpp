// Programs, vertex input, clears and draws of the OpenGL device.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gpu_gl_device.h"
#include "platform/gpu/gpu_options.h"

static GLuint compile(GLenum kind, const std::string& src, std::string* log) {
  GLuint s = glCreateShader(kind);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    if (log) *log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Returns a program name that the caller must delete, or 0 on failure. The log is written only on
// failure, with the text of whichever stage or link failed.
GLuint gl_link(const std::string& vs, const std::string& fs, std::string* log) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // GL keeps an attached shader alive until its program is deleted, so flagging both here leaves
  // the program as their sole holder on success and failure alike.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048];
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    if (log) *log = buf;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

namespace {

// Gives the GL mode and the vertices needed for a primitive count: 3 triangles take 9 vertices as
// a list but 5 as a strip or fan. A type without its own case counts as a triangle list.
uint32_t vertex_count(uint32_t type, uint32_t prims, GLenum* mode) {
  switch (type) {
    case D3DPT_POINTLIST:
      *mode = GL_POINTS;
      return prims;
    case D3DPT_LINELIST:
      *mode = GL_LINES;
      return prims * 2;
    case D3DPT_LINESTRIP:
      *mode = GL_LINE_STRIP;
      return prims + 1;
    case D3DPT_TRIANGLESTRIP:
      *mode = GL_TRIANGLE_STRIP;
      return prims + 2;
    case D3DPT_TRIANGLEFAN:
      *mode = GL_TRIANGLE_FAN;
      return prims + 2;
    default:
      *mode = GL_TRIANGLES;
      return prims * 3;
  }
}

std::string hex(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

}  // namespace

// ---- shaders -----------------------------------------------------------------------------------

std::string GlDevice::user_vertex_source(const VertexShaderObject& vs, uint8_t texcoords, bool fog,
                                         bool points) const {
  // Wraps the translated body in declarations, register defaults and output copies. The three
  // flags change the text, so each must also be part of the program key in choose_program.
  std::string s = "#version 450 compatibility\n";
  s += gpu_glsl_vertex_outputs;
  for (uint32_t r = 0; r < gpu_vertex_register_count; ++r) {
    bool declared = false;
    // A register missing from the declaration becomes a constant (0, 0, 0, 1), so a body that
    // reads it still compiles without an attribute being bound.
    for (const GpuVertexElement& e : vs.declaration) declared = declared || e.reg == r;
    if (declared)
      s += "layout(location = " + std::to_string(r) + ") in vec4 v" + std::to_string(r) + ";\n";
    else
      s += "const vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
  }
  s += "uniform vec4 c[96];\nuniform vec4 u_viewport;\nvoid main() {\n";
  s += "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0), oD0 = vec4(1.0), oD1 = vec4(0.0);\n";
  s += "  vec4 oT[4] = vec4[4](vec4(0.0), vec4(0.0), vec4(0.0), vec4(0.0));\n  float oFog = 1.0, oPts = "
       "1.0;\n";
  s += vs.body;
  s += "\n  gl_Position = oPos;\n";
  // The shift is in clip space, so it is multiplied by w to survive the perspective divide. Clip
  // space is 2 units wide, so with u_viewport.z at 640 one pixel is 2/640, and y takes the
  // opposite sign.
  s += "  gl_Position.xy += vec2(2.0 * PIXEL_SHIFT / u_viewport.z, -2.0 * PIXEL_SHIFT / u_viewport.w) * "
       "oPos.w;\n";
  s += "  v_diffuse = clamp(oD0, 0.0, 1.0);\n  v_specular = clamp(oD1, 0.0, 1.0);\n";
  // Each bit stands for one coordinate set: a mask of 0x5 writes v_tex0 and v_tex2 and leaves the
  // others out.
  for (uint32_t i = 0; i < gpu_ffp_texture_stages; ++i)
    if (texcoords >> i & 1) s += "  v_tex" + std::to_string(i) + " = oT[" + std::to_string(i) + "];\n";
  if (fog) s += "  v_depth = oPos.w;\n  v_fog = oFog;\n";
  if (points) s += "  gl_PointSize = oPts;\n";
  s += "}\n";
  return s;
}

// The translated body must leave its result in r0, which is clamped into the variable colour
// between the shared head and tail.
std::string GlDevice::pixel_shader_source(const GpuPixelShaderProgram& p,
                                          const GpuGlslFragmentOptions& options) const {
  std::string s = gpu_glsl_fragment_head(options);
  s += "void main() {\n" + p.body + "  vec4 colour = clamp(r0, 0.0, 1.0);\n";
  s += gpu_glsl_fragment_tail(options);
  return s;
}

// Checks and copies the declaration, then proves that the body links before handing out a handle.
// On failure neither the handle nor the shader table is touched.
GpuResult GlDevice::create_vertex_shader(const GpuVertexElement* declaration, uint32_t count,
                                         const char* body, uint32_t, uint32_t* handle) {
  if (!handle || !body || (count && !declaration)) return D3DERR_INVALIDCALL;
  VertexShaderObject vs;
  for (uint32_t i = 0; i < count; ++i) {
    // The type bound matters later: bind_vertex_input uses the type directly as an index into its
    // eight-entry format tables.
    if (declaration[i].reg >= gpu_vertex_register_count || declaration[i].type > D3DVSDT_SHORT4)
      return D3DERR_INVALIDCALL;
    vs.declaration.push_back(declaration[i]);
  }
  vs.body = body;
  make_current();
  // Refused now rather than at the first draw: linked once with every output.
  std::string log;
  // The fragment half comes from the device's present fixed-function states; the trial asks for
  // all four texture sets, fog and point size at once.
  GLuint p = gl_link(user_vertex_source(vs, 0xF, true, true),
                     gpu_ffp_fragment_source(gpu_ffp_fragment_desc(ffp_state(0, false, false))), &log);
  if (!p) {
    gpu_set_last_error("vertex shader refused: " + log);
    return D3DERR_INVALIDCALL;
  }
  // The trial program is discarded, as real ones are built by choose_program for the outputs a
  // draw needs. The handle is made odd, 5 giving 11, because bit 0 tells shader handles from
  // vertex format codes.
  glDeleteProgram(p);
  *handle = 2u * next_handle_++ + 1u;
  vertex_shaders_[*handle] = vs;
  return D3D_OK;
}

GpuResult GlDevice::delete_vertex_shader(uint32_t handle) {
  auto it = vertex_shaders_.find(handle);
  if (it == vertex_shaders_.end()) return D3DERR_INVALIDCALL;
  // decl_ may point into the entry about to be erased. It must be forgotten first, or
  // bind_vertex_input would compare against a dead address, which a later shader could even reuse.
  if (decl_ == &it->second.declaration) {
    decl_ = nullptr;
    decl_known_ = false;
  }
  vertex_shaders_.erase(it);
  std::string prefix = "v";  // built in steps: GCC 12 warns falsely on "v" + std::string at -O2
  prefix += std::to_string(handle);
  // The colon ends the number, so dropping "v11:" does not also match keys that begin with
  // "v113:".
  prefix += ':';
  drop_programs(prefix);
  return D3D_OK;
}

// Translates the tokens to GLSL without touching GL; the result is first compiled when a draw
// needs it. The counter is shared with vertex shaders, but this handle is used as it stands, not
// made odd.
GpuResult GlDevice::create_pixel_shader(const uint32_t* tokens, uint32_t token_count, uint32_t* handle) {
  if (!handle || !tokens) return D3DERR_INVALIDCALL;
  GpuPixelShaderProgram program;
  if (!gpu_translate_pixel_shader(tokens, token_count, caps_.pixel_shader_version, &program))
    return D3DERR_INVALIDCALL;
  *handle = next_handle_++;
  pixel_shaders_[*handle] = program;
  return D3D_OK;
}

GpuResult GlDevice::delete_pixel_shader(uint32_t handle) {
  if (!pixel_shaders_.erase(handle)) return D3DERR_INVALIDCALL;
  // The bars on both sides delimit the number, so "|p7|" cannot match a key holding "|p70|". The
  // first bar is the separator that choose_program puts between the vertex and fragment parts.
  drop_programs("|p" + std::to_string(handle) + "|");
  return D3D_OK;
}

// Drops the programs whose key starts with `part` ("v<handle>:") or holds it ("|p<handle>|").
void GlDevice::drop_programs(const std::string& part) {
  const bool prefix = part[0] == 'v';
  for (auto it = programs_.begin(); it != programs_.end();) {
    const size_t at = it->first.find(part);
    if (prefix ? at == 0 : at != std::string::npos) {
      // The current program must not outlive its entry; a null pointer also makes prepare choose
      // again.
      if (program_ == it->second.get()) program_ = nullptr;
      make_current();
      // GL delays deleting a program that is in use, so it is unbound first and the delete takes
      // effect at once.
      gl_.use_program(0);
      glDeleteProgram(it->second->name);
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
  // Set even when nothing matched, so the next draw looks its shaders up again and notices a
  // deleted one that is still selected.
  code_changed_ = true;
}

// ---- programs ----------------------------------------------------------------------------------

// Enabled lights in index order, as many as the device lights at once.
uint32_t GlDevice::enabled_lights(uint32_t* indices) const {
  // The array must hold gpu_ffp_max_lights entries. With lights 0, 2 and 5 enabled it receives 0,
  // 2, 5 and the result is 3; lights beyond the limit are left out.
  uint32_t n = 0;
  for (uint32_t i = 0; i < max_lights && n < gpu_ffp_max_lights; ++i) {
    const LightSlot& l = lights_[i];
    // A light whose type is outside the point to directional range is skipped even when enabled.
    if (l.enabled && l.light.type >= D3DLIGHT_POINT && l.light.type <= D3DLIGHT_DIRECTIONAL) indices[n++] = i;
  }
  return n;
}

// Gathers the inputs from which the fixed-function descriptions, and so the program keys, are
// made. Code generation depends on the kind of texture bound to a stage, not on which texture it
// is.
GpuFfpState GlDevice::ffp_state(uint32_t fvf, bool blend, bool points) const {
  GpuFfpState st;
  st.render_states = render_states_;
  st.stage_states = stage_states_;
  st.fvf = fvf;
  st.blend = blend;
  st.points = points;
  for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s) {
    const GpuBaseTexture* t = textures_[s];
    st.texture_kind[s] = !t                                      ? GPU_FFP_TEX_NONE
                         : t->get_type() == D3DRTYPE_CUBETEXTURE ? GPU_FFP_TEX_CUBE
                                                                 : GPU_FFP_TEX_2D;
  }
  uint32_t indices[gpu_ffp_max_lights];
  st.light_count = enabled_lights(indices);
  // Types are packed by position among the enabled lights: with just lights 2 and 5 on,
  // light_type[0] is the type of light 2.
  for (uint32_t i = 0; i < st.light_count; ++i)
    st.light_type[i] = static_cast<uint8_t>(lights_[indices[i]].light.type);
  return st;
}

// Links a program, lays out its uniform storage and files it under the key. The map owns the
// program; the returned pointer is valid until drop_programs removes the entry. Null means nothing
// was stored.
GlProgram* GlDevice::link_program(const std::string& key, const std::string& vs, const std::string& fs) {
  std::string log;
  const GLuint name = gl_link(vs, fs, &log);
  if (!name) {
    gpu_set_last_error("program refused: " + log);
    return nullptr;
  }
  ++stats_.programs_built;
  auto p = std::make_unique<GlProgram>();
  p->name = name;
  uint32_t size = 0;
  for (uint32_t u = 0; u < glu_count; ++u) {
    p->location[u] = glGetUniformLocation(name, gl_uniforms[u].name);
    p->offset[u] = size;
    // A uniform the linker removed has location -1 and takes no room. Sizes of 64, 16 (absent) and
    // 32 bytes give offsets 0, 64 and 64, and a total of 96.
    if (p->location[u] >= 0) size += gl_uniforms[u].bytes();
  }
  // GL sets uniforms to zero when linking, so zeroed storage starts out equal to them.
  p->values.assign(size, 0);
  for (GLint s = 0; s < GLint(gpu_ffp_texture_stages); ++s) {
    const std::string sampler = "u_tex" + std::to_string(s);
    const GLint location = glGetUniformLocation(name, sampler.c_str());
    // Sampler s reads texture unit s for the program's whole life, so this is set once here and
    // not per draw.
    if (location >= 0) glProgramUniform1i(name, location, s);
  }
  GlProgram* raw = p.get();
  programs_[key] = std::move(p);
  return raw;
}

// Makes the program key from the states that shape code, and finds or builds its program.
bool GlDevice::choose_program(bool points) {
  const uint32_t* rs = render_states_;
  const uint32_t vs = vertex_shader_;
  // With bit 0 clear, the value is a vertex format code for the fixed-function pipeline.
  const bool user_vs = (vs & 1u) != 0;
  const VertexShaderObject* vso = nullptr;
  if (user_vs) {
    auto it = vertex_shaders_.find(vs);
    if (it == vertex_shaders_.end()) return false;
    vso = &it->second;
  }
  const GpuPixelShaderProgram* pso = nullptr;
  if (pixel_shader_) {
    auto it = pixel_shaders_.find(pixel_shader_);
    if (it == pixel_shaders_.end()) return false;
    pso = &it->second;
  }
  ++stats_.keys_built;
  // Blending needs both the render state and a position format with at least one weight. The plain
  // and pre-transformed formats have lower codes than XYZB1, so they fail the comparison.
  const bool blend =
      !user_vs && rs[D3DRS_VERTEXBLEND] == D3DVBF_1WEIGHTS && (vs & D3DFVF_POSITION_MASK) >= D3DFVF_XYZB1;
  GpuFfpState st = ffp_state(user_vs ? 0 : vs, blend, points);
  GpuGlslFragmentOptions options;
  options.samplers_2d = true;
  options.alpha_test = rs[D3DRS_ALPHATESTENABLE] != 0;
  options.fog = rs[D3DRS_FOGENABLE] != 0;
  options.fog_table = options.fog ? gpu_fog_table_mode(rs) : uint8_t(D3DFOG_NONE);
  options.sprite = points && rs[D3DRS_POINTSPRITEENABLE] != 0;
  GpuFfpFragmentDesc fragment;
  std::string fragment_key;
  if (pso) {
    // With a pixel shader, the vertex stage supplies all four coordinate sets whatever the texture
    // stage states say.
    st.texcoords = 0xF;
    fragment_key = "p";
    fragment_key += std::to_string(pixel_shader_);
    fragment_key += '|';
    // These letters record the options that alter the generated text. Shader 7 with alpha test and
    // fog table mode 3 gives "p7|AF3".
    if (options.alpha_test) fragment_key += 'A';
    if (options.fog) {
      fragment_key += 'F';
      fragment_key += char('0' + options.fog_table);
    }
    if (options.sprite) fragment_key += 'P';
  } else {
    fragment = gpu_ffp_fragment_desc(st);
    // The fragment is described first because the vertex stage writes just the coordinate sets it
    // uses; the vertex description below reads this mask from st.
    st.texcoords = fragment.texcoords();
    fragment_key = fragment.key();
  }
  GpuFfpVertexDesc vertex;
  // Built in steps: GCC 12 warns falsely on "v" + std::string at -O2.
  std::string key(1, user_vs ? 'v' : 'f');
  if (user_vs) {
    key += std::to_string(vs);
    key += ':';
    // Vertex shader 5 with all four sets, fog on and no points gives "v5:ff": the first f is the
    // mask 0xF, the second the fog mark.
    key += hex(st.texcoords);
    if (options.fog) key += 'f';
    if (points) key += 'p';
  } else {
    vertex = gpu_ffp_vertex_desc(st);
    key += vertex.key();
  }
  key += '|';
  key += fragment_key;
  GlProgram* program;
  auto it = programs_.find(key);
  if (it != programs_.end()) {
    program = it->second.get();
  } else {
    // Warming up, a step builds one program or combination: the next waits for the next step.
    if (warm_up_ && warm_built_) {
      // put_off_ lets the draw report success. program_ and code_changed_ keep their values, so a
      // forced choice stays pending.
      warm_put_off_ = put_off_ = true;
      return false;
    }
    const std::string vsrc =
        user_vs ? user_vertex_source(*vso, st.texcoords, options.fog, points) : gpu_ffp_vertex_source(vertex);
    const std::string fsrc = pso ? pixel_shader_source(*pso, options) : gpu_ffp_fragment_source(fragment);
    program = link_program(key, vsrc, fsrc);
    // A failed link caches nothing and leaves code_changed_ alone.
    if (!program) return false;
    program->clip_planes = user_vs ? 0 : vertex.clip_planes;
    // warm_built_ says this step has used its allowance; linked_ says that this very call used it,
    // which prepare needs to let the same draw go on.
    if (warm_up_) warm_built_ = linked_ = true;
  }
  program_ = program;
  program_points_ = points;
  code_changed_ = false;
  return true;
}

// ---- drawing -----------------------------------------------------------------------------------

bool GlDevice::prepare(bool point_list) {
  // Brings GL in line with the device state for one draw. False with put_off_ set means a warm-up
  // draw was postponed and counts as success; false without it means that no program could be had.
  put_off_ = linked_ = false;
  make_current();
  // Kept from before bind_target runs, since note_variant needs to know later whether the target
  // changed.
  const bool target_changed = target_changed_;
  bind_target();
  // Warm-up replaces the framebuffer just bound, so its draws leave the real target's pixels
  // alone. Outside warm-up, drawing to the back buffer calls keep_front first.
  if (warm_up_)
    bind_warm_target();
  else if (colour_target_ == back_)
    keep_front();
  const bool points = point_list || render_states_[D3DRS_FILLMODE] == D3DFILL_POINT;
  GlProgram* before = program_;
  // Without a code-shaping change the last program is reused and no key is built. Drawing points
  // or not alters the program too, so a switch between them forces a new choice.
  if (code_changed_ || !program_ || points != program_points_) {
    if (!choose_program(points)) return false;
  }
  GlProgram& p = *program_;
  gl_.use_program(p.name);
  // Uniforms belong to a program while masks, blending and the like belong to the context, so two
  // sets are kept. State left stale by a clear concerns the context alone.
  uint32_t program_groups = changed_groups_;
  uint32_t context_groups = changed_groups_ | context_stale_;
  if (program_ != before) {
    // Another program holds its own uniforms: those of groups changed since it last drew.
    program_groups = 0;
    for (uint32_t g = 0; g < gpu_state_group_count; ++g)
      if (p.sent[g] != group_serial_[g]) program_groups |= gpu_group_bit(g);
    context_groups |= gpu_group_bit(GPU_GROUP_CLIP);  // clip distances follow the program
  }
  if (context_groups | program_groups) send_groups(context_groups, program_groups);
  // Recorded after sending, so that returning to this program later resends just what changed in
  // between.
  for (uint32_t g = 0; g < gpu_state_group_count; ++g)
    if (program_groups >> g & 1) p.sent[g] = group_serial_[g];
  // Copied before the reset because note_variant still needs to know which groups changed for this
  // draw.
  const uint32_t changed = changed_groups_;
  changed_groups_ = 0;
  context_stale_ = 0;
  const std::vector<GpuVertexElement>* decl = decl_;
  bind_vertex_input();
  if (note_variant(program_ != before || target_changed || decl_ != decl, changed) && warm_up_) {
    // A new combination in a step already used up is put off, unless this call linked the program
    // that used it up.
    if (warm_built_ && !linked_) {
      // Drawn in a later step of the warm-up: counted then.
      variants_.erase(variant_);
      --stats_.variants_drawn;
      // The changed groups are already cleared, so without this the retried draw could skip
      // hashing and never be counted as new.
      variant_known_ = false;
      warm_put_off_ = put_off_ = true;
      return false;
    }
    warm_built_ = true;
  }
  return true;
}

// Hashes the states that make up a draw combination and returns true just the first time a hash is
// seen.
bool GlDevice::note_variant(bool changed, uint32_t groups) {
  uint32_t shaping = gpu_group_bit(GPU_GROUP_BLEND_DEPTH) | gpu_group_bit(GPU_GROUP_PIXEL);
  for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s)
    shaping |= gpu_group_bit(GPU_GROUP_STAGE0 + s) | gpu_group_bit(GPU_GROUP_SAMPLER0 + s);
  // The last hash still stands if neither program, target, declaration nor a group in the mask has
  // changed.
  if (variant_known_ && !changed && !(groups & shaping)) return false;
  uint64_t h = 1469598103934665603ull;
  // Each step multiplies after the xor, so the result depends on order as well as values; the mix
  // calls must run in a fixed sequence.
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(program_->name);
  mix(reinterpret_cast<uintptr_t>(decl_));
  mix(colour_target_->desc().format);
  mix(depth_target_ ? depth_target_->desc().format : 0);
  // States that a disabled switch makes void do not count.
  static constexpr uint32_t states[] = {D3DRS_ZENABLE,          D3DRS_ZWRITEENABLE, D3DRS_ZFUNC,
                                        D3DRS_COLORWRITEENABLE, D3DRS_CULLMODE,     D3DRS_FILLMODE,
                                        D3DRS_SHADEMODE};
  for (uint32_t st : states) mix(render_states_[st]);
  static constexpr uint32_t blend[] = {D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP};
  static constexpr uint32_t stencil[] = {D3DRS_STENCILFUNC, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL,
                                         D3DRS_STENCILPASS};
  const auto mix_if = [&](uint32_t on, auto& list) {
    // The switch itself is mixed in either way. With blending off, a new source factor therefore
    // leaves the hash unchanged.
    mix(render_states_[on] != 0);
    if (render_states_[on])
      for (uint32_t st : list) mix(render_states_[st]);
  };
  mix_if(D3DRS_ALPHABLENDENABLE, blend);
  mix_if(D3DRS_STENCILENABLE, stencil);
  // Adding 1 keeps an enabled test apart from a disabled one, which gives 0: function 8 gives 9.
  mix(render_states_[D3DRS_ALPHATESTENABLE] ? 1 + render_states_[D3DRS_ALPHAFUNC] : 0);
  for (uint32_t s = 0; s < gpu_ffp_texture_stages; ++s) {
    GpuBaseTexture* t = textures_[s];
    if (!t) {
      mix(0);
      continue;
    }
    GpuSurfaceDesc desc{};
    if (t->get_type() == D3DRTYPE_CUBETEXTURE)
      static_cast<GpuCubeTexture*>(t)->get_level_desc(0, &desc);
    else
      static_cast<GpuTexture*>(t)->get_level_desc(0, &desc);
    mix(t->get_type());
    mix(desc.format);
    for (uint32_t st : {D3DTSS_ADDRESSU, D3DTSS_ADDRESSV, D3DTSS_ADDRESSW, D3DTSS_MAGFILTER, D3DTSS_MINFILTER,
                        D3DTSS_MIPFILTER})
      mix(stage_states_[s][st]);
  }
  variant_ = h;
  variant_known_ = true;
  // The second member is false when the hash was already in the set.
  if (!variants_.insert(h).second) return false;
  ++stats_.variants_drawn;
  return true;
}

// Binds a 1x1 framebuffer with the same formats as the real target, made on first use and kept for
// each pair of colour and depth formats.
void GlDevice::bind_warm_target() {
  auto* colour = static_cast<GlSurface*>(colour_target_);
  auto* depth = static_cast<GlSurface*>(depth_target_);
  GLint colour_format = 0, depth_format = 0;
  glGetTextureLevelParameteriv(colour->texture, colour->texture_level, GL_TEXTURE_INTERNAL_FORMAT,
                               &colour_format);
  if (depth)
    glGetNamedRenderbufferParameteriv(depth->renderbuffer, GL_RENDERBUFFER_INTERNAL_FORMAT, &depth_format);
  // Indexing creates the entry if the pair is new, and a zero fbo marks it as not yet built. Depth
  // format 0 stands for no depth buffer.
  WarmTarget& w = warm_targets_[{colour_format, depth_format}];
  if (!w.fbo) {
    glCreateTextures(GL_TEXTURE_2D, 1, &w.texture);
    glTextureStorage2D(w.texture, 1, GLenum(colour_format), 1, 1);
    glCreateFramebuffers(1, &w.fbo);
    glNamedFramebufferTexture(w.fbo, GL_COLOR_ATTACHMENT0, w.texture, 0);
    if (depth) {
      glCreateRenderbuffers(1, &w.renderbuffer);
      glNamedRenderbufferStorage(w.renderbuffer, GLenum(depth_format), 1, 1);
      glNamedFramebufferRenderbuffer(w.fbo,
                                     depth->has_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                     GL_RENDERBUFFER, w.renderbuffer);
    }
  }
  gl_.bind_framebuffer(w.fbo);
}

// Does not make the context current itself, so the caller must have done so. GL ignores the name
// 0, so entries without a depth renderbuffer need no special case.
void GlDevice::free_warm_targets() {
  for (auto& [formats, w] : warm_targets_) {
    glDeleteFramebuffers(1, &w.fbo);
    glDeleteTextures(1, &w.texture);
    glDeleteRenderbuffers(1, &w.renderbuffer);
  }
  warm_targets_.clear();
}

// Vertex inputs of stream 0.
void GlDevice::bind_vertex_input() {
  const uint32_t vs = vertex_shader_;
  if (!decl_known_ || decl_shader_ != vs) {
    const std::vector<GpuVertexElement>* decl;
    if (vs & 1u) {
      decl = &vertex_shaders_.find(vs)->second.declaration;
    } else {
      auto it = fvf_decls_.find(vs);
      // Each format code is expanded once and kept, and decl_ may go on pointing at the stored
      // declaration.
      if (it == fvf_decls_.end()) it = fvf_decls_.emplace(vs, gpu_fvf_declaration(vs)).first;
      decl = &it->second;
    }
    // Declarations are compared by address, so changing to another handle and back between draws
    // costs no attribute setup.
    if (decl != decl_) {
      // Registers used by the former declaration but not by the new one must not stay enabled, so
      // all are turned off first.
      for (GLuint r = 0; r < gpu_vertex_register_count; ++r) glDisableVertexArrayAttrib(vao_, r);
      gl_.calls += gpu_vertex_register_count;
      for (const GpuVertexElement& e : *decl) {
        // Indexed by the element type. Packed colours lie in memory as blue, green, red, alpha,
        // and the GL_BGRA size makes GL swap them into order.
        static const GLint sizes[] = {1, 2, 3, 4, GL_BGRA, 4, 2, 4};
        static const GLenum types[] = {GL_FLOAT,         GL_FLOAT,         GL_FLOAT, GL_FLOAT,
                                       GL_UNSIGNED_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_SHORT};
        glEnableVertexArrayAttrib(vao_, e.reg);
        // Only packed colours are normalised: a byte of 255 arrives as 1.0 there but as 255.0 from
        // the unsigned byte type.
        glVertexArrayAttribFormat(vao_, e.reg, sizes[e.type], types[e.type], e.type == D3DVSDT_D3DCOLOR,
                                  e.offset);
        glVertexArrayAttribBinding(vao_, e.reg, 0);
        gl_.calls += 3;
      }
      decl_ = decl;
    }
    decl_shader_ = vs;
    decl_known_ = true;
  }
  // Done for every draw, since the stream or its stride can change while the declaration stays the
  // same.
  gl_.vertex_buffer(vao_, static_cast<GlVertexBuffer*>(stream_)->name, static_cast<GLsizei>(stream_stride_));
}

GpuResult GlDevice::draw_primitive(uint32_t type, uint32_t start_vertex, uint32_t primitive_count) {
  if (!stream_) return D3DERR_INVALIDCALL;
  // A lost device or an empty draw reports success without touching GL.
  if (lost_ || primitive_count == 0) return D3D_OK;
  GLenum mode;
  const uint32_t n = vertex_count(type, primitive_count, &mode);
  // Widened to 64 bits so a large start does not wrap. Start 10 with two listed triangles and
  // stride 32 needs (10 + 6) * 32 = 512 bytes.
  if ((uint64_t(start_vertex) + n) * stream_stride_ > static_cast<GlVertexBuffer*>(stream_)->length())
    return D3DERR_INVALIDCALL;
  if (!prepare(type == D3DPT_POINTLIST)) return put_off_ ? D3D_OK : D3DERR_INVALIDCALL;
  // Warm-up draws a single primitive, enough to use the program with this state; the range check
  // above still covers the full count.
  glDrawArrays(mode, static_cast<GLint>(start_vertex),
               static_cast<GLsizei>(warm_up_ ? vertex_count(type, 1, &mode) : n));
  ++(warm_up_ ? stats_.warm_draws : stats_.draws);
  return D3D_OK;
}

GpuResult GlDevice::draw_indexed_primitive(uint32_t type, uint32_t min_index, uint32_t num_vertices,
                                           uint32_t start_index, uint32_t primitive_count) {
  if (!stream_ || !indices_) return D3DERR_INVALIDCALL;
  if (lost_ || primitive_count == 0) return D3D_OK;
  GLenum mode;
  const uint32_t n = vertex_count(type, primitive_count, &mode);
  auto* ib = static_cast<GlIndexBuffer*>(indices_);
  const uint32_t isize = ib->desc().format == D3DFMT_INDEX32 ? 4 : 2;
  // With 16-bit indices, start 6 and 12 indices need (6 + 12) * 2 = 36 bytes.
  if ((uint64_t(start_index) + n) * isize > ib->length()) return D3DERR_INVALIDCALL;
  if (!prepare(type == D3DPT_POINTLIST)) return put_off_ ? D3D_OK : D3DERR_INVALIDCALL;
  // The element buffer binding is part of the vertex array, so it is set on vao_.
  gl_.element_buffer(vao_, ib->name);
  // The end is inclusive: minimum 10 with 4 vertices gives 13. A count of zero would step below
  // the minimum, so it is handled apart.
  const uint32_t last = num_vertices ? min_index + num_vertices - 1 : min_index;
  // GL takes the range before the base vertex is added, so min_index and last are passed
  // unshifted. The start is passed as a byte offset: index 6 of 16 bits is 12.
  glDrawRangeElementsBaseVertex(
      mode, min_index, last, static_cast<GLsizei>(warm_up_ ? vertex_count(type, 1, &mode) : n),
      isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
      reinterpret_cast<const void*>(uintptr_t(start_index) * isize), static_cast<GLint>(base_vertex_));
  ++(warm_up_ ? stats_.warm_draws : stats_.draws);
  return D3D_OK;
}

GpuResult GlDevice::clear(uint32_t count, const GpuRect* rects, uint32_t flags, uint32_t colour, float z,
                          uint32_t stencil) {
  if (lost_ || warm_up_) return D3D_OK;
  auto* depth = static_cast<GlSurface*>(depth_target_);
  // Asking for a plane the target lacks fails the whole call before anything is cleared.
  if ((flags & D3DCLEAR_STENCIL) && (!depth || !depth->has_stencil)) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) && !depth) return D3DERR_INVALIDCALL;
  make_current();
  if ((flags & D3DCLEAR_TARGET) && colour_target_ == back_) {
    // A clear that overwrites every pixel needs no copy of what it overwrites.
    const bool whole = (!count || !rects) && viewport_.x == 0 && viewport_.y == 0 &&
                       viewport_.width >= colour_target_->desc().width &&
                       viewport_.height >= colour_target_->desc().height;
    if (whole)
      swap_front();
    else
      keep_front();
  }
  bind_target();
  // glClear obeys the write masks and the scissor box, so masks left by a draw would limit the
  // clear; they are opened first.
  gl_.colour_mask(0xF);
  gl_.depth_mask(true);
  gl_.stencil_mask(0xFF);
  gl_.enable(GlContextState::SCISSOR_TEST, true);
  // A target whose format is not A8R8G8B8 gets alpha 1 whatever the colour says. Otherwise
  // 0x80FF0000 gives red 1.0 and alpha 128/255, about 0.5.
  const bool target_alpha = colour_target_->desc().format == D3DFMT_A8R8G8B8;
  glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
               target_alpha ? (colour >> 24) / 255.0f : 1.0f);
  glClearDepth(z);
  glClearStencil(static_cast<GLint>(stencil));
  const GLbitfield mask = ((flags & D3DCLEAR_TARGET) ? GL_COLOR_BUFFER_BIT : 0) |
                          ((flags & D3DCLEAR_ZBUFFER) ? GL_DEPTH_BUFFER_BIT : 0) |
                          ((flags & D3DCLEAR_STENCIL) ? GL_STENCIL_BUFFER_BIT : 0);
  const int vx0 = int(viewport_.x), vy0 = int(viewport_.y), vx1 = vx0 + int(viewport_.width),
            vy1 = vy0 + int(viewport_.height);
  // Cuts the rectangle to the viewport: a span of -10 to 50 in a viewport starting at 0 becomes 0
  // to 50.
  auto clear_rect = [&](int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, vx0);
    y0 = std::max(y0, vy0);
    x1 = std::min(x1, vx1);
    y1 = std::min(y1, vy1);
    // Nothing is left to clear, and GL would refuse a negative scissor size.
    if (x1 <= x0 || y1 <= y0) return;
    gl_.scissor(x0, y0, x1 - x0, y1 - y0);
    glClear(mask);
  };
  if (count && rects) {
    for (uint32_t i = 0; i < count; ++i)
      clear_rect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
  } else {
    clear_rect(vx0, vy0, vx1, vy1);
  }
  // The next draw puts back its masks and scissor box.
  context_stale_ |= gpu_group_bit(GPU_GROUP_VIEWPORT) | gpu_group_bit(GPU_GROUP_BLEND_DEPTH);
  return D3D_OK;
}

// Clip planes the device does not offer are refused before the base class sees the value, so the
// call changes no state.
GpuResult GlDevice::set_render_state(uint32_t state, uint32_t value) {
  if (state == D3DRS_CLIPPLANEENABLE && !clip_planes_offered(caps_, value)) return D3DERR_INVALIDCALL;
  return GpuDeviceState::set_render_state(state, value);
}
