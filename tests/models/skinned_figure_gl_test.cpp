// The sample figure ("MODEL\UNIT\FIGURE.AM1") drawn headless: two poses give two pictures, and one
// pose drawn through the processor's deformation and through the skinning vertex shader gives
// the same picture within a tolerance. Frames are written as PNG beside the test output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/texture_array.h"
#include "game/config.h"
#include "models/bone_tree.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/plane.h"
#include "models/skin.h"
#include "platform/os/os_path.h"
#include "tests/models/gl_scene.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/gl_device.h"
#include "tests/support/png_image.h"
#include "tests/support/test_imports.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/mesh_file_writer.h"

namespace {

constexpr uint32_t BACKGROUND = 0xFF303840;

// A rotation of `angle` radians about the X axis (row vectors).
D3DMATRIX rotation_x(float angle) {
  D3DMATRIX m;
  matrix_identity(m);
  m.m[1][1] = std::cos(angle);
  m.m[1][2] = std::sin(angle);
  m.m[2][1] = -std::sin(angle);
  m.m[2][2] = std::cos(angle);
  return m;
}

class SkinnedFigureGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = read_file(source_dir() / "sample/models/FIGURE.txt");
    figure_ = build_data::parse_model_description(text, "FIGURE.txt");
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    texture_array.init(config.texture_detail);
    use_test_imports();
  }
  void TearDown() override {
    software_.free();
    hardware_.free();
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    render_device.release();
    cwd_.reset();
    os::Path::forget_listings();
    leak_check_now();
  }

  // Loads the figure and links its Frames as the description's skeleton.
  void load(Model& m, int allow_hw) {
    m.load("MODEL\\UNIT\\FIGURE.AM1", 1, allow_hw);
    ASSERT_EQ(m.loaded, 1);
    BoneTree tree;
    tree.resize(int32_t(figure_.bones.size()));
    for (size_t i = 0; i < figure_.bones.size(); ++i) tree.set_parent(int32_t(i), figure_.bones[i].parent);
    ASSERT_EQ(m.copy_bone_tree(tree), 1);
    m.link_skeleton_frames();
  }

  // Each bone turned by its angle about X at its joint; the rest of the skeleton follows.
  void pose(Model& m, const std::vector<float>& angles) {
    for (size_t i = 0; i < figure_.bones.size(); ++i) {
      const auto& b = figure_.bones[i];
      const std::array<float, 3> origin =
          b.parent >= 0 ? figure_.bones[size_t(b.parent)].position : std::array<float, 3>{0, 0, 0};
      D3DMATRIX local = rotation_x(i < angles.size() ? angles[i] : 0.0f);
      local.m[3][0] = b.position[0] - origin[0];
      local.m[3][1] = b.position[1] - origin[1];
      local.m[3][2] = b.position[2] - origin[2];
      m.plane->frames[i].local = local;
      m.plane->frames[i].invalidate();
    }
    m.skin->deform(*m.plane);
    // Hardware-skinned vertices come out of the shader in world space.
    if (m.plane->vertex_format == 7) m.plane->in_world_space = 1;
  }

  std::vector<uint32_t> draw(Model& m) {
    GlCamera camera;
    camera.look(D3DVECTOR{-330, 0, 95}, 0.0f, 0.0f);
    GpuLight light;
    light.type = D3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.6f, 0.3f, -0.5f};
    // Lights are taken through the device's slots, where the skinning shaders look for them.
    if (!light_slot_) light_slot_ = int32_t(render_device.alloc_light_index()) + 1;
    render_device.device->set_light(uint32_t(light_slot_ - 1), &light);
    render_device.device->light_enable(uint32_t(light_slot_ - 1), 1);
    render_device.device->set_render_state(D3DRS_AMBIENT, 0xFF404040);
    return draw_frame(camera, {m.plane}, BACKGROUND);
  }

  // Draws with one light set straight in device slot `slot` (none when `lit` is false), as code that
  // does not go through the render device's light slots sets it.
  std::vector<uint32_t> draw_with_device_light(Model& m, uint32_t slot, bool lit) {
    GlCamera camera;
    camera.look(D3DVECTOR{-330, 0, 95}, 0.0f, 0.0f);
    GpuLight light;
    light.type = D3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 1};
    light.direction = {0.6f, 0.3f, -0.5f};
    render_device.device->set_light(slot, &light);
    render_device.device->light_enable(slot, lit ? 1 : 0);
    render_device.device->set_render_state(D3DRS_AMBIENT, 0xFF404040);
    std::vector<uint32_t> frame = draw_frame(camera, {m.plane}, BACKGROUND);
    render_device.device->light_enable(slot, 0);
    return frame;
  }

  // The mean brightness (0 to 255) of the pixels both frames cover.
  static std::pair<double, double> mean_brightness(const std::vector<uint32_t>& a,
                                                   const std::vector<uint32_t>& b) {
    double sa = 0, sb = 0;
    int n = 0;
    auto level = [](uint32_t p) { return double((p & 0xFF) + (p >> 8 & 0xFF) + (p >> 16 & 0xFF)) / 3.0; };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if ((a[i] & 0xFFFFFF) == (BACKGROUND & 0xFFFFFF) || (b[i] & 0xFFFFFF) == (BACKGROUND & 0xFFFFFF))
        continue;
      sa += level(a[i]);
      sb += level(b[i]);
      ++n;
    }
    return n ? std::make_pair(sa / n, sb / n) : std::make_pair(0.0, 0.0);
  }

  static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int threshold) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (colour_distance(a[i], b[i]) > threshold) ++n;
    return n;
  }
  static int covered(const std::vector<uint32_t>& frame) {
    int n = 0;
    for (uint32_t p : frame)
      if ((p & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF)) ++n;
    return n;
  }

  build_data::ModelDescription figure_;
  std::unique_ptr<ScopedCwd> cwd_;
  Model software_, hardware_;
  int32_t light_slot_ = 0;
};

