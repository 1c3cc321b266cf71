// The created device's life: shared ring buffers, draws, presenting, device loss and reset, the
// gamma ramp, frame statistics and the clip-plane pixel shaders (recording backend).
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/pixel_shader_cache.h"
#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_pixel_shader.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/test_support.h"

namespace {

// Runs the global render_device on the recording backend and checks it mostly through the
// recorder's text log, where a device call is a name followed by its arguments. Each test gets a
// newly created device and an empty log, and the device is released afterwards. Vertex and index
// appends write into ring buffers and remember where the last append began; the draw calls add
// that start to their own offsets. A reset gives up the device's resources, resets and builds them
// again, with registered callbacks told before and after. The clip shader tests add shader files
// in a temporary directory and a device without user clip planes.
class CreatedDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    // Creation itself makes many device calls; dropping them lets the tests count from zero.
    gpu_recorder.log.clear();
  }
  void TearDown() override { leave_recording_backend(); }
  // The short name matches both LockVertexBuffer and LockIndexBuffer lines.
  std::vector<std::string> locks() { return gpu_recorder.lines("Lock"); }
  // Filler of the right size for count vertices; tests that look at the contents build their own
  // bytes.
  std::vector<uint8_t> vertices(uint8_t format, uint32_t count) {
    return std::vector<uint8_t>(size_t(get_vertex_format(format).stride) * count, 0x5A);
  }

  // The order matters: cwd_ is built from dir_'s path, and being declared later it is destroyed
  // first, before the directory goes away.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(CreatedDeviceTest, VertexRingAppendsWithoutOverwriteAndDiscardsOnWrap) {
  // Format 4: 24 bytes a vertex; buffer id 5 (the fifth vertex buffer created).
  auto v = vertices(4, 4096);
  // Each ring holds 4096 vertices and an append returns the index of its first vertex. The lock's
  // offset and size are in bytes: the second append starts at 100 x 24 = 2400 and covers 50 x 24 =
  // 1200. An append that fits behind the earlier ones locks with the no-overwrite bit 0x1000,
  // since the device may still be reading those; one that starts at 0 uses the discard bit 0x2000.
  EXPECT_EQ(render_device.append_vertices(4, v.data(), 100), 0u);
  EXPECT_EQ(render_device.append_vertices(4, v.data(), 50), 100u);
  EXPECT_EQ(render_device.append_vertices(4, v.data(), 3946), 150u);  // exactly fills the ring
  EXPECT_EQ(render_device.append_vertices(4, v.data(), 1), 0u);       // wraps
  EXPECT_EQ(render_device.append_vertices(4, v.data(), 4096), 0u);    // too big for the rest: wraps
  EXPECT_EQ(locks(), (std::vector<std::string>{
                         "LockVertexBuffer 5 0 2400 0x2800",
                         "LockVertexBuffer 5 2400 1200 0x1800",
                         "LockVertexBuffer 5 3600 94704 0x1800",
                         "LockVertexBuffer 5 0 24 0x2800",
                         "LockVertexBuffer 5 0 98304 0x2800",
                     }));
  // The last append filled the ring from 0, so its fill stands at the end and one more vertex
  // would wrap.
  EXPECT_EQ(render_device.vertex_fill[4], 4096u);
  EXPECT_EQ(render_device.last_format, 4);
  EXPECT_EQ(render_device.last_stride, 24u);
  EXPECT_EQ(render_device.wanted_format, 4);
  EXPECT_EQ(gpu_recorder.lines("SetStreamSource").back(), "SetStreamSource 0 5 24");
  // Buffer ids follow creation order: nine vertex buffers take 1 to 9 and the index buffer is 10.
  // The second number is the base vertex, here 0 because the last append wrapped.
  EXPECT_EQ(gpu_recorder.lines("SetIndices").back(), "SetIndices 10 0");
  // Each format has its own ring.
  render_device.append_vertices(0, vertices(0, 2).data(), 2);
  EXPECT_EQ(locks().back(), "LockVertexBuffer 1 0 56 0x2800");
  EXPECT_EQ(render_device.vertex_fill[4], 4096u);
}

TEST_F(CreatedDeviceTest, AppendedVerticesArriveInTheBuffer) {
  // The 84 bytes are all different, so data copied to a shifted position would not compare equal.
  std::vector<uint8_t> v(28 * 3);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i);
  render_device.append_vertices(0, v.data(), 1);
  uint32_t first = render_device.append_vertices(0, v.data(), 3);
  EXPECT_EQ(first, 1u);
  GpuVertexBuffer* vb = render_device.vertex_buffers[0];
  uint8_t* p = nullptr;
  // Offset 0 and size 0 lock the whole buffer. The three vertices are expected at byte 28, behind
  // the single vertex of the first append.
  ASSERT_EQ(vb->lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(std::memcmp(p + 28, v.data(), v.size()), 0);
  vb->unlock();
}

