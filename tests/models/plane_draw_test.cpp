// Mesh drawing on the recording device: the level-of-detail choice, buffers and their failures,
// passes, the default material, projected reflections, queued drawing, flip-books and bone
// constants.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine3d/render_device.h"
#include "engine3d/render_queue.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "models/actor.h"
#include "models/actor_def.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "tests/engine3d/recording_device.h"
#include "tests/models/mesh_fixtures.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"

namespace {

TEST(LevelOfDetail, ChosenByDistanceFromTheOwnersSphere) {
  // The expected levels fit bands whose limits double from the base distance of 100: level 1 from
  // 100, 2 from 200, 3 from 400, 4 from 800. Only children 1 and 2 exist although levels up to 4
  // come back, so get_lod_plane must answer 3 and 4 with the coarsest child there is.
  Plane p(1, 0);
  p.init(0, 0, 1, 1);
  Plane* one = p.set_lod_plane(1, nullptr);
  Plane* two = p.set_lod_plane(2, nullptr);
  p.set_lod_levels(2, 100.0f);
  p.queue_class = 4;
  ActorDef def;
  Sphere model_sphere;
  // The sphere centre is in the model's space; with the actor's frame at x = 1000 it lands at
  // (1000, 0, 10). The camera is placed at the same y and z, so its offset along x is exactly the
  // distance under test.
  model_sphere.centre = D3DVECTOR{0, 0, 10};
  auto* shape = new Plane(1, 0);
  shape->init(0, 0, 1, 1);
  def.create_from_plane(shape, &model_sphere);
  Actor actor;
  Frame actor_frame;
  matrix_translation(actor_frame.local, D3DVECTOR{1000, 0, 0});
  actor.frame = &actor_frame;
  actor.definition = &def;
  p.set_owner(&actor);
  EyeCamera camera;
  struct Case {
    float distance;
    int32_t level;
    Plane* drawn;
  };
  const Case cases[] = {{0, 0, nullptr}, {99, 0, nullptr}, {100, 1, one}, {199, 1, one},
                        {250, 2, two},   {450, 3, two},    {900, 4, two}, {5000, 4, two}};
  for (const Case& c : cases) {
    camera.place(D3DVECTOR{1000 + c.distance, 0, 10});
    const int32_t level = p.select_lod(camera);
    EXPECT_EQ(level, c.level) << c.distance;
    EXPECT_EQ(level ? p.get_lod_plane(level, 1) : nullptr, c.drawn) << c.distance;
  }
  // No owner, no levels or no actor plane: always the plane itself.
  p.queue_class = 0;
  // The camera still stands where the last case left it, 5000 away, where the level was 4. The 0
  // here can therefore only come from the cleared queue_class, and the next one only from the
  // missing owner.
  EXPECT_EQ(p.select_lod(camera), 0);
  p.queue_class = 4;
  p.set_owner(nullptr);
  EXPECT_EQ(p.select_lod(camera), 0);
}

// Gives each test a device that records its calls as text lines instead of drawing, plus one
// static plane. Tests check what reached the device by counting or comparing those lines.
class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    // Cleared after the device is created, so that the calls made during creation do not enter a
    // test's counts.
    gpu_recorder.log.clear();
    use_test_imports();
    clock = 0;
  }
  void TearDown() override {
    use_test_imports();
    // The plane may still hold buffers made by the recording device, so it is freed before that
    // backend is left.
    plane.free();
    leave_recording_backend();
  }
  GpuDevice* dev() { return render_device.device; }
  int draws() { return gpu_recorder.count("DrawIndexedPrimitive") + gpu_recorder.count("DrawPrimitive"); }

  // The frame clock's game time.
  static inline uint32_t& clock = frame_clock.game_ms;
  // With 0 as the second argument the plane keeps vertex and index buffers of its own; the dynamic
  // planes below pass 1 and create no vertex buffer.
  Plane plane{1, 0};
  EyeCamera camera;
};

