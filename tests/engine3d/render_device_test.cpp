// Render device creation, shared buffers, presenting, device loss, gamma and statistics, checked
// against the recording backend of the graphics stand-in.
#include "engine3d/render_device.h"

#include <cstring>
#include <string>
#include <vector>

#include "flow/sys.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/format_layouts.h"
#include "tests/support/test_support.h"

namespace {

// Runs device creation against a backend that records calls, then checks the recorded lines, the
// captured message boxes and the fields of render_device. A test scripts gpu_recorder, gpu_options
// or config first, calls create, checks, and in the table tests releases before the next case.
// These objects are global, so a table loop resets the recorder before scripting it; a reset after
// scripting would lose the setup. Each test runs in its own temporary directory, because marker
// files in the current directory change how the device is created.
class RenderDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { use_recording_backend(); }
  void TearDown() override { leave_recording_backend(); }
  void marker(const char* name) {
    write_file(dir_ / name, "");
    os::Path::forget_listings();
  }
  // The CreateDevice line's fields: adapter, type, behaviour, width, height, format, count, swap,
  // auto depth, depth format, refresh.
  std::vector<std::string> create_fields() {
    auto lines = gpu_recorder.lines("CreateDevice ");
    // Anything but exactly one creation gives an empty list, so callers that check for 11 fields
    // also catch a missing or repeated call.
    if (lines.size() != 1) return {};
    std::vector<std::string> out;
    size_t p = std::string("CreateDevice ").size();
    const std::string& l = lines[0];
    // Splits at single spaces. The last field has no space after it, so the end of the line closes
    // it, and p then passes the end and stops the loop.
    while (p < l.size()) {
      size_t q = l.find(' ', p);
      if (q == std::string::npos) q = l.size();
      out.push_back(l.substr(p, q - p));
      p = q + 1;
    }
    return out;
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> out;
    for (const CapturedBox& b : captured_boxes()) out.push_back(b.text);
    return out;
  }

  TempDir dir_;
  // Declared after dir_, so it is destroyed first and the process has left the directory before
  // dir_ goes away.
  ScopedCwd cwd_{dir_.path()};
};

GpuDisplayMode mode(uint32_t w, uint32_t h, uint32_t hz, uint32_t format) {
  return {w, h, hz, format};
}

TEST_F(RenderDeviceTest, CreatesOnTheBestModeOfTheConfiguredAdapter) {
  struct Case {
    const char* name;
    std::vector<std::vector<GpuDisplayMode>> adapters;
    uint32_t config_adapter;
    const char *adapter, *format, *refresh;
  };
  // Formats are compared as the decimal D3DFMT values in the recorded line: 22 is X8R8G8B8, 23 is
  // R5G6B5 and 24 is X1R5G5B5. The cases pin the ranking: a matching refresh rate outweighs colour
  // depth, 32-bit wins over 16-bit when neither rate matches, and of two 32-bit modes at the rate
  // the later is taken.
  const Case cases[] = {
      {"32-bit at the configured rate",
       {{mode(1024, 768, 60, D3DFMT_R5G6B5), mode(1024, 768, 60, D3DFMT_X8R8G8B8)}},
       0,
       "0",
       "22",
       "60"},
      {"other rates: 16-bit then 32-bit takes the 32-bit",
       {{mode(1024, 768, 75, D3DFMT_R5G6B5), mode(1024, 768, 85, D3DFMT_X8R8G8B8)}},
       0,
       "0",
       "22",
       "85"},
      {"16-bit at the configured rate beats 32-bit at another",
       {{mode(1024, 768, 60, D3DFMT_R5G6B5), mode(1024, 768, 85, D3DFMT_X8R8G8B8)}},
       0,
       "0",
       "23",
       "60"},
      {"a later 32-bit mode at the rate replaces an earlier one",
       {{mode(1024, 768, 60, D3DFMT_A8R8G8B8), mode(1024, 768, 60, D3DFMT_X8R8G8B8)}},
       0,
       "0",
       "22",
       "60"},
      {"other sizes and formats are not listed",
       {{mode(800, 600, 60, D3DFMT_X8R8G8B8), mode(1024, 768, 60, D3DFMT_P8),
         mode(1024, 768, 70, D3DFMT_X1R5G5B5)}},
       0,
       "0",
       "24",
       "70"},
      {"nothing on the configured adapter: the first listed mode",
       {{mode(1024, 768, 75, D3DFMT_R5G6B5)}, {mode(640, 480, 60, D3DFMT_X8R8G8B8)}},
       1,
       "0",
       "23",
       "75"},
      {"the configured adapter's mode",
       {{mode(1024, 768, 60, D3DFMT_R5G6B5)}, {mode(1024, 768, 60, D3DFMT_X8R8G8B8)}},
       1,
       "1",
       "22",
       "60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the lines of the previous case, since create_fields accepts a single CreateDevice
    // line.
    gpu_recorder.reset();
    gpu_recorder.adapters = c.adapters;
    config.adapter = c.config_adapter;
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    auto f = create_fields();
    // Stops here on an empty list, because the checks below index the fields directly.
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[0], c.adapter);
    EXPECT_EQ(f[3] + "x" + f[4], "1024x768");
    EXPECT_EQ(f[5], c.format);
    EXPECT_EQ(f[10], c.refresh);
    EXPECT_EQ(f[6], "1");  // one back buffer
    render_device.release();
  }
}