TEST_F(CreatedDeviceTest, IndexRingAddsTheBaseWith16BitWrap) {
  // The second append starts at vertex 10, which is the base vertex SetIndices must carry below.
  // Indices therefore count from the start of the last vertex append, not from the start of the
  // ring.
  render_device.append_vertices(1, vertices(1, 10).data(), 10);
  render_device.append_vertices(1, vertices(1, 10).data(), 10);
  // The third argument of append_indices is added to each index in 16 bits: with 100, index 65535
  // becomes 65635 - 65536 = 99 and 65500 becomes 64.
  const uint16_t idx[] = {0, 1, 2, 65535, 65500};
  EXPECT_EQ(render_device.append_indices(idx, 5, 0), 0u);
  EXPECT_EQ(render_device.append_indices(idx, 5, 100), 5u);
  EXPECT_EQ(gpu_recorder.lines("SetIndices").back(), "SetIndices 10 10");
  uint8_t* p = nullptr;
  ASSERT_EQ(render_device.index_buffer->lock(0, 20, &p, D3DLOCK_READONLY), D3D_OK);
  uint16_t got[10];
  std::memcpy(got, p, 20);
  render_device.index_buffer->unlock();
  const uint16_t want[] = {0, 1, 2, 65535, 65500, 100, 101, 102, 99, 64};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << i;
  // Wrap of the index ring.
  std::vector<uint16_t> many(16384, 7);
  // The index ring holds 16384 entries of 2 bytes. 10 + 16374 fills it exactly, so this still
  // counts as an append at byte 20; the single index after it wraps to 0 and discards.
  EXPECT_EQ(render_device.append_indices(many.data(), 16374, 0), 10u);
  EXPECT_EQ(render_device.append_indices(many.data(), 1, 0), 0u);
  auto l = locks();
  EXPECT_EQ(l[l.size() - 2], "LockIndexBuffer 10 20 32748 0x1800");
  EXPECT_EQ(l.back(), "LockIndexBuffer 10 0 2 0x2800");
}

TEST_F(CreatedDeviceTest, LockFailuresAreFatal) {
  auto v = vertices(2, 1);
  // An injected failure stays in force until it is cleared, so each one is removed before the next
  // check.
  gpu_recorder.failures["LockVertexBuffer"] = D3DERR_INVALIDCALL;
  EXPECT_FATAL(render_device.append_vertices(2, v.data(), 1),
               "Cannot lock vertex buffer (D3DERR_INVALIDCALL)");
  gpu_recorder.failures.clear();
  gpu_recorder.failures["LockIndexBuffer"] = D3DERR_DEVICELOST;
  const uint16_t idx[] = {0};
  EXPECT_FATAL(render_device.append_indices(idx, 1, 0), "Cannot lock index buffer (D3DERR_DEVICELOST)");
  gpu_recorder.failures.clear();
  // More than a ring holds, or a format that does not exist, never writes past the buffer.
  auto big = vertices(2, 4097);
  // No failure is injected from here on: the error comes from the request itself. 4097 vertices
  // would not fit even after a wrap, and formats run from 0 to 8.
  EXPECT_FATAL(render_device.append_vertices(2, big.data(), 4097),
               "Cannot lock vertex buffer (D3DERR_INVALIDCALL)");
  EXPECT_FATAL(render_device.append_vertices(9, big.data(), 1),
               "Cannot lock vertex buffer (D3DERR_INVALIDCALL)");
  std::vector<uint16_t> many(16385, 0);
  EXPECT_FATAL(render_device.append_indices(many.data(), 16385, 0),
               "Cannot lock index buffer (D3DERR_INVALIDCALL)");
}

TEST_F(CreatedDeviceTest, BufferCreationFailuresAreFatal) {
  // SetUp has already created a device, so it is released first and create runs from the beginning
  // with the failure in place.
  render_device.release();
  gpu_recorder.reset();
  gpu_recorder.failures["CreateVertexBuffer"] = E_OUTOFMEMORY;
  EXPECT_FATAL(render_device.create(sys.video_options()), "Cannot create vertex buffer (E_OUTOFMEMORY)");
  render_device.release();
  // The reset also drops the vertex buffer failure; otherwise create would stop there again and
  // never reach the index buffer.
  gpu_recorder.reset();
  gpu_recorder.failures["CreateIndexBuffer"] = D3DERR_OUTOFVIDEOMEMORY;
  EXPECT_FATAL(render_device.create(sys.video_options()),
               "Cannot create index buffer (D3DERR_OUTOFVIDEOMEMORY)");
}

