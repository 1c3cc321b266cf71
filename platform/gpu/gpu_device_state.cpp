/*
 * Holds the device state that a backend draws from, and the reference counting between resources
 * and their device. A typical setter checks its arguments, returns early when the value is already
 * in place, then stores it and records the change. Changes are recorded in two ways: mark raises
 * the bits and serial numbers of state groups, and code_changed_ tells that generated shader code
 * may have to differ. Both are only raised here, not cleared. Bound textures, buffers and targets
 * hold references, which unbind_resources and release_targets give back.
 */
#include "platform/gpu/gpu_device_state.h"

#include <algorithm>
#include <cstring>

#include "platform/gpu/gpu_memory_resources.h"
#include "platform/gpu/gpu_options.h"

// A counted resource keeps its device alive. An implicit one must not, because the device owns it
// and the two would hold each other for good. The destructor tests the same conditions, so both
// counts stay balanced.
GpuResource::GpuResource(GpuDevice* device, uint32_t pool, bool implicit)
    : device_(device), pool_(pool), implicit_(implicit) {
  if (!implicit_ && device_) {
    device_->add_ref();
    if (pool_ == D3DPOOL_DEFAULT) ++device_->live_default_;
  }
}

GpuResource::~GpuResource() {
  if (!implicit_ && device_) {
    // The counter has to go down before the release, which may delete the device that holds it.
    if (pool_ == D3DPOOL_DEFAULT) --device_->live_default_;
    device_->release();
  }
}

