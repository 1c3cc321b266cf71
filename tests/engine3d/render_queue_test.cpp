// The render queue: pooled lights, light sets and materials, batches sorted by key, splitting of
// large indexed lists, ageing, and the flush through a scene drawn by a camera with a queue.
#include "engine3d/render_queue.h"

#include <numeric>
#include <string>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

// The frame clock's frame counter.
uint32_t& frame_now = frame_clock.display_frames;

// Runs the queue on its own, without a scene. SetUp puts the shared frame counter back to 0,
// because the ageing tests advance it and entries are aged by it; a value left by an earlier test
// would shift those ages.
class RenderQueueTest : public RecordingSceneTest {
 protected:
  void SetUp() override {
    RecordingSceneTest::SetUp();
    frame_now = 0;
  }
  // Opens one batch the way a caller must: choose the pass, fill the key in place through the
  // returned reference, then open. open_batch() takes no key, so one written after it would come
  // too late for this batch.
  void open(int pass, int32_t light_set, int32_t format, int32_t flags, int32_t material, int32_t type) {
    queue.select_pass(pass);
    BatchKey& k = queue.current_batch_key();
    k = BatchKey{light_set, format, flags, material, type};
    queue.open_batch(0);
  }
  RenderQueue queue;
};

TEST_F(RenderQueueTest, EqualMaterialsShareOneHandle) {
  Texture* t = texture_array.new_texture_2d();
  QueuedMaterial m;
  m.colours.diffuse = {1, 0.5f, 0.25f, 1};
  m.textures[1] = t;
  m.render_mode = 1;
  // 0 means no handle to try first, which is why the first pooled entry is expected to get 1.
  const int32_t h = queue.find_material(0, m);
  EXPECT_EQ(h, 1);
  // One reference belongs to the test and one to the pool. Copying a QueuedMaterial adds none, and
  // neither does finding an equal entry, so the count stays at 2 below.
  EXPECT_EQ(t->ref_count, 2);
  QueuedMaterial same = m;
  EXPECT_EQ(queue.find_material(0, same), h);
  EXPECT_EQ(queue.find_material(h, same), h);
  EXPECT_EQ(t->ref_count, 2);
  struct Case {
    const char* what;
    void (*change)(QueuedMaterial&);
  };
  // Each case changes one field of a fresh copy of m, so a failure names the field that the
  // comparison ignores. The lookup is given h as its first guess: the guess must be compared in
  // full before it is returned.
  const Case cases[] = {
      {"colour", [](QueuedMaterial& x) { x.colours.ambient.g = 0.1f; }},
      {"power", [](QueuedMaterial& x) { x.colours.power = 2.0f; }},
      {"texture", [](QueuedMaterial& x) { x.textures[1] = nullptr; }},
      {"render mode", [](QueuedMaterial& x) { x.render_mode = 2; }},
      {"stage mode", [](QueuedMaterial& x) { x.stage_mode = 3; }},
      {"state c", [](QueuedMaterial& x) { x.state_c = 1; }},
      {"state d", [](QueuedMaterial& x) { x.state_d = 1; }},
      {"pass", [](QueuedMaterial& x) { x.pass = 2; }},
  };
  for (const Case& c : cases) {
    QueuedMaterial other = m;
    c.change(other);
    EXPECT_NE(queue.find_material(h, other), h) << c.what;
  }
  // Clearing must give back whatever references the pool took for m and for the seven variants
  // that still hold t. Only the test's own reference remains, and it is released last.
  queue.clear();
  EXPECT_EQ(t->ref_count, 1);
  texture_array.release(t);
}

TEST_F(RenderQueueTest, LightsAndLightSetsArePooledByContent) {
  Light a, b;
  a.init(Light::POINT);
  b.init(Light::POINT);
  const int32_t ha = queue.add_light(0, a);
  EXPECT_EQ(queue.add_light(0, b), ha);
  b.range = 5;
  // The guess ha is now out of date, since b differs from that entry in its range.
  const int32_t hb = queue.add_light(ha, b);
  EXPECT_NE(hb, ha);
  EXPECT_TRUE(queue.pooled_light(hb)->equals(b));
  Scene scene;
  SceneSector* s = scene.add_sector();
  Light* l = s->add_light();
  l->init(Light::DIRECTIONAL);
  l->queue_handle = queue.add_light(0, *l);
  const int32_t set = queue.add_light_set(0, *s);
  EXPECT_EQ(queue.add_light_set(0, *s), set);
  // The lights are unchanged, so this flag alone must make a different set, even with the old set
  // offered as the guess.
  s->unlit = 1;
  EXPECT_NE(queue.add_light_set(set, *s), set);
}

