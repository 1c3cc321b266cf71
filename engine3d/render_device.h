// The one render device of the program (global `render_device`): creation full screen at
// 1024 x 768 with its fallbacks, the shared dynamic vertex and index buffers, presenting, device
// loss and reset, the gamma ramp and the frame statistics. Other modules read the device, the caps,
// the capability flags, the stencil bits, the clip-plane count and the depth format directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/colour.h"
#include "engine3d/restore_record.h"
#include "engine3d/vertex_format.h"
#include "foundation/frame_clock.h"
#include "platform/d3d_types.h"
#include "platform/gpu/gpu.h"
#include "platform/window/os_window.h"

class ShaderCache;
class PixelShaderCache;

// What the engine takes from the application when it starts: the player's video options, the main
// window and the pacing. The player's options live in the
// application's options record: whoever changes them there gives the device the new copy
// (`render_device.video`), which the render-state cache reads when it applies a filter mode.
struct VideoOptions {
  uint32_t adapter = 0;
  uint32_t colour_bits = 16;  // 32 prefers the deep depth formats
  uint32_t refresh_rate = 0;
  uint8_t trilinear_filter = 0;  // linear mip filtering
  uint8_t texture_detail = 1;    // 0 low, 1 normal, 2 and 3 high texture folders first
  uint8_t fast_present = 0;      // flip instead of discard
  void* window = nullptr;
};

// How the frame reaches the player: the window's size, or the display mode of that size full
// screen, and vertical sync. The frame itself keeps its size and is scaled to the window.
struct DisplaySettings {
  int32_t width = 1024;
  int32_t height = 768;
  uint8_t full_screen = 0;
  uint8_t vsync = 1;
  bool operator==(const DisplaySettings&) const = default;
};

class RenderDevice {
 public:
  static constexpr uint32_t DYNAMIC_VERTICES = 4096;  // vertices per shared vertex buffer
  static constexpr uint32_t DYNAMIC_INDICES = 16384;  // indices in the shared index buffer
  static constexpr uint32_t COUNTERS = 11;            // frame statistics counters
  static constexpr uint32_t AVERAGE_MS = 3000;        // statistics averaging window
  static constexpr uint32_t MAX_LISTED_MODES = 256;

  struct ScratchBlock {
    void* pointer;
    uint32_t capacity;  // bytes
  };
  struct DepthTarget {
    GpuSurface* surface;
    int32_t width, height;
  };
  struct RenderTexture {
    GpuTexture* texture;
    int32_t width, height;
  };

  RenderDevice();
  ~RenderDevice();
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  // Creation and release; the options stay in `video`.
  int create(const VideoOptions& options);
  void open();
  int create_device();
  void release();
  uint32_t find_back_buffer_format(uint32_t adapter, uint32_t display_format, int windowed);
  uint32_t find_depth_format(uint32_t adapter, uint32_t display_format, uint32_t back_buffer_format);
  // The text of a result, valid until the next call.
  static const char* error_text(GpuResult result);
  void set_default_states();

  // Wanted state words (applied by the render-state cache before a draw).
  void want_render_mode(uint32_t mode);
  void want_stage_mode(uint32_t mode);
  void want_state_c(uint32_t filter_mode);
  void want_flags(uint32_t flags);
  void want_state_d(uint32_t cull_word);
  void want_vertex_format(uint8_t id);
  void want_texture_factor(const Colour& colour);

  // The render-state cache: applies the wanted words that changed before a draw; keep_transforms
  // keeps the texture transforms of a texture-effect stage mode in force.
  void set_material_states(int keep_transforms);
  // Applied words read by the fog, shader and model code.
  uint32_t get_applied_flags() const { return applied_flags; }
  uint32_t get_applied_render_mode() const { return applied_render_mode; }
  int32_t get_fog_stage() const { return applied_fog_stage; }
  static bool same_state(uint32_t a, uint32_t b) { return a == b; }
  // Mirror rendering swaps the two cull directions.
  void set_cull_flip(int32_t flag);
  // The first device light index that is free; lights switch themselves off, so freeing does nothing.
  uint32_t alloc_light_index();
  void free_light_index(uint32_t index);
  // The steps of set_material_states.
  void apply_render_mode(uint32_t mode);
  void apply_filter_mode(uint32_t mode);
  void apply_cull_word(uint32_t word);
  void apply_vertex_shader();