uint32_t GpuResource::release() {
  // The count is copied because the object, and refs_ with it, may be gone by the return.
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// The count includes one reference for each living resource that is not implicit, so the device
// outlasts those even after its creator has released it.
uint32_t GpuDevice::release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

namespace {

// Render states are 32-bit words, so float states are kept as their bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t as_word(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// What a change of a render state touches: groups, and whether it shapes generated code.
struct StateEffect {
  // Bits of the state groups to mark; 0 when the state belongs to none.
  uint32_t groups = 0;
  // True when a change may call for a different program and not just for new values fed to the
  // present one.
  bool code = false;
};

// The table is built on the first call and then only indexed. The index is not checked here, so
// callers must keep it below gpu_render_state_count, as set_render_state does. States not listed
// are stored without being reported as a change.
const StateEffect& render_state_effect(uint32_t state) {
  static const auto table = [] {
    std::vector<StateEffect> t(gpu_render_state_count);
    auto set = [&](std::initializer_list<uint32_t> states, uint32_t group, bool code) {
      for (uint32_t s : states) {
        if (group < gpu_state_group_count) t[s].groups |= gpu_group_bit(group);
        t[s].code = t[s].code || code;
      }
    };
    // One past the last group, so the test in set skips the group bit and the state shapes code
    // alone.
    constexpr uint32_t none = gpu_state_group_count;
    set({D3DRS_ZENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZFUNC, D3DRS_ZBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL,
         D3DRS_STENCILZFAIL, D3DRS_STENCILPASS, D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK,
         D3DRS_STENCILWRITEMASK, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_BLENDOP,
         D3DRS_COLORWRITEENABLE, D3DRS_CULLMODE},
        GPU_GROUP_BLEND_DEPTH, false);
    // Point fill draws points, which carry a size.
    set({D3DRS_FILLMODE}, GPU_GROUP_BLEND_DEPTH, true);
    set({D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_TEXTUREFACTOR}, GPU_GROUP_PIXEL, false);
    set({D3DRS_ALPHATESTENABLE}, GPU_GROUP_PIXEL, true);
    set({D3DRS_FOGCOLOR, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY}, GPU_GROUP_FOG, false);
    // The programs carry only the fog formula of their modes.
    set({D3DRS_FOGENABLE, D3DRS_FOGTABLEMODE, D3DRS_FOGVERTEXMODE, D3DRS_RANGEFOGENABLE}, GPU_GROUP_FOG,
        true);
    set({D3DRS_AMBIENT}, GPU_GROUP_MATERIAL, false);
    set({D3DRS_CLIPPLANEENABLE}, GPU_GROUP_CLIP, true);
    set({D3DRS_POINTSIZE, D3DRS_POINTSIZE_MIN, D3DRS_POINTSIZE_MAX, D3DRS_POINTSCALEENABLE,
         D3DRS_POINTSCALE_A, D3DRS_POINTSCALE_B, D3DRS_POINTSCALE_C},
        GPU_GROUP_POINT, false);
    set({D3DRS_SPECULARENABLE, D3DRS_LIGHTING, D3DRS_LOCALVIEWER, D3DRS_NORMALIZENORMALS, D3DRS_COLORVERTEX,
         D3DRS_DIFFUSEMATERIALSOURCE, D3DRS_SPECULARMATERIALSOURCE, D3DRS_AMBIENTMATERIALSOURCE,
         D3DRS_EMISSIVEMATERIALSOURCE, D3DRS_VERTEXBLEND, D3DRS_POINTSPRITEENABLE},
        none, true);
    return t;
  }();
  return table[state];
}

// Sorts a stage state by how it reaches the drawing: as a value of its stage, as sampler setup, or
// built into the program. Types not listed have no effect on either record.
StateEffect stage_state_effect(uint32_t stage, uint32_t type) {
  switch (type) {
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
      return {gpu_group_bit(GPU_GROUP_STAGE0 + stage), false};
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
    case D3DTSS_ADDRESSW:
    case D3DTSS_BORDERCOLOR:
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
    case D3DTSS_MIPFILTER:
    case D3DTSS_MIPMAPLODBIAS:
    case D3DTSS_MAXMIPLEVEL:
    case D3DTSS_MAXANISOTROPY:
      // Sampler groups are used for stages 0 to 3 only; for a higher stage the value is stored but
      // no group is marked.
      return {stage < 4 ? gpu_group_bit(GPU_GROUP_SAMPLER0 + stage) : 0u, false};
    case D3DTSS_COLOROP:
    case D3DTSS_COLORARG0:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAOP:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_RESULTARG:
    case D3DTSS_TEXCOORDINDEX:
    case D3DTSS_TEXTURETRANSFORMFLAGS:
      // These choose the operations and inputs of a stage, which become part of the generated
      // code, so no group is needed.
      return {0, true};
    default:
      return {};
  }
}

// The kind of texture a stage samples: none, 2D or cube.
int texture_kind(const GpuBaseTexture* t) {
  if (!t) return 0;
  return t->get_type() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
}

// Compares bytes, not numbers: 0.0 and -0.0 count as different, which costs a needless mark, and a
// NaN equals itself when its bits match. Padding inside a structure would be compared as well.
bool same(const void* a, const void* b, size_t size) {
  return std::memcmp(a, b, size) == 0;
}

}  // namespace

GpuDeviceState::GpuDeviceState() : world_matrices_(world_matrix_count, GpuMatrix::identity()) {
  view_ = projection_ = GpuMatrix::identity();
  for (GpuMatrix& m : texture_matrices_) m = GpuMatrix::identity();
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 spreads 0 to 255 evenly over 16 bits: 128 becomes 32896 and 255 becomes
    // 65535. set_gamma_ramp tests for this same ramp.
    uint16_t v = static_cast<uint16_t>(i * 257);
    gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
  }
  // Depth testing starts switched off; set_default_states has to run again with true for it to be
  // on by default.
  set_default_states(false);
}

// Gives back textures and buffers but not the render targets, so release_targets has to be called
// separately.
GpuDeviceState::~GpuDeviceState() {
  unbind_resources();
}

// Each marked group draws its own number from one growing counter. With the counter at 7, marking
// groups 0 and 2 gives them 8 and 9. A mask of 0 changes nothing.
void GpuDeviceState::mark(uint32_t groups) {
  changed_groups_ |= groups;
  for (uint32_t g = 0; groups; ++g, groups >>= 1)
    if (groups & 1) group_serial_[g] = ++serial_counter_;
}

uint64_t GpuDeviceState::state_serial(uint32_t groups) const {
  // The largest number is enough, because any new mark draws one above all earlier ones. An empty
  // mask answers 0.
  uint64_t latest = 0;
  for (uint32_t g = 0; g < gpu_state_group_count; ++g)
    if (groups >> g & 1) latest = std::max(latest, group_serial_[g]);
  return latest;
}

