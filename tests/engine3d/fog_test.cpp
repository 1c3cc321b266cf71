// Fog: the render states of render-state fog, the fog textures of range and height fog with their
// shader constants, and which settings make the fog dirty.
#include "engine3d/fog.h"

#include <bit>
#include <cmath>
#include <string>

#include "engine3d/camera.h"
#include "engine3d/shader_cache.h"
#include "tests/engine3d/scene_fixture.h"

namespace {

// The texture capability bit that supported_modes() needs before it offers the two texture fog
// modes, 4 and 8.
constexpr uint32_t PERSPECTIVE = 0x1;

// Spells a call the way the recorder logs it, with state and value in decimal.
std::string rs(uint32_t state, uint32_t value) {
  return "SetRenderState " + std::to_string(state) + " " + std::to_string(value);
}

uint32_t bits(float f) {
  return std::bit_cast<uint32_t>(f);
}

class FogTest : public RecordingSceneTest {
 protected:
  // The base fixture runs first because it provides the render device changed here. The log is
  // cleared last, so that the counts in the tests hold only calls made after fog.init().
  void SetUp() override {
    RecordingSceneTest::SetUp();
    render_device.caps.raster_caps =
        D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_FOGRANGE;
    render_device.caps.texture_caps |= PERSPECTIVE;
    if (!render_device.shader_cache) render_device.shader_cache = new ShaderCache();
    fog.init();
    gpu_recorder.log.clear();
  }
  // Reads the constant held by the shader cache, not the call log, so it shows what the latest
  // apply() left there.
  const float* fog_constant() {
    return render_device.shader_cache->constants[ShaderCache::C_FOG_CONSTANT].value;
  }
  // The pitch is in bytes, so the row offset is added to a byte pointer before the cast to 32-bit
  // texels. The value is copied out before unlocking, because the locked pointer is valid only
  // until then.
  uint32_t texel(GpuTexture* t, int x, int y) {
    GpuLockedRect r;
    EXPECT_EQ(t->lock_rect(0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
    uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(r.bits) + y * r.pitch)[x];
    t->unlock_rect(0);
    return v;
  }
  Fog fog;
};

TEST_F(FogTest, InitRequestsBothTexturesAndSwitchesFogOff) {
  EXPECT_NE(fog.range_texture, nullptr);
  EXPECT_NE(fog.height_texture, nullptr);
  EXPECT_EQ(fog.range_texture_width, 128);
  EXPECT_EQ(fog.range_texture_height, 1);
  EXPECT_EQ(fog.height_texture_width, 256);
  EXPECT_EQ(fog.height_texture_height, 256);
  EXPECT_EQ(fog.on, 0);
  EXPECT_EQ(fog.dirty, 1);
}

// The on flag keeps FOGENABLE from being sent twice, while colour, distances and modes go out on
// every apply(), which is why their counts are 2.
TEST_F(FogTest, RenderStateFogIsSwitchedOnOnce) {
  fog.set_range(0xFF102030u, 10.0f, 900.0f);
  const D3DVECTOR viewer{0, 0, 0};
  fog.apply(2, -1, viewer);
  fog.apply(2, -1, viewer);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGENABLE, 1)), 1);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGCOLOR, 0xFF102030u)), 2);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGSTART, bits(10.0f))), 2);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGEND, bits(900.0f))), 2);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR)), 2);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGTABLEMODE, D3DFOG_NONE)), 2);
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_RANGEFOGENABLE, 1)), 2);
  EXPECT_EQ(fog.dirty, 0);
  fog.disable();
  fog.disable();
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGENABLE, 0)), 1);
  // Each view starts with FOGENABLE as the on byte says.
  fog.reset_state();
  // reset_state() sends FOGENABLE even though fog is already off, which raises the count from 1 to
  // 2, and it marks the fog dirty again.
  EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGENABLE, 0)), 2);
  EXPECT_EQ(fog.dirty, 1);
}

