/*
 * Picks a display mode and formats, creates the Direct3D device, and keeps it usable through loss,
 * display changes and resets. Callers append vertices and indices to shared dynamic buffers; each
 * append records where its batch starts, and the draw calls work from that record. State requests
 * go into wanted words, compared with applied words and flagged through dirty. Resets follow a
 * fixed order: release default pool resources, let registered owners release theirs, reset, then
 * rebuild in reverse spirit and force all cached state to be sent again. Gamma ramp building and
 * per-frame counters complete it.
 */
#include "engine3d/render_device.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/frame_gate.h"
#include "engine3d/pixel_shader_cache.h"
#include "engine3d/shader_cache.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "platform/gpu/gpu_formats.h"
#include "platform/os/os_file.h"

// Construction just zeroes fields, so this global touches no Direct3D object until create() runs.
// Its destructor calls release() at program exit.
RenderDevice render_device;

namespace {

// Applied and wanted values that no real state has, so the next draw applies everything.
constexpr uint32_t FORCE_RENDER_MODE = 242;
constexpr uint32_t FORCE_STAGE_MODE = 0x2000002;
constexpr uint32_t FORCE_FILTER_MODE = 4;
constexpr uint32_t FORCE_CULL_WORD = 0xFFFFFFFF;
constexpr uint8_t FORCE_FORMAT = 255;
constexpr uint32_t FORCE_FLAGS = 0xFF000000;

// Appending promises the driver that vertices or indices already handed to it stay untouched, so
// the lock need not wait. Wrapping discards the old contents instead: the driver may supply fresh
// memory while earlier draws still read the old.
constexpr uint32_t LOCK_APPEND = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;  // 0x1800
constexpr uint32_t LOCK_WRAP = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;        // 0x2800

// A marker file in the data folder that changes what the device does.
bool marker_exists(const char* name) {
  return os::file_exists(os::Path::data(name));
}

// Adapter and mode numbers are kept beside the description because create_device() enumerates the
// chosen mode again by these numbers.
struct ListedMode {
  uint32_t adapter;
  uint32_t mode;
  GpuDisplayMode display;
};

}  // namespace

// Zero means the format cannot serve as a display format; create_device() drops such modes from
// its list. Formats with 15 colour bits count as 16, their size in memory.
int format_display_bits(uint32_t format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 16;
    default:
      return 0;
  }
}

int format_bytes_per_pixel(uint32_t format) {
  return static_cast<int>(gpu_format_bytes(format));
}

// Both 1555 formats share code 2, so the way back through format_from_code() turns A1R5G5B5 into
// X1R5G5B5. An unlisted format gives -1, since 0 is what the opposite direction returns for an
// unknown code.
int format_to_code(uint32_t format) {
  switch (format) {
    case D3DFMT_R8G8B8:
      return 5;
    case D3DFMT_A8R8G8B8:
      return 11;
    case D3DFMT_X8R8G8B8:
      return 7;
    case D3DFMT_R5G6B5:
      return 3;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      return 2;
    case D3DFMT_P8:
      return 8;
    case D3DFMT_V8U8:
      return 31;
    default:
      return -1;
  }
}

// Inverse of format_to_code() except for the shared code 2, which comes back without the alpha
// bit. An unknown code gives 0.
uint32_t format_from_code(int code) {
  switch (code) {
    case 2:
      return D3DFMT_X1R5G5B5;
    case 3:
      return D3DFMT_R5G6B5;
    case 5:
      return D3DFMT_R8G8B8;
    case 7:
      return D3DFMT_X8R8G8B8;
    case 8:
      return D3DFMT_P8;
    case 11:
      return D3DFMT_A8R8G8B8;
    case 31:
      return D3DFMT_V8U8;
    default:
      return 0;
  }
}

RenderDevice::RenderDevice() {
  zero();
}

RenderDevice::~RenderDevice() {
  release();
}

// Plain assignment: nothing is released here, so it is meant for an object that holds nothing yet.
// release() is the counterpart that gives resources back.
void RenderDevice::zero() {
  state = 0;
  display_pending_ = false;
  d3d = nullptr;
  device = nullptr;
  back_surface = depth_surface = nullptr;
  device_type = 0;
  vertex_processing = 0;
  present_params = GpuPresentParams();
  caps = GpuCaps();
  present_count = 0;
  applied_format = 0;
  applied_render_mode = applied_stage_mode = applied_filter_mode = applied_flags = 0;
  applied_texture_factor = applied_cull_word = 0;
  shader_active = 0;
  wanted_format = 0;
  wanted_render_mode = wanted_stage_mode = wanted_filter_mode = wanted_texture_factor = 0;
  wanted_flags = wanted_cull_word = 0;
  dirty = 0;
  applied_fog_stage = applied_tint_stage = wanted_fog_stage = wanted_tint_stage = 0;
  shader_cache = nullptr;
  pixel_shader_cache = nullptr;
  light_slots = 0;
  for (uint32_t i = 0; i < VERTEX_FORMAT_COUNT; ++i) {
    vertex_buffers[i] = nullptr;
    vertex_fill[i] = 0;
  }
  index_buffer = nullptr;
  index_fill = 0;
  last_buffer = nullptr;
  last_format = 0;
  last_first_vertex = last_stride = last_vertex_count = 0;
  last_first_index = last_index_count = 0;
  buffer_usage = 0;
  vertex_shaders_ok = stage_combiner_ok = hardware_skinning = add_signed_ok = bump_mapping_ok = cube_maps_ok =
      0;
  std::memset(frame_counters, 0, sizeof frame_counters);
  std::memset(last_frame_counters, 0, sizeof last_frame_counters);
  std::memset(total_counters, 0, sizeof total_counters);
  std::memset(average_counters, 0, sizeof average_counters);
  frames_in_total = 0;
  average_time = 0;
  created = 0;
  scratch[0] = scratch[1] = ScratchBlock{nullptr, 0};
  brightness = contrast = gamma = 0.0f;
  colour_offsets[0] = colour_offsets[1] = colour_offsets[2] = 0;
  depth_format = 0;
  stencil_bits = 0;
  cull_flip = 0;
  clip_planes = 0;
  bump_light = D3DVECTOR{0.0f, 0.0f, 0.0f};
  depth_target = DepthTarget{nullptr, 0, 0};
  render_texture = RenderTexture{nullptr, 0, 0};
  restore_head = restore_tail = nullptr;
  pending_depth_target_ = DepthTarget{nullptr, 0, 0};
  pending_render_texture_ = RenderTexture{nullptr, 0, 0};
}