// A bound resource stays alive and goes on counting in live_default_resources, so bindings must be
// dropped before a reset can find that count at zero.
void GpuDeviceState::unbind_resources() {
  // The qualified name bypasses virtual dispatch, so an override in a derived device does not run
  // here.
  for (uint32_t s = 0; s < gpu_stage_count; ++s) GpuDeviceState::set_texture(s, nullptr);
  if (stream_) stream_->release();
  stream_ = nullptr;
  if (indices_) indices_->release();
  indices_ = nullptr;
}

// Makes the device's own back buffer and depth surface the current targets, each with an added
// reference, and sets the viewport to the whole back buffer. The old target pointers are
// overwritten without a release, so release_targets must come first when targets are bound.
void GpuDeviceState::bind_implicit_targets() {
  colour_target_ = back_;
  if (back_) back_->add_ref();
  depth_target_ = depth_;
  if (depth_) depth_->add_ref();
  if (back_) {
    GpuSurfaceDesc d;
    back_->get_desc(&d);
    viewport_ = {0, 0, d.width, d.height, 0.0f, 1.0f};
  }
  mark(gpu_group_bit(GPU_GROUP_VIEWPORT) | gpu_group_bit(GPU_GROUP_BLEND_DEPTH));
}

void GpuDeviceState::release_targets() {
  if (colour_target_) colour_target_->release();
  if (depth_target_) depth_target_->release();
  colour_target_ = nullptr;
  depth_target_ = nullptr;
}

// Counts the references held by others: the owner's own one is taken off, and one more for each
// target slot the surface fills. A back buffer with a count of 3 that is also the colour target
// has 3 - 1 - 1 = 1 outside reference.
uint32_t GpuDeviceState::outside_refs(const GpuMemSurface* s) const {
  if (!s) return 0;
  return s->ref_count() - 1 - (colour_target_ == s ? 1 : 0) - (depth_target_ == s ? 1 : 0);
}

// The value has one bit for each clip plane and passes when no bit at or above the limit is set:
// with a limit of 6, 0x3F passes and 0x40 does not. When the caps report no planes, the limit
// comes from the options.
bool GpuDeviceState::clip_planes_offered(const GpuCaps& caps, uint32_t value) {
  const uint32_t limit =
      caps.max_user_clip_planes ? caps.max_user_clip_planes : gpu_options.clip_plane_probe_limit;
  // The comparison with 32 must come first, as shifting a 32-bit value by 32 or more is undefined.
  return limit >= 32 || (value >> limit) == 0;
}