TEST_F(FogTest, RenderStateFogByDeviceCapabilities) {
  struct Case {
    uint32_t raster_caps;
    uint32_t render_mode;
    uint32_t vertex_mode, table_mode, range;
  };
  // Vertex fog gives linear vertex mode, and table fog is used when only that is offered. Range
  // fog needs the vertex and range bits together, and render mode 20 turns it off even then.
  const Case cases[] = {
      {D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGRANGE, 0, D3DFOG_LINEAR, D3DFOG_NONE, 1},
      {D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGRANGE, 20, D3DFOG_LINEAR, D3DFOG_NONE, 0},
      {D3DPRASTERCAPS_FOGVERTEX, 0, D3DFOG_LINEAR, D3DFOG_NONE, 0},
      {D3DPRASTERCAPS_FOGTABLE, 0, D3DFOG_NONE, D3DFOG_LINEAR, 0},
  };
  for (const Case& c : cases) {
    render_device.caps.raster_caps = c.raster_caps;
    render_device.applied_render_mode = c.render_mode;
    gpu_recorder.log.clear();
    fog.apply(2, -1, D3DVECTOR{0, 0, 0});
    EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGVERTEXMODE, c.vertex_mode)), 1) << c.raster_caps;
    EXPECT_EQ(gpu_recorder.count(rs(D3DRS_FOGTABLEMODE, c.table_mode)), 1) << c.raster_caps;
    EXPECT_EQ(gpu_recorder.count(rs(D3DRS_RANGEFOGENABLE, c.range)), 1) << c.raster_caps;
  }
}

TEST_F(FogTest, SupportedModesAndUnsupportedStages) {
  struct Case {
    uint32_t raster_caps, texture_caps;
    uint32_t modes;
  };
  // The result is a sum of mode bits: vertex or table fog gives 2, and the perspective bit gives 4
  // + 8. With both, 2 + 4 + 8 = 14.
  const Case cases[] = {
      {0, 0, 0},
      {D3DPRASTERCAPS_FOGTABLE, 0, 2},
      {D3DPRASTERCAPS_FOGVERTEX, PERSPECTIVE, 14},
      {0, PERSPECTIVE, 12},
  };
  for (const Case& c : cases) {
    render_device.caps.raster_caps = c.raster_caps;
    render_device.caps.texture_caps = c.texture_caps;
    EXPECT_EQ(Fog::supported_modes(), c.modes);
  }
  // Nothing offered: a texture mode with a stage switches that stage off; render-state fog and a
  // texture mode without a stage set nothing.
  render_device.caps.raster_caps = 0;
  render_device.caps.texture_caps = 0;
  gpu_recorder.log.clear();
  fog.apply(8, 1, D3DVECTOR{0, 0, 0});
  // The numbers are stage, state and value: state 1 is the colour operation and state 4 the alpha
  // operation, and value 1 disables each on stage 1.
  EXPECT_EQ(gpu_recorder.log,
            (std::vector<std::string>{"SetTextureStageState 1 1 1", "SetTextureStageState 1 4 1"}));
  gpu_recorder.log.clear();
  fog.apply(2, 1, D3DVECTOR{0, 0, 0});
  fog.apply(4, -1, D3DVECTOR{0, 0, 0});
  EXPECT_TRUE(gpu_recorder.log.empty());
}

TEST_F(FogTest, RangeChangesMakeTheFogDirtyAndANewColourRefillsTheTexture) {
  fog.set_range(0xFF000000u, 0.0f, 10.0f);
  // Fills the texture once, so that the valid flag starts at 1 and the cases below can show what
  // clears it.
  fog.apply(4, 1, D3DVECTOR{0, 0, 0});
  EXPECT_EQ(fog.range_texture_valid, 1);
  struct Case {
    D3DCOLOR colour;
    float start, end;
    bool dirty, valid;
  };
  // Each row is compared with the one before it, so their order matters. Start and end reach the
  // shader as constants and leave the texture valid; the colour is stored in the texels, so only
  // the last row invalidates it.
  const Case cases[] = {
      {0xFF000000u, 0.0f, 10.0f, false, true},
      {0xFF000000u, 1.0f, 10.0f, true, true},
      {0xFF000000u, 1.0f, 20.0f, true, true},
      {0xFFFF0000u, 1.0f, 20.0f, true, false},
  };
  for (const Case& c : cases) {
    fog.dirty = 0;
    fog.set_range(c.colour, c.start, c.end);
    EXPECT_EQ(fog.dirty != 0, c.dirty) << c.start << " " << c.end;
    EXPECT_EQ(fog.range_texture_valid != 0, c.valid) << c.start << " " << c.end;
  }
}