// ---- creation --------------------------------------------------------------------------------

int RenderDevice::create(const VideoOptions& options) {
  video = options;
  open();
  if (!create_device()) return 0;
  pixel_shader_cache = new PixelShaderCache();
  created = 1;
  return 1;
}

// Moves state from 0 to 2 once the Direct3D object exists; create_device() moves it on to 3. If
// the object cannot be made, state stays 0 and create_device() refuses to start. A retry from
// state 2 reuses the existing object.
void RenderDevice::open() {
  if (state >= 3) return;
  if (state < 1) {
    d3d = gpu_create_direct3d();
    if (!d3d) return;
    state = 1;
  }
  state = 2;
}

// The text lives in one static buffer that the next call overwrites, so use it at once and do not
// keep the pointer. Results without a name appear as eight hex digits.
const char* RenderDevice::error_text(GpuResult result) {
  static char text[80];
  if (const char* name = gpu_error_name(result)) {
    snprintf(text, sizeof text, "%s", name);
  } else {
    snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(result));
  }
  return text;
}

// Returns the first depth format that the adapter offers for this display format and that also
// pairs with the back buffer format. With 32 colour bits the 24-bit depth formats with stencil
// come first; otherwise D16 leads. Zero means none fits, which find_back_buffer_format() uses to
// reject a candidate.
uint32_t RenderDevice::find_depth_format(uint32_t adapter, uint32_t display_format,
                                         uint32_t back_buffer_format) {
  static constexpr uint32_t deep[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D16};
  static constexpr uint32_t shallow[] = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
  const uint32_t* list = video.colour_bits == 32 ? deep : shallow;
  for (int i = 0; i < 4; ++i) {
    if (d3d->check_device_format(adapter, D3DDEVTYPE_HAL, display_format, D3DUSAGE_DEPTHSTENCIL,
                                 D3DRTYPE_SURFACE, list[i]) == D3D_OK &&
        d3d->check_depth_stencil_match(adapter, D3DDEVTYPE_HAL, display_format, back_buffer_format,
                                       list[i]) == D3D_OK)
      return list[i];
  }
  return 0;
}