  // Kinds of stage-mode words.
  enum StageKind {
    STAGE_PLAIN,       // 0 to 19
    STAGE_SELECTOR_1,  // 0x10000 | colour | alpha << 4, selectors 0 to 4
    STAGE_SELECTOR_2,  // 0x20000 | colour | alpha << 4, selectors 0 to 2
    STAGE_EFFECT,      // 0x01VVIIII: texture-effect record I, variant VV
    STAGE_PROJECTED,   // 0x020000NN: NN projected-texture stages
    STAGE_OTHER,       // sets nothing
  };
  static StageKind stage_kind(uint32_t mode);

  // Texture-stage presets.
  void apply_stage_mode();
  // Layer preset: stage 0 modulates texture and diffuse, stages 1 to n-1 blend by texture alpha.
  void set_layer_stages(uint32_t n);

  // Shared dynamic buffers.
  void create_dynamic_buffers();
  void release_dynamic_buffers();
  uint32_t append_vertices(uint8_t format, const void* data, uint32_t count);
  uint32_t append_vertices_2d(const void* data, uint32_t count);
  uint32_t append_indices(const uint16_t* indices, uint32_t count, uint32_t base);
  void draw_primitive(uint32_t type, uint32_t start, uint32_t count);
  void draw_indexed_primitive(uint32_t type, uint32_t start, uint32_t count);
  void count_primitives(uint32_t counter, uint32_t n);

  // Presenting and device loss.
  uint32_t flip_chain_length() const;
  void present();
  void present_rest();
  void present_counted();
  int test_device();
  void reset_device();
  void add_restore_callback(RestoreRecord* record);
  void remove_restore_callback(RestoreRecord* record);
  void create_depth_target(int32_t width, int32_t height);
  void release_depth_target();
  void create_render_texture(int32_t width, int32_t height);
  void release_render_texture();

  // Display modes. The sizes the display can show full screen: `injected_modes` when a test set
  // any, else the display's own list.
  std::vector<win::ScreenMode> display_modes() const;
  // Asks for a display; the next device restore applies it with a reset (test_device answers 1
  // until then). When the window or the reset refuses it, the settings before come back and
  // `display_message` says why.
  void request_display(const DisplaySettings& wanted);
  bool display_pending() const { return display_pending_; }
  // Applies a requested display now; false when it fell back.
  bool apply_display();
  // Sets the window's display; replaceable so tests can make the window refuse.
  using WindowDisplaySetter = bool (*)(void* window, int width, int height, bool full_screen);
  WindowDisplaySetter set_window_display = nullptr;

  // Gamma ramp.
  void set_brightness(float b);
  void set_contrast(float c);
  void set_gamma(float g);
  void apply_gamma();
  // The ramp apply_gamma sends.
  void build_gamma_ramp(GpuGammaRamp* ramp) const;

  // Frame statistics.
  void create_stats();
  void reset_frame_stats();
  void end_frame_stats();

  int32_t state;  // 0 nothing, 1 Direct3D object, 2 opened, 3 device created
  GpuDirect3D* d3d;
  GpuDevice* device;
  GpuSurface* back_surface;
  GpuSurface* depth_surface;
  int32_t device_type;
  int32_t vertex_processing;  // 0 software, 1 mixed, 2 hardware
  GpuPresentParams present_params;
  GpuCaps caps;
  uint32_t present_count;  // position in the flip chain

  // State cache: applied and wanted words.
  uint8_t applied_format;
  uint32_t applied_render_mode, applied_stage_mode, applied_filter_mode, applied_flags;
  uint32_t applied_texture_factor, applied_cull_word;
  uint8_t shader_active;
  uint8_t wanted_format;
  uint32_t wanted_render_mode, wanted_stage_mode, wanted_filter_mode, wanted_texture_factor;
  uint32_t wanted_flags, wanted_cull_word;
  int32_t dirty;
  int32_t applied_fog_stage, applied_tint_stage, wanted_fog_stage, wanted_tint_stage;