TEST_F(FogTest, RangeFogFillsItsTextureAndHandsTheShaderItsConstant) {
  fog.set_range(0xFF336699u, 100.0f, 500.0f);
  gpu_recorder.log.clear();
  fog.apply(4, 2, D3DVECTOR{0, 0, 0});
  ASSERT_EQ(fog.range_texture_valid, 1);
  // Alpha is a truncated ramp that replaces the colour's own alpha: texel 64 gives 64 / 128 * 255
  // = 127.5, stored as 127, and the last texel, 127, reaches only 253.
  for (int i : {0, 1, 64, 127}) {
    const uint32_t want_alpha = static_cast<uint32_t>(static_cast<float>(i) / 128.0f * 255.0f);
    EXPECT_EQ(texel(fog.range_texture, i, 0), want_alpha << 24 | 0x336699u) << i;
  }
  EXPECT_FLOAT_EQ(fog_constant()[0], 100.0f);
  EXPECT_FLOAT_EQ(fog_constant()[1], 500.0f);
  // The third value is the slope 1 / (end - start), here 1 / (500 - 100). With start equal to end
  // it becomes 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(fog_constant()[2], 1.0f / 400.0f);
  EXPECT_FLOAT_EQ(fog_constant()[3], 0.0f);
  // An empty range gives no slope.
  fog.set_range(0xFF336699u, 500.0f, 500.0f);
  fog.apply(4, 2, D3DVECTOR{0, 0, 0});
  EXPECT_FLOAT_EQ(fog_constant()[2], 0.0f);
}

TEST_F(FogTest, SameHeightFogParametersChangeNothingWhateverTheBounds) {
  BBox a;
  a.min = {0, 0, 0};
  a.max = {1000, 1000, 200};
  fog.set_params(0xFFFFFFFFu, 0.01f, 0.0f, 100.0f, a);
  fog.apply(8, 1, D3DVECTOR{0, 0, 50});
  ASSERT_EQ(fog.height_texture_valid, 1);
  BBox b;
  b.min = {-5000, -5000, -100};
  b.max = {5000, 5000, 900};
  // Colour, density, bottom and top are unchanged, so the much larger bounds are ignored and the
  // built texture stays valid.
  fog.set_params(0xFFFFFFFFu, 0.01f, 0.0f, 100.0f, b);
  EXPECT_EQ(fog.height_texture_valid, 1);
  EXPECT_EQ(fog.low_z, 0.0f);
  EXPECT_EQ(fog.high_z, 200.0f);
  // New values with bounds close to the old ones keep the spanned bounds.
  BBox c;
  c.min = {0, 0, 10};
  c.max = {950, 950, 190};
  // The new density invalidates the texture, but heights 10 to 190 lie inside the old 0 to 200 and
  // nearly fill them, so the old span is kept.
  fog.set_params(0xFFFFFFFFu, 0.02f, 0.0f, 100.0f, c);
  EXPECT_EQ(fog.height_texture_valid, 0);
  EXPECT_EQ(fog.low_z, 0.0f);
  EXPECT_EQ(fog.high_z, 200.0f);
  // Bounds reaching beyond the old ones replace them.
  fog.set_params(0xFFFFFFFFu, 0.03f, 0.0f, 100.0f, b);
  EXPECT_EQ(fog.low_z, -100.0f);
  EXPECT_EQ(fog.high_z, 900.0f);
  EXPECT_FLOAT_EQ(fog.diagonal, std::sqrt(10000.0f * 10000.0f * 2.0f + 1000.0f * 1000.0f));
}