TEST_F(CreatedDeviceTest, DrawsUseTheLastAppendsAndCountPrimitives) {
  struct Case {
    uint32_t type, drawn, counted;
  };
  // Only triangle lists and strips add to the primitive counter; points, lines and fans are drawn
  // but not counted. A type outside 1 to 6 is drawn as a triangle list, and counted as one.
  const Case cases[] = {{D3DPT_POINTLIST, 1, 0},
                        {D3DPT_LINELIST, 2, 0},
                        {D3DPT_LINESTRIP, 3, 0},
                        {D3DPT_TRIANGLELIST, 4, 6},
                        {D3DPT_TRIANGLESTRIP, 5, 6},
                        {D3DPT_TRIANGLEFAN, 6, 0},
                        {0, 4, 6},
                        {9, 4, 6}};
  render_device.append_vertices(1, vertices(1, 40).data(), 40);
  // These 30 vertices start at 40, so a draw from vertex 2 begins at 42. The second index append
  // starts at 3, so an indexed draw from index 1 begins at 4, and its vertex range is the 30
  // vertices of the last append.
  uint32_t first = render_device.append_vertices(1, vertices(1, 30).data(), 30);
  const uint16_t idx[] = {0, 1, 2};
  render_device.append_indices(idx, 3, 0);
  render_device.append_indices(idx, 3, 0);
  for (const Case& c : cases) {
    render_device.reset_frame_stats();
    gpu_recorder.log.clear();
    render_device.draw_primitive(c.type, 2, 6);
    render_device.draw_indexed_primitive(c.type, 1, 6);
    EXPECT_EQ(gpu_recorder.log,
              (std::vector<std::string>{
                  "DrawPrimitive " + std::to_string(c.drawn) + " " + std::to_string(first + 2) + " 6",
                  "DrawIndexedPrimitive " + std::to_string(c.drawn) + " 0 30 4 6"}))
        << c.type;
    // Both draws of 6 primitives count, so a counted type gives 12.
    EXPECT_EQ(render_device.frame_counters[0], 2 * c.counted) << c.type;
  }
}

TEST_F(CreatedDeviceTest, PresentWalksTheFlipChain) {
  EXPECT_EQ(render_device.flip_chain_length(), 2u);
  std::vector<uint32_t> counts;
  for (int i = 0; i < 4; ++i) {
    render_device.present();
    counts.push_back(render_device.present_count);
  }
  // The count runs modulo the chain length of 2.
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 0, 1, 0}));
  EXPECT_EQ(gpu_recorder.count("Present"), 4);
  gpu_recorder.log.clear();
  render_device.present_rest();  // count 0: nothing
  render_device.present_counted();
  EXPECT_EQ(gpu_recorder.count("Present"), 0);
  // With the count at 1, present_rest sends the one Present left to complete the chain of 2, and
  // present_counted sends as many as the count. Neither moves the count, which is still 1 at the
  // end.
  render_device.present();
  gpu_recorder.log.clear();
  render_device.present_rest();
  EXPECT_EQ(gpu_recorder.count("Present"), 1);
  render_device.present_counted();
  EXPECT_EQ(gpu_recorder.count("Present"), 2);
  EXPECT_EQ(render_device.present_count, 1u);
}

TEST_F(CreatedDeviceTest, FlipChainLengthBySwapEffect) {
  // Columns are swap effect, back buffer count and expected length. Discard and flip add the front
  // buffer to the back buffers, the copy effects do not, and an unknown effect gives 1 even with
  // three back buffers.
  const uint32_t cases[][3] = {{D3DSWAPEFFECT_DISCARD, 1, 2},
                               {D3DSWAPEFFECT_FLIP, 2, 3},
                               {D3DSWAPEFFECT_COPY, 1, 1},
                               {D3DSWAPEFFECT_COPY_VSYNC, 2, 2},
                               {0, 3, 1}};
  for (auto& c : cases) {
    render_device.present_params.swap_effect = c[0];
    render_device.present_params.back_buffer_count = c[1];
    EXPECT_EQ(render_device.flip_chain_length(), c[2]) << c[0];
  }
}