GpuResult GpuDeviceState::get_back_buffer(uint32_t index, uint32_t, GpuSurface** surface) {
  // A count of 0 is taken as one buffer. Every index that passes gets the same surface, and the
  // type is ignored.
  if (!surface || !back_ || index >= std::max(1u, params_.back_buffer_count)) return D3DERR_INVALIDCALL;
  back_->add_ref();
  *surface = back_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_depth_stencil_surface(GpuSurface** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  // Drawing without a depth surface is allowed, so its absence has a result of its own, apart from
  // a bad argument. The answer is the depth target bound now, which need not be the device's own.
  if (!depth_target_) return D3DERR_NOTFOUND;
  depth_target_->add_ref();
  *surface = depth_target_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_render_target(GpuSurface** surface) {
  if (!surface || !colour_target_) return D3DERR_INVALIDCALL;
  colour_target_->add_ref();
  *surface = colour_target_;
  return D3D_OK;
}

// Writes the arrays directly and not through the setters. Clearing first means that a state not
// named below defaults to 0. Shader handles are reset too, while bound resources, matrices, lights
// and material stay as they are.
void GpuDeviceState::set_default_states(bool depth_on) {
  std::memset(render_states_, 0, sizeof render_states_);
  uint32_t* rs = render_states_;
  rs[D3DRS_ZENABLE] = depth_on ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = 1;
  rs[D3DRS_LASTPIXEL] = 1;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = as_word(1.0f);
  rs[D3DRS_FOGDENSITY] = as_word(1.0f);
  rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = 1;
  rs[D3DRS_LIGHTING] = 1;
  rs[D3DRS_COLORVERTEX] = 1;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_POINTSIZE] = as_word(1.0f);
  rs[D3DRS_POINTSIZE_MAX] = as_word(64.0f);
  rs[D3DRS_POINTSCALE_A] = as_word(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_COLORWRITEENABLE] = 0xF;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  for (uint32_t s = 0; s < gpu_stage_count; ++s) {
    uint32_t* ts = stage_states_[s];
    std::memset(ts, 0, sizeof stage_states_[s]);
    // Only stage 0 works by default; the others are disabled, although their arguments are filled
    // in and ready for use.
    ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = s;
    ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = ts[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MAGFILTER] = ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    ts[D3DTSS_MAXANISOTROPY] = 1;
    ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  vertex_shader_ = 0;
  pixel_shader_ = 0;
  // Since the setters' comparisons were bypassed, everything is reported as changed, even values
  // that happen to be the same.
  mark(gpu_all_groups);
  code_changed_ = true;
}

GpuResult GpuDeviceState::set_render_state(uint32_t state, uint32_t value) {
  if (state >= gpu_render_state_count) return D3DERR_INVALIDCALL;
  // Setting the same value again leaves serials and flags alone, so repeated calls cause no new
  // uploads or programs.
  if (render_states_[state] == value) return D3D_OK;
  render_states_[state] = value;
  const StateEffect& e = render_state_effect(state);
  mark(e.groups);
  // Combined with the old flag, so a state that does not shape code cannot wipe out an earlier
  // request.
  code_changed_ = code_changed_ || e.code;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_render_state(uint32_t state, uint32_t* value) {
  if (state >= gpu_render_state_count || !value) return D3DERR_INVALIDCALL;
  *value = render_states_[state];
  return D3D_OK;
}

GpuResult GpuDeviceState::set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= gpu_stage_count || type >= gpu_stage_state_count) return D3DERR_INVALIDCALL;
  if (stage_states_[stage][type] == value) return D3D_OK;
  stage_states_[stage][type] = value;
  const StateEffect e = stage_state_effect(stage, type);
  mark(e.groups);
  code_changed_ = code_changed_ || e.code;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t* value) {
  if (stage >= gpu_stage_count || type >= gpu_stage_state_count || !value) return D3DERR_INVALIDCALL;
  *value = stage_states_[stage][type];
  return D3D_OK;
}

GpuResult GpuDeviceState::set_texture(uint32_t stage, GpuBaseTexture* texture) {
  if (stage >= gpu_stage_count) return D3DERR_INVALIDCALL;
  GpuBaseTexture* old = textures_[stage];
  if (old == texture) return D3D_OK;
  if (texture) texture->add_ref();
  textures_[stage] = texture;
  // Swapping one 2D texture for another needs no new code; a change between none, 2D and cube
  // does, because the stage is then sampled differently.
  if (texture_kind(old) != texture_kind(texture)) code_changed_ = true;
  mark(gpu_group_bit(GPU_GROUP_STAGE0 + stage));
  // Released last, when the slot already holds the new texture, because this may delete the old
  // one.
  if (old) old->release();
  return D3D_OK;
}

GpuResult GpuDeviceState::get_texture(uint32_t stage, GpuBaseTexture** texture) {
  if (stage >= gpu_stage_count || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  // An empty stage is no error: the caller gets null with D3D_OK. Otherwise the caller owns the
  // added reference and must release it.
  if (*texture) (*texture)->add_ref();
  return D3D_OK;
}

GpuResult GpuDeviceState::set_transform(uint32_t type, const GpuMatrix* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  // The type picks the matrix first, so that the comparison, copy and mark below are shared. A
  // type within a range becomes an index: D3DTS_TEXTURE0 + 2 is texture matrix 2. The ranges must
  // agree with those in get_transform.
  GpuMatrix* slot;
  uint32_t groups = gpu_group_bit(GPU_GROUP_TRANSFORM);
  if (type == D3DTS_VIEW) {
    slot = &view_;
    groups |= gpu_group_bit(GPU_GROUP_LIGHTS);  // lights are sent in camera space
  } else if (type == D3DTS_PROJECTION) {
    slot = &projection_;
  } else if (type >= D3DTS_TEXTURE0 && type < D3DTS_TEXTURE0 + gpu_stage_count) {
    slot = &texture_matrices_[type - D3DTS_TEXTURE0];
  } else if (type >= D3DTS_WORLD && type < D3DTS_WORLD + world_matrix_count) {
    slot = &world_matrices_[type - D3DTS_WORLD];
  } else {
    return D3DERR_INVALIDCALL;
  }
  if (same(slot, matrix, sizeof *slot)) return D3D_OK;
  *slot = *matrix;
  mark(groups);
  return D3D_OK;
}

GpuResult GpuDeviceState::get_transform(uint32_t type, GpuMatrix* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  if (type == D3DTS_VIEW)
    *matrix = view_;
  else if (type == D3DTS_PROJECTION)
    *matrix = projection_;
  else if (type >= D3DTS_TEXTURE0 && type < D3DTS_TEXTURE0 + gpu_stage_count)
    *matrix = texture_matrices_[type - D3DTS_TEXTURE0];
  else if (type >= D3DTS_WORLD && type < D3DTS_WORLD + world_matrix_count)
    *matrix = world_matrices_[type - D3DTS_WORLD];
  else
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_viewport(const GpuViewport* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  if (same(&viewport_, viewport, sizeof viewport_)) return D3D_OK;
  viewport_ = *viewport;
  mark(gpu_group_bit(GPU_GROUP_VIEWPORT));
  return D3D_OK;
}

GpuResult GpuDeviceState::get_viewport(GpuViewport* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_light(uint32_t index, const GpuLight* light) {
  if (index >= max_lights || !light) return D3DERR_INVALIDCALL;
  LightSlot& slot = lights_[index];
  // The set flag is tested too: a first call whose light equals the slot's initial contents must
  // still make the slot readable by get_light.
  if (slot.set && same(&slot.light, light, sizeof slot.light)) return D3D_OK;
  // Has to run before the copy below, which overwrites the old type. The types of enabled lights
  // shape the code.
  if (slot.enabled && slot.light.type != light->type) code_changed_ = true;
  slot.light = *light;
  slot.set = true;
  // A disabled light is stored silently; nothing is lost, as light_enable marks the group when it
  // is switched on.
  if (slot.enabled) mark(gpu_group_bit(GPU_GROUP_LIGHTS));
  return D3D_OK;
}

GpuResult GpuDeviceState::get_light(uint32_t index, GpuLight* light) {
  if (index >= max_lights || !light || !lights_[index].set) return D3DERR_INVALIDCALL;
  *light = lights_[index].light;
  return D3D_OK;
}

GpuResult GpuDeviceState::light_enable(uint32_t index, int32_t enable) {
  if (index >= max_lights) return D3DERR_INVALIDCALL;
  LightSlot& slot = lights_[index];
  // Enabling or disabling a light that was never set makes it count as set, with the contents the
  // slot has, so get_light then succeeds.
  slot.set = true;
  if (slot.enabled == (enable != 0)) return D3D_OK;
  // Any nonzero value means on, and get_light_enable reports it back as 1.
  slot.enabled = enable != 0;
  code_changed_ = true;
  mark(gpu_group_bit(GPU_GROUP_LIGHTS));
  return D3D_OK;
}

GpuResult GpuDeviceState::get_light_enable(uint32_t index, int32_t* enable) {
  if (index >= max_lights || !enable || !lights_[index].set) return D3DERR_INVALIDCALL;
  *enable = lights_[index].enabled ? 1 : 0;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_material(const GpuMaterial* material) {
  if (!material) return D3DERR_INVALIDCALL;
  if (same(&material_, material, sizeof material_)) return D3D_OK;
  material_ = *material;
  mark(gpu_group_bit(GPU_GROUP_MATERIAL));
  return D3D_OK;
}

GpuResult GpuDeviceState::get_material(GpuMaterial* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_clip_plane(uint32_t index, const float* plane) {
  if (index >= max_clip_planes || !plane) return D3DERR_INVALIDCALL;
  // The array's length cannot be seen from the pointer, so the caller must supply as many floats
  // as a stored plane has.
  if (same(clip_planes_[index], plane, sizeof clip_planes_[index])) return D3D_OK;
  std::memcpy(clip_planes_[index], plane, sizeof clip_planes_[index]);
  mark(gpu_group_bit(GPU_GROUP_CLIP));
  return D3D_OK;
}

GpuResult GpuDeviceState::get_clip_plane(uint32_t index, float* plane) {
  if (index >= max_clip_planes || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(plane, clip_planes_[index], sizeof clip_planes_[index]);
  return D3D_OK;
}

GpuResult GpuDeviceState::set_stream_source(uint32_t stream, GpuVertexBuffer* buffer, uint32_t stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  // The new reference is taken before the old one is dropped. When the same buffer is bound again
  // and the device holds its last reference, the other order would delete it.
  if (buffer) buffer->add_ref();
  if (stream_) stream_->release();
  stream_ = buffer;
  // No group is marked for a buffer or stride, so state_serial does not tell of a change here; the
  // same goes for set_indices.
  stream_stride_ = stride;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_indices(GpuIndexBuffer* buffer, uint32_t base_vertex) {
  // As in set_stream_source, adding before releasing keeps a buffer alive when it is bound again.
  if (buffer) buffer->add_ref();
  if (indices_) indices_->release();
  indices_ = buffer;
  base_vertex_ = base_vertex;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_vertex_shader(uint32_t fvf_or_handle) {
  if (vertex_shader_ == fvf_or_handle) return D3D_OK;
  vertex_shader_ = fvf_or_handle;
  // A change of shader shows in this flag alone; no group serial moves.
  code_changed_ = true;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_vertex_shader(uint32_t* fvf_or_handle) {
  if (!fvf_or_handle) return D3DERR_INVALIDCALL;
  *fvf_or_handle = vertex_shader_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_vertex_shader_constant(uint32_t reg, const float* data, uint32_t count) {
  // Written as a subtraction because reg + count could wrap: 4 + 0xFFFFFFFF gives 3 and would
  // pass. The test of reg before it keeps the subtraction from wrapping in turn.
  if (!data || reg > vertex_constant_count || count > vertex_constant_count - reg) return D3DERR_INVALIDCALL;
  // A register is four floats, 16 bytes, so 4 registers compare and copy 64. With a count of 0
  // nothing differs and the call succeeds.
  if (same(vs_constants_[reg], data, count * 16)) return D3D_OK;
  std::memcpy(vs_constants_[reg], data, count * 16);
  mark(gpu_group_bit(GPU_GROUP_VS_CONSTANTS));
  return D3D_OK;
}

GpuResult GpuDeviceState::set_pixel_shader(uint32_t handle) {
  if (pixel_shader_ == handle) return D3D_OK;
  pixel_shader_ = handle;
  code_changed_ = true;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_pixel_shader(uint32_t* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = pixel_shader_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_pixel_shader_constant(uint32_t reg, const float* data, uint32_t count) {
  // The same order of tests as for vertex constants, against the pixel shader's own register
  // count.
  if (!data || reg > pixel_constant_count || count > pixel_constant_count - reg) return D3DERR_INVALIDCALL;
  if (same(ps_constants_[reg], data, count * 16)) return D3D_OK;
  std::memcpy(ps_constants_[reg], data, count * 16);
  mark(gpu_group_bit(GPU_GROUP_PS_CONSTANTS));
  return D3D_OK;
}

void GpuDeviceState::set_gamma_ramp(uint32_t, const GpuGammaRamp* ramp) {
  if (!ramp) return;
  gamma_ = *ramp;
  gamma_identity_ = true;
  // Stops at the first entry that differs from the straight ramp in any channel, leaving
  // gamma_identity_ false. No group is marked, so the flag and the ramp are the only trace of the
  // change.
  for (int i = 0; i < 256 && gamma_identity_; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 257);
    gamma_identity_ = gamma_.red[i] == v && gamma_.green[i] == v && gamma_.blue[i] == v;
  }
}

void GpuDeviceState::get_gamma_ramp(GpuGammaRamp* ramp) {
  if (ramp) *ramp = gamma_;
}