// The alpha of a height-fog texel computed from the table of cases, for comparison.
float table_alpha(float v, float h, float bottom, float top, float s, int column) {
  // a0 is the alpha at column 0 and da the gain per column; s is the gain when the whole line of
  // sight lies in fog. Both stay 0 when viewer v and point h are above the layer, or both below
  // it. For v = 200, h = 80, top = 120, da is s * 40 / 120 and a0 is -s * 80 / 120, so column 10
  // gives 8s / 3.
  float da = 0, a0 = 0;
  if (v > top) {
    if (h > top) {
    } else if (h >= bottom) {
      da = s * (top - h) / (v - h);
      a0 = -s * (v - top) / (v - h);
    } else {
      da = s * (top - bottom) / (v - h);
      a0 = -s * (v - top) / (v - h);
    }
  } else if (v >= bottom) {
    // With the viewer inside the layer, only the part of the line up to the border counts: v = 80,
    // h = 200, top = 120 gives s * 40 / 120. The order of the tests keeps v equal to h away from
    // the divisions.
    da = h > top ? s * (top - v) / (h - v) : h >= bottom ? s : s * (v - bottom) / (v - h);
  } else if (h >= bottom) {
    da = h > top ? s * (top - bottom) / (h - v) : s * (h - bottom) / (h - v);
    a0 = -s * (bottom - v) / (h - v);
  }
  return a0 + da * static_cast<float>(column);
}

TEST_F(FogTest, HeightFogTexelsFollowTheViewerHeight) {
  BBox bounds;
  bounds.min = {0, 0, 0};
  bounds.max = {3000, 0, 256};
  const float bottom = 40.0f, top = 120.0f, density = 0.02f;
  fog.set_params(0xFF80C0E0u, density, bottom, top, bounds);
  // The 256 columns span the scene diagonal, so one column adds density times diagonal / 256,
  // about 0.235 here.
  const float s = density * fog.diagonal / 256.0f;
  // One viewer above the layer, one inside and one below, so that each branch of table_alpha is
  // reached. The check of built_z shows that apply() rebuilt the texture for this height;
  // otherwise texels of the previous viewer would be compared.
  for (float v : {200.0f, 80.0f, 10.0f}) {
    fog.apply(8, 1, D3DVECTOR{0, 0, v});
    ASSERT_EQ(fog.built_z, v);
    // Rows 39 and 41 straddle the bottom at 40, and rows 119 and 121 the top at 120.
    for (int row : {5, 39, 41, 80, 119, 121, 200}) {
      const float h = static_cast<float>(row);  // rows are one unit apart here
      for (int column : {0, 10, 100, 255}) {
        const float a = table_alpha(v, h, bottom, top, s, column);
        const uint32_t want = a >= 1.0f ? 255u : a > 0.0f ? static_cast<uint32_t>(a * 255.0f) : 0u;
        const uint32_t got = texel(fog.height_texture, column, row);
        EXPECT_EQ(got & 0xFFFFFFu, 0x80C0E0u);
        // One step of tolerance covers truncation: slightly different float results can fall on
        // either side of a whole number.
        EXPECT_NEAR(static_cast<double>(got >> 24), static_cast<double>(want), 1.0)
            << "viewer " << v << " row " << row << " column " << column;
      }
    }
  }
  EXPECT_FLOAT_EQ(fog_constant()[0], 0.0f);
  EXPECT_FLOAT_EQ(fog_constant()[1], 1.0f / 256.0f);
  EXPECT_FLOAT_EQ(fog_constant()[2], 1.0f / fog.diagonal);
}

TEST_F(FogTest, HeightFogOfAFlatSceneStaysFinite) {
  // A flat scene has no height range, a point scene not even a diagonal: the fog constant and the
  // texture must not turn into infinities or NaNs.
  BBox flat;
  flat.min = {0, 0, 50};
  flat.max = {1000, 1000, 50};
  BBox point;
  point.min = point.max = {7, 7, 7};
  for (const BBox& b : {flat, point}) {
    // A new object for each box, because the parameters are the same both times and a reused Fog
    // would ignore the second bounds.
    Fog f;
    f.init();
    f.set_params(0xFFFFFFFFu, 0.01f, 0.0f, 100.0f, b);
    f.apply(8, 1, D3DVECTOR{0, 0, 60});
    ASSERT_EQ(f.height_texture_valid, 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(fog_constant()[i])) << i;
    // Both boxes have zero height, so the inverse height is set to 0 rather than 1 / 0.
    EXPECT_EQ(fog_constant()[1], 0.0f);
  }
}

}  // namespace