TEST_F(CreatedDeviceTest, GammaRampFollowsTheFormula) {
  GpuGammaRamp ramp;
  render_device.build_gamma_ramp(&ramp);
  // With default settings an entry is (i + offset) x 257, with offsets 20, 15 and 7 for red, green
  // and blue. Red reaches 255 x 257 = 65535 at i = 235 and is held there.
  EXPECT_EQ(ramp.red[0], 5140);
  EXPECT_EQ(ramp.red[234], 65278);
  for (int i = 235; i < 256; ++i) EXPECT_EQ(ramp.red[i], 65535) << i;
  EXPECT_EQ(ramp.green[0], 15 * 257);
  EXPECT_EQ(ramp.blue[0], 7 * 257);
  render_device.set_brightness(-0.5f);
  render_device.set_contrast(2.0f);
  render_device.set_gamma(2.0f);
  render_device.build_gamma_ramp(&ramp);
  // The chosen entries cover both clamps: i = 0 and 10 give 40 - 64 and 60 - 64, below zero and so
  // 0, while i = 200 gives 376, above 255 and so 65535. The exponent 0.5 is 1 / gamma.
  for (int i : {0, 10, 40, 100, 200}) {
    double v = std::max(0.0, (i + 20) * 2.0 - 64.0);
    double w = std::min(65535.0, 65535.0 * std::pow(v / 255.0, 0.5));
    EXPECT_EQ(ramp.red[i], uint16_t(w)) << i;
  }
  render_device.apply_gamma();
  EXPECT_EQ(gpu_recorder.lines("SetGammaRamp"), std::vector<std::string>{"SetGammaRamp 1"});
  // Read back from the device to show that apply_gamma sent the ramp built from the current
  // settings.
  GpuGammaRamp sent;
  render_device.device->get_gamma_ramp(&sent);
  EXPECT_EQ(std::memcmp(&sent, &ramp, sizeof ramp), 0);
}

TEST_F(CreatedDeviceTest, GammaSettingsAreClamped) {
  struct Case {
    void (RenderDevice::*set)(float);
    float RenderDevice::*field;
    float in, stored;
  };
  // The ranges are -1 to 1 for brightness, 0.5 to 3 for contrast and 0.5 to 6 for gamma. NaN
  // compares false with everything, so a clamp can easily let it through; here it must end at the
  // lower bound.
  const Case cases[] = {
      {&RenderDevice::set_brightness, &RenderDevice::brightness, 2.0f, 1.0f},
      {&RenderDevice::set_brightness, &RenderDevice::brightness, -3.0f, -1.0f},
      {&RenderDevice::set_brightness, &RenderDevice::brightness, NAN, -1.0f},
      {&RenderDevice::set_brightness, &RenderDevice::brightness, 0.25f, 0.25f},
      {&RenderDevice::set_contrast, &RenderDevice::contrast, 0.1f, 0.5f},
      {&RenderDevice::set_contrast, &RenderDevice::contrast, 9.0f, 3.0f},
      {&RenderDevice::set_contrast, &RenderDevice::contrast, NAN, 0.5f},
      {&RenderDevice::set_gamma, &RenderDevice::gamma, 0.1f, 0.5f},
      {&RenderDevice::set_gamma, &RenderDevice::gamma, 7.0f, 6.0f},
      {&RenderDevice::set_gamma, &RenderDevice::gamma, 2.2f, 2.2f},
  };
  for (const Case& c : cases) {
    (render_device.*c.set)(c.in);
    EXPECT_EQ(render_device.*c.field, c.stored) << c.in;
  }
  EXPECT_EQ(gpu_recorder.count("SetGammaRamp"), 0);  // storing sends nothing
}

TEST_F(CreatedDeviceTest, StatisticsAverageOverThreeSeconds) {
  struct Frame {
    uint32_t clock, primitives;
    uint32_t average;
  };
  // The first call after start-up averages at once when the clock is past 3000 ms.
  const Frame frames[] = {{3500, 10, 10}, {4000, 20, 10}, {5000, 40, 10},
                          {6400, 60, 10}, {6500, 0, 30},  {7000, 100, 30}};
  for (const Frame& f : frames) {
    frame_clock.real_ms = f.clock;
    // The counters are cleared at the start of a frame, and end_frame_stats copies them to
    // last_frame_counters and takes them into the running period.
    render_device.reset_frame_stats();
    render_device.count_primitives(0, f.primitives);
    render_device.count_primitives(3, 1);
    render_device.end_frame_stats();
    EXPECT_EQ(render_device.last_frame_counters[0], f.primitives);
    EXPECT_EQ(render_device.average_counters[0], f.average) << f.clock;
  }
  EXPECT_EQ(render_device.average_counters[3], 1u);
  // Only the frame at 7000 has been added since the renewal at 6500.
  EXPECT_EQ(render_device.frames_in_total, 1u);
  render_device.count_primitives(11, 5);  // out of range: ignored
  render_device.create_stats();
  EXPECT_EQ(render_device.average_counters[0], 0u);
}