TEST_F(RenderQueueTest, BatchesStaySortedByKeyAndReopen) {
  // A negative pass is taken as pass 0: the count becomes 1, and this key is the one opened again
  // below under pass 0. Five opens therefore leave four batches.
  open(-3, 2, 1, 0, 1, 4);
  EXPECT_EQ(queue.pass_count(), 1);
  open(0, 1, 4, 0, 2, 4);
  open(0, 1, 1, 8, 1, 4);
  open(0, 1, 1, 0, 3, 4);
  open(0, 2, 1, 0, 1, 4);  // again
  const auto& batches = queue.pass(0).batches;
  ASSERT_EQ(batches.size(), 4u);
  // Light set, vertex format, flags. Flags rank before material: {1, 1, 0} was opened with
  // material 3 and still comes before {1, 1, 8} with material 1.
  const int32_t want[4][3] = {{1, 1, 0}, {1, 1, 8}, {1, 4, 0}, {2, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(batches[static_cast<size_t>(i)].key.light_set, want[i][0]) << i;
    EXPECT_EQ(batches[static_cast<size_t>(i)].key.vertex_format, want[i][1]) << i;
    EXPECT_EQ(batches[static_cast<size_t>(i)].key.flags, want[i][2]) << i;
  }
  // Selecting pass 5 extends the list to six passes, and a skipped one such as pass 3 exists but
  // is empty.
  open(5, 1, 1, 0, 1, 4);
  EXPECT_EQ(queue.pass_count(), 6);
  EXPECT_TRUE(queue.pass(3).batches.empty());
}

TEST_F(RenderQueueTest, LargeIndexedListsAreSplit) {
  std::vector<Vertex36> vertices(5000);
  struct Case {
    const char* what;
    uint32_t vertex_count;
    std::vector<uint16_t> indices;
    std::vector<uint32_t> draws;  // index counts
  };
  // 6666 triangles over few vertices, so only the index limit applies: 16383 indices are 5461
  // whole triangles, and 3615 are left.
  std::vector<uint16_t> small(19998);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint16_t>(i % 100);
  std::vector<uint16_t> fits(300);
  std::iota(fits.begin(), fits.end(), 0);
  // 5000 vertices used in order: each run of triangles must stay within 4096 vertices.
  std::vector<uint16_t> wide;
  // The last triangle starts at 4995, giving 4998 indices. 1365 triangles use 4095 vertices and
  // one more would need 4098, past the 4096 limit, so the split is 4095 + 903.
  for (uint16_t i = 0; i + 2 < 5000; i += 3) wide.insert(wide.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
  const Case cases[] = {
      {"one draw", 300, fits, {300}},
      {"19998 indices over 100 vertices", 100, small, {16383, 3615}},
      {"many vertices", 5000, wide, {4095, 903}},
  };
  for (const Case& c : cases) {
    // A new queue for each case, so that batches[0] holds the draws of this case alone.
    RenderQueue q;
    q.select_pass(1);
    q.current_batch_key() = BatchKey{0, 1, 0, 0, D3DPT_TRIANGLELIST};
    q.open_batch(0);
    q.add_indexed_chunked(vertices.data(), c.vertex_count, c.indices.data(),
                          static_cast<uint32_t>(c.indices.size()), nullptr, 0);
    const RenderQueue::Batch& b = q.pass(1).batches[0];
    std::vector<uint32_t> got;
    for (size_t i = 0; i < b.indexed_cursor; ++i) {
      const RenderQueue::IndexedDraw& d = b.indexed[i];
      got.push_back(d.index_count);
      // Holds only if no triangle is cut in two by a split.
      EXPECT_EQ(d.primitive_count * 3, d.index_count);
      EXPECT_LE(d.vertex_count, 4096u) << c.what;
      // The vertex range covers every index of the draw.
      for (uint32_t k = 0; k < d.index_count; ++k) {
        const uint16_t v = d.indices[d.first_index + k];
        EXPECT_GE(v, d.low);
        EXPECT_LT(v, d.low + d.vertex_count);
      }
    }
    EXPECT_EQ(got, c.draws) << c.what;
  }
}

TEST_F(RenderQueueTest, BatchesAndPoolEntriesAgeOut) {
  QueuedMaterial m;
  Texture* t = texture_array.new_texture_2d();
  m.textures[0] = t;
  const int32_t h = queue.find_material(0, m);
  // Both batches date from frame 0. At frame 3 the second is three frames old and stays; at frame
  // 4 it is dropped, while the first was refreshed at frame 3.
  open(1, 0, 1, 0, h, 4);
  open(1, 0, 4, 0, h, 4);
  for (frame_now = 1; frame_now <= 3; ++frame_now) {
    // Having h in the key does not count as a use of the material: it still ages from frame 0
    // although this batch is reopened each frame.
    open(1, 0, 1, 0, h, 4);  // refreshed every frame; the other is not
    queue.reset_frame();
    EXPECT_EQ(queue.pass(1).batches.size(), 2u) << frame_now;
  }
  frame_now = 4;
  queue.reset_frame();
  EXPECT_EQ(queue.pass(1).batches.size(), 1u);
  EXPECT_EQ(queue.pass(1).batches[0].key.vertex_format, 1);
  // The material was last used at frame 0: dropped after more than three frames, its texture freed.
  EXPECT_EQ(queue.pooled_material(h), nullptr);
  EXPECT_EQ(t->ref_count, 1);
  texture_array.release(t);
}

// Two sectors of two meshes each, drawn through a camera with a queue.
class QueuedSceneTest : public RenderQueueTest {
 protected:
  void SetUp() override {
    RenderQueueTest::SetUp();
    camera.init();
    camera.set_viewport(nullptr, nullptr, 0, 0, 1023, 767);
    camera.set_scene(&scene);
    CameraView v;
    v.target = {100, 50, 50};
    v.distance = 300;
    camera.set_view(v);
    // The sectors lie side by side, x 0 to 100 and 100 to 200, and the camera targets their shared
    // border at x = 100.
    for (int i = 0; i < 2; ++i) {
      SceneSector* s = scene.add_sector();
      BBox b;
      b.min = {i * 100.0f, 0, 0};
      b.max = {i * 100.0f + 100, 100, 100};
      s->init(b);
      auto* mesh = new TestMesh("mesh" + std::to_string(i));
      mesh->add_quad({i * 100.0f + 10, 10, 0}, {i * 100.0f + 90, 10, 0}, {i * 100.0f + 90, 90, 0},
                     {i * 100.0f + 10, 90, 0}, {0, 0, 1});
      s->set_mesh(mesh);
      s->add_light()->init(Light::POINT);
    }
    // The sectors' point lights are initialised alike, so this flag is what sets their light sets
    // apart; the batch counts below depend on it.
    scene.sector(2)->unlit = 1;
    scene.add_light()->init(Light::DIRECTIONAL);
    camera.enable_render_queue(1);
  }
  void TearDown() override {
    scene.free_all();
    camera.deinit();
    RenderQueueTest::TearDown();
  }
  Scene scene;
  Camera camera;
};

TEST_F(QueuedSceneTest, QueuedMeshesAreDrawnByTheFlushGroupedByLightSet) {
  scene.render(camera);
  EXPECT_EQ(log_count("mesh0 queue 1"), 1);
  EXPECT_EQ(log_count("mesh1 queue 1"), 1);
  // The opaque pass leaves the meshes to the queue; the transparent pass draws them itself.
  EXPECT_EQ(log_count("mesh0 render 1"), 0);
  EXPECT_EQ(log_count("mesh0 render 2"), 1);
  EXPECT_EQ(gpu_recorder.count("DrawPrimitive 4"), 2);
  RenderQueue* q = camera.get_render_queue();
  ASSERT_EQ(q->pass_count(), 2);
  // One material for both meshes, two light sets: two batches of one draw each.
  EXPECT_EQ(q->pass(1).batches.size(), 2u);
  EXPECT_EQ(q->material_pool_size(), 1);
  EXPECT_EQ(q->light_set_pool_size(), 2);
  // After the view every light is off again.
  for (uint32_t i = 0; i < 8; ++i) {
    // Starts at 0 so that a slot whose query fails without writing a value counts as off.
    int32_t on = 0;
    dev()->get_light_enable(i, &on);  // fails for a slot never used
    EXPECT_EQ(on, 0) << i;
  }
  // The next frame reuses the records.
  frame_now = 1;
  // Without this the draws of the first frame would be counted again. One frame later is also well
  // within the age limit, so both batches are still there to reuse.
  gpu_recorder.log.clear();
  scene.render(camera);
  EXPECT_EQ(gpu_recorder.count("DrawPrimitive 4"), 2);
  EXPECT_EQ(q->pass(1).batches.size(), 2u);
  // A second record here would mean that the new frame was appended to the old one.
  EXPECT_EQ(q->pass(1).batches[0].plain.size(), 1u);
}

TEST_F(QueuedSceneTest, FlushQueueFillsTheQueueWithoutDrawing) {
  camera.flush_queue();
  EXPECT_EQ(log_count("mesh0 queue 1"), 1);
  EXPECT_EQ(gpu_recorder.count("DrawPrimitive"), 0);
  camera.enable_render_queue(0);
  EXPECT_EQ(camera.get_render_queue(), nullptr);
  // With the queue disabled this must do nothing: the log is cumulative, so a count still at 1
  // shows that the mesh was not queued again.
  camera.flush_queue();
  EXPECT_EQ(log_count("mesh0 queue 1"), 1);
}

}  // namespace