TEST_F(RenderDeviceTest, NoModeOf1024x768FailsSilently) {
  gpu_recorder.adapters = {{mode(800, 600, 60, D3DFMT_X8R8G8B8)}};
  EXPECT_EQ(render_device.create(sys.video_options()), 0);
  // The search for a mode fails before any device is asked for, and unlike the later creation
  // failures it shows no message box.
  EXPECT_EQ(gpu_recorder.count("CreateDevice"), 0);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(render_device.created, 0);
}

TEST_F(RenderDeviceTest, BackBufferAndDepthFormatChoice) {
  struct Case {
    const char* name;
    uint32_t display, colour_bits;
    std::vector<uint32_t> targets, depths;
    // Pairs of render target and depth format that the backend refuses to combine, even though
    // each is supported by itself.
    std::vector<std::pair<uint32_t, uint32_t>> mismatches;
    uint32_t back, depth;
  };
  // The supported lists are deliberately not in order of preference. In the first case D16 is
  // listed before D24S8 and D24S8 still wins; in the 565 case X1R5G5B5 is listed first and R5G6B5
  // wins. The last case refuses X8R8G8B8 with D16, so the choice moves on to A8R8G8B8 with the
  // same depth format.
  const Case cases[] = {
      {"32-bit display",
       D3DFMT_X8R8G8B8,
       32,
       {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
       {D3DFMT_D16, D3DFMT_D24S8},
       {},
       D3DFMT_X8R8G8B8,
       D3DFMT_D24S8},
      {"16-bit colour depth wants D16 first",
       D3DFMT_X8R8G8B8,
       16,
       {D3DFMT_X8R8G8B8},
       {D3DFMT_D16, D3DFMT_D24S8},
       {},
       D3DFMT_X8R8G8B8,
       D3DFMT_D16},
      {"565 display",
       D3DFMT_R5G6B5,
       32,
       {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5},
       {D3DFMT_D24X4S4},
       {},
       D3DFMT_R5G6B5,
       D3DFMT_D24X4S4},
      {"555 display",
       D3DFMT_X1R5G5B5,
       32,
       {D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5},
       {D3DFMT_D32},
       {},
       D3DFMT_X1R5G5B5,
       D3DFMT_D32},
      {"a target without a matching depth is skipped",
       D3DFMT_X8R8G8B8,
       32,
       {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8},
       {D3DFMT_D16},
       {{D3DFMT_X8R8G8B8, D3DFMT_D16}},
       D3DFMT_A8R8G8B8,
       D3DFMT_D16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gpu_recorder.reset();
    gpu_recorder.adapters = {{mode(1024, 768, 60, c.display)}};
    gpu_recorder.render_target_formats = c.targets;
    gpu_recorder.depth_formats = c.depths;
    gpu_recorder.depth_mismatches = c.mismatches;
    // Written in each case, since a value left from the previous case would change the depth
    // preference.
    config.colour_bits = c.colour_bits;
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    EXPECT_EQ(render_device.present_params.back_buffer_format, c.back);
    EXPECT_EQ(render_device.present_params.auto_depth_stencil_format, c.depth);
    // The chosen depth format is kept twice, in the present parameters and in the device's own
    // field, and the two must agree.
    EXPECT_EQ(render_device.depth_format, c.depth);
    render_device.release();
  }
}

TEST_F(RenderDeviceTest, NoMatchingDepthFormatLeavesDepthOffAndFailsOnTheZBuffer) {
  gpu_recorder.depth_formats.clear();
  // CreateDevice itself still goes through, with an unknown back-buffer format and no automatic
  // depth buffer. Creation fails afterwards, when the z buffer is fetched.
  EXPECT_EQ(render_device.create(sys.video_options()), 0);
  auto f = create_fields();
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[5], "0");  // back-buffer format
  EXPECT_EQ(f[8], "0");  // automatic depth-stencil off
  EXPECT_EQ(boxes(), std::vector<std::string>{"Cannot create z buffer"});
}

TEST_F(RenderDeviceTest, StencilBitsFollowTheDepthFormat) {
  // The count is that of the S part of the format name; formats without one give 0.
  const std::pair<uint32_t, int> cases[] = {
      {D3DFMT_D24S8, 8}, {D3DFMT_D24X4S4, 4}, {D3DFMT_D16, 0}, {D3DFMT_D32, 0}};
  for (auto [format, bits] : cases) {
    gpu_recorder.reset();
    // Restricts the choice to one format, so the stencil count must come from that format.
    gpu_options.depth_formats = {format};
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    EXPECT_EQ(render_device.stencil_bits, bits) << format;
    render_device.release();
  }
}

TEST_F(RenderDeviceTest, VertexProcessingFromCapsAndMarkerFiles) {
  struct Case {
    const char* name;
    std::vector<const char*> markers;
    bool hw_tnl;
    int processing;
    const char* behaviour;
    uint32_t usage;
  };
  // The behaviour values are the Direct3D creation flags: 0x20 software, 0x40 hardware, 0x80 mixed
  // vertex processing. Usage 0x208 is dynamic plus write-only, and 0x218 adds software processing,
  // which mixed mode needs too because its buffers may be used either way.
  const Case cases[] = {
      {"hardware", {}, true, 2, "0x40", 0x208},
      {"MIXEDVP.SYS", {"MIXEDVP.SYS"}, true, 1, "0x80", 0x218},
      {"SOFTVP.SYS", {"SOFTVP.SYS"}, true, 0, "0x20", 0x218},
      {"both: software wins", {"MIXEDVP.SYS", "SOFTVP.SYS"}, true, 0, "0x20", 0x218},
      {"no hardware transform and lighting", {}, false, 0, "0x20", 0x218},
      {"mixed without hardware transform and lighting", {"mixedvp.sys"}, false, 0, "0x20", 0x218},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so that markers of an earlier case cannot influence this
    // one.
    TempDir d;
    ScopedCwd cwd(d.path());
    for (const char* m : c.markers) write_file(d / m, "");
    // Listings remembered from before the markers were written would hide them from creation.
    os::Path::forget_listings();
    gpu_recorder.reset();
    // Clears the whole capability word, and the hardware transform and lighting bit with it. It
    // has to follow the reset.
    if (!c.hw_tnl) gpu_recorder.caps.dev_caps = 0;
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    EXPECT_EQ(render_device.vertex_processing, c.processing);
    EXPECT_EQ(create_fields()[2], c.behaviour);
    EXPECT_EQ(render_device.buffer_usage, c.usage);
    EXPECT_EQ(gpu_recorder.count("CreateVertexBuffer"), 9);
    for (const std::string& l : gpu_recorder.lines("CreateVertexBuffer")) {
      // The spaces on both sides make the search match a whole field and not part of a longer
      // number. The vertex format 0x62 contains a point size, so its buffer also carries the
      // points flag: 0x208 becomes 0x248.
      char expected[16];
      snprintf(expected, sizeof expected, " 0x%x ",
               l.find(" 0x62 ") != std::string::npos ? c.usage | D3DUSAGE_POINTS : c.usage);
      EXPECT_NE(l.find(expected), std::string::npos) << l;
    }
    render_device.release();
  }
}

TEST_F(RenderDeviceTest, CapabilityFlags) {
  struct Case {
    const char* name;
    // Changes the reported capabilities before the device derives its flags from them.
    void (*adjust)(GpuCaps&);
    bool softbone;
    int vs, combiner, skinning, add_signed, bump, cube;
  };
  // Starting from a device that can do everything, each case removes one thing and shows what
  // falls with it. Without vertex shaders, the stage combiner and hardware skinning go as well. A
  // single blend stage costs add-signed and bump mapping but not the combiner. Clearing the
  // texture capabilities costs bump mapping together with cube maps, while the SOFTBONE.SYS marker
  // turns off skinning alone.
  const Case cases[] = {
      {"everything", [](GpuCaps&) {}, false, 1, 1, 1, 1, 1, 1},
      {"SOFTBONE.SYS", [](GpuCaps&) {}, true, 1, 1, 0, 1, 1, 1},
      {"no vertex shaders", [](GpuCaps& c) { c.vertex_shader_version = d3dvs_version(0, 0); }, false, 0, 0, 0,
       1, 1, 1},
      {"two textures", [](GpuCaps& c) { c.max_simultaneous_textures = 2; }, false, 1, 0, 1, 1, 1, 1},
      {"no dot3", [](GpuCaps& c) { c.texture_op_caps &= ~D3DTEXOPCAPS_DOTPRODUCT3; }, false, 1, 0, 1, 1, 1,
       1},
      {"no temp argument", [](GpuCaps& c) { c.primitive_misc_caps &= ~D3DPMISCCAPS_TSSARGTEMP; }, false, 1, 0,
       1, 1, 1, 1},
      {"one blend stage", [](GpuCaps& c) { c.max_texture_blend_stages = 1; }, false, 1, 1, 1, 0, 0, 1},
      {"no add signed", [](GpuCaps& c) { c.texture_op_caps &= ~D3DTEXOPCAPS_ADDSIGNED; }, false, 1, 1, 1, 0,
       1, 1},
      {"no bump env map", [](GpuCaps& c) { c.texture_op_caps &= ~D3DTEXOPCAPS_BUMPENVMAP; }, false, 1, 1, 1,
       1, 0, 1},
      {"no cube maps", [](GpuCaps& c) { c.texture_caps = 0; }, false, 1, 1, 1, 1, 0, 0},
      {"software processing", [](GpuCaps& c) { c.dev_caps = 0; }, false, 0, 0, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    ScopedCwd cwd(d.path());
    if (c.softbone) write_file(d / "SOFTBONE.SYS", "");
    os::Path::forget_listings();
    gpu_recorder.reset();
    gpu_options.adjust_caps = c.adjust;
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    EXPECT_EQ(render_device.vertex_shaders_ok, c.vs);
    EXPECT_EQ(render_device.stage_combiner_ok, c.combiner);
    EXPECT_EQ(render_device.hardware_skinning, c.skinning);
    EXPECT_EQ(render_device.add_signed_ok, c.add_signed);
    EXPECT_EQ(render_device.bump_mapping_ok, c.bump);
    EXPECT_EQ(render_device.cube_maps_ok, c.cube);
    render_device.release();
    // Drops the capability change, so that it does not carry over into the next case or test.
    gpu_options.reset();
  }
}

TEST_F(RenderDeviceTest, BumpMappingNeedsTheProbeTexture) {
  // The capabilities still promise bump mapping, but the bump texture format is no longer
  // available. The flag must go to 0 while creation succeeds.
  gpu_recorder.texture_formats = {D3DFMT_A8R8G8B8};
  ASSERT_EQ(render_device.create(sys.video_options()), 1);
  EXPECT_EQ(render_device.bump_mapping_ok, 0);
}

TEST_F(RenderDeviceTest, ClipPlanesFromCapsOrProbes) {
  struct Case {
    uint32_t caps_planes, probe_limit;
    int expected;
  };
  // Each row gives the planes in the capabilities, the number a probe can enable, and the expected
  // result. {4, 0, 4} shows that a nonzero capability is taken as it is, and {0, 2, 2} that a zero
  // one is replaced by what probing finds.
  const Case cases[] = {{6, 6, 6}, {4, 0, 4}, {0, 6, 6}, {0, 2, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    gpu_recorder.reset();
    // Copied to a local so that the lambda holds the number itself and not a reference to the
    // table row.
    uint32_t planes = c.caps_planes;
    gpu_options.adjust_caps = [planes](GpuCaps& caps) { caps.max_user_clip_planes = planes; };
    gpu_options.clip_plane_probe_limit = c.probe_limit;
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    EXPECT_EQ(render_device.clip_planes, c.expected) << c.caps_planes << " " << c.probe_limit;
    // Render state 152 is the clip plane enable mask. Probing turns planes on, so the last write
    // must put it back to 0; with planes in the capabilities, no probe may run at all.
    if (c.caps_planes == 0)
      EXPECT_EQ(gpu_recorder.lines("SetRenderState 152 ").back(), "SetRenderState 152 0");
    else
      EXPECT_EQ(gpu_recorder.count("SetClipPlane"), 0);
    render_device.release();
    gpu_options.reset();
  }
}

TEST_F(RenderDeviceTest, CreationFailuresWarnAndFail) {
  struct Case {
    const char* call;
    const char* box;
  };
  // Each call is made to fail by name, and each failure has its own message. The box text shows
  // which step stopped the creation.
  const Case cases[] = {
      {"CreateDevice", "CreateDevice fails (D3DERR_NOTAVAILABLE)"},
      {"GetDeviceCaps", "Cannot retrieve device caps"},
      {"GetBackBuffer", "Cannot create surface"},
      {"GetDepthStencilSurface", "Cannot create z buffer"},
  };
  for (const Case& c : cases) {
    gpu_recorder.reset();
    // The captured boxes are kept apart from the recorder, so its reset is not relied on to empty
    // them.
    captured_boxes().clear();
    gpu_recorder.failures[c.call] = D3DERR_NOTAVAILABLE;
    EXPECT_EQ(render_device.create(sys.video_options()), 0) << c.call;
    EXPECT_EQ(boxes(), std::vector<std::string>{c.box});
    EXPECT_EQ(render_device.created, 0);
    // Release must also cope with a creation that stopped halfway, and leave no device pointer
    // behind.
    render_device.release();
    EXPECT_EQ(render_device.device, nullptr);
  }
  gpu_recorder.reset();
  // Failing to read the adapter's capabilities is the silent case: creation returns 0 without a
  // box.
  gpu_recorder.failures["AdapterCaps"] = D3DERR_NOTAVAILABLE;
  captured_boxes().clear();
  EXPECT_EQ(render_device.create(sys.video_options()), 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(RenderDeviceTest, UnknownResultTextIsHexadecimal) {
  EXPECT_STREQ(RenderDevice::error_text(D3DERR_DEVICELOST), "D3DERR_DEVICELOST");
  // A code without a known name is shown as its hexadecimal value, so the message still identifies
  // it.
  EXPECT_STREQ(RenderDevice::error_text(gpu_result(0x88761234)), "0x88761234");
}

TEST_F(RenderDeviceTest, CreationClearsTheFlipChainAndSetsDefaults) {
  ASSERT_EQ(render_device.create(sys.video_options()), 1);
  EXPECT_EQ(render_device.created, 1);
  EXPECT_EQ(render_device.state, 3);
  // One back buffer and the front buffer make two images. Each is cleared and presented once, so
  // neither shows old contents, which gives two Clear and two Present calls.
  EXPECT_EQ(render_device.flip_chain_length(), 2u);
  // Flags 3 clear the target and the z buffer together, to opaque black and depth 1, with stencil
  // value 0.
  EXPECT_EQ(gpu_recorder.lines("Clear"), (std::vector<std::string>(2, "Clear 0 3 0xff000000 1 0")));
  EXPECT_EQ(gpu_recorder.count("Present"), 2);
  EXPECT_EQ(create_fields()[7], "2");  // flip swap effect with the fast-present flag
  uint32_t v = 0;
  render_device.device->get_render_state(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, D3DCULL_CW);
  render_device.device->get_render_state(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 0x80u);
  // Reads stage 3 to show that the filter defaults reach beyond the first texture stage.
  render_device.device->get_texture_stage_state(3, D3DTSS_MIPFILTER, &v);
  EXPECT_EQ(v, D3DTEXF_LINEAR);
  EXPECT_EQ(render_device.applied_render_mode, 242u);
  EXPECT_EQ(render_device.applied_stage_mode, 0x2000002u);
  // The wanted stage mode differs from the applied one and dirty is set, so the state is still to
  // be applied at this point.
  EXPECT_EQ(render_device.wanted_stage_mode, 1u);
  EXPECT_EQ(render_device.applied_filter_mode, 4u);
  EXPECT_EQ(render_device.dirty, 1);
  EXPECT_EQ(render_device.brightness, 0.0f);
  EXPECT_EQ(render_device.contrast, 1.0f);
  EXPECT_EQ(render_device.gamma, 1.0f);
  // These offsets are what lift black in the default gamma ramp, even with brightness, contrast
  // and gamma at neutral values.
  EXPECT_EQ(render_device.colour_offsets[0], 20);
  EXPECT_EQ(render_device.colour_offsets[1], 15);
  EXPECT_EQ(render_device.colour_offsets[2], 7);
  EXPECT_EQ(render_device.last_format, 127);
  render_device.release();
  EXPECT_EQ(render_device.state, 0);
  render_device.release();  // twice is harmless
  sys.fast_present = 0;
  // Without this the first creation would still be recorded, and create_fields would return an
  // empty list for two lines.
  gpu_recorder.reset();
  ASSERT_EQ(render_device.create(sys.video_options()), 1);
  EXPECT_EQ(create_fields()[7], "1");  // discard without it
}

TEST_F(RenderDeviceTest, FormatHelpers) {
  struct Case {
    uint32_t format;
    int bits, bytes, code;
  };
  // Bits are 0 for formats not accepted as a display mode, even when they have a pixel size:
  // R8G8B8 has 3 bytes but 0 bits. DXT1 has 0 bytes because it stores blocks, not single pixels.
  // Code -1 means the format has no code.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 32, 4, 11}, {D3DFMT_X8R8G8B8, 32, 4, 7},  {D3DFMT_R5G6B5, 16, 2, 3},
      {D3DFMT_X1R5G5B5, 16, 2, 2},  {D3DFMT_A1R5G5B5, 16, 2, 2},  {D3DFMT_R8G8B8, 0, 3, 5},
      {D3DFMT_P8, 0, 1, 8},         {D3DFMT_V8U8, 0, 2, 31},      {D3DFMT_A4R4G4B4, 0, 2, -1},
      {D3DFMT_D24S8, 0, 4, -1},     {D3DFMT_D16, 0, 2, -1},       {D3DFMT_DXT1, 0, 0, -1},
      {D3DFMT_L8, 0, 1, -1},        {D3DFMT_W11V11U10, 0, 4, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_display_bits(c.format), c.bits) << c.format;
    EXPECT_EQ(format_bytes_per_pixel(c.format), c.bytes) << c.format;
    EXPECT_EQ(format_to_code(c.format), c.code) << c.format;
  }
  // The way back is not a full inverse. A1R5G5B5 and X1R5G5B5 share code 2, which returns
  // X1R5G5B5, and codes without a format, such as 4 and -1, return 0.
  const std::pair<int, uint32_t> codes[] = {{2, D3DFMT_X1R5G5B5},
                                            {3, D3DFMT_R5G6B5},
                                            {5, D3DFMT_R8G8B8},
                                            {7, D3DFMT_X8R8G8B8},
                                            {8, D3DFMT_P8},
                                            {11, D3DFMT_A8R8G8B8},
                                            {31, D3DFMT_V8U8},
                                            {4, 0},
                                            {-1, 0}};
  for (auto [code, format] : codes) EXPECT_EQ(format_from_code(code), format) << code;
}

// Surfaces of any format the device knows, depth and index formats too, get their pixel size.
TEST(RenderDeviceFormats, BytesPerPixelFollowTheBitLayout) {
  // The division drops fractions, so a layout with fewer than 8 bits per pixel is expected to give
  // 0.
  for (const FormatLayout& f : kFormatLayouts)
    EXPECT_EQ(format_bytes_per_pixel(f.format), static_cast<int>(layout_pixel_bits(f) / 8)) << f.name;
}

TEST_F(RenderDeviceTest, VertexFormatTable) {
  for (uint32_t id = 0; id < VERTEX_FORMAT_COUNT; ++id) {
    const VertexFormat& f = get_vertex_format(id);
    // The id must equal the index, because callers look formats up by number.
    EXPECT_EQ(f.id, id);
    // A format without an FVF code, such as 7, has nothing to derive the stride from, so its
    // values are checked by hand below.
    if (f.fvf) {
      EXPECT_EQ(gpu_fvf_stride(f.fvf), f.stride) << id;
    }
    if (f.fvf) {
      // Zero stands for no normal. That is unambiguous because the position comes first in an FVF
      // vertex, so a normal cannot sit at offset 0.
      uint32_t normal = 0;
      for (const GpuVertexElement& e : gpu_fvf_declaration(f.fvf))
        if (e.reg == D3DVSDE_NORMAL) normal = e.offset;
      EXPECT_EQ(normal, f.normal_offset) << id;
      // A format counts as unlit exactly when it has no normal, since lighting needs one.
      EXPECT_EQ(f.unlit, normal == 0 ? 1 : 0) << id;
    }
  }
  // The skinned layout ends with a two-float texture coordinate at offset 64, hence 64 + 8 = 72.
  EXPECT_EQ(get_vertex_format(7).stride, 72u);
  EXPECT_EQ(get_vertex_format(7).fvf, 0u);
  EXPECT_EQ(get_vertex_format(0).pretransformed, 1);
  EXPECT_EQ(index_buffer_format(), uint32_t(D3DFMT_INDEX16));
}

}  // namespace