TEST_F(CreatedDeviceTest, TestDeviceFollowsTheCooperativeLevel) {
  // The answers are 0 for a working device, 1 for one that can be reset now, and -1 for one that
  // is lost and not yet ready or that does not exist.
  EXPECT_EQ(render_device.test_device(), 0);
  render_device.device->simulate_device_loss();
  EXPECT_EQ(render_device.test_device(), 1);
  gpu_recorder.lost_level = D3DERR_DEVICELOST;
  EXPECT_EQ(render_device.test_device(), -1);
  render_device.reset_device();  // not ready: nothing happens
  EXPECT_EQ(gpu_recorder.count("Reset"), 0);
  render_device.release();
  EXPECT_EQ(render_device.test_device(), -1);
}

struct RestoreLog {
  // The list is a static shared by all uses, so a test clears it before it starts counting.
  static std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
  }
  static void callback(void* owner, int32_t phase, int32_t value) {
    // An entry reads owner, phase, value: "c0:3" is record c called for phase 0 with its value 3.
    calls().push_back(std::string(static_cast<const char*>(owner)) + std::to_string(phase) + ":" +
                      std::to_string(value));
    // The marker in the recorder's log lets the test place the callbacks among the device calls.
    gpu_recorder.add("callback");
  }
};

TEST_F(CreatedDeviceTest, ResetReleasesAndRecreatesInOrder) {
  RestoreLog::calls().clear();
  RestoreRecord a, b, c;
  // The value given to init comes back in the callback. The records are locals linked into the
  // global device's list, so they must be removed before the test ends.
  a.init(RestoreLog::callback, const_cast<char*>("a"), 1);
  b.init(RestoreLog::callback, const_cast<char*>("b"), 2);
  c.init(RestoreLog::callback, const_cast<char*>("c"), 3);
  render_device.add_restore_callback(&a);
  render_device.add_restore_callback(&b);
  render_device.add_restore_callback(&b);  // linked once
  render_device.add_restore_callback(&c);
  EXPECT_EQ(b.device, &render_device);
  render_device.create_depth_target(1024, 1024);
  render_device.create_render_texture(512, 256);
  render_device.append_vertices(3, vertices(3, 5).data(), 5);
  render_device.present();
  render_device.want_render_mode(5);
  // The applied words are set by hand to values that the reset has to invalidate. For the cull
  // word and the flags only the applied side is set here, and after the reset the wanted side is
  // expected to hold these values.
  render_device.applied_render_mode = 5;
  render_device.applied_cull_word = 0x100;
  render_device.applied_format = 3;
  render_device.applied_flags = 0x20;
  render_device.light_slots = 4;
  gpu_recorder.log.clear();

  render_device.device->simulate_device_loss();
  // The release half runs in full although the reset fails: phase 0 goes through the records in
  // reverse order of registration, the buffers are given up, and no phase 1 follows.
  gpu_recorder.failures["Reset"] = D3DERR_DEVICELOST;
  render_device.reset_device();
  EXPECT_EQ(RestoreLog::calls(), (std::vector<std::string>{"c0:3", "b0:2", "a0:1"}));
  EXPECT_EQ(render_device.test_device(), 1);  // a failed reset leaves the device lost
  EXPECT_EQ(render_device.vertex_buffers[0], nullptr);
  gpu_recorder.failures.clear();
  RestoreLog::calls().clear();
  gpu_recorder.log.clear();

  render_device.reset_device();  // released twice without a phase 1 between: tolerated
  // A callback must therefore cope with phase 0 twice in a row. Phase 1 runs in order of
  // registration, so what was registered first is restored first and released last.
  EXPECT_EQ(RestoreLog::calls(), (std::vector<std::string>{"c0:3", "b0:2", "a0:1", "a1:1", "b1:2", "c1:3"}));
  std::vector<std::string> order;
  for (const std::string& l : gpu_recorder.log)
    if (l == "callback" || l.rfind("Reset", 0) == 0 || l.rfind("CreateVertexBuffer", 0) == 0 ||
        l.rfind("CreateDepthStencilSurface", 0) == 0 || l.rfind("CreateTexture", 0) == 0)
      order.push_back(l.substr(0, l.find(' ')));
  // Phase 1 runs right after Reset and before the rings are created again, so a callback cannot
  // append vertices at that point. The extra targets come last.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "callback", "callback", "callback", "Reset", "callback", "callback", "callback",
                       "CreateVertexBuffer", "CreateVertexBuffer", "CreateVertexBuffer", "CreateVertexBuffer",
                       "CreateVertexBuffer", "CreateVertexBuffer", "CreateVertexBuffer", "CreateVertexBuffer",
                       "CreateVertexBuffer", "CreateDepthStencilSurface", "CreateTexture"}));
  EXPECT_EQ(gpu_recorder.count("ResetRefused"), 0);
  EXPECT_EQ(render_device.test_device(), 0);
  EXPECT_NE(render_device.back_surface, nullptr);
  EXPECT_NE(render_device.depth_surface, nullptr);
  // The extra targets are made again in the sizes they had, without their owners asking.
  EXPECT_EQ(render_device.depth_target.width, 1024);
  EXPECT_EQ(render_device.render_texture.height, 256);
  EXPECT_EQ(render_device.present_count, 0u);
  EXPECT_EQ(render_device.light_slots, 0u);
  // Every cached word is applied again at the next draw.
  EXPECT_EQ(render_device.applied_render_mode, 242u);
  EXPECT_EQ(render_device.wanted_render_mode, 5u);
  EXPECT_EQ(render_device.applied_cull_word, 0xFFFFFFFFu);
  EXPECT_EQ(render_device.wanted_cull_word, 0x100u);
  EXPECT_EQ(render_device.applied_format, 255);
  EXPECT_EQ(render_device.wanted_format, 3);
  EXPECT_EQ(render_device.applied_flags, 0xFF000000u);
  EXPECT_EQ(render_device.wanted_flags, 0x20u);
  EXPECT_EQ(render_device.dirty, 1);
  uint32_t cull = 0;
  render_device.device->get_render_state(D3DRS_CULLMODE, &cull);
  EXPECT_EQ(cull, D3DCULL_CW);

  render_device.remove_restore_callback(&b);
  EXPECT_EQ(b.device, nullptr);
  // Removing the middle record joins its neighbours and clears its device, so removing it a second
  // time leaves the list alone.
  EXPECT_EQ(a.next, &c);
  EXPECT_EQ(c.prev, &a);
  render_device.remove_restore_callback(&b);  // not linked: nothing
  render_device.remove_restore_callback(&a);
  render_device.remove_restore_callback(&c);
  EXPECT_EQ(render_device.restore_head, nullptr);
  EXPECT_EQ(render_device.restore_tail, nullptr);
}