// Each list starts with formats closest to the display format and falls back to more distant ones.
// A candidate must work as a render target, be accepted for this display mode, and have a matching
// depth format. Zero means no candidate passed all three.
uint32_t RenderDevice::find_back_buffer_format(uint32_t adapter, uint32_t display_format, int windowed) {
  static constexpr uint32_t list_555[] = {D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                                          D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
  static constexpr uint32_t list_16[] = {D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4,
                                         D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
  static constexpr uint32_t list_24[] = {D3DFMT_R8G8B8,   D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                                         D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  static constexpr uint32_t list_32[] = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R8G8B8,  D3DFMT_R5G6B5,
                                         D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4};
  // A display format of any other size is tried only as its own back buffer format.
  const uint32_t* list = &display_format;
  int n = 1;
  int bytes = format_bytes_per_pixel(display_format);
  if (display_format == D3DFMT_X1R5G5B5 || display_format == D3DFMT_A1R5G5B5)
    list = list_555, n = 7;
  else if (bytes == 2)
    list = list_16, n = 7;
  else if (bytes == 3)
    list = list_24, n = 7;
  else if (bytes == 4)
    list = list_32, n = 7;
  // The depth test runs last because it makes up to eight further queries, and && skips it for
  // candidates already refused.
  for (int i = 0; i < n; ++i) {
    if (d3d->check_device_format(adapter, D3DDEVTYPE_HAL, display_format, D3DUSAGE_RENDERTARGET,
                                 D3DRTYPE_SURFACE, list[i]) == D3D_OK &&
        d3d->check_device_type(adapter, D3DDEVTYPE_HAL, display_format, list[i], windowed) == D3D_OK &&
        find_depth_format(adapter, display_format, list[i]) != 0)
      return list[i];
  }
  return 0;
}

// Returns 0 at the first step that fails, leaving what exists for release(). The order matters:
// mode before formats, formats before the device, device before caps and surfaces, and
// buffer_usage before the shared buffers.
int RenderDevice::create_device() {
  if (state < 2 || !d3d) return 0;
  // 1. Vertex processing, overridden by the marker files ("SOFTVP.SYS" wins).
  device_type = D3DDEVTYPE_HAL;
  present_count = 0;
  // A new device has no light handed out.
  light_slots = 0;
  // 2 is hardware, 1 mixed and 0 software vertex processing; the number later indexes
  // behaviour_of.
  vertex_processing = 2;
  if (marker_exists("MIXEDVP.SYS")) vertex_processing = 1;
  if (marker_exists("SOFTVP.SYS")) vertex_processing = 0;

  // 2. Every 1024 x 768 mode of a display format the program accepts.
  static ListedMode listed[MAX_LISTED_MODES];
  uint32_t count = 0;
  // Both loops also stop at MAX_LISTED_MODES, so the static list cannot overflow; further modes
  // are ignored.
  for (uint32_t a = 0, adapters = d3d->get_adapter_count(); a < adapters && count < MAX_LISTED_MODES; ++a) {
    for (uint32_t m = 0, modes = d3d->get_adapter_mode_count(a); m < modes && count < MAX_LISTED_MODES; ++m) {
      GpuDisplayMode mode;
      if (d3d->enum_adapter_modes(a, m, &mode) != D3D_OK) continue;
      if (mode.width == 1024 && mode.height == 768 && format_display_bits(mode.format) != 0)
        listed[count++] = ListedMode{a, m, mode};
    }
  }
  if (count == 0) return 0;

  // 3. The configured adapter's best mode: 4 bytes per pixel and the configured refresh rate first.
  int choice = -1;
  uint32_t choice_refresh = 0;
  int choice_bytes = 0;
  // With 75 Hz configured, 16-bit at 60 Hz is taken as the first find, 32-bit at 60 Hz replaces it
  // for its depth, and 32-bit at 75 Hz replaces that. A 16-bit mode at 75 Hz would not displace a
  // 32-bit one already held, and once the held mode has the configured rate, other rates are
  // refused.
  for (uint32_t i = 0; i < count; ++i) {
    const ListedMode& l = listed[i];
    if (l.adapter != video.adapter) continue;
    int bytes = format_bytes_per_pixel(l.display.format);
    bool take;
    if (l.display.refresh_rate == video.refresh_rate)
      take = bytes == 4 || choice < 0 || choice_bytes != 4;
    else if (choice >= 0 && choice_refresh == video.refresh_rate)
      take = false;
    else
      take = bytes == 4 || choice < 0;
    if (take) {
      choice = static_cast<int>(i);
      choice_refresh = l.display.refresh_rate;
      choice_bytes = bytes;
    }
  }
  // The configured adapter may have no listed mode; then the first listed mode decides, and with
  // it the adapter used from here on.
  if (choice < 0) choice = 0;
  uint32_t adapter = listed[choice].adapter;

  // 4. Adapter caps; no hardware transform and lighting means software processing.
  if (d3d->get_device_caps(adapter, D3DDEVTYPE_HAL, &caps) != D3D_OK) return 0;
  // Must precede the choice of behaviour flags, because asking for hardware or mixed processing on
  // an adapter without it would make device creation fail.
  if (vertex_processing >= 1 && !(caps.dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) vertex_processing = 0;

  // 5. Presentation parameters.
  GpuDisplayMode mode;
  if (d3d->enum_adapter_modes(adapter, listed[choice].mode, &mode) != D3D_OK) return 0;
  present_params = GpuPresentParams();
  present_params.back_buffer_width = mode.width;
  present_params.back_buffer_height = mode.height;
  present_params.back_buffer_format = find_back_buffer_format(adapter, mode.format, 0);
  present_params.back_buffer_count = 1;
  present_params.multisample_type = 0;
  present_params.swap_effect = video.fast_present ? D3DSWAPEFFECT_FLIP : D3DSWAPEFFECT_DISCARD;
  present_params.device_window = video.window;
  present_params.windowed = 0;
  present_params.auto_depth_stencil_format =
      find_depth_format(adapter, mode.format, present_params.back_buffer_format);
  // Without a depth format the device is created with no automatic depth buffer, and the clear
  // further down leaves out the depth flag to match.
  present_params.enable_auto_depth_stencil = present_params.auto_depth_stencil_format != 0;
  present_params.fullscreen_refresh_rate = mode.refresh_rate;
  // The back buffer keeps the chosen mode's size, while display describes the window.
  // apply_display() compares later requests with display, so it has to reflect the window as it
  // stands.
  display.width = int32_t(mode.width);
  display.height = int32_t(mode.height);
  display.full_screen = win::is_full_screen(video.window) ? 1 : 0;
  if (video.window) win::window_size(video.window, display.width, display.height);
  present_params.presentation_interval = presentation_interval();

  // 7. The device (the window itself is shown full screen by the window layer).
  static constexpr uint32_t behaviour_of[3] = {D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                               D3DCREATE_MIXED_VERTEXPROCESSING,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING};
  uint32_t behaviour = behaviour_of[vertex_processing];
  GpuResult r =
      d3d->create_device(adapter, D3DDEVTYPE_HAL, video.window, behaviour, &present_params, &device);
  if (r != D3D_OK) {
    // release() tests this pointer, so it must be null after a failed creation.
    device = nullptr;
    if (gpu_last_error().empty())
      error_reporter.warn("CreateDevice fails (%s)", error_text(r));
    else
      error_reporter.warn("CreateDevice fails (%s): %s", error_text(r), gpu_last_error().c_str());
    return 0;
  }

  // 8., 9. Device caps.
  restore_head = restore_tail = nullptr;
  // Set as soon as the device exists, since present() and its relatives test for state 3. A
  // failure below still leaves the device for release().
  state = 3;
  // These caps replace the adapter's, so the flags below describe the device as actually created
  // with its behaviour flags.
  if (device->get_device_caps(&caps) != D3D_OK) {
    error_reporter.warn("Cannot retrieve device caps");
    return 0;
  }

  // 10. Capability flags.
  bool hw_or_mixed =
      (behaviour & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING)) != 0;
  // The major version sits in bits 8 to 15: a reported 0xFFFE0101, vertex shader 1.1, gives 1 and
  // passes. Software processing turns the flag off whatever version the caps report.
  vertex_shaders_ok = ((caps.vertex_shader_version >> 8) & 0xFF) >= 1 && hw_or_mixed;
  // Three simultaneous textures, the dot product operation and the temporary stage register are
  // all needed; lacking one clears the flag.
  stage_combiner_ok = vertex_shaders_ok && caps.max_simultaneous_textures >= 3 &&
                      (caps.texture_op_caps & D3DTEXOPCAPS_DOTPRODUCT3) &&
                      (caps.primitive_misc_caps & D3DPMISCCAPS_TSSARGTEMP);
  hardware_skinning = vertex_shaders_ok && !marker_exists("SOFTBONE.SYS");
  add_signed_ok = (caps.texture_op_caps & D3DTEXOPCAPS_ADDSIGNED) && caps.max_texture_blend_stages >= 2;
  cube_maps_ok = (caps.texture_caps & D3DPTEXTURECAPS_CUBEMAP) != 0;
  bump_mapping_ok = 0;
  if ((caps.texture_op_caps & D3DTEXOPCAPS_BUMPENVMAP) && caps.max_texture_blend_stages >= 2 &&
      cube_maps_ok) {
    // The caps do not tell whether a V8U8 texture can be made, so one is created and released at
    // once. It goes to the managed pool and leaves nothing behind.
    GpuTexture* probe = nullptr;
    if (device->create_texture(256, 256, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, &probe) == D3D_OK) {
      probe->release();
      bump_mapping_ok = 1;
    }
  }

  // 11., 12. Back and depth surfaces.
  if (device->get_back_buffer(0, D3DBACKBUFFER_TYPE_MONO, &back_surface) != D3D_OK) {
    back_surface = nullptr;
    error_reporter.warn("Cannot create surface");
    return 0;
  }
  if (device->get_depth_stencil_surface(&depth_surface) != D3D_OK) {
    depth_surface = nullptr;
    error_reporter.warn("Cannot create z buffer");
    return 0;
  }
  if (present_params.enable_auto_depth_stencil) {
    depth_format = present_params.auto_depth_stencil_format;
  } else {
    GpuSurfaceDesc desc;
    depth_format = depth_surface->get_desc(&desc) == D3D_OK ? desc.format : 0;
  }
  // Follows from the depth format alone: D24S8 gives 8, D24X4S4 gives 4, D15S1 gives 1, and the
  // pure depth formats give 0.
  stencil_bits = depth_format == D3DFMT_D15S1     ? 1
                 : depth_format == D3DFMT_D24S8   ? 8
                 : depth_format == D3DFMT_D24X4S4 ? 4
                                                  : 0;

  // 13. User clip planes, probed when the caps report none.
  clip_planes = static_cast<int32_t>(caps.max_user_clip_planes);
  if (clip_planes == 0) {
    static constexpr float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    int n = 0;
    for (; n < 6; ++n) {
      if (device->set_clip_plane(0, plane) != D3D_OK) break;
      if (device->set_render_state(D3DRS_CLIPPLANEENABLE, 1u << n) != D3D_OK) break;
    }
    clip_planes = n;
    // The probe leaves its last enable bit set; clearing the word keeps later draws from being
    // clipped.
    device->set_render_state(D3DRS_CLIPPLANEENABLE, 0);
  }

  // 14. Every buffer of the flip chain starts black.
  for (uint32_t i = 0, n = flip_chain_length(); i < n; ++i) {
    device->clear(
        0, nullptr,
        D3DCLEAR_TARGET | (present_params.enable_auto_depth_stencil ? uint32_t(D3DCLEAR_ZBUFFER) : 0u),
        0xFF000000, 1.0f, 0);
    device->present();
  }

  // 15. Buffers, cached states, statistics and gamma.
  buffer_usage = vertex_processing == 2 ? 0x208 : 0x218;
  set_default_states();
  // An impossible applied value makes a wanted word differ from it, whatever is asked for. On a
  // zeroed object the render mode request of 0 returns early as unchanged, but the stage mode
  // going from 0 to 1 raises dirty, so the first draw still applies its state.
  applied_render_mode = FORCE_RENDER_MODE;
  want_render_mode(0);
  applied_stage_mode = FORCE_STAGE_MODE;
  want_stage_mode(1);
  applied_filter_mode = FORCE_FILTER_MODE;
  want_state_c(0);
  want_flags(0);
  applied_format = FORCE_FORMAT;
  applied_cull_word = wanted_cull_word = 0;  // the culling, bias and reference just set
  reset_texture_factor();
  create_dynamic_buffers();
  create_stats();
  brightness = 0.0f;
  contrast = 1.0f;
  gamma = 1.0f;
  // Added to the ramp index for red, green and blue in build_gamma_ramp(), so the darkest entries
  // are lifted, red the most.
  colour_offsets[0] = 20;
  colour_offsets[1] = 15;
  colour_offsets[2] = 7;
  return 1;
}

// Run after creation and after every successful reset, since a reset puts render and stage states
// back to Direct3D's defaults.
void RenderDevice::set_default_states() {
  device->set_render_state(D3DRS_CULLMODE, D3DCULL_CW);
  // Stages past the reported texture count are skipped, and so are those past gpu_stage_count.
  for (uint32_t s = 0; s < caps.max_simultaneous_textures && s < gpu_stage_count; ++s) {
    device->set_texture_stage_state(s, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->set_texture_stage_state(s, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->set_texture_stage_state(s, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
  }
  // When alpha testing is on, a pixel passes from alpha 128 upwards; 127 is dropped.
  device->set_render_state(D3DRS_ALPHAREF, 0x80);
  device->set_render_state(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
}

// May be called repeatedly or after a failed creation: pointers are nulled as they are released,
// so a second pass finds nothing. Resources go before the device, and the device before the
// Direct3D object that made it.
void RenderDevice::release() {
  if (created) {
    release_dynamic_buffers();
    release_depth_target();
    release_render_texture();
    delete pixel_shader_cache;
    pixel_shader_cache = nullptr;
    if (shader_cache) shader_cache->destroy();
    delete shader_cache;
    shader_cache = nullptr;
    created = 0;
  }
  // A creation that failed half-way may still hold these.
  release_dynamic_buffers();
  if (back_surface) back_surface->release();
  if (depth_surface) depth_surface->release();
  back_surface = depth_surface = nullptr;
  // A texture left bound to a stage holds the device, which would then never be freed.
  if (device)
    for (uint32_t stage = 0; stage < 8; ++stage) device->set_texture(stage, nullptr);
  if (device) device->release();
  device = nullptr;
  if (d3d) d3d->release();
  d3d = nullptr;
  // Scratch blocks are plain memory from mem.h, independent of the device, and go back through
  // mem_del().
  for (ScratchBlock& b : scratch) {
    if (b.pointer) mem_del(b.pointer);
    b = ScratchBlock{nullptr, 0};
  }
  restore_head = restore_tail = nullptr;
  pending_depth_target_ = DepthTarget{nullptr, 0, 0};
  pending_render_texture_ = RenderTexture{nullptr, 0, 0};
  state = 0;
}

// ---- wanted state words ----------------------------------------------------------------------

static void want_word(uint32_t value, uint32_t applied, uint32_t& wanted, int32_t& dirty) {
  if (value == wanted) return;
  wanted = value;
  if (value != applied) dirty = 1;
}

void RenderDevice::want_render_mode(uint32_t mode) {
  want_word(mode, applied_render_mode, wanted_render_mode, dirty);
}
void RenderDevice::want_stage_mode(uint32_t mode) {
  want_word(mode, applied_stage_mode, wanted_stage_mode, dirty);
}
void RenderDevice::want_state_c(uint32_t filter_mode) {
  want_word(filter_mode, applied_filter_mode, wanted_filter_mode, dirty);
}
void RenderDevice::want_flags(uint32_t flags) {
  want_word(flags, applied_flags, wanted_flags, dirty);
}
void RenderDevice::want_state_d(uint32_t cull_word) {
  want_word(cull_word, applied_cull_word, wanted_cull_word, dirty);
}

// Unlike the state words, a change here raises dirty without a look at the applied format.
void RenderDevice::want_vertex_format(uint8_t id) {
  if (id == wanted_format) return;
  wanted_format = id;
  dirty = 1;
}

// Makes the next draw send everything again. The applied values are saved, both sides of each pair
// are set to an impossible value, and the saved values are then requested anew, so each differs
// from applied and raises dirty. Setting the wanted side too is essential: want_word() returns
// early when the request equals it.
void RenderDevice::force_cache() {
  uint32_t render_mode = applied_render_mode, stage_mode = applied_stage_mode,
           filter_mode = applied_filter_mode;
  uint32_t cull_word = applied_cull_word, flags = applied_flags;
  uint8_t format = applied_format;
  // For example, with render mode 5 applied, both words become 242, then want_render_mode(5) finds
  // 5 unlike either and records it as wanted and pending.
  applied_render_mode = wanted_render_mode = FORCE_RENDER_MODE;
  applied_stage_mode = wanted_stage_mode = FORCE_STAGE_MODE;
  applied_filter_mode = wanted_filter_mode = FORCE_FILTER_MODE;
  applied_cull_word = wanted_cull_word = FORCE_CULL_WORD;
  applied_format = wanted_format = FORCE_FORMAT;
  applied_flags = wanted_flags = FORCE_FLAGS;
  want_render_mode(render_mode);
  want_stage_mode(stage_mode);
  want_state_c(filter_mode);
  want_state_d(cull_word);
  want_vertex_format(format);
  want_flags(flags);
  reset_texture_factor();
}

// ---- shared dynamic buffers ------------------------------------------------------------------

void RenderDevice::create_dynamic_buffers() {
  for (uint32_t id = 0; id < VERTEX_FORMAT_COUNT; ++id) {
    const VertexFormat& f = get_vertex_format(id);
    // Format 5 gets no fixed vertex format code, which Direct3D allows for buffers read by vertex
    // shaders. Format 6 gets the points usage, needed for drawing point sprites from it.
    uint32_t fvf = id == 5 ? 0 : f.fvf;
    uint32_t usage = id == 6 ? buffer_usage | D3DUSAGE_POINTS : buffer_usage;
    GpuResult r = device->create_vertex_buffer(f.stride * DYNAMIC_VERTICES, usage, fvf, D3DPOOL_DEFAULT,
                                               &vertex_buffers[id]);
    if (r != D3D_OK) {
      vertex_buffers[id] = nullptr;
      error_reporter.fatal("Cannot create vertex buffer (%s)", error_text(r));
    }
    // A fill of 0 makes the first append lock with discard.
    vertex_fill[id] = 0;
  }
  // Indices are 16 bits wide, hence two bytes each.
  GpuResult r = device->create_index_buffer(DYNAMIC_INDICES * 2, buffer_usage, index_buffer_format(),
                                            D3DPOOL_DEFAULT, &index_buffer);
  if (r != D3D_OK) {
    index_buffer = nullptr;
    error_reporter.fatal("Cannot create index buffer (%s)", error_text(r));
  }
  index_fill = 0;
  last_buffer = nullptr;
  last_format = 127;
}

// Unbinds the stream and the indices first, since a bound buffer is still referenced by the device
// and would survive its release here. Safe to repeat, as the pointers are nulled.
void RenderDevice::release_dynamic_buffers() {
  if (device && (index_buffer || last_buffer)) {
    device->set_stream_source(0, nullptr, 0);
    device->set_indices(nullptr, 0);
  }
  if (index_buffer) index_buffer->release();
  index_buffer = nullptr;
  for (GpuVertexBuffer*& b : vertex_buffers) {
    if (b) b->release();
    b = nullptr;
  }
  last_buffer = nullptr;
}

// Copies a batch behind the previous one in the format's buffer, binds the buffer and returns the
// batch's first vertex. The recorded start, stride and count serve the next draw calls, so a draw
// must follow its own append before another replaces the record.
uint32_t RenderDevice::append_vertices(uint8_t format, const void* data, uint32_t count) {
  if (format >= VERTEX_FORMAT_COUNT || !vertex_buffers[format])
    error_reporter.fatal("Cannot lock vertex buffer (%s)", error_text(D3DERR_INVALIDCALL));
  GpuVertexBuffer* buffer = vertex_buffers[format];
  uint32_t stride = get_vertex_format(format).stride;
  uint32_t& fill = vertex_fill[format];
  uint8_t* dest = nullptr;
  uint32_t flags = LOCK_APPEND;
  // Comparing with the room left avoids overflow in fill + count. With 10 vertices of room, a
  // batch of 10 still fits, while one of 11 starts over at 0 with discard.
  if (fill == 0 || count > DYNAMIC_VERTICES - fill) {
    fill = 0;
    flags = LOCK_WRAP;
  }
  // A zero size would lock the whole buffer; an oversized append fails the lock.
  GpuResult r = count == 0 ? D3D_OK : buffer->lock(fill * stride, count * stride, &dest, flags);
  if (r != D3D_OK) error_reporter.fatal("Cannot lock vertex buffer (%s)", error_text(r));
  uint32_t first = fill;
  fill += count;
  last_buffer = buffer;
  last_format = format;
  last_first_vertex = first;
  last_stride = stride;
  last_vertex_count = count;
  if (count) {
    std::memcpy(dest, data, size_t(count) * stride);
    buffer->unlock();
  }
  device->set_stream_source(0, buffer, stride);
  // The batch start becomes the base vertex, so indices passed to append_indices() count from 0
  // within the batch.
  device->set_indices(index_buffer, first);
  want_vertex_format(format);
  return first;
}

uint32_t RenderDevice::append_vertices_2d(const void* data, uint32_t count) {
  return append_vertices(0, data, count);
}

// Call after append_vertices(), whose batch start it binds again as the base vertex. An index
// buffer without room starts over at 0 with discard, as for vertices.
uint32_t RenderDevice::append_indices(const uint16_t* indices, uint32_t count, uint32_t base) {
  if (!index_buffer) error_reporter.fatal("Cannot lock index buffer (%s)", error_text(D3DERR_INVALIDCALL));
  uint8_t* dest = nullptr;
  uint32_t flags = LOCK_APPEND;
  if (index_fill == 0 || count > DYNAMIC_INDICES - index_fill) {
    index_fill = 0;
    flags = LOCK_WRAP;
  }
  GpuResult r = count == 0 ? D3D_OK : index_buffer->lock(index_fill * 2, count * 2, &dest, flags);
  if (r != D3D_OK) error_reporter.fatal("Cannot lock index buffer (%s)", error_text(r));
  uint32_t first = index_fill;
  index_fill += count;
  last_first_index = first;
  last_index_count = count;
  if (count) {
    if (base == 0) {
      std::memcpy(dest, indices, size_t(count) * 2);
    } else {
      // A base of 4 turns 0, 1, 2 into 4, 5, 6, for a part that begins further inside the vertex
      // batch. The sum is cut to 16 bits, so index plus base must stay below 65536.
      for (uint32_t i = 0; i < count; ++i) {
        uint16_t v = static_cast<uint16_t>(indices[i] + base);
        std::memcpy(dest + i * 2, &v, 2);
      }
    }
    index_buffer->unlock();
  }
  device->set_indices(index_buffer, last_first_vertex);
  return first;
}

// A type outside the Direct3D range is drawn as a triangle list.
static uint32_t drawn_type(uint32_t type) {
  return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN ? type : D3DPT_TRIANGLELIST;
}

// start counts from the last appended batch. Draws without indices ignore the base vertex bound
// with the index buffer, so the batch start is added here.
void RenderDevice::draw_primitive(uint32_t type, uint32_t start, uint32_t count) {
  type = drawn_type(type);
  device->draw_primitive(type, last_first_vertex + start, count);
  count_primitives(0, type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP ? count : 0);
}

// The vertex range 0 to last_vertex_count is relative to the base vertex, as the indices are.
// start is in indices, not primitives: the second triangle of a list begins at 3.
void RenderDevice::draw_indexed_primitive(uint32_t type, uint32_t start, uint32_t count) {
  type = drawn_type(type);
  device->draw_indexed_primitive(type, 0, last_vertex_count, last_first_index + start, count);
  count_primitives(0, type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP ? count : 0);
}

void RenderDevice::count_primitives(uint32_t counter, uint32_t n) {
  if (counter < COUNTERS) frame_counters[counter] += n;
}

// ---- presenting and device loss --------------------------------------------------------------

uint32_t RenderDevice::flip_chain_length() const {
  switch (present_params.swap_effect) {
    case D3DSWAPEFFECT_DISCARD:
    case D3DSWAPEFFECT_FLIP:
      return present_params.back_buffer_count + 1;
    case D3DSWAPEFFECT_COPY:
    case D3DSWAPEFFECT_COPY_VSYNC:
      return present_params.back_buffer_count;
    default:
      return 1;
  }
}

// present_count runs from 0 to the chain length minus 1. With a chain of 2 it goes 1, 0, 1, 0.
void RenderDevice::present() {
  if (state < 3 || !device) return;
  device->present();
  if (++present_count >= flip_chain_length()) present_count = 0;
}

// Presents through to the end of the chain: with a chain of 3 and a count of 1, two more. The
// count itself stays as it was, and a count of 0 presents nothing.
void RenderDevice::present_rest() {
  if (state < 3 || !device || present_count == 0) return;
  for (uint32_t i = present_count, n = flip_chain_length(); i < n; ++i) device->present();
}

// Presents as many times as the current count, again without changing it.
void RenderDevice::present_counted() {
  if (state < 3 || !device || present_count == 0) return;
  for (uint32_t i = 0; i < present_count; ++i) device->present();
}

// 0 means ready, 1 means reset_device() should run, -1 means there is no device or it cannot be
// reset yet. A pending display change reports 1 even on a healthy device, which is how the request
// gets carried out.
int RenderDevice::test_device() {
  if (!device) return -1;
  if (display_pending_) return 1;
  GpuResult r = device->test_cooperative_level();
  if (r == D3D_OK) return 0;
  if (r == D3DERR_DEVICENOTRESET) return 1;
  return -1;
}

void RenderDevice::reset_device() {
  if (!device || test_device() != 1) return;
  if (display_pending_) {
    apply_display();
    return;
  }
  reset_now();
}

uint32_t RenderDevice::presentation_interval() const {
  return display.vsync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
}

// A filled injected_modes list takes the place of what the system reports.
std::vector<win::ScreenMode> RenderDevice::display_modes() const {
  return injected_modes.empty() ? win::display_modes(video.window) : injected_modes;
}

// Records the request without acting on it; the change happens in reset_device(). Without a device
// nothing becomes pending. The message of an earlier failure is cleared here.
void RenderDevice::request_display(const DisplaySettings& wanted) {
  wanted_display_ = wanted;
  display_pending_ = device != nullptr;
  display_message.clear();
}

// Changes the window first and resets the device second, undoing both if either fails. Returns
// true on success or when nothing was pending; otherwise display_message tells what failed and
// what is back.
bool RenderDevice::apply_display() {
  if (!display_pending_) return true;
  display_pending_ = false;
  const DisplaySettings before = display;
  const DisplaySettings wanted = wanted_display_;
  // A change of vsync alone leaves the window as it is and needs just the reset with a new
  // presentation interval.
  const bool same_window = wanted.width == before.width && wanted.height == before.height &&
                           wanted.full_screen == before.full_screen;
  auto window_to = [&](const DisplaySettings& d) {
    return set_window_display ? set_window_display(video.window, d.width, d.height, d.full_screen != 0)
                              : win::set_display(video.window, d.width, d.height, d.full_screen != 0);
  };
  auto mode_text = [](const DisplaySettings& d) {
    return std::to_string(d.width) + " x " + std::to_string(d.height) + (d.full_screen ? " full screen" : "");
  };
  if (!same_window && !window_to(wanted)) {
    // Composed before the window is put back, so that win::last_error() still speaks of the failed
    // change. The device has not been touched at this point and needs no reset.
    display_message = mode_text(wanted) + " could not be set (" + win::last_error() + "); " +
                      mode_text(before) + " is back";
    window_to(before);
    return false;
  }
  // Must be set before presentation_interval() is asked, which reads vsync from display.
  display = wanted;
  present_params.presentation_interval = presentation_interval();
  if (reset_now()) return true;
  display_message =
      mode_text(wanted) + " could not be set (the device reset failed); " + mode_text(before) + " is back";
  if (!same_window) window_to(before);
  display = before;
  present_params.presentation_interval = presentation_interval();
  if (!reset_now()) {
    // Still no device: the next restore tries again with the settings before.
    wanted_display_ = before;
    display_pending_ = true;
  }
  return false;
}

// Returns false if the device refuses the reset, with the default pool resources already released;
// calling again later is the way to recover. On success everything is rebuilt and the cached
// states are queued to be sent again.
bool RenderDevice::reset_now() {
  frame_gate.invalidate();
  // Release everything in the default pool; bound textures would keep theirs alive.
  for (uint32_t s = 0; s < gpu_stage_count; ++s) device->set_texture(s, nullptr);
  release_dynamic_buffers();
  // The sizes outlive a failed reset, so the next attempt still brings the targets back.
  if (depth_target.surface)
    pending_depth_target_ = DepthTarget{nullptr, depth_target.width, depth_target.height};
  if (render_texture.texture)
    pending_render_texture_ = RenderTexture{nullptr, render_texture.width, render_texture.height};
  release_depth_target();
  release_render_texture();
  if (back_surface) back_surface->release();
  if (depth_surface) depth_surface->release();
  back_surface = depth_surface = nullptr;
  if (pixel_shader_cache) pixel_shader_cache->release();
  if (shader_cache) shader_cache->release_shaders();
  // Owners release theirs, newest first.
  for (RestoreRecord* r = restore_tail; r;) {
    RestoreRecord* prev = r->prev;
    r->callback(r->owner, 0, r->value);
    r = prev;
  }
  if (device->reset(&present_params) != D3D_OK) return false;
  // Owners recreate theirs, oldest first.
  for (RestoreRecord* r = restore_head; r;) {
    RestoreRecord* next = r->next;
    r->callback(r->owner, 1, r->value);
    r = next;
  }
  if (device->get_back_buffer(0, D3DBACKBUFFER_TYPE_MONO, &back_surface) != D3D_OK) back_surface = nullptr;
  if (device->get_depth_stencil_surface(&depth_surface) != D3D_OK) depth_surface = nullptr;
  create_dynamic_buffers();
  // A width of 0 means no target was there before. The sizes are cleared once used, so a target
  // released later does not return at the next reset.
  if (pending_depth_target_.width)
    create_depth_target(pending_depth_target_.width, pending_depth_target_.height);
  if (pending_render_texture_.width)
    create_render_texture(pending_render_texture_.width, pending_render_texture_.height);
  pending_depth_target_ = DepthTarget{nullptr, 0, 0};
  pending_render_texture_ = RenderTexture{nullptr, 0, 0};
  present_count = 0;
  light_slots = 0;
  // Has to come before force_cache(), which queues the cached words on top of these defaults.
  set_default_states();
  force_cache();
  return true;
}

// Links the caller's own record at the tail; nothing is copied, so the record must outlive its
// registration. Its device pointer marks it as listed, and adding it twice does nothing.
void RenderDevice::add_restore_callback(RestoreRecord* record) {
  if (!record || record->device) return;
  record->device = this;
  record->next = nullptr;
  record->prev = restore_tail;
  if (restore_tail)
    restore_tail->next = record;
  else
    restore_head = record;
  restore_tail = record;
}

// Ignores records that are not registered here. Clearing the device pointer allows the record to
// be added again.
void RenderDevice::remove_restore_callback(RestoreRecord* record) {
  if (!record || record->device != this) return;
  if (record->prev)
    record->prev->next = record->next;
  else
    restore_head = record->next;
  if (record->next)
    record->next->prev = record->prev;
  else
    restore_tail = record->prev;
  record->next = record->prev = nullptr;
  record->device = nullptr;
}

// The old target goes first, so a failure leaves none at all. It shares depth_format with the main
// depth buffer, and sizes of 0 or less end in the warning without reaching the device.
void RenderDevice::create_depth_target(int32_t width, int32_t height) {
  release_depth_target();
  GpuSurface* surface = nullptr;
  GpuResult r = width > 0 && height > 0 ? device->create_depth_stencil_surface(
                                              uint32_t(width), uint32_t(height), depth_format, 0, &surface)
                                        : D3DERR_INVALIDCALL;
  if (r != D3D_OK) {
    error_reporter.warn("CreateDepthStencilSurface fails (%s)", error_text(r));
    return;
  }
  depth_target = DepthTarget{surface, width, height};
}

void RenderDevice::release_depth_target() {
  if (depth_target.surface) depth_target.surface->release();
  depth_target = DepthTarget{nullptr, 0, 0};
}

// Uses the back buffer's format, and like the depth target it leaves nothing behind on failure. As
// a default pool texture it must be released before a reset.
void RenderDevice::create_render_texture(int32_t width, int32_t height) {
  release_render_texture();
  GpuTexture* texture = nullptr;
  GpuResult r = width > 0 && height > 0
                    ? device->create_texture(uint32_t(width), uint32_t(height), 1, D3DUSAGE_RENDERTARGET,
                                             present_params.back_buffer_format, D3DPOOL_DEFAULT, &texture)
                    : D3DERR_INVALIDCALL;
  if (r != D3D_OK) {
    error_reporter.warn("CreateTexture fails (%s)", error_text(r));
    return;
  }
  render_texture = RenderTexture{texture, width, height};
}

void RenderDevice::release_render_texture() {
  if (render_texture.texture) render_texture.texture->release();
  render_texture = RenderTexture{nullptr, 0, 0};
}

// ---- gamma ramp ------------------------------------------------------------------------------

void RenderDevice::set_brightness(float b) {
  brightness = b >= -1.0f ? (b > 1.0f ? 1.0f : b) : -1.0f;
}
void RenderDevice::set_contrast(float c) {
  contrast = c >= 0.5f ? (c > 3.0f ? 3.0f : c) : 0.5f;
}
// The lower limit keeps the exponent 1 / gamma at 2 or less and rules out a division by zero.
void RenderDevice::set_gamma(float g) {
  gamma = g >= 0.5f ? (g > 6.0f ? 6.0f : g) : 0.5f;
}

// With brightness 0, contrast 1 and gamma 1, red entry 0 becomes 20 / 255 of full scale, about
// 5140, and red reaches 65535 from entry 235 on. Full brightness adds 128 steps to each entry.
void RenderDevice::build_gamma_ramp(GpuGammaRamp* ramp) const {
  uint16_t* tables[3] = {ramp->red, ramp->green, ramp->blue};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      double v = double(i + colour_offsets[c]) * contrast + double(brightness) * 128.0;
      // A negative base with a fractional exponent would make pow() return NaN, so the clamp must
      // come before it.
      if (v < 0.0) v = 0.0;
      double p = std::pow(v / 255.0, 1.0 / double(gamma));
      double w = 65535.0 * p;
      tables[c][i] = w < 0.0 ? 0 : w > 65535.0 ? 65535 : static_cast<uint16_t>(w);
    }
  }
}

void RenderDevice::apply_gamma() {
  if (!device) return;
  GpuGammaRamp ramp;
  build_gamma_ramp(&ramp);
  device->set_gamma_ramp(D3DSGR_CALIBRATE, &ramp);
  // The ramp shows from the next present: the next frame is drawn and presented even if unchanged.
  frame_gate.invalidate();
}

// ---- frame statistics ------------------------------------------------------------------------

void RenderDevice::create_stats() {
  std::memset(frame_counters, 0, sizeof frame_counters);
  std::memset(last_frame_counters, 0, sizeof last_frame_counters);
  std::memset(total_counters, 0, sizeof total_counters);
  std::memset(average_counters, 0, sizeof average_counters);
  frames_in_total = 0;
}

// Call once per frame: end_frame_stats() leaves frame_counters filled, and without this they would
// be added to the totals again.
void RenderDevice::reset_frame_stats() {
  std::memset(frame_counters, 0, sizeof frame_counters);
}

// Publishes the frame's counts and adds them to the running totals. Once AVERAGE_MS have passed,
// the totals become averages and start over.
void RenderDevice::end_frame_stats() {
  uint32_t now = real_clock();
  for (uint32_t i = 0; i < COUNTERS; ++i) {
    last_frame_counters[i] = frame_counters[i];
    total_counters[i] += frame_counters[i];
  }
  ++frames_in_total;
  // The unsigned difference stays right when the millisecond clock wraps around. frames_in_total
  // was just raised, so the division below never meets zero; 2505 primitives over 10 frames give
  // 250, the fraction being dropped.
  if (now - average_time >= AVERAGE_MS) {
    for (uint32_t i = 0; i < COUNTERS; ++i) {
      average_counters[i] = total_counters[i] / frames_in_total;
      total_counters[i] = 0;
    }
    frames_in_total = 0;
    average_time = now;
  }
}