  ShaderCache* shader_cache;
  PixelShaderCache* pixel_shader_cache;
  uint32_t light_slots;

  // Shared dynamic buffers and their fill state.
  GpuVertexBuffer* vertex_buffers[VERTEX_FORMAT_COUNT];
  GpuIndexBuffer* index_buffer;
  uint32_t vertex_fill[VERTEX_FORMAT_COUNT];
  uint32_t index_fill;
  GpuVertexBuffer* last_buffer;
  uint8_t last_format;  // 127 before the first append
  uint32_t last_first_vertex, last_stride, last_vertex_count;
  uint32_t last_first_index, last_index_count;
  uint32_t buffer_usage;

  // Capability flags.
  int32_t vertex_shaders_ok, stage_combiner_ok, hardware_skinning, add_signed_ok, bump_mapping_ok,
      cube_maps_ok;

  // Frame statistics: counter 0 counts the primitives drawn.
  uint32_t frame_counters[COUNTERS];
  uint32_t last_frame_counters[COUNTERS];
  uint32_t total_counters[COUNTERS];
  uint32_t average_counters[COUNTERS];
  uint32_t frames_in_total;
  uint32_t average_time;  // ms

  int32_t created;
  ScratchBlock scratch[2];  // grown by the shadow-volume builder, freed by release

  float brightness, contrast, gamma;
  int32_t colour_offsets[3];  // red, green, blue

  uint32_t depth_format;
  int32_t stencil_bits;
  int32_t cull_flip;
  int32_t clip_planes;
  D3DVECTOR bump_light;  // light vector of environment bump mapping, written by the meshes
  DepthTarget depth_target;
  RenderTexture render_texture;
  RestoreRecord* restore_head;
  RestoreRecord* restore_tail;
  VideoOptions video;
  DisplaySettings display;  // in force
  std::vector<win::ScreenMode> injected_modes;
  std::string display_message;  // why the last display change fell back; empty when it did not

  // The frame clock's real time (statistics) and game time (texture animation, still while paused).
  uint32_t real_clock() const { return frame_clock.real_ms; }
  uint32_t game_clock() const { return frame_clock.game_ms; }

 private:
  // Sizes of the extra targets to create again once a reset succeeds (kept across failed resets).
  DepthTarget pending_depth_target_;
  RenderTexture pending_render_texture_;
  DisplaySettings wanted_display_;
  bool display_pending_ = false;

  // The device reset proper, with the owners' release and restore around it.
  bool reset_now();
  uint32_t presentation_interval() const;

  void zero();
  void force_cache();
  // The device's texture factor and the cached one agree again (white), after creation and reset.
  void reset_texture_factor();
  // Texture-stage preset helpers.
  void undo_stage_leftovers(uint32_t mode);
  void apply_plain_stage_mode(uint32_t mode);
  void apply_selector_stage_mode(uint32_t mode);
  void apply_projected_stages(uint32_t count);
  void apply_texture_effect(uint32_t mode);
  void apply_fog_and_tint_stages(uint32_t mode);
  void set_preset_texture_factor(uint32_t value);
  void set_reflection_transform(uint32_t stage, const D3DMATRIX& axes);
  void stage_op(uint32_t stage, uint32_t op_state, uint32_t op, uint32_t arg1, uint32_t arg2);
  void stage_off(uint32_t stage);
  void stage_state(uint32_t stage, uint32_t type, uint32_t value);

  // The words the current vertex and clip pixel shaders were chosen for.
  uint32_t shader_render_mode_ = 0xFFFFFFFF;
  uint32_t shader_stage_mode_ = 0xFFFFFFFF;
  int32_t shader_fog_stage_ = -2;
  // The device's state serial (transforms, lights, material, fog, clip planes) when the shader's
  // constants were last uploaded.
  uint64_t shader_constants_serial_ = 0;
};

extern RenderDevice render_device;

// Format helpers.
int format_display_bits(uint32_t format);
int format_bytes_per_pixel(uint32_t format);
int format_to_code(uint32_t format);
uint32_t format_from_code(int code);