TEST_F(CreatedDeviceTest, ResetIsRefusedWhileAnOwnerKeepsDefaultPoolResources) {
  GpuVertexBuffer* kept = nullptr;
  // Created on the device directly, so render_device does not know the buffer and cannot release
  // it. Direct3D refuses a reset while a default pool resource is alive.
  ASSERT_EQ(render_device.device->create_vertex_buffer(64, 0, 0, D3DPOOL_DEFAULT, &kept), D3D_OK);
  render_device.device->simulate_device_loss();
  render_device.reset_device();
  EXPECT_EQ(gpu_recorder.count("ResetRefused"), 1);
  EXPECT_EQ(render_device.test_device(), 1);
  // Once the owner lets go, the next attempt succeeds; the refusal left the device waiting for a
  // reset.
  kept->release();
  render_device.reset_device();
  EXPECT_EQ(render_device.test_device(), 0);
}

TEST_F(CreatedDeviceTest, ExtraTargetFailuresWarn) {
  // Unlike the ring buffers, a missing extra target is not fatal: a message box tells of it and
  // the pointer stays null, so users of these targets have to check for null.
  gpu_recorder.failures["CreateDepthStencilSurface"] = D3DERR_OUTOFVIDEOMEMORY;
  gpu_recorder.failures["CreateTexture"] = D3DERR_OUTOFVIDEOMEMORY;
  render_device.create_depth_target(1024, 1024);
  render_device.create_render_texture(512, 256);
  std::vector<std::string> texts;
  for (const CapturedBox& b : captured_boxes()) texts.push_back(b.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"CreateDepthStencilSurface fails (D3DERR_OUTOFVIDEOMEMORY)",
                                             "CreateTexture fails (D3DERR_OUTOFVIDEOMEMORY)"}));
  EXPECT_EQ(render_device.depth_target.surface, nullptr);
  EXPECT_EQ(render_device.render_texture.texture, nullptr);
}