TEST_F(SkinnedFigureGlTest, TwoPosesAndBothSkinningPaths) {
  load(software_, 0);
  ASSERT_EQ(software_.plane->vertex_format, 1);
  ASSERT_EQ(software_.plane->frame_count, 17);
  // Bones by the description's order, after the root "Bip01" (0): the left upper arm (5) lifted
  // forward, the right thigh (14) and the spine (2) bent.
  std::vector<float> lifted(17, 0.0f);
  lifted[5] = -1.4f;
  lifted[14] = 0.7f;
  lifted[2] = 0.2f;

  pose(software_, {});
  const std::vector<uint32_t> rest = draw(software_);
  pose(software_, lifted);
  const std::vector<uint32_t> moved = draw(software_);

  load(hardware_, 1);
  std::vector<std::vector<uint32_t>> frames{rest, moved};
  if (hardware_.plane->vertex_format == 7) {
    pose(hardware_, lifted);
    frames.push_back(draw(hardware_));
  }
  int w = 0, h = 0;
  std::vector<uint32_t> sheet;
  {
    // Side by side at half size.
    const int cw = SCREEN_W / 2, ch = SCREEN_H / 2;
    w = cw * int(frames.size());
    h = ch;
    sheet.assign(size_t(w) * size_t(h), 0);
    for (size_t f = 0; f < frames.size(); ++f)
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
          sheet[size_t(y) * size_t(w) + f * size_t(cw) + size_t(x)] =
              frames[f][size_t(y * 2) * SCREEN_W + size_t(x * 2)];
  }
  save_test_frame("skinned_figure_poses", PngImage{w, h, sheet});

  const int body = covered(rest);
  EXPECT_GT(body, 5000);
  EXPECT_GT(covered(moved), 5000);
  // The lifted arm and leg change a good part of the picture.
  EXPECT_GT(differing(rest, moved, 40), body / 20);

  ASSERT_EQ(hardware_.plane->vertex_format, 7) << "the device offers no hardware skinning";
  const std::vector<uint32_t>& shader = frames[2];
  // The same pose from both paths: the same outline and, under a light without an ambient term
  // (which the skinning shaders leave out), the same colours within rounding.
  int outline = 0, pixels = 0;
  double total = 0.0;
  for (size_t i = 0; i < moved.size(); ++i) {
    const bool a = (moved[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF),
               b = (shader[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF);
    if (a != b) ++outline;
    if (a && b) {
      total += colour_distance(moved[i], shader[i]);
      ++pixels;
    }
  }
  const double mean = pixels ? total / pixels : 255.0;
  std::printf("outline differs at %d of %d pixels; mean colour distance %.1f\n", outline, body, mean);
  EXPECT_LT(outline, body / 50);
  EXPECT_LT(mean, 4.0);
}

}  // namespace

namespace {

// Weights that do not sum to 1 (every hardware vertex's two weights halved): the processor's
// skinning scales them back, and so does the shader, so both draw the same figure instead of the
// shader's shrinking toward the origin.
TEST_F(SkinnedFigureGlTest, ShortWeightsAreScaledToOneInTheShaderAsOnTheProcessor) {
  load(software_, 0);
  load(hardware_, 1);
  ASSERT_EQ(hardware_.plane->vertex_format, 7) << "the device offers no hardware skinning";
  constexpr size_t WEIGHTS = 52;  // two floats after the two positions, two normals and registers
  int32_t stride = 0;
  uint8_t* base = hardware_.plane->get_vertices(&stride);
  ASSERT_NE(base, nullptr);
  for (int32_t v = 0; v < hardware_.plane->vertex_count; ++v) {
    float w[2];
    std::memcpy(w, base + size_t(v) * size_t(stride) + WEIGHTS, sizeof w);
    w[0] *= 0.5f, w[1] *= 0.5f;
    std::memcpy(base + size_t(v) * size_t(stride) + WEIGHTS, w, sizeof w);
  }
  hardware_.plane->mark_changed(Plane::CHANGE_VERTICES);
  std::vector<float> lifted(17, 0.0f);
  lifted[5] = -1.4f;
  lifted[14] = 0.7f;
  pose(software_, lifted);
  pose(hardware_, lifted);
  const std::vector<uint32_t> processor = draw(software_);
  const std::vector<uint32_t> shader = draw(hardware_);
  const int body = covered(processor);
  ASSERT_GT(body, 5000);
  int outline = 0;
  for (size_t i = 0; i < processor.size(); ++i)
    if (((processor[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF)) !=
        ((shader[i] & 0xFFFFFF) != (BACKGROUND & 0xFFFFFF)))
      ++outline;
  EXPECT_LT(outline, body / 50);
  EXPECT_NEAR(covered(shader), body, 0.03 * body);
}

// The skinning shaders see every light the device has on, as the fixed-function pipeline does, and
// take a light turned on after the shader was first drawn with: the shader-skinned figure is as
// bright as the processor-skinned one on the same pixels.
TEST_F(SkinnedFigureGlTest, ShaderSkinnedFigureIsLitLikeTheProcessorSkinnedOne) {
  load(software_, 0);
  load(hardware_, 1);
  ASSERT_EQ(hardware_.plane->vertex_format, 7) << "the device offers no hardware skinning";
  std::vector<float> lifted(17, 0.0f);
  lifted[5] = -1.4f;
  lifted[14] = 0.7f;
  pose(software_, lifted);
  pose(hardware_, lifted);
  // A slot the render device never handed out.
  constexpr uint32_t SLOT = 5;
  const std::vector<uint32_t> software = draw_with_device_light(software_, SLOT, true);
  const std::vector<uint32_t> dark = draw_with_device_light(hardware_, SLOT, false);
  const std::vector<uint32_t> shader = draw_with_device_light(hardware_, SLOT, true);
  std::vector<uint32_t> pair(software.size() * 2);
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x) {
      pair[size_t(y) * SCREEN_W * 2 + size_t(x)] = software[size_t(y) * SCREEN_W + size_t(x)];
      pair[size_t(y) * SCREEN_W * 2 + SCREEN_W + size_t(x)] = shader[size_t(y) * SCREEN_W + size_t(x)];
    }
  save_test_frame("skinned_figure_lit_both_ways", PngImage{SCREEN_W * 2, SCREEN_H, pair});
  const auto [unlit, lit_software] = mean_brightness(dark, software);
  const auto [lit_shader, same_software] = mean_brightness(shader, software);
  std::printf("mean brightness: processor %.1f, shader %.1f, shader without the light %.1f\n", lit_software,
              lit_shader, unlit);
  ASSERT_GT(lit_software, unlit + 20.0) << "the light brightens the figure";
  // Both paths light the same unit normals: the brightness agrees within a few per cent.
  EXPECT_NEAR(lit_shader, same_software, 0.03 * same_software);
}

}  // namespace