TEST_F(DrawTest, StaticBuffersAreFilledOnceAndAfterChanges) {
  plane.init(0, 0, 2, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  add_quad(plane, 2, 0, 3, 1, 1);
  plane.group_by_material(1);
  plane.render(camera, 1, 0);
  EXPECT_EQ(gpu_recorder.count("CreateVertexBuffer"), 1);
  // Two quads of 4 vertices at 36 bytes each: 8 * 36 = 288.
  EXPECT_NE(gpu_recorder.lines("CreateVertexBuffer")[0].find(" 288 "), std::string::npos);
  EXPECT_EQ(gpu_recorder.count("CreateIndexBuffer"), 1);
  // One draw per material group with its vertex range.
  const auto draws = gpu_recorder.lines("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  // The numbers are primitive type (4, a triangle list), lowest vertex, vertex count, first index
  // and primitive count. The second quad starts at vertex 4 and, after two triangles of three
  // indices, at index 6.
  EXPECT_EQ(draws[0], "DrawIndexedPrimitive 4 0 4 0 2");
  EXPECT_EQ(draws[1], "DrawIndexedPrimitive 4 4 4 6 2");
  // Triangles are counted here, not draw calls: two draws of 2 make 4.
  EXPECT_EQ(render_device.frame_counters[0], 4u);
  gpu_recorder.log.clear();
  plane.render(camera, 1, 0);
  // Nothing changed since the first render, so the buffers are drawn as they are. After
  // mark_changed the vertex buffer is locked and refilled once, but not created again, as its size
  // is the same.
  EXPECT_EQ(gpu_recorder.count("LockVertexBuffer"), 0);
  plane.mark_changed(Plane::CHANGE_VERTICES);
  plane.render(camera, 1, 0);
  EXPECT_EQ(gpu_recorder.count("LockVertexBuffer"), 1);
  EXPECT_EQ(gpu_recorder.count("CreateVertexBuffer"), 0);
}

TEST_F(DrawTest, BufferFailuresAreFatalWithTheDeviceText) {
  plane.init(0, 0, 1, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  // An entry in failures makes the device call of that name return the given error until the entry
  // is cleared.
  gpu_recorder.failures["CreateVertexBuffer"] = D3DERR_OUTOFVIDEOMEMORY;
  EXPECT_FATAL_CONTAINS(plane.render(camera, 1, 0), "Cannot create vertex buffer (");
  gpu_recorder.failures.clear();
  gpu_recorder.failures["LockIndexBuffer"] = D3DERR_INVALIDCALL;
  // This render follows one that failed halfway. It has to create the vertex buffer anew before it
  // can reach the index buffer lock, so the earlier failure must leave the plane able to try
  // again.
  EXPECT_FATAL_CONTAINS(plane.render(camera, 1, 0), "Cannot lock index buffer (");
  gpu_recorder.failures.clear();
}

TEST_F(DrawTest, DeviceLossReleasesAndResetRebuilds) {
  plane.init(0, 0, 1, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  plane.render(camera, 1, 0);
  ASSERT_NE(plane.vertex_buffer, nullptr);
  // The second argument picks the direction: 0 releases the buffers, 1 builds them again at once,
  // without waiting for the next render.
  Plane::release_buffers(&plane, 0, 0);
  EXPECT_EQ(plane.vertex_buffer, nullptr);
  EXPECT_EQ(plane.index_buffer, nullptr);
  Plane::release_buffers(&plane, 1, 0);
  EXPECT_NE(plane.vertex_buffer, nullptr);
  plane.on_device_lost();
  EXPECT_EQ(plane.vertex_buffer, nullptr);
  EXPECT_EQ(plane.restore_record.device, nullptr);
}

TEST_F(DrawTest, PassTwoStateFollowsTheMaterials) {
  plane.init(0, 0, 1, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  plane.material(0).pass = 2;
  plane.render(camera, 1, 0);
  EXPECT_EQ(draws(), 0);
  // 0 lets pass 2 draw; 1, seen further down, records that no material needs pass 2, so that
  // render can leave at once.
  EXPECT_EQ(plane.pass2_state, 0);
  plane.render(camera, 2, 0);
  EXPECT_EQ(draws(), 1);
  // The only pass-2 material leaves: after the next buffer update pass 2 draws nothing.
  plane.material(0).pass = 1;
  // Writing a material's pass directly does not tell the plane anything. pass2_state is worked out
  // again only when the buffers are updated, which needs the change mark first.
  plane.mark_changed(Plane::CHANGE_VERTICES);
  plane.update_buffers();
  EXPECT_EQ(plane.pass2_state, 1);
  gpu_recorder.log.clear();
  plane.render(camera, 2, 0);
  EXPECT_EQ(draws(), 0);
  EXPECT_EQ(plane.uses_state(1), 1);
  EXPECT_EQ(plane.uses_state(3), 0);
}

TEST_F(DrawTest, UnknownMaterialIdsDrawWithTheDefaultMaterial) {
  plane.init(0, 0, 2, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  plane.material(0).set_diffuse(0xFF0000FF);
  // Moves the quad's second triangle to material id 7 while the plane has only materials 0 and 1.
  // The quad then takes two draws, one for each id.
  plane.set_triangle(1, 7, 1, 2, 3);
  plane.render(camera, 1, 0);
  EXPECT_EQ(gpu_recorder.count("DrawIndexedPrimitive"), 2);
  GpuMaterial m;
  dev()->get_material(&m);
  // The device still holds the material of the last draw. Material 0 is pure blue with red 0, so a
  // red of 240/255 proves that the default material replaced it.
  EXPECT_NEAR(m.diffuse.r, 240 / 255.0, 1e-6);
  EXPECT_NEAR(m.diffuse.b, 240 / 255.0, 1e-6);
}

TEST_F(DrawTest, ProjectedReflectionOnlyWithWaterDetailTwo) {
  plane.init(0, 0, 1, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  plane.material(0).set_reflection(0xFFFFFFFF, 0.5f);
  plane.projected_stages[0] = 1;
  plane.texture_matrices[0].m[3][0] = 0.25f;
  const std::string projected = "SetTextureStageState 1 24 260";  // COUNT4 | PROJECTED
  for (int32_t detail : {0, 1, 2}) {
    // Static so that the lambda can read it without a capture and still convert to a plain
    // function pointer.
    static int32_t current;
    current = detail;
    models_imports.water_detail = [] { return current; };
    gpu_recorder.log.clear();
    plane.render(camera, 1, 0);
    EXPECT_EQ(gpu_recorder.count(projected), detail == 2 ? 1 : 0) << detail;
    // Undone after the draw.
    uint32_t flags = 99;
    dev()->get_texture_stage_state(1, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, uint32_t(D3DTTFF_DISABLE));
  }
}

TEST_F(DrawTest, DynamicPlanesDrawMixedPrimitivesByRuns) {
  Plane dynamic(4, 1);
  // Room for 8 vertices and 6 primitives, with one material and one frame. Triangles, lines and
  // points share the one primitive table, and neighbours of the same kind form a run that is drawn
  // in one call.
  dynamic.init(8, 6, 1, 1);
  dynamic.set_triangle(0, 0, 0, 1, 2);
  dynamic.set_triangle(1, 0, 1, 2, 3);
  dynamic.set_line(2, 0, 4, 5);
  dynamic.set_point(3, 0, 5);
  dynamic.set_point(4, 0, 6);
  dynamic.set_point(5, 0, 7);
  dynamic.render(camera, 1, 0);
  EXPECT_EQ(gpu_recorder.count("CreateVertexBuffer"), 0);
  const auto indexed = gpu_recorder.lines("DrawIndexedPrimitive");
  ASSERT_EQ(indexed.size(), 2u);
  // The first 25 characters cover the call name, the primitive type and the lowest vertex, and the
  // tail is the primitive count. The numbers between them are left unchecked.
  EXPECT_EQ(indexed[0].substr(0, 25), "DrawIndexedPrimitive 4 0 ");
  EXPECT_EQ(indexed[0].substr(indexed[0].size() - 2), " 2");
  EXPECT_EQ(indexed[1].substr(0, 25), "DrawIndexedPrimitive 2 0 ");
  const auto points = gpu_recorder.lines("DrawPrimitive");
  ASSERT_EQ(points.size(), 1u);  // three consecutive points in one call
  EXPECT_EQ(points[0].substr(points[0].size() - 2), " 3");
}

// One queued draw as "low count first indices primitives bones", with its frame and buffers.
std::string draw_text(const RenderQueue::IndexedDraw& d) {
  return std::to_string(d.low) + " " + std::to_string(d.vertex_count) + " " + std::to_string(d.first_index) +
         " " + std::to_string(d.index_count) + " " + std::to_string(d.primitive_count) + " " +
         std::to_string(d.bone_count);
}

TEST_F(DrawTest, QueuedDrawingHandsTheWholeRangeWithoutGrouping) {
  plane.init(0, 0, 3, 1);
  plane.queue_class = 4;
  add_quad(plane, 0, 0, 1, 1, 0);
  add_quad(plane, 2, 0, 3, 1, 2);
  plane.material(2).set_diffuse(0xFF00FF00);
  RenderQueue queue;
  queue.current_batch_key().light_set = 3;  // written by the sector before the mesh queues
  plane.queue_render(queue, camera, 1);
  // The plane's queue_class of 4 names the pass, and the queue grows to hold it: passes 0 to 4
  // make 5.
  ASSERT_EQ(queue.pass_count(), 5);
  const auto& batches = queue.pass(4).batches;
  ASSERT_EQ(batches.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const RenderQueue::Batch& b = batches[size_t(i)];
    EXPECT_EQ(b.key.light_set, 3);
    EXPECT_EQ(b.key.vertex_format, 1);
    EXPECT_EQ(b.key.flags, 0);
    // The key holds the material's number in the queue's pool, which starts at 1, not its id in
    // the mesh: mesh materials 0 and 2 become 1 and 2, and the unused material 1 takes no number.
    EXPECT_EQ(b.key.material, i + 1);
    EXPECT_EQ(b.key.primitive_type, int32_t(D3DPT_TRIANGLELIST));
    ASSERT_EQ(b.indexed_cursor, 1u);
    const RenderQueue::IndexedDraw& d = b.indexed[0];
    // Before grouping, the vertex range of each material is unknown, so both draws name all 8
    // vertices and differ only in their first index, 0 and 6. The final 1 is the single frame
    // handed over as a bone.
    EXPECT_EQ(draw_text(d), i == 0 ? "0 8 0 6 2 1" : "0 8 6 6 2 1");
    EXPECT_EQ(d.vertex_buffer, plane.vertex_buffer);
    EXPECT_EQ(d.index_buffer, plane.index_buffer);
    EXPECT_EQ(d.frame, plane.get_frame(0));
  }
  ASSERT_NE(queue.pooled_material(2), nullptr);
  EXPECT_NEAR(queue.pooled_material(2)->colours.diffuse.g, 1.0f, 1e-6);
  EXPECT_NEAR(queue.pooled_material(2)->colours.diffuse.r, 0.0f, 1e-6);
  EXPECT_EQ(plane.queue_slots_valid, 1);
  // The plane remembers the pool number found for each of its materials, indexed by mesh material
  // id.
  EXPECT_EQ(plane.queue_slots[2], 2);
  // With the grouping tables the ranges narrow; an owner actor of kind 11 files pass 20; world-space
  // vertices hand no frames.
  Actor actor;
  actor.kind = 11;
  plane.set_owner(&actor);
  plane.group_by_material(1);
  plane.in_world_space = 1;
  plane.queue_render(queue, camera, 1);
  // queue_class is still 4, so the owner's kind takes precedence over it. Pass 20 being the
  // highest gives a count of 21.
  ASSERT_EQ(queue.pass_count(), 21);
  const auto& grouped = queue.pass(20).batches;
  ASSERT_EQ(grouped.size(), 2u);
  EXPECT_EQ(draw_text(grouped[0].indexed[0]), "0 4 0 6 2 0");
  EXPECT_EQ(draw_text(grouped[1].indexed[0]), "4 4 6 6 2 0");
  EXPECT_EQ(grouped[0].indexed[0].frame, nullptr);
}

TEST_F(DrawTest, QueuedMaterialsEqualByContentShareOneBatch) {
  plane.init(0, 0, 2, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  add_quad(plane, 2, 0, 3, 1, 1);
  RenderQueue queue;
  plane.queue_render(queue, camera, 1);
  // Both materials are untouched and so equal in content. They share one pool entry and one batch,
  // yet stay two draws, because each keeps its own index range.
  EXPECT_EQ(queue.material_pool_size(), 1);
  ASSERT_EQ(queue.pass(0).batches.size(), 1u);
  const RenderQueue::Batch& b = queue.pass(0).batches[0];
  ASSERT_EQ(b.indexed_cursor, 2u);
  EXPECT_EQ(draw_text(b.indexed[0]), "0 8 0 6 2 1");
  EXPECT_EQ(draw_text(b.indexed[1]), "0 8 6 6 2 1");
  // Materials of another pass queue nothing in this one.
  RenderQueue transparent;
  plane.queue_render(transparent, camera, 2);
  EXPECT_EQ(transparent.pass_count(), 0);
}

TEST_F(DrawTest, QueuedDynamicPlanesHandArraysByRunsOfKind) {
  Plane dynamic(4, 1);
  dynamic.init(8, 6, 1, 1);
  dynamic.set_triangle(0, 0, 0, 1, 2);
  dynamic.set_triangle(1, 0, 1, 2, 3);
  dynamic.set_line(2, 0, 4, 5);
  dynamic.set_point(3, 0, 6);
  dynamic.set_point(4, 0, 7);
  dynamic.mark_changed(Plane::CHANGE_ALL);
  RenderQueue queue;
  dynamic.queue_render(queue, camera, 1);
  ASSERT_EQ(queue.pass_count(), 1);
  const auto& batches = queue.pass(0).batches;
  // Sorted by primitive type: points (1), lines (2), triangles (4).
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].key.primitive_type, int32_t(D3DPT_POINTLIST));
  // Unlike in direct drawing, where neighbouring points merge into one call, each queued point is
  // an entry of its own that points at its vertex.
  ASSERT_EQ(batches[0].plain_cursor, 2u);
  int32_t stride = 0;
  const uint8_t* vertices = dynamic.get_vertices(&stride);
  EXPECT_EQ(batches[0].plain[0].vertices, vertices + 6 * stride);
  EXPECT_EQ(batches[0].plain[1].vertices, vertices + 7 * stride);
  EXPECT_EQ(batches[1].key.primitive_type, int32_t(D3DPT_LINELIST));
  ASSERT_EQ(batches[1].indexed_cursor, 1u);
  // Each primitive takes three index slots whatever its kind, so the line, third in the table,
  // starts at index 2 * 3 = 6 although it uses only two indices.
  EXPECT_EQ(draw_text(batches[1].indexed[0]), "0 8 6 2 1 1");
  EXPECT_EQ(batches[2].key.primitive_type, int32_t(D3DPT_TRIANGLELIST));
  EXPECT_EQ(draw_text(batches[2].indexed[0]), "0 8 0 6 2 1");
  // The queue keeps pointers into the plane's own arrays rather than copies, so the plane must
  // stay alive and unchanged until the queue has been drawn.
  EXPECT_EQ(batches[2].indexed[0].indices, dynamic.triangles);
  EXPECT_EQ(batches[2].indexed[0].vertex_buffer, nullptr);
  dynamic.free();
}

TEST_F(DrawTest, FlipBookCyclesOneStepPerFrameTime) {
  Texture* frames[3] = {named_texture("FLIP1"), named_texture("FLIP2"), named_texture("FLIP3")};
  models_imports.texture_effect = [](int32_t record, int32_t variant, MeshEffectRow& row) {
    // Only record 5 with variant 2 has an effect. Both are packed in the material's stage_mode set
    // below, 0x01020005: the 5 at its low end and the 02 byte above it.
    if (record != 5 || variant != 2) return 0;
    row.stage_count = 1;
    row.stages[0].frame_count = 3;
    row.stages[0].frame_time = 100.0f;
    // Frame names are the base name followed by a number from 1, so FLIP leads to FLIP1, FLIP2 and
    // FLIP3.
    std::snprintf(row.stages[0].base_name, sizeof row.stages[0].base_name, "FLIP");
    return 1;
  };
  plane.init(0, 0, 1, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  plane.material(0).stage_mode = 0x01020005;
  plane.material(0).set_texture(0, frames[0]);
  struct Step {
    uint32_t time;
    const char* shown;
  };
  // The step at 200 comes only 50 after the render at 150, yet the picture changes: time is
  // counted from when the last step was due, 100, not from the last render. At 300 the book wraps
  // to its first frame.
  const Step steps[] = {{0, "FLIP1"},   {99, "FLIP1"},  {100, "FLIP2"}, {150, "FLIP2"},
                        {200, "FLIP3"}, {300, "FLIP1"}, {400, "FLIP2"}};
  for (const Step& s : steps) {
    clock = s.time;
    plane.render(camera, 1, 0);
    ASSERT_NE(plane.material(0).textures[0], nullptr);
    EXPECT_STREQ(plane.material(0).textures[0]->name, s.shown) << s.time;
  }
  EXPECT_EQ(plane.material(0).frame_times[0], 400u);
  plane.free();
  for (Texture* t : frames) {
    // Freeing the plane gives back whatever references the material and the flip-book took,
    // leaving only the test's own, which is released next.
    EXPECT_EQ(t->ref_count, 1);
    texture_array.release(t);
  }
}

TEST_F(DrawTest, SkinnedFormatUploadsTheFramesAsBoneConstants) {
  Plane skinned(7, 0);
  skinned.init(3, 1, 1, 2);
  skinned.set_triangle(0, 0, 0, 1, 2);
  matrix_translation(skinned.get_frame(1)->local, D3DVECTOR{4, 5, 6});
  // The local matrix was written directly, so the frame must be told to work out its world matrix
  // again.
  skinned.get_frame(1)->invalidate();
  skinned.render(camera, 1, 0);
  // The text is matched as a prefix, so this gathers registers 20 to 29 as well as 2.
  const auto constants = gpu_recorder.lines("SetVertexShaderConstant 2");
  // Frame 1 at registers 20..22, transposed: row 0 of the transpose is column 0 (1, 0, 0, 4).
  bool found = false;
  for (const std::string& line : constants)
    if (line == "SetVertexShaderConstant 20 1 0 0 4") found = true;
  EXPECT_TRUE(found);
  EXPECT_EQ(gpu_recorder.count("SetVertexShaderConstant 21 0 1 0 5"), 1);
}

TEST_F(DrawTest, StripsAreNeverDrawn) {
  plane.init(0, 0, 1, 1);
  add_quad(plane, 0, 0, 1, 1, 0);
  // A strip of 2 triangles needs 2 + 2 = 4 indices.
  const int32_t at = plane.add_strip_indices(0, 2);
  for (int k = 0; k < 4; ++k) plane.strip_indices[at + k] = uint16_t(k);
  plane.set_use_strips(1);
  plane.render(camera, 1, 0);
  EXPECT_EQ(plane.use_strips, 0);
  // Type 4 is a triangle list, where a strip would show as 5: the plane draws its ordinary
  // triangles despite the strip data and the request for strips.
  EXPECT_EQ(gpu_recorder.lines("DrawIndexedPrimitive"),
            std::vector<std::string>{"DrawIndexedPrimitive 4 0 4 0 2"});
}

}  // namespace