TEST_F(CreatedDeviceTest, WantedWordsMarkOnlyRealChanges) {
  // The comparison is with the applied value. Asking for 4 marks the device dirty; going back to
  // 3, which is still applied, stores the word without marking, because the device already has
  // that state.
  render_device.applied_render_mode = 3;
  render_device.wanted_render_mode = 3;
  render_device.dirty = 0;
  render_device.want_render_mode(3);
  EXPECT_EQ(render_device.dirty, 0);
  render_device.want_render_mode(4);
  EXPECT_EQ(render_device.dirty, 1);
  render_device.dirty = 0;
  render_device.want_render_mode(3);  // back to the applied value: nothing to apply
  EXPECT_EQ(render_device.wanted_render_mode, 3u);
  EXPECT_EQ(render_device.dirty, 0);
  render_device.want_vertex_format(render_device.wanted_format);
  EXPECT_EQ(render_device.dirty, 0);
  render_device.want_vertex_format(uint8_t(render_device.wanted_format + 1));
  EXPECT_EQ(render_device.dirty, 1);
}

// ---- clip-plane pixel shaders ----

std::string token_bytes(const std::vector<uint32_t>& tokens) {
  // The tokens are written in memory order, four bytes each, which is how the shader files store
  // them.
  std::string s(tokens.size() * 4, '\0');
  std::memcpy(s.data(), tokens.data(), s.size());
  return s;
}

std::vector<uint32_t> clip_shader() {
  using W = GpuPixelShaderWriter;
  // A small stream with the texkill that does the clipping: it samples texture 0, drops the pixel
  // when a coordinate of stage 1 is negative, and multiplies the sample by the first input colour.
  return W(1)
      .op(GPU_PS_TEX, {W::dst(GPU_PSR_TEXTURE, 0)})
      .op(GPU_PS_TEXKILL, {W::dst(GPU_PSR_TEXTURE, 1)})
      .op(GPU_PS_MUL, {W::dst(GPU_PSR_TEMP, 0), W::src(GPU_PSR_TEXTURE, 0), W::src(GPU_PSR_INPUT, 0)})
      .finish();
}

// Adds the conditions under which the cache hands out a clip shader: no user clip planes in the
// caps, planes enabled in the render state and the shader files in place.
class ClipShaderTest : public CreatedDeviceTest {
 protected:
  void SetUp() override {
    CreatedDeviceTest::SetUp();
    render_device.caps.max_user_clip_planes = 0;  // a device that clips only through pixel shaders
    std::filesystem::create_directories(dir_ / "SHADER");
    write_file(dir_ / "SHADER" / "clip_at.pso", token_bytes(clip_shader()));
    write_file(dir_ / "SHADER" / "clip_am.pso", token_bytes(clip_shader()));
    // Directory listings are cached, so files written after a listing was taken would not be found
    // without this.
    os::Path::forget_listings();
    render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 1);
    gpu_recorder.log.clear();
  }
  PixelShaderCache& cache() { return *render_device.pixel_shader_cache; }
};

TEST_F(ClipShaderTest, LoadsEachStageModesShaderOnce) {
  // The first argument is the vertex format, the second the stage mode, which becomes the entry's
  // key.
  PixelShaderCache::Entry* at = cache().get_clip_shader(7, 1);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->key, 1u);
  EXPECT_EQ(cache().get_clip_shader(7, 1), at);
  EXPECT_EQ(gpu_recorder.count("CreatePixelShader"), 1);
  PixelShaderCache::Entry* selector = cache().get_clip_shader(7, 0x20020);
  ASSERT_NE(selector, nullptr);
  EXPECT_NE(selector, at);
  ASSERT_NE(cache().get_clip_shader(7, 0x20000), nullptr);
  // Three stage modes are served from only two files, yet each mode gets its own entry and its own
  // shader.
  EXPECT_EQ(gpu_recorder.count("CreatePixelShader"), 3);
  EXPECT_EQ(cache().count, 3);
  EXPECT_EQ(cache().capacity, 4);
  EXPECT_EQ(cache().get_clip_shader(7, 5), nullptr);  // no shader for this stage mode
  EXPECT_EQ(gpu_recorder.count("CreatePixelShader"), 3);
}

