#include "platform/gpu/gpu_device_state.h"

#include <cstring>

GpuResource::GpuResource(GpuDevice* device, uint32_t pool, bool implicit)
    : device_(device), pool_(pool), implicit_(implicit) {
  if (!implicit_ && device_) {
    device_->add_ref();
    if (pool_ == D3DPOOL_DEFAULT) ++device_->live_default_;
  }
}

GpuResource::~GpuResource() {
  if (!implicit_ && device_) {
    if (pool_ == D3DPOOL_DEFAULT) --device_->live_default_;
    device_->release();
  }
}

uint32_t GpuResource::release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

uint32_t GpuDevice::release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

static uint32_t as_word(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

GpuDeviceState::GpuDeviceState() : world_matrices_(world_matrix_count, GpuMatrix::identity()) {
  view_ = projection_ = GpuMatrix::identity();
  for (GpuMatrix& m : texture_matrices_) m = GpuMatrix::identity();
  for (int i = 0; i < 256; ++i) {
    uint16_t v = static_cast<uint16_t>(i * 257);
    gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = v;
  }
  set_default_states(false);
}

GpuDeviceState::~GpuDeviceState() {
  unbind_resources();
}

void GpuDeviceState::unbind_resources() {
  for (GpuBaseTexture*& t : textures_) {
    if (t) t->release();
    t = nullptr;
  }
  if (stream_) stream_->release();
  stream_ = nullptr;
  if (indices_) indices_->release();
  indices_ = nullptr;
}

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
  ++state_serial_;
}

GpuResult GpuDeviceState::set_render_state(uint32_t state, uint32_t value) {
  if (state >= gpu_render_state_count) return D3DERR_INVALIDCALL;
  render_states_[state] = value;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_render_state(uint32_t state, uint32_t* value) {
  if (state >= gpu_render_state_count || !value) return D3DERR_INVALIDCALL;
  *value = render_states_[state];
  return D3D_OK;
}

GpuResult GpuDeviceState::set_texture_stage_state(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= gpu_stage_count || type >= gpu_stage_state_count) return D3DERR_INVALIDCALL;
  stage_states_[stage][type] = value;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_texture_stage_state(uint32_t stage, uint32_t type, uint32_t* value) {
  if (stage >= gpu_stage_count || type >= gpu_stage_state_count || !value) return D3DERR_INVALIDCALL;
  *value = stage_states_[stage][type];
  return D3D_OK;
}

GpuResult GpuDeviceState::set_texture(uint32_t stage, GpuBaseTexture* texture) {
  if (stage >= gpu_stage_count) return D3DERR_INVALIDCALL;
  if (texture) texture->add_ref();
  if (textures_[stage]) textures_[stage]->release();
  textures_[stage] = texture;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_texture(uint32_t stage, GpuBaseTexture** texture) {
  if (stage >= gpu_stage_count || !texture) return D3DERR_INVALIDCALL;
  *texture = textures_[stage];
  if (*texture) (*texture)->add_ref();
  return D3D_OK;
}

GpuResult GpuDeviceState::set_transform(uint32_t type, const GpuMatrix* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  if (type == D3DTS_VIEW)
    view_ = *matrix;
  else if (type == D3DTS_PROJECTION)
    projection_ = *matrix;
  else if (type >= D3DTS_TEXTURE0 && type < D3DTS_TEXTURE0 + gpu_stage_count)
    texture_matrices_[type - D3DTS_TEXTURE0] = *matrix;
  else if (type >= D3DTS_WORLD && type < D3DTS_WORLD + world_matrix_count)
    world_matrices_[type - D3DTS_WORLD] = *matrix;
  else
    return D3DERR_INVALIDCALL;
  ++state_serial_;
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
  viewport_ = *viewport;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_viewport(GpuViewport* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  *viewport = viewport_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_light(uint32_t index, const GpuLight* light) {
  if (index >= max_lights || !light) return D3DERR_INVALIDCALL;
  lights_[index].light = *light;
  lights_[index].set = true;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_light(uint32_t index, GpuLight* light) {
  if (index >= max_lights || !light || !lights_[index].set) return D3DERR_INVALIDCALL;
  *light = lights_[index].light;
  return D3D_OK;
}

GpuResult GpuDeviceState::light_enable(uint32_t index, int32_t enable) {
  if (index >= max_lights) return D3DERR_INVALIDCALL;
  lights_[index].set = true;
  lights_[index].enabled = enable != 0;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_light_enable(uint32_t index, int32_t* enable) {
  if (index >= max_lights || !enable || !lights_[index].set) return D3DERR_INVALIDCALL;
  *enable = lights_[index].enabled ? 1 : 0;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_material(const GpuMaterial* material) {
  if (!material) return D3DERR_INVALIDCALL;
  material_ = *material;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_material(GpuMaterial* material) {
  if (!material) return D3DERR_INVALIDCALL;
  *material = material_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_clip_plane(uint32_t index, const float* plane) {
  if (index >= max_clip_planes || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(clip_planes_[index], plane, sizeof clip_planes_[index]);
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_clip_plane(uint32_t index, float* plane) {
  if (index >= max_clip_planes || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(plane, clip_planes_[index], sizeof clip_planes_[index]);
  return D3D_OK;
}

GpuResult GpuDeviceState::set_stream_source(uint32_t stream, GpuVertexBuffer* buffer, uint32_t stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  if (buffer) buffer->add_ref();
  if (stream_) stream_->release();
  stream_ = buffer;
  stream_stride_ = stride;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_indices(GpuIndexBuffer* buffer, uint32_t base_vertex) {
  if (buffer) buffer->add_ref();
  if (indices_) indices_->release();
  indices_ = buffer;
  base_vertex_ = base_vertex;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_vertex_shader(uint32_t fvf_or_handle) {
  vertex_shader_ = fvf_or_handle;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_vertex_shader(uint32_t* fvf_or_handle) {
  if (!fvf_or_handle) return D3DERR_INVALIDCALL;
  *fvf_or_handle = vertex_shader_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_vertex_shader_constant(uint32_t reg, const float* data, uint32_t count) {
  if (!data || reg > vertex_constant_count || count > vertex_constant_count - reg) return D3DERR_INVALIDCALL;
  std::memcpy(vs_constants_[reg], data, count * 16);
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_pixel_shader(uint32_t handle) {
  pixel_shader_ = handle;
  ++state_serial_;
  return D3D_OK;
}

GpuResult GpuDeviceState::get_pixel_shader(uint32_t* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  *handle = pixel_shader_;
  return D3D_OK;
}

GpuResult GpuDeviceState::set_pixel_shader_constant(uint32_t reg, const float* data, uint32_t count) {
  if (!data || reg > pixel_constant_count || count > pixel_constant_count - reg) return D3DERR_INVALIDCALL;
  std::memcpy(ps_constants_[reg], data, count * 16);
  ++state_serial_;
  return D3D_OK;
}

void GpuDeviceState::set_gamma_ramp(uint32_t, const GpuGammaRamp* ramp) {
  if (ramp) gamma_ = *ramp;
}

void GpuDeviceState::get_gamma_ramp(GpuGammaRamp* ramp) {
  if (ramp) *ramp = gamma_;
}