TEST_F(ClipShaderTest, ShadersAreOnlyForFormat7WithEnabledPlanesOnDevicesWithoutThem) {
  // From here each condition is broken alone and put back before the next, so that every null has
  // one cause: the format, the enabled planes, the device's own clip planes, the shader version.
  EXPECT_EQ(cache().get_clip_shader(1, 1), nullptr);
  render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 0);
  EXPECT_EQ(cache().get_clip_shader(7, 1), nullptr);
  render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 1);
  render_device.caps.max_user_clip_planes = 6;
  EXPECT_EQ(cache().get_clip_shader(7, 1), nullptr);
  render_device.caps.max_user_clip_planes = 0;
  render_device.caps.pixel_shader_version = d3dps_version(0, 0);
  EXPECT_EQ(cache().get_clip_shader(7, 1), nullptr);
  // The conditions are tested before anything is sent to the device.
  EXPECT_EQ(gpu_recorder.count("CreatePixelShader"), 0);
}

TEST_F(ClipShaderTest, ReloadsAfterAReset) {
  ASSERT_NE(cache().get_clip_shader(7, 1), nullptr);
  render_device.device->simulate_device_loss();
  render_device.reset_device();
  // The reset deletes the cached shader and empties the cache, so an entry pointer must not be
  // kept across a reset.
  EXPECT_EQ(gpu_recorder.count("DeletePixelShader"), 1);
  EXPECT_EQ(cache().count, 0);
  // The reset returned the render states to their defaults; without enabling a plane again the
  // cache would answer null.
  render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 1);
  ASSERT_NE(cache().get_clip_shader(7, 1), nullptr);
  EXPECT_EQ(gpu_recorder.count("CreatePixelShader"), 2);
}

TEST_F(ClipShaderTest, RefusedShaderGivesNoEntry) {
  // A broken stream and a device that refuses the shader both end in null with nothing added to
  // the cache.
  write_file(dir_ / "SHADER" / "clip_at.pso", "\x01\x01\xFF\xFF\x42\x00\x00\x00");  // cut short
  EXPECT_EQ(cache().get_clip_shader(7, 1), nullptr);
  EXPECT_EQ(cache().count, 0);
  gpu_recorder.failures["CreatePixelShader"] = D3DERR_INVALIDCALL;
  EXPECT_EQ(cache().get_clip_shader(7, 0x20000), nullptr);
  EXPECT_EQ(cache().count, 0);
}

TEST_F(ClipShaderTest, ConstantIsWhiteOrTheTextureFactor) {
  PixelShaderCache::Entry* e = cache().get_clip_shader(7, 1);
  ASSERT_NE(e, nullptr);
  // The second argument selects the source: 0 gives white, 1 the texture factor. The factor is
  // ARGB and the constant RGBA, so 0x80FF0033 becomes 1, 0, 0x33 / 255 = 0.2 and 0x80 / 255 =
  // 0.501961. A null entry sends nothing, which is why only two lines are expected.
  cache().set_constants(e, 0);
  render_device.device->set_render_state(D3DRS_TEXTUREFACTOR, 0x80FF0033);
  cache().set_constants(e, 1);
  cache().set_constants(nullptr, 1);
  EXPECT_EQ(gpu_recorder.lines("SetPixelShaderConstant"),
            (std::vector<std::string>{"SetPixelShaderConstant 0 1 1 1 1",
                                      "SetPixelShaderConstant 0 1 0 0.2 0.501961"}));
}

TEST(SampleClipShaders, AreValidPixelShaderStreams) {
  for (const char* name : {"clip_at.pso", "clip_am.pso"}) {
    std::string bytes = read_file(sample_data_dir() / "SHADER" / name);
    // The stream is made of 32-bit tokens; a size that is no multiple of 4 would lose its tail in
    // the division below.
    ASSERT_EQ(bytes.size() % 4, 0u) << name;
    std::vector<uint32_t> tokens(bytes.size() / 4);
    std::memcpy(tokens.data(), bytes.data(), bytes.size());
    GpuPixelShaderProgram program;
    EXPECT_TRUE(
        gpu_translate_pixel_shader(tokens.data(), uint32_t(tokens.size()), d3dps_version(1, 1), &program))
        << name << ": " << program.error;
    EXPECT_EQ(program.stages_sampled, 1u) << name;
    // The kill instruction turns into a discard in the translated shader; without one, nothing
    // would be clipped.
    EXPECT_NE(program.body.find("discard"), std::string::npos) << name;
  }
}

}  // namespace
