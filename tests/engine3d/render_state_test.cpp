// The render-state cache and the texture-stage presets, checked line by line against the
// recording backend: which render and texture-stage states each word becomes, which words are sent
// again and which are not.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/texture_effect_res.h"
#include "engine3d/engine_imports.h"
#include "engine3d/render_device.h"
#include "engine3d/shader_cache.h"
#include "flow/sys.h"
#include "foundation/frame_clock.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"
#include "tests/engine3d/recording_device.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Builds one expected log line from up to three numbers. The third is passed to snprintf even when
// the format has two places, which C allows: arguments left over are evaluated and ignored. Text
// past 95 characters would be cut off, so a longer format needs a larger buffer.
std::string fmt(const char* f, uint32_t a, uint32_t b, uint32_t c = 0) {
  char buf[96];
  snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

// Gives the bit pattern of a float, because texture-stage states such as the bump matrix travel as
// 32-bit words. For example fw(1) is 0x3F800000. The memcpy reads the bits without breaking the
// aliasing rules, which a pointer cast would do.
uint32_t fw(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Expected lines.
constexpr uint32_t NO = 0xFFFFFFFF;  // argument not set
// One-letter names for the texture arguments keep the tables below readable. In a call such as
// c(0, M, T, D) the last two letters are the first and second argument of the operation.
constexpr uint32_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, S = D3DTA_SPECULAR,
                   F = D3DTA_TFACTOR;

// The text has to match the recorder's own line letter for letter, since the tests compare
// strings. State and value are both printed in decimal.
std::string rs(uint32_t state, uint32_t value) {
  return fmt("SetRenderState %u %u", state, value);
}
std::string ts(uint32_t stage, uint32_t type, uint32_t value) {
  return fmt("SetTextureStageState %u %u %u", stage, type, value);
}

// Joins several line lists into one. Calls write L{part, part}.v: the initializer-list constructor
// flattens the parts in order, so single lines, helper results and whole lists can be mixed.
struct L {
  Lines v;
  L() = default;
  L(std::initializer_list<Lines> parts) {
    for (const Lines& p : parts) v.insert(v.end(), p.begin(), p.end());
  }
};
// Writes an operation and its two arguments. It relies on Direct3D numbering the first and second
// argument states right after the operation state, for colour and for alpha. An argument given as
// NO yields no line. For example c(0, D3DTOP_MODULATE, T, D) gives "SetTextureStageState 0 1 4",
// then "0 2 2" and "0 3 0" for the arguments.
Lines op(uint32_t stage, uint32_t op_state, uint32_t o, uint32_t a1, uint32_t a2) {
  Lines l{ts(stage, op_state, o)};
  if (a1 != NO) l.push_back(ts(stage, op_state + 1, a1));
  if (a2 != NO) l.push_back(ts(stage, op_state + 2, a2));
  return l;
}
Lines c(uint32_t s, uint32_t o, uint32_t a1 = NO, uint32_t a2 = NO) {
  return op(s, D3DTSS_COLOROP, o, a1, a2);
}
Lines a(uint32_t s, uint32_t o, uint32_t a1 = NO, uint32_t a2 = NO) {
  return op(s, D3DTSS_ALPHAOP, o, a1, a2);
}
// A stage is switched off by disabling both halves, colour and alpha. Presets that send only one
// of the two, such as stage mode 6, must spell out that line instead of using this helper.
Lines off(uint32_t s) {
  return {ts(s, D3DTSS_COLOROP, D3DTOP_DISABLE), ts(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE)};
}
Lines t(uint32_t s, uint32_t type, uint32_t v) {
  return {ts(s, type, v)};
}
Lines r(uint32_t state, uint32_t v) {
  return {rs(state, v)};
}
Lines address(uint32_t s, uint32_t mode) {
  return {ts(s, D3DTSS_ADDRESSU, mode), ts(s, D3DTSS_ADDRESSV, mode)};
}

// Most checks compare sorted copies, so the order in which states are sent does not matter while a
// missing, extra or repeated line still fails. Tests that care about order compare the raw list or
// read the value back from the device.
Lines sorted(Lines l) {
  std::sort(l.begin(), l.end());
  return l;
}

// Compares element by element with a tolerance of 1e-5, because the wanted matrices are often
// float products that need not match to the last bit.
void expect_matrix(const GpuMatrix& got, const GpuMatrix& want) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-5) << "element " << i << j;
}

// Fixture for tests on the global render device. A test states the words it wants, has them
// applied, and then looks at three things: the lines the recorder logged, the values the device
// holds, and the applied_ fields of the cache. As the device, the recorder and the clock are
// shared between tests, SetUp and TearDown bring them to a known state.
class RenderStateTest : public ::testing::Test {
 protected:
  // The recording backend has to be chosen before the device is created, or the calls would not
  // reach the log. The effect table is ready and wired up before any stage mode can ask it for a
  // record.
  void SetUp() override {
    use_recording_backend();
    frame_clock.game_ms = 0;
    texture_effect_res.init();
    // The device reads the table's records, as the program's wiring connects them.
    engine_imports.texture_effect = [](int32_t n) -> const TextureEffect* { return texture_effect_res[n]; };
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    // Creating the device may log calls of its own. Clearing them here lets a test's first look at
    // the log show only what the test caused.
    gpu_recorder.log.clear();
  }
  // The mirroring flip is a setting of the global device and would swap the cull modes in the next
  // test. It is put back while the backend is still in place, since changing it can send a cull
  // mode.
  void TearDown() override {
    render_device.set_cull_flip(0);
    leave_recording_backend();
    texture_effect_res.deinit();
    frame_clock.game_ms = 0;
  }

  // Render and texture-stage states sent since the log was last cleared.
  static Lines states() {
    // Filters the log by the two line prefixes, so transforms, shader changes and other calls
    // never appear in a comparison. The log itself is left as it was.
    Lines out;
    for (const std::string& l : gpu_recorder.log)
      if (l.rfind("SetRenderState ", 0) == 0 || l.rfind("SetTextureStageState ", 0) == 0) out.push_back(l);
    return out;
  }
  // Reading and clearing in one step means that the next call reports only what was sent in
  // between. An empty result therefore proves that a repeated draw sent nothing.
  static Lines take_states() {
    Lines l = states();
    gpu_recorder.log.clear();
    return l;
  }

  // The wanted words, applied as before a draw.
  void draw(uint32_t render_mode, uint32_t stage_mode, uint32_t flags = 0, uint8_t format = 1, int keep = 0) {
    // The want calls only record words; set_material_states compares them with the applied ones
    // and sends the difference. The filter and cull words are not touched here, so a test that
    // sets them keeps them across several draws.
    render_device.want_vertex_format(format);
    render_device.want_render_mode(render_mode);
    render_device.want_stage_mode(stage_mode);
    render_device.want_flags(flags);
    render_device.set_material_states(keep);
  }

  // The states stage mode `mode` sets after a word that sets nothing and leaves nothing to undo,
  // with the fog and tint stages given.
  Lines preset(uint32_t mode, int32_t fog = -1, int32_t tint = -1) {
    // The neutral word 0x30000 comes first for two reasons: the undo lines of whatever mode was
    // applied before fall into this step, and the wanted mode afterwards differs from the applied
    // one even if a test asks for the same mode twice. Without it, the second apply could add undo
    // lines or send nothing at all.
    render_device.wanted_stage_mode = 0x30000;
    render_device.wanted_fog_stage = render_device.wanted_tint_stage = -1;
    render_device.apply_stage_mode();
    // Drops the undo lines of the earlier mode, so that the result holds the wanted mode's own
    // lines and nothing else.
    gpu_recorder.log.clear();
    render_device.wanted_stage_mode = mode;
    render_device.wanted_fog_stage = fog;
    render_device.wanted_tint_stage = tint;
    render_device.apply_stage_mode();
    return take_states();
  }

  // Asks the device and not the cache. When a preset sends the same state twice, this shows which
  // value won, which a sorted list of lines cannot.
  uint32_t stage_state(uint32_t stage, uint32_t type) {
    uint32_t v = 0;
    render_device.device->get_texture_stage_state(stage, type, &v);
    return v;
  }
  uint32_t render_state(uint32_t state) {
    uint32_t v = 0;
    render_device.device->get_render_state(state, &v);
    return v;
  }
  GpuMatrix transform(uint32_t type) {
    GpuMatrix m;
    render_device.device->get_transform(type, &m);
    return m;
  }

  // The order of these two members matters: cwd_ is built from dir_, so dir_ has to be declared
  // first. On destruction the order is reversed and cwd_ goes before dir_.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

// ---- the cache ---------------------------------------------------------------------------------

TEST_F(RenderStateTest, FirstDrawAppliesEverythingThenOnlyWhatChanged) {
  // No word has been wanted yet, so this draw runs on the values a new device starts with. Those
  // have to be sent even though no want call marked them.
  render_device.set_material_states(0);
  Lines first = take_states();
  // Render mode 0, stage mode 1 after the impossible projected word, filter mode 0.
  EXPECT_NE(std::find(first.begin(), first.end(), rs(D3DRS_LIGHTING, 1)), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), ts(0, D3DTSS_COLOROP, D3DTOP_MODULATE)), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), ts(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR)), first.end());
  EXPECT_EQ(render_device.applied_render_mode, 0u);
  EXPECT_EQ(render_device.applied_stage_mode, 1u);
  EXPECT_EQ(render_device.applied_filter_mode, 0u);
  EXPECT_EQ(render_device.dirty, 0);

  // A second draw with the same words is the basic promise of the cache: it sends no state at all.
  render_device.set_material_states(0);
  EXPECT_EQ(take_states(), Lines{});

  struct Step {
    const char* name;
    void (*want)();
    Lines expected;
  };
  // The steps run in order on one device, and each builds on the one before. Each changes one word
  // and expects only that word's lines, so a new step has to be worked out from the state that the
  // earlier ones leave behind.
  const Step steps[] = {
      {"render mode only", [] { render_device.want_render_mode(5); },
       L{r(D3DRS_LIGHTING, 0), r(D3DRS_ZENABLE, 1), r(D3DRS_ZWRITEENABLE, 1), r(D3DRS_ALPHABLENDENABLE, 0),
         r(D3DRS_ALPHATESTENABLE, 0), r(D3DRS_LOCALVIEWER, 0), r(D3DRS_SPECULARENABLE, 0),
         address(0, D3DTADDRESS_WRAP)}
           .v},
      {"filter mode only", [] { render_device.want_state_c(1); },
       L{t(0, D3DTSS_MAGFILTER, D3DTEXF_POINT), t(0, D3DTSS_MINFILTER, D3DTEXF_POINT),
         t(0, D3DTSS_MIPFILTER, D3DTEXF_POINT), t(1, D3DTSS_MAGFILTER, 2), t(1, D3DTSS_MINFILTER, 2),
         t(1, D3DTSS_MIPFILTER, 2), t(2, D3DTSS_MAGFILTER, 2), t(2, D3DTSS_MINFILTER, 2),
         t(2, D3DTSS_MIPFILTER, 2), t(3, D3DTSS_MAGFILTER, 2), t(3, D3DTSS_MINFILTER, 2),
         t(3, D3DTSS_MIPFILTER, 2)}
           .v},
      {"cull word only", [] { render_device.want_state_d(0x101); },
       L{r(D3DRS_CULLMODE, D3DCULL_CCW), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 4)}.v},
      {"stage mode only", [] { render_device.want_stage_mode(0); },
       L{c(0, D3DTOP_SELECTARG2, NO, D), a(0, D3DTOP_SELECTARG2, NO, D), off(1)}.v},
      {"the same words again", [] { render_device.want_stage_mode(0); }, {}},
      {"a word wanted and then the applied one again",
       [] {
         // Render mode 7 is wanted but never drawn with, and 5 is the one already applied. What
         // counts at draw time is the last wanted value against the applied one, so nothing is
         // sent.
         render_device.want_render_mode(7);
         render_device.want_render_mode(5);
       },
       {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.want();
    render_device.set_material_states(0);
    EXPECT_EQ(sorted(take_states()), sorted(s.expected));
  }
  // Going back to the applied value leaves nothing pending.
  render_device.want_render_mode(7);
  EXPECT_EQ(render_device.dirty, 1);
  // The mark is cleared by hand because the want of 7 has just set it. If it is still 0 after the
  // next want, then wanting the applied value did not raise it.
  render_device.dirty = 0;
  render_device.want_render_mode(5);
  EXPECT_EQ(render_device.wanted_render_mode, 5u);
  EXPECT_EQ(render_device.dirty, 0);
}

TEST_F(RenderStateTest, TextureFactorWantsMarkOnlyRealChanges) {
  draw(0, 1);
  // The applied factor starts as opaque white, 0xFFFFFFFF, so wanting white is no change. Colours
  // are packed with alpha on top, then red, green and blue: Colour(255, 0, 0, 255) becomes
  // 0xFFFF0000.
  ASSERT_EQ(render_device.applied_texture_factor, 0xFFFFFFFFu);
  render_device.dirty = 0;
  render_device.want_texture_factor(Colour(255, 255, 255, 255));
  EXPECT_EQ(render_device.dirty, 0);
  render_device.want_texture_factor(Colour(255, 0, 0, 255));
  EXPECT_EQ(render_device.wanted_texture_factor, 0xFFFF0000u);
  EXPECT_EQ(render_device.dirty, 1);
  render_device.dirty = 0;
  // Back to the applied colour: the wanted one follows, nothing is pending.
  render_device.want_texture_factor(Colour(255, 255, 255, 255));
  EXPECT_EQ(render_device.wanted_texture_factor, 0xFFFFFFFFu);
  EXPECT_EQ(render_device.dirty, 0);
  gpu_recorder.log.clear();
  // Flag 0x80 asks for a tint. State 60 is D3DRS_TEXTUREFACTOR, and the space after the number
  // keeps longer state numbers from matching.
  render_device.want_flags(0x80);
  render_device.set_material_states(0);
  EXPECT_EQ(gpu_recorder.count("SetRenderState 60 "), 0);  // white tints nothing
}

TEST_F(RenderStateTest, TintColourIsSentOnceAndAgainAfterAPresetReplacedIt) {
  draw(0, 5);
  gpu_recorder.log.clear();
  // Packed as alpha, red, green, blue, the parts 40, 10, 20, 30 are 0x28, 0x0A, 0x14, 0x1E, which
  // gives the 0x280A141E checked below. Stage mode 1 uses only stage 0, so the tint goes to stage
  // 1 and stage 2 is switched off behind it.
  render_device.want_texture_factor(Colour(10, 20, 30, 40));
  draw(0, 1, 0x80);
  Lines l = take_states();
  EXPECT_EQ(std::count(l.begin(), l.end(), rs(D3DRS_TEXTUREFACTOR, 0x280A141E)), 1);
  EXPECT_EQ(render_device.applied_tint_stage, 1);
  EXPECT_EQ(stage_state(1, D3DTSS_COLOROP), D3DTOP_MODULATE);
  EXPECT_EQ(stage_state(1, D3DTSS_COLORARG1), D3DTA_TFACTOR);
  EXPECT_EQ(stage_state(2, D3DTSS_COLOROP), D3DTOP_DISABLE);
  draw(0, 1, 0x80);
  EXPECT_EQ(take_states(), Lines{});

  // Stage mode 14 puts its own grey into the factor; the next tinted draw must send the tint again.
  draw(0, 14, 0);
  EXPECT_EQ(render_state(D3DRS_TEXTUREFACTOR), 0xFF323232u);
  // The cache has to take note of a factor written by a preset. If it still held 0x280A141E, the
  // next tinted draw would find its colour already applied and would be drawn with the grey.
  EXPECT_EQ(render_device.applied_texture_factor, 0xFF323232u);
  // The colour must be wanted once more: the draw before had no tint stage, and such a draw sets
  // the wanted colour back to the applied one.
  render_device.want_texture_factor(Colour(10, 20, 30, 40));
  draw(0, 1, 0x80);
  EXPECT_EQ(render_state(D3DRS_TEXTUREFACTOR), 0x280A141Eu);

  // Without a tint stage the wanted colour falls back to the applied one.
  render_device.want_texture_factor(Colour(1, 2, 3, 4));
  // Stage mode 7 offers no place for a tint. The flag is dropped, so applied_flags is 0 although
  // 0x80 was wanted, and the factor on the device stays as it was.
  draw(0, 7, 0x80);
  EXPECT_EQ(render_device.wanted_texture_factor, 0x280A141Eu);
  EXPECT_EQ(render_device.applied_tint_stage, -1);
  EXPECT_EQ(render_device.applied_flags, 0u);
}

// ---- render modes ------------------------------------------------------------------------------

TEST_F(RenderStateTest, RenderModesSetTheirStates) {
  const uint32_t SA = D3DBLEND_SRCALPHA, ISA = D3DBLEND_INVSRCALPHA, ONE = D3DBLEND_ONE, ZERO = D3DBLEND_ZERO;
  // Most render modes are made of the same three groups: lighting and depth, blending, and then
  // alpha test, local viewer and specular. The helpers build these groups, so a row shows only how
  // its mode differs.
  auto base = [](uint32_t lighting, uint32_t z, uint32_t zw) {
    return L{r(D3DRS_LIGHTING, lighting), r(D3DRS_ZENABLE, z), r(D3DRS_ZWRITEENABLE, zw)}.v;
  };
  auto blend = [](uint32_t src, uint32_t dst) {
    return L{r(D3DRS_ALPHABLENDENABLE, 1), r(D3DRS_SRCBLEND, src), r(D3DRS_DESTBLEND, dst)}.v;
  };
  auto tail = [](uint32_t at, uint32_t lv, uint32_t spec) {
    return L{r(D3DRS_ALPHATESTENABLE, at), r(D3DRS_LOCALVIEWER, lv), r(D3DRS_SPECULARENABLE, spec)}.v;
  };
  const Lines noblend = r(D3DRS_ALPHABLENDENABLE, 0);
  const Lines wrap0 = address(0, D3DTADDRESS_WRAP), clamp0 = address(0, D3DTADDRESS_CLAMP);
  const Lines wrap012 = L{address(0, 1), address(1, 1), address(2, 1)}.v;
  struct Case {
    uint32_t mode;
    Lines expected;
  };
  // In a free blend word, bits 0 to 3 are the source and bits 4 to 7 the destination. 0x10065 has
  // source 5, D3DBLEND_SRCALPHA, and destination 6, D3DBLEND_INVSRCALPHA. 0x100D2 reaches the
  // highest blend that is passed on, 13. In 0x100FE both parts are larger and become 0.
  const Case cases[] = {
      {0, L{base(1, 1, 1), noblend, tail(0, 0, 0), wrap0}.v},
      {1, L{base(1, 1, 1), blend(SA, ISA), tail(1, 0, 0), wrap0}.v},
      {2, L{base(0, 0, 0), noblend, tail(0, 0, 0), wrap0}.v},
      {3, L{base(0, 0, 0), blend(SA, ISA), tail(0, 0, 0), clamp0}.v},
      {4, L{base(0, 0, 0), blend(SA, ONE), tail(0, 0, 0), clamp0}.v},
      {5, L{base(0, 1, 1), noblend, tail(0, 0, 0), wrap0}.v},
      {6, L{base(0, 1, 1), blend(SA, ISA), tail(1, 0, 0), wrap0}.v},
      {7, L{base(0, 1, 1), blend(SA, ONE), tail(1, 0, 0), wrap0}.v},
      {8, L{base(0, 1, 1), noblend, r(D3DRS_STENCILENABLE, 0), tail(0, 0, 0), wrap012}.v},
      {9, L{base(0, 1, 1), blend(SA, ISA), r(D3DRS_STENCILENABLE, 0), tail(1, 0, 0), wrap012}.v},
      {10, L{base(1, 1, 1), blend(SA, ZERO), address(0, 1), address(1, 1)}.v},
      {11, L{base(0, 0, 0), blend(SA, ONE), tail(1, 0, 0), wrap0}.v},
      {12, L{base(0, 1, 0), blend(SA, ISA), tail(0, 0, 0)}.v},
      {13, L{base(0, 1, 0), tail(0, 0, 0)}.v},  // the device masks colour writes itself
      {14, L{base(0, 0, 0), blend(SA, ISA), tail(0, 0, 0)}.v},
      {15, L{base(1, 1, 1), blend(D3DBLEND_SRCCOLOR, ZERO), tail(0, 0, 0), wrap0}.v},
      {16, L{base(1, 0, 0), blend(SA, ISA), tail(1, 0, 0), wrap0}.v},
      {17, L{base(0, 0, 0), blend(SA, ONE), tail(1, 0, 0), wrap0}.v},
      {18, L{base(1, 1, 1), noblend, tail(0, 1, 1), wrap0}.v},
      {19, L{base(0, 1, 0), blend(SA, ISA), tail(1, 0, 0), wrap0}.v},
      {20, L{base(1, 1, 1), noblend, tail(0, 1, 1), wrap0}.v},
      // Free blend words: source in bits 0-3, destination in bits 4-7.
      {0x10065, L{base(0, 1, 0), blend(SA, ISA), tail(0, 0, 0)}.v},
      {0x10001, L{base(0, 1, 0), blend(ZERO, ZERO), tail(0, 0, 0)}.v},
      {0x100D2, L{base(0, 1, 0), blend(ONE, D3DBLEND_BOTHINVSRCALPHA), tail(0, 0, 0)}.v},
      {0x100FE, L{base(0, 1, 0), blend(0, 0), tail(0, 0, 0)}.v},
      // Other words set nothing.
      {21, {}},
      {0x10100, {}},
      {0x20000, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    gpu_recorder.log.clear();
    // Called directly, without the comparison that set_material_states makes. Each case therefore
    // sends its complete set, even the states that the previous mode had left at the same value.
    render_device.apply_render_mode(k.mode);
    EXPECT_EQ(sorted(states()), sorted(k.expected));
    // A word that sets nothing is still recorded as applied, so it is not tried again at each
    // draw.
    EXPECT_EQ(render_device.applied_render_mode, k.mode);
  }
  // Without a colour-write mask, mode 13 blends the colour away.
  render_device.caps.primitive_misc_caps &= ~D3DPMISCCAPS_COLORWRITEENABLE;
  gpu_recorder.log.clear();
  render_device.apply_render_mode(13);
  // With source ZERO and destination ONE the new colour counts for nothing and the old one is
  // kept, while depth is still tested. This gives the same picture as masking the colour writes,
  // for devices that lack the mask.
  EXPECT_EQ(sorted(states()), sorted(L{base(0, 1, 0), blend(ZERO, ONE), tail(0, 0, 0)}.v));
}

// ---- flag rules and the fog and tint stages ----------------------------------------------------

TEST_F(RenderStateTest, FlagRules) {
  struct Case {
    const char* name;
    uint32_t render, stage, flags;
    uint32_t factor;
    uint8_t format;
    int combiner;
    uint32_t applied_render, applied_stage, applied_flags;
    int32_t fog, tint;
  };
  const uint32_t RED = 0xFFFF0000;
  // Each row gives the wanted words, the tint colour, the vertex format and the combiner switch,
  // then the words and stages that come out. Take the sky row: 0xC2 is 0x80, 0x40 and 0x02
  // together, and with render mode 2 and stage mode 15 only 0x40 survives. In the full dot3 row,
  // 0x85 is tint, fog texture and dot3; the path fills stages 0 and 1, so fog goes to 2 and tint
  // to 3.
  const Case cases[] = {
      {"render mode 15 without 0x20 is drawn as 0", 15, 5, 0, RED, 1, 0, 0, 5, 0, -1, -1},
      {"render mode 15 with 0x20 keeps it", 15, 5, 0x20, RED, 1, 0, 15, 5, 0x20, -1, -1},
      {"0x20 is dropped for other render modes", 1, 5, 0x20, RED, 1, 0, 1, 5, 0, -1, -1},
      {"sky with stage mode 15: exactly 0x40", 2, 15, 0xC2, RED, 1, 0, 2, 15, 0x40, -1, -1},
      {"sky with stage mode 16: exactly 0x40", 2, 16, 0x4E, RED, 1, 0, 2, 16, 0x40, -1, -1},
      {"sky flag dropped with stage mode 3", 2, 3, 0x42, RED, 1, 0, 2, 3, 0x02, -1, -1},
      {"stage mode 16 drops the fog flags", 2, 16, 0x0E, RED, 1, 0, 2, 16, 0, -1, -1},
      {"a white tint drops the tint", 0, 1, 0x80, 0xFFFFFFFF, 1, 0, 0, 1, 0, -1, -1},
      {"an opaque grey tints", 0, 1, 0x80, 0xFF808080, 1, 0, 0, 1, 0x80, -1, 1},
      {"a texture effect drops the tint", 0, 0x1000001, 0x80, RED, 1, 0, 0, 0x1000001, 0, -1, -1},
      {"without the combiner dot3 words fall back", 8, 9, 0x01, RED, 5, 0, 0, 1, 0, -1, -1},
      {"render mode 9 falls back to 1", 9, 9, 0x01, RED, 5, 0, 1, 1, 0, -1, -1},
      {"dot3 needs format 5", 8, 9, 0x01, RED, 1, 1, 0, 1, 0, -1, -1},
      {"dot3 needs flag 0x01", 8, 9, 0x00, RED, 5, 1, 0, 1, 0, -1, -1},
      {"dot3 path", 8, 9, 0x01, RED, 5, 1, 8, 9, 0x01, -1, -1},
      {"dot3 path with fog texture and tint", 9, 9, 0x85, RED, 5, 1, 9, 9, 0x85, 2, 3},
      {"dot3 path with height fog", 9, 9, 0x09, RED, 5, 1, 9, 9, 0x09, 2, -1},
      {"fog texture through the layer stage", 0, 1, 0x04, RED, 1, 0, 0, 1, 0x04, 1, -1},
      {"height fog through the layer stage", 0, 1, 0x08, RED, 1, 0, 0, 1, 0x08, 1, -1},
      {"no stage for the fog texture: flags dropped", 0, 7, 0x0C, RED, 1, 0, 0, 7, 0, -1, -1},
      {"fog stage beyond the textures: dropped, tint kept", 0, 4, 0x8C, RED, 1, 0, 0, 4, 0x80, -1, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    render_device.stage_combiner_ok = k.combiner;
    // The table holds the factor packed, while Colour takes red, green, blue and alpha in that
    // order, so the bytes are taken apart here: bits 16 to 23 are red, 8 to 15 green, 0 to 7 blue
    // and 24 to 31 alpha.
    render_device.want_texture_factor(Colour(int(k.factor >> 16 & 255), int(k.factor >> 8 & 255),
                                             int(k.factor & 255), int(k.factor >> 24)));
    draw(k.render, k.stage, k.flags, k.format);
    EXPECT_EQ(render_device.applied_render_mode, k.applied_render);
    EXPECT_EQ(render_device.applied_stage_mode, k.applied_stage);
    EXPECT_EQ(render_device.applied_flags, k.applied_flags);
    EXPECT_EQ(render_device.get_applied_flags(), k.applied_flags);
    EXPECT_EQ(render_device.get_applied_render_mode(), k.applied_render);
    EXPECT_EQ(render_device.applied_fog_stage, k.fog);
    EXPECT_EQ(render_device.get_fog_stage(), k.fog);
    EXPECT_EQ(render_device.applied_tint_stage, k.tint);
    // A neutral draw between cases.
    render_device.want_texture_factor(Colour(255, 255, 255, 255));
    draw(5, 5, 0, 1);
  }
}

TEST_F(RenderStateTest, Dot3PathNeedsEnoughTextures) {
  render_device.stage_combiner_ok = 1;
  render_device.want_texture_factor(Colour(255, 0, 0, 255));
  // The limit is changed in the caps record, which the stage rules read at each draw. With three
  // textures the two dot3 stages and the fog at stage 2 fit, and a tint at stage 3 does not: the
  // wanted 0x85 loses 0x80 and becomes 0x05.
  render_device.caps.max_simultaneous_textures = 3;
  draw(8, 9, 0x85, 5);
  EXPECT_EQ(render_device.applied_fog_stage, 2);
  EXPECT_EQ(render_device.applied_tint_stage, -1);
  EXPECT_EQ(render_device.applied_flags, 0x05u);
  // With two textures the fog has no room either, so 0x04 goes as well and only the dot3 flag 0x01
  // is left. The dot3 path itself still fits.
  render_device.caps.max_simultaneous_textures = 2;
  draw(8, 9, 0x85, 5);
  EXPECT_EQ(render_device.applied_fog_stage, -1);
  EXPECT_EQ(render_device.applied_flags, 0x01u);
}

TEST_F(RenderStateTest, FogAndTintStagesFollowTheStageMode) {
  TextureEffect effect{};
  effect.variants[2].stage_count = 3;
  for (auto& s : effect.variants[2].stages) s = TextureEffectRes::plain_stage();
  // An effect word has 0x01 in its top byte, the variant in the next byte and the record number in
  // the low 16 bits. Here that is variant 2, whose three stages put the fog at stage 3.
  const uint32_t effect_mode = 0x1020000u | uint32_t(texture_effect_res.add(effect));
  // A fog stage reads a texture, so its number has to be below the texture limit. Eight textures
  // leave room for the fog at stage 4 that follows stage mode 4.
  render_device.caps.max_simultaneous_textures = 8;
  struct Case {
    uint32_t render, stage;
    int32_t fog, tint;
  };
  // Fog and tint take the first stage after the preset's own, so two layers give stage 2. Stage
  // mode 0 uses no texture, so they take stage 0 itself. For the words from 0x20000 the render
  // mode also counts: with mode 5 the fog gets stage 1, with modes 3 and 4 it gets none, while the
  // tint is placed in both.
  const Case cases[] = {
      {0, 0, 0, 0},         {0, 1, 1, 1},
      {0, 2, 2, 2},         {0, 3, 3, 3},
      {0, 4, 4, 4},         {0, 5, 2, 2},
      {0, 6, 2, 2},         {0, 8, 2, 2},
      {0, 13, 2, 2},        {0, 14, 1, 1},
      {0, 7, -1, -1},       {0, 10, -1, -1},
      {0, 11, -1, -1},      {0, 12, -1, -1},
      {0, 15, -1, -1},      {0, 17, -1, -1},
      {0, 18, -1, 2},       {0, 19, -1, 3},  // lightmapped ground: a tint after the lightmap
      {0, 0x10000, -1, 1},  {0, 0x10043, -1, 1},
      {5, 0x20000, 1, 1},   {5, 0x20021, 1, 1},
      {3, 0x20000, -1, 1},  {4, 0x20012, -1, 1},
      {3, 0x10000, -1, 1},  {0, effect_mode, 3, -1},  // the stage after the effect's; effects take no tint
      {0, 0x30000, -1, -1}, {0, 20, -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.stage);
    // Wanted again for each case, because a case without a tint stage sets the wanted colour back
    // to the applied one. 0x84 asks for a tint and a fog texture together.
    render_device.want_texture_factor(Colour(255, 0, 0, 255));
    draw(k.render, k.stage, 0x84);
    EXPECT_EQ(render_device.applied_fog_stage, k.fog);
    EXPECT_EQ(render_device.applied_tint_stage, k.tint);
  }
  // Projected stages keep the stages they had.
  render_device.want_texture_factor(Colour(255, 0, 0, 255));
  draw(0, 5, 0x84);
  // Mode 5 has just placed both at stage 2. The three projected stages do not work out a place of
  // their own, so the answer stays 2 and does not become 3.
  draw(0, 0x2000003, 0x84);
  EXPECT_EQ(render_device.applied_fog_stage, 2);
  EXPECT_EQ(render_device.applied_tint_stage, 2);
}

TEST_F(RenderStateTest, FogAndTintStagesArePlacedAfterThePreset) {
  // The fog texture is read without mip levels and clamped at its edges. These lines come on top
  // of the blend operation wherever a fog stage is placed.
  const Lines fog_tail = L{t(0, D3DTSS_MIPFILTER, D3DTEXF_NONE), address(0, D3DTADDRESS_CLAMP)}.v;
  struct Case {
    const char* name;
    uint32_t mode;
    int32_t fog, tint;
    Lines extra;  // beyond the preset's own lines
  };
  const Case cases[] = {
      {"stage mode 0 fog", 0, 0, -1, L{c(0, D3DTOP_MODULATE, T, D), a(0, D3DTOP_MODULATE, T, D), fog_tail}.v},
      {"stage mode 0 tint", 0, -1, 0, L{c(0, D3DTOP_MODULATE, F, D), a(0, D3DTOP_MODULATE, F, D)}.v},
      {"fog after two layers", 2, 2, -1,
       L{c(2, D3DTOP_BLENDTEXTUREALPHA, T, C), a(2, D3DTOP_SELECTARG1, T), off(3), t(2, D3DTSS_MIPFILTER, 0),
         address(2, D3DTADDRESS_CLAMP)}
           .v},
      {"dot3 fog", 9, 2, -1,
       L{c(2, D3DTOP_BLENDTEXTUREALPHA, T, C), a(2, D3DTOP_SELECTARG1, T), c(3, D3DTOP_ADDSMOOTH, C, D),
         off(4), t(2, D3DTSS_MIPFILTER, 0), address(2, D3DTADDRESS_CLAMP)}
           .v},
      {"tint after mode 5", 5, -1, 2, L{c(2, D3DTOP_MODULATE, F, C), a(2, D3DTOP_MODULATE, F, C), off(3)}.v},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The same mode is taken twice from the same neutral start, once without and once with the
    // extra stage, so the difference is exactly what the fog or tint adds.
    Lines plain = preset(k.mode);
    Lines placed = preset(k.mode, k.fog, k.tint);
    // The extra lines are added to the preset's own, not put in their place. In the tint case for
    // mode 5 the preset switches stage 2 off and the tint then turns it on again, so both sets of
    // lines are in the log and the fog or tint has to be sent after the preset.
    Lines expected = plain;
    expected.insert(expected.end(), k.extra.begin(), k.extra.end());
    EXPECT_EQ(sorted(placed), sorted(expected));
  }
}

// ---- stage modes -------------------------------------------------------------------------------

TEST_F(RenderStateTest, PlainStageModesSetTheirStages) {
  const uint32_t M = D3DTOP_MODULATE, S1 = D3DTOP_SELECTARG1, S2 = D3DTOP_SELECTARG2;
  const uint32_t CSRV = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
  // The layered modes 1 to 4 share one pattern: the first layer is multiplied by the diffuse
  // colour, each further layer is blended over it by its texture alpha, and the stage after the
  // last is switched off. For n = 2 this gives stages 0 and 1 and off(2).
  auto layers = [&](uint32_t n) {
    L l{c(0, M, T, D), a(0, S1, T)};
    for (uint32_t s = 1; s < n; ++s) {
      Lines x = L{c(s, D3DTOP_BLENDTEXTUREALPHA, T, C), a(s, D3DTOP_ADDSMOOTH, T, C)}.v;
      l.v.insert(l.v.end(), x.begin(), x.end());
    }
    Lines o = off(n);
    l.v.insert(l.v.end(), o.begin(), o.end());
    return l.v;
  };
  struct Case {
    uint32_t mode;
    Lines expected;
  };
  // Some modes do more than set operations. Modes 11 and 12 also write render states, modes 9 and
  // 14 write the texture factor, and modes 17 and 19 redirect texture coordinates. Such changes
  // outlast the mode and have to be undone later. In mode 9, stage 0 leaves its dot product in the
  // temporary register, and stage 1 reads it from there as its third argument.
  const Case cases[] = {
      {0, L{c(0, S2, NO, D), a(0, S2, NO, D), off(1)}.v},
      {1, layers(1)},
      {2, layers(2)},
      {3, layers(3)},
      {4, layers(4)},
      {5, L{c(0, M, T, D), a(0, S1, D), c(1, M, T, C), a(1, S1, D), off(2)}.v},
      {6, L{c(0, M, T, D), a(0, S1, D), c(1, S1, C), a(1, M, T, D), t(2, D3DTSS_COLOROP, D3DTOP_DISABLE)}.v},
      {7,
       L{c(0, D3DTOP_MODULATE2X, T, D), a(0, S1, D), c(1, D3DTOP_MODULATE4X, T, C), a(1, S1, C), off(2)}.v},
      {8, L{c(0, M, T, D), a(0, S1, D), c(1, D3DTOP_BLENDDIFFUSEALPHA, T, C), a(1, S1, T), off(2)}.v},
      {9, L{c(0, D3DTOP_DOTPRODUCT3, T, S), t(0, D3DTSS_RESULTARG, D3DTA_TEMP),
            r(D3DRS_TEXTUREFACTOR, 0x80808080), c(1, D3DTOP_LERP, F, D), t(1, D3DTSS_COLORARG0, D3DTA_TEMP),
            a(1, S1, T), c(2, M, C, T)}
              .v},
      {10,
       L{c(0, M, T, D), a(0, S1, T, D), c(1, D3DTOP_BUMPENVMAPLUMINANCE, T, C),
         t(1, D3DTSS_BUMPENVMAT00, fw(1)), t(1, D3DTSS_BUMPENVMAT01, 0), t(1, D3DTSS_BUMPENVMAT10, 0),
         t(1, D3DTSS_BUMPENVMAT11, fw(1)), t(1, D3DTSS_BUMPENVLSCALE, fw(1)), t(1, D3DTSS_BUMPENVLOFFSET, 0),
         c(2, M, T, C), t(2, D3DTSS_TEXCOORDINDEX, CSRV), t(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3)}
           .v},
      {11, L{t(0, D3DTSS_TEXCOORDINDEX, 0), c(0, M, T, D), a(0, S1, T), t(1, D3DTSS_TEXCOORDINDEX, 1),
             c(1, S2, T, C), a(1, D3DTOP_ADDSIGNED, T | D3DTA_COMPLEMENT, C), r(D3DRS_ALPHABLENDENABLE, 1),
             r(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), r(D3DRS_DESTBLEND, D3DBLEND_ZERO)}
               .v},
      {12, L{t(0, D3DTSS_TEXCOORDINDEX, 0), c(0, S2, T, D), a(0, S1, D), c(1, M, T, C), a(1, S1, D),
             t(1, D3DTSS_TEXCOORDINDEX, CSRV), t(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3),
             r(D3DRS_LOCALVIEWER, 1), off(2)}
               .v},
      {13, L{c(0, M, T, D), a(0, S1, T), c(1, D3DTOP_BLENDTEXTUREALPHA, C, T), a(1, S1, D), off(2)}.v},
      {14, L{r(D3DRS_TEXTUREFACTOR, 0xFF323232), c(0, D3DTOP_ADD, F, T), off(1)}.v},
      {15, L{c(0, S1, T, D), a(0, S1, T), c(1, M, C, S), a(1, S1, C), off(2)}.v},
      {16, L{c(0, M, T, S), a(0, S1, T), c(1, D3DTOP_ADDSMOOTH, C, S), a(1, S1, T), off(2)}.v},
      {17, L{c(0, S1, T), a(0, S1, T), c(1, D3DTOP_BLENDDIFFUSEALPHA, T, C), a(1, S1, T),
             t(1, D3DTSS_TEXCOORDINDEX, 0), c(2, M, C, D), a(2, S1, C), off(3)}
               .v},
      {18,
       L{c(0, M, T, D), a(0, S1, T), c(1, M, C, T), a(1, S1, C), address(1, D3DTADDRESS_CLAMP), off(2)}.v},
      {19, L{c(0, S1, T), a(0, S1, T), c(1, D3DTOP_BLENDDIFFUSEALPHA, T, C), a(1, S1, T),
             t(1, D3DTSS_TEXCOORDINDEX, 0), c(2, M, T, C), a(2, S1, C), t(2, D3DTSS_TEXCOORDINDEX, 1),
             address(2, D3DTADDRESS_CLAMP), c(3, M, C, D), a(3, S1, C, C), off(4)}
               .v},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(sorted(preset(k.mode)), sorted(k.expected));
    EXPECT_EQ(render_device.applied_stage_mode, k.mode);
  }
}

// The placeholder is not needed here.
TEST_F(RenderStateTest, LayersAreCappedByTheSimultaneousTextures) {
  render_device.caps.max_simultaneous_textures = 1;
  EXPECT_EQ(sorted(preset(2)), sorted(L{c(0, D3DTOP_MODULATE, T, D), a(0, D3DTOP_SELECTARG1, T), off(1)}.v));
  // The stage after the last layer is switched off only when the device has it.
  render_device.caps.max_simultaneous_textures = 4;
  // Two limits work separately: layers are cut to the number of textures, while switching off the
  // next stage depends on the number of blend stages. With two blend stages, numbered 0 and 1,
  // mode 2 fills both and stage 2 gets no disable line.
  render_device.caps.max_texture_blend_stages = 2;
  Lines l = preset(2);
  EXPECT_EQ(std::count(l.begin(), l.end(), ts(2, D3DTSS_COLOROP, D3DTOP_DISABLE)), 0);
  gpu_recorder.log.clear();
  // Called directly, it sets up all three layers because four textures are allowed. No line for
  // stage 3 follows, as that lies beyond the two blend stages.
  render_device.set_layer_stages(3);
  EXPECT_EQ(sorted(take_states()),
            sorted(L{c(0, D3DTOP_MODULATE, T, D), a(0, D3DTOP_SELECTARG1, T),
                     c(1, D3DTOP_BLENDTEXTUREALPHA, T, C), a(1, D3DTOP_ADDSMOOTH, T, C),
                     c(2, D3DTOP_BLENDTEXTUREALPHA, T, C), a(2, D3DTOP_ADDSMOOTH, T, C)}
                       .v));
}

TEST_F(RenderStateTest, ReflectionStagesTakeTheViewRotation) {
  // A view turned a quarter about z, moved away from the origin.
  GpuMatrix view = rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}});
  render_device.device->set_transform(D3DTS_VIEW, &view);
  // The transpose of the view's upper 3x3 part, which for a pure rotation is its inverse, turning
  // camera-space directions back into world space. The translation 5, 6, 7 must be gone, since a
  // direction does not move. A quarter turn differs from its transpose, so forgetting to transpose
  // would fail the test.
  GpuMatrix rotation_t = rows({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  // Reorders the axes after the rotation: with row vectors, (x, y, z) becomes (-y, z, x). The
  // matrix belongs to the stage that reads the reflection, stage 2 in mode 10 and stage 1 in mode
  // 12.
  GpuMatrix swap = rows({{0, 0, 1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}});
  preset(10);
  expect_matrix(transform(D3DTS_TEXTURE0 + 2), mul(rotation_t, swap));
  preset(12);
  expect_matrix(transform(D3DTS_TEXTURE0 + 1), mul(rotation_t, swap));
}

TEST_F(RenderStateTest, SelectorWordsSetStageZero) {
  const uint32_t M = D3DTOP_MODULATE, S1 = D3DTOP_SELECTARG1, S2 = D3DTOP_SELECTARG2;
  struct Case {
    uint32_t mode;
    Lines expected;
  };
  // The lowest hex digit selects the colour half and the next one the alpha half: 0 multiplies
  // texture and diffuse, 1 takes diffuse, 2 takes texture, and in the first family 3 and 4
  // multiply by two and by four. So 0x10043 gives colour times two and alpha times four. A digit
  // out of range leaves its half unset, while stage 1 is still switched off.
  const Case cases[] = {
      {0x10000, L{c(0, M, T, D), a(0, M, T, D), off(1)}.v},
      {0x10021, L{c(0, S2, NO, D), a(0, S1, T), off(1)}.v},
      {0x10043, L{c(0, D3DTOP_MODULATE2X, T, D), a(0, D3DTOP_MODULATE4X, T, D), off(1)}.v},
      {0x10034, L{c(0, D3DTOP_MODULATE4X, T, D), a(0, D3DTOP_MODULATE2X, T, D), off(1)}.v},
      {0x10055, off(1)},  // selectors beyond 4 leave both halves
      {0x10005, L{a(0, M, T, D), off(1)}.v},
      {0x20000, L{c(0, M, T, D), a(0, M, T, D), off(1)}.v},
      {0x20012, L{c(0, S1, T), a(0, S2, NO, D), off(1)}.v},
      {0x20020, L{c(0, M, T, D), a(0, S1, T), off(1)}.v},
      {0x20033, off(1)},  // the second family has selectors 0 to 2 only
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(sorted(preset(k.mode)), sorted(k.expected));
  }
}

TEST_F(RenderStateTest, ProjectedStages) {
  const uint32_t CSP = D3DTSS_TCI_CAMERASPACEPOSITION;
  // What each projected stage needs besides its operation: coordinates made from the camera-space
  // position, three of them transformed, and a border of colour 0, so that points outside the
  // projected picture read transparent black.
  auto projected = [&](uint32_t s) {
    return L{address(s, D3DTADDRESS_BORDER), t(s, D3DTSS_BORDERCOLOR, 0), t(s, D3DTSS_TEXCOORDINDEX, CSP),
             t(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3)}
        .v;
  };
  // The low byte is the number of projected stages, here 3. Stage 0 takes its texture as it is;
  // the later ones multiply the colour and add the alpha. With a count of 0 the rule of switching
  // off the stage after the last reaches stage 0.
  EXPECT_EQ(sorted(preset(0x2000003)),
            sorted(L{c(0, D3DTOP_SELECTARG1, T), a(0, D3DTOP_SELECTARG1, T), projected(0),
                     c(1, D3DTOP_MODULATE, T, C), a(1, D3DTOP_ADD, T, C), projected(1),
                     c(2, D3DTOP_MODULATE, T, C), a(2, D3DTOP_ADD, T, C), projected(2), off(3)}
                       .v));
  EXPECT_EQ(sorted(preset(0x2000000)), sorted(off(0)));
  // More stages than the device blends: only those it has.
  Lines many = preset(0x20000FF);
  // The word asks for 255 stages. Those the device has are set, numbered 0 to 7, and a line for
  // stage 8 would mean the count was not limited.
  for (const std::string& l : many) EXPECT_NE(l.rfind("SetTextureStageState 8 ", 0), 0u) << l;
  EXPECT_EQ(std::count(many.begin(), many.end(), ts(7, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3)), 1);
}

TEST_F(RenderStateTest, LeftoversOfThePreviousStageModeAreUndone) {
  TextureEffect effect{};
  effect.variants[0].stage_count = 1;
  effect.variants[0].stages[0] = TextureEffectRes::plain_stage();
  const uint32_t effect_mode = 0x1000000u | uint32_t(texture_effect_res.add(effect));
  const uint32_t WRAP = D3DTADDRESS_WRAP, DISABLE = D3DTTFF_DISABLE;
  struct Case {
    const char* name;
    uint32_t before;
    Lines undo;
  };
  Lines effect_undo;
  // An effect is undone on four stages, whatever its own stage count: this one has a single stage
  // and still gets undo lines for 0 to 3.
  for (uint32_t s = 0; s < 4; ++s) {
    Lines x =
        L{address(s, WRAP), t(s, D3DTSS_TEXTURETRANSFORMFLAGS, DISABLE), t(s, D3DTSS_TEXCOORDINDEX, s)}.v;
    effect_undo.insert(effect_undo.end(), x.begin(), x.end());
  }
  // The alpha reference goes back to what the cull word says (no render mode is applied yet).
  for (const std::string& x : L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v)
    effect_undo.push_back(x);
  const Case cases[] = {
      {"17", 17, t(1, D3DTSS_TEXCOORDINDEX, 1)},
      {"19", 19,
       L{t(0, D3DTSS_TEXCOORDINDEX, 0), t(1, D3DTSS_TEXCOORDINDEX, 1), t(2, D3DTSS_TEXCOORDINDEX, 2),
         address(2, WRAP)}
           .v},
      {"18", 18, address(1, WRAP)},
      {"10", 10, L{t(2, D3DTSS_TEXTURETRANSFORMFLAGS, DISABLE), t(2, D3DTSS_TEXCOORDINDEX, 2)}.v},
      {"12", 12,
       L{t(0, D3DTSS_TEXCOORDINDEX, 0), t(1, D3DTSS_TEXCOORDINDEX, 1),
         t(1, D3DTSS_TEXTURETRANSFORMFLAGS, DISABLE)}
           .v},
      {"11", 11, L{t(0, D3DTSS_TEXCOORDINDEX, 0), t(1, D3DTSS_TEXCOORDINDEX, 1)}.v},
      {"9", 9, t(0, D3DTSS_RESULTARG, D3DTA_CURRENT)},
      {"texture effect", effect_mode, effect_undo},
      {"projected", 0x2000002,
       L{address(0, WRAP), t(0, D3DTSS_TEXTURETRANSFORMFLAGS, DISABLE), t(0, D3DTSS_TEXCOORDINDEX, 0),
         address(1, WRAP), t(1, D3DTSS_TEXTURETRANSFORMFLAGS, DISABLE), t(1, D3DTSS_TEXCOORDINDEX, 1)}
           .v},
      {"0 leaves nothing", 0, {}},
  };
  // Mode 13 is the mode changed to in each case. Its own lines are taken once from a neutral
  // start, so anything beyond them in a case must be the undoing of the mode before.
  const Lines mode13 = preset(13);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    preset(k.before);
    // Puts a recognisable offset of 0.5 into the first texture matrix, so that it shows whether
    // the mode change resets the matrix or leaves it alone.
    GpuMatrix scroll = GpuMatrix::identity();
    scroll.m[2][0] = 0.5f;
    render_device.device->set_transform(D3DTS_TEXTURE0, &scroll);
    gpu_recorder.log.clear();
    // Mode 13 is applied directly and not through preset, whose neutral word would take up the
    // undo lines and then clear them from the log.
    render_device.wanted_stage_mode = 13;
    render_device.apply_stage_mode();
    Lines expected = L{k.undo, mode13}.v;
    EXPECT_EQ(sorted(take_states()), sorted(expected));
    // Only a texture effect puts the first texture matrix back.
    EXPECT_EQ(transform(D3DTS_TEXTURE0).m[2][0], k.before == effect_mode ? 0.0f : 0.5f);
  }
}

TEST_F(RenderStateTest, RenderStatesChangedByAStageModeFollowTheRenderModeAgain) {
  TextureEffect effect{};
  effect.variants[0].stage_count = 1;
  effect.variants[0].stages[0] = TextureEffectRes::plain_stage();
  effect.variants[0].stages[0].reflection = 1;
  const uint32_t effect_mode = 0x1000000u | uint32_t(texture_effect_res.add(effect));
  struct Case {
    const char* name;
    uint32_t render, stage;
    uint32_t state, during, after;
  };
  // Each row names one state, its value while the stage mode is active and the value that must
  // return. In the first row, render mode 3 blends with D3DBLEND_INVSRCALPHA, stage mode 11
  // replaces that with ZERO, and leaving mode 11 must bring INVSRCALPHA back. The alpha reference
  // returns to 128, the value given by cull word 0.
  const Case cases[] = {
      {"stage mode 11 blends SRCALPHA / ZERO", 3, 11, D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA},
      {"stage mode 12 uses the local viewer", 1, 12, D3DRS_LOCALVIEWER, 1, 0},
      {"a reflecting effect uses the local viewer", 1, effect_mode, D3DRS_LOCALVIEWER, 1, 0},
      {"an effect's alpha reference", 1, effect_mode, D3DRS_ALPHAREF, 4, 128},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    draw(k.render, k.stage);
    EXPECT_EQ(render_state(k.state), k.during);
    // Only the stage mode changes here and mode 5 writes no render states, so the old value can
    // come back only if leaving the earlier mode makes the render mode or the cull word count
    // again.
    draw(k.render, 5);
    EXPECT_EQ(render_state(k.state), k.after);
  }
}

TEST_F(RenderStateTest, ChangingOnlyTheFogStageAppliesTheModeAgain) {
  // Mode 17 makes stage 1 read coordinate set 0 in place of its own set 1, which gives the test a
  // leftover that it can follow.
  preset(17);
  gpu_recorder.log.clear();
  render_device.wanted_fog_stage = 3;
  render_device.apply_stage_mode();
  Lines l = take_states();
  // The mode's own leftovers are undone before it is set again.
  ASSERT_GE(l.size(), 1u);
  // The order is what matters here, so the raw list is used: first the index goes back to 1, then
  // the mode sets it to 0 again. The other way round, stage 1 would be left with the wrong
  // coordinates.
  EXPECT_EQ(l.front(), ts(1, D3DTSS_TEXCOORDINDEX, 1));
  EXPECT_NE(std::find(l.begin(), l.end(), ts(1, D3DTSS_TEXCOORDINDEX, 0)), l.end());
  EXPECT_EQ(stage_state(1, D3DTSS_TEXCOORDINDEX), 0u);
  // The preset switches stage 3 off and the fog needs it on. Reading the device shows that the fog
  // operation was the last to be sent.
  EXPECT_EQ(stage_state(3, D3DTSS_COLOROP), D3DTOP_BLENDTEXTUREALPHA);
  EXPECT_EQ(render_device.applied_fog_stage, 3);
  render_device.apply_stage_mode();
  EXPECT_EQ(take_states(), Lines{});
}

TEST_F(RenderStateTest, OtherStageWordsSetNothing) {
  // These words lie just outside the known families: 20 follows the last plain mode, 0x10100 has a
  // bit above both selector digits, and 0x2000100 has one above the count byte. They must not be
  // cut down to a valid word, yet they are recorded as applied.
  for (uint32_t mode : {20u, 0x3000000u, 0x10100u, 0x2000100u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(preset(mode), Lines{});
    EXPECT_EQ(render_device.applied_stage_mode, mode);
  }
}

// ---- texture effects ---------------------------------------------------------------------------

class TextureEffectTest : public RenderStateTest {
 protected:
  // Starts from the plain stage, so that addressing, scale and coordinate source have usable
  // values, and then sets only the two operations and their arguments. Tests change single fields
  // from there.
  static TextureEffectStage stage(uint32_t colour_op, uint32_t alpha_op) {
    TextureEffectStage s = TextureEffectRes::plain_stage();
    s.colour_op = colour_op;
    s.colour_arg1 = D3DTA_TEXTURE;
    s.colour_arg2 = D3DTA_CURRENT;
    s.alpha_op = alpha_op;
    s.alpha_arg1 = D3DTA_TEXTURE;
    s.alpha_arg2 = D3DTA_DIFFUSE;
    return s;
  }
  // Builds the operation lines from the same record that was given to the table, so that the
  // expected lines follow when a test changes an operation.
  static Lines ops(uint32_t s, const TextureEffectStage& st) {
    return L{a(s, st.alpha_op, st.alpha_arg1, st.alpha_arg2),
             c(s, st.colour_op, st.colour_arg1, st.colour_arg2)}
        .v;
  }
};

TEST_F(TextureEffectTest, ScrollingAndPlainStages) {
  TextureEffect effect{};
  TextureEffectVariant& v = effect.variants[3];
  v.stage_count = 2;
  v.factor_alpha = 0x40;
  v.stages[0] = stage(D3DTOP_MODULATE, D3DTOP_SELECTARG1);
  v.stages[0].u_speed = 0.5f;
  v.stages[0].u_offset = 0.25f;
  v.stages[0].v_speed = -0.25f;
  v.stages[0].u_scale = 2.0f;
  v.stages[0].address_v = D3DTADDRESS_MIRROR;
  v.stages[1] = stage(D3DTOP_ADD, D3DTOP_MODULATE);
  v.stages[1].address_u = D3DTADDRESS_CLAMP;
  const int32_t n = texture_effect_res.add(effect);
  const uint32_t mode = 0x01030000u | uint32_t(n);
  // At a speed of 0.5 a full repeat takes 1000 / 0.5 = 2000 ms. Time is reduced by that period
  // before it is multiplied, which keeps the offset small however long the clock has run, and a
  // whole repeat makes no difference on a wrapping texture.
  frame_clock.game_ms = 3000;
  Lines l = preset(mode);
  EXPECT_EQ(
      sorted(l),
      sorted(L{r(D3DRS_TEXTUREFACTOR, 0x40FFFFFF), r(D3DRS_ALPHAREF, 4), t(0, D3DTSS_TEXCOORDINDEX, 0),
               ops(0, v.stages[0]), t(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
               t(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), t(0, D3DTSS_ADDRESSV, D3DTADDRESS_MIRROR),
               t(1, D3DTSS_TEXCOORDINDEX, 0), ops(1, v.stages[1]),
               t(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE), t(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP),
               t(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP), off(2)}
                 .v));
  // _31 = 0.25 + (3000 mod 2000) x 0.5 / 1000; _32 = (3000 mod -4000) x -0.25 / 1000.
  GpuMatrix m = transform(D3DTS_TEXTURE0);
  // With two coordinates the translation sits in the third row of a texture matrix, not the
  // fourth. For u: 3000 mod 2000 = 1000, times 0.5 / 1000 is 0.5, plus the offset 0.25 gives 0.75.
  // For v the period is 4000 ms, so 3000 stays and gives -0.75. The u scale of 2 is the first
  // element.
  expect_matrix(m, rows({{2, 0, 0, 0}, {0, 1, 0, 0}, {0.75f, -0.75f, 1, 0}, {0, 0, 0, 1}}));
  EXPECT_EQ(render_device.applied_texture_factor, 0x40FFFFFFu);
  EXPECT_EQ(render_device.applied_stage_mode, mode);

  // The clock moves the scroll the next time the mode is applied.
  frame_clock.game_ms = 3500;
  // Going through preset again is needed because the mode word has not changed, and an unchanged
  // word is not applied anew. The u offset is now 0.25 + 0.75 = 1.0.
  preset(mode);
  EXPECT_NEAR(transform(D3DTS_TEXTURE0).m[2][0], 0.25f + 1500 * 0.5f / 1000, 1e-6);
}

TEST_F(TextureEffectTest, CoordinateSources) {
  TextureEffect effect{};
  TextureEffectVariant& v = effect.variants[0];
  v.stage_count = 4;
  v.factor_alpha = 0xFF;
  for (auto& s : v.stages) s = stage(D3DTOP_MODULATE, D3DTOP_SELECTARG1);
  // Each of the four stages tests a different source of texture coordinates: bump, reflection,
  // projection and object coordinates. The lines of one can be told from the others by the stage
  // number.
  v.stages[0].bump = 1;
  // The first four values are the bump matrix in the order 00, 01, 10, 11; the fifth is the
  // luminance scale and the sixth the luminance offset. Six different numbers show a mix-up at
  // once.
  const float bump[6] = {0.5f, -0.25f, 0.125f, 0.75f, 2.0f, 0.1f};
  std::memcpy(v.stages[0].bump_values, bump, sizeof bump);
  v.stages[0].colour_op = D3DTOP_BUMPENVMAPLUMINANCE;
  v.stages[1].reflection = 1;
  v.stages[2].projected = 1;
  v.stages[3].coord_mode = TextureEffectRes::COORD_OBJECT;
  v.stages[3].u_speed = 1.0f;  // no matrix with object coordinates
  const uint32_t mode = 0x01000000u | uint32_t(texture_effect_res.add(effect));
  GpuMatrix view = rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}});
  render_device.device->set_transform(D3DTS_VIEW, &view);
  // Scaling by 3 stands out clearly. It has to be there unchanged afterwards, as the
  // object-coordinate stage uses the matrix it finds, even with a scroll speed set.
  GpuMatrix before = rows({{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}});
  render_device.device->set_transform(D3DTS_TEXTURE0 + 3, &before);

  Lines l = preset(mode);
  // The generated-coordinate modes occupy the high half of the index word, and the stage's own
  // number is combined into the low half. Stage 1 thus gets the reflection constant with 1 added,
  // unlike stage modes 10 and 12, which send the constant alone.
  Lines expected =
      L{r(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF), r(D3DRS_ALPHAREF, 4),
        // bump
        t(0, D3DTSS_BUMPENVMAT00, fw(0.5f)), t(0, D3DTSS_BUMPENVMAT01, fw(-0.25f)),
        t(0, D3DTSS_BUMPENVMAT10, fw(0.125f)), t(0, D3DTSS_BUMPENVMAT11, fw(0.75f)),
        t(0, D3DTSS_BUMPENVLSCALE, fw(2.0f)), t(0, D3DTSS_BUMPENVLOFFSET, fw(0.1f)), ops(0, v.stages[0]),
        t(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE), address(0, D3DTADDRESS_WRAP),
        // reflection
        r(D3DRS_LOCALVIEWER, 1), t(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3),
        t(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1), ops(1, v.stages[1]),
        address(1, D3DTADDRESS_WRAP),
        // projected
        t(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED),
        t(2, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 2), ops(2, v.stages[2]),
        address(2, D3DTADDRESS_WRAP),
        // object coordinates
        t(3, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 3), ops(3, v.stages[3]),
        t(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3), address(3, D3DTADDRESS_WRAP), off(4)}
          .v;
  EXPECT_EQ(sorted(l), sorted(expected));
  GpuMatrix rotation_t = rows({{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  // An effect's reflection adds 0.5 to each coordinate after the rotation, where the plain stage
  // modes reorder the axes instead. The two must not be exchanged.
  GpuMatrix half = rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, 1}});
  expect_matrix(transform(D3DTS_TEXTURE0 + 1), mul(rotation_t, half));
  expect_matrix(transform(D3DTS_TEXTURE0 + 3), before);
}

TEST_F(TextureEffectTest, KeepTransformsAndMissingRecords) {
  TextureEffect effect{};
  effect.variants[0].stage_count = 1;
  effect.variants[0].stages[0] = stage(D3DTOP_MODULATE, D3DTOP_SELECTARG1);
  effect.variants[0].stages[0].u_speed = 1.0f;
  const uint32_t mode = 0x01000000u | uint32_t(texture_effect_res.add(effect));
  draw(0, mode);
  // The scroll speed makes the effect switch on a two-coordinate transform. This is the starting
  // point: there is something to be switched off or kept.
  EXPECT_EQ(stage_state(0, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_COUNT2);
  // Another word changes: without keep_transforms the effect's transforms are switched off.
  gpu_recorder.log.clear();
  draw(5, mode, 0, 1, 1);
  // Type 24 is D3DTSS_TEXTURETRANSFORMFLAGS and 0 disables it. The last argument of the draw was
  // 1, so the changed render mode leaves the effect's transform running.
  EXPECT_EQ(gpu_recorder.count("SetTextureStageState 0 24 0"), 0);
  // The same kind of change with keep at 0. The transforms go off on stages 0 to 3, though the
  // effect has one stage.
  draw(6, mode, 0, 1, 0);
  Lines l = take_states();
  for (uint32_t s = 0; s < 4; ++s)
    EXPECT_NE(std::find(l.begin(), l.end(), ts(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)), l.end())
        << s;
  // After stage mode 16, stage 0's transform is switched off before the next change.
  draw(0, 16);
  gpu_recorder.log.clear();
  draw(5, 16);
  l = take_states();
  EXPECT_NE(std::find(l.begin(), l.end(), ts(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)), l.end());

  // Record numbers outside the table and variants beyond 5 set nothing and place no fog stage.
  for (uint32_t bad : {0x01000000u, 0x01000063u, 0x01060000u | (mode & 0xFFFF)}) {
    SCOPED_TRACE(bad);
    // The three words are record 0, record 99 with only one record added, and variant 6 of a valid
    // record.
    EXPECT_EQ(preset(bad, -1, -1), Lines{});
    // Mode 5 with the fog flag places a fog stage first. The -1 after the next draw is therefore
    // the work of the bad word and not simply the starting value.
    draw(0, 5, 0x04);
    draw(0, bad, 0x04);
    EXPECT_EQ(render_device.applied_fog_stage, -1);
    EXPECT_EQ(render_device.applied_flags, 0u);
  }
}

TEST(TextureEffectResTest, RecordsAreOneBasedAndStageCountsBounded) {
  TextureEffectRes res;
  res.init();
  EXPECT_EQ(res[1], nullptr);
  TextureEffect e{};
  // Stage counts are brought into the range 0 to 4: 9 becomes 4 and -2 becomes 0, while 3 stays.
  // Code that loops over the four stages of a variant can then rely on the count.
  e.variants[0].stage_count = 9;
  e.variants[1].stage_count = -2;
  e.variants[2].stage_count = 3;
  // The number returned is the one to look the record up by, starting at 1. Adding the same effect
  // twice gives two records, and 0, negative numbers and numbers past the last yield a null
  // pointer.
  EXPECT_EQ(res.add(e), 1);
  EXPECT_EQ(res.add(e), 2);
  ASSERT_NE(res[2], nullptr);
  EXPECT_EQ(res[0], nullptr);
  EXPECT_EQ(res[3], nullptr);
  EXPECT_EQ(res[-1], nullptr);
  EXPECT_EQ(res[1]->variants[0].stage_count, 4);
  EXPECT_EQ(res[1]->variants[1].stage_count, 0);
  EXPECT_EQ(res[1]->variants[2].stage_count, 3);
  res.deinit();
  EXPECT_EQ(res.count, 0);
  EXPECT_EQ(res[1], nullptr);
}

// ---- filter, cull, lights ----------------------------------------------------------------------

TEST_F(RenderStateTest, FilterModesWithTheMipSwitch) {
  const uint32_t P = D3DTEXF_POINT, LN = D3DTEXF_LINEAR, N = D3DTEXF_NONE;
  struct Case {
    uint32_t mode;
    uint8_t mip_switch;
    // mag, min, mip of stages 0, 1 and 2 (3 is as 2).
    uint32_t f[3][3];
  };
  // Turning the mip switch off changes linear filtering between mip levels to point. It does not
  // turn mip levels on: in mode 2, stage 1 has D3DTEXF_NONE and keeps it either way.
  const Case cases[] = {
      {0, 1, {{LN, LN, LN}, {LN, LN, LN}, {LN, LN, LN}}}, {0, 0, {{LN, LN, P}, {LN, LN, P}, {LN, LN, P}}},
      {1, 1, {{P, P, P}, {LN, LN, LN}, {LN, LN, LN}}},    {1, 0, {{P, P, P}, {LN, LN, P}, {LN, LN, P}}},
      {2, 1, {{LN, LN, LN}, {LN, LN, N}, {LN, LN, LN}}},  {2, 0, {{LN, LN, P}, {LN, LN, N}, {LN, LN, P}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.mode) + " mip " + std::to_string(k.mip_switch));
    render_device.video.trilinear_filter = k.mip_switch;
    gpu_recorder.log.clear();
    render_device.apply_filter_mode(k.mode);
    Lines expected;
    for (uint32_t s = 0; s < 4; ++s) {
      const uint32_t* f = k.f[s < 3 ? s : 2];
      expected.push_back(ts(s, D3DTSS_MAGFILTER, f[0]));
      expected.push_back(ts(s, D3DTSS_MINFILTER, f[1]));
      expected.push_back(ts(s, D3DTSS_MIPFILTER, f[2]));
    }
    EXPECT_EQ(sorted(states()), sorted(expected));
  }
  gpu_recorder.log.clear();
  // Mode 3 is outside the known range. It sends nothing and leaves the filters as they are, but is
  // recorded as applied.
  render_device.apply_filter_mode(3);
  EXPECT_EQ(states(), Lines{});
  EXPECT_EQ(render_device.applied_filter_mode, 3u);
  // Applied only when it changes.
  draw(0, 1);
  render_device.want_state_c(1);
  render_device.set_material_states(0);
  gpu_recorder.log.clear();
  render_device.want_state_c(1);
  render_device.set_material_states(0);
  EXPECT_EQ(states(), Lines{});
}

TEST_F(RenderStateTest, CullWordWithMirroring) {
  struct Case {
    uint32_t word;
    int32_t flip;
    Lines expected;
  };
  // The word has three hex digits. The lowest is the cull mode: clockwise, counter-clockwise,
  // none, and 3 sends no cull mode. The next is the depth bias 0 to 3, where 4 sends none. The
  // third is the alpha reference: 0 gives 128, 1 gives 4, and 2 sends none. A flip swaps the two
  // directions, so 0x001 gives CCW without it and CW with it; none stays none.
  const Case cases[] = {
      {0x000, 0, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x001, 0, L{r(D3DRS_CULLMODE, D3DCULL_CCW), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x002, 0, L{r(D3DRS_CULLMODE, D3DCULL_NONE), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x000, 1, L{r(D3DRS_CULLMODE, D3DCULL_CCW), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x001, 1, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x002, 1, L{r(D3DRS_CULLMODE, D3DCULL_NONE), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x003, 0, L{r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 128)}.v},
      {0x010, 0, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 1), r(D3DRS_ALPHAREF, 128)}.v},
      {0x020, 0, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 2), r(D3DRS_ALPHAREF, 128)}.v},
      {0x030, 0, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 3), r(D3DRS_ALPHAREF, 128)}.v},
      {0x040, 0, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ALPHAREF, 128)}.v},
      {0x102, 0, L{r(D3DRS_CULLMODE, D3DCULL_NONE), r(D3DRS_ZBIAS, 0), r(D3DRS_ALPHAREF, 4)}.v},
      {0x200, 0, L{r(D3DRS_CULLMODE, D3DCULL_CW), r(D3DRS_ZBIAS, 0)}.v},
      {0xFFFFFFFF, 0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.word) + " flip " + std::to_string(k.flip));
    // The field is written directly, because set_cull_flip would send a cull mode itself and mix
    // it with the lines of the word.
    render_device.cull_flip = k.flip;
    gpu_recorder.log.clear();
    render_device.apply_cull_word(k.word);
    EXPECT_EQ(sorted(states()), sorted(k.expected));
    EXPECT_EQ(render_device.applied_cull_word, k.word);
  }
  render_device.cull_flip = 0;
}

TEST_F(RenderStateTest, CullFlipSetsTheCullModeAtOnce) {
  draw(0, 1);
  render_device.want_state_d(0x001);
  render_device.set_material_states(0);
  gpu_recorder.log.clear();
  // The flip sends the cull mode at once, without waiting for a draw. The word is 0x001, normally
  // counter-clockwise, so the mirrored mode is clockwise. Setting the same flip again sends
  // nothing.
  render_device.set_cull_flip(1);
  EXPECT_EQ(states(), Lines{rs(D3DRS_CULLMODE, D3DCULL_CW)});
  gpu_recorder.log.clear();
  render_device.set_cull_flip(1);
  EXPECT_EQ(states(), Lines{});
  // A pending render mode does not delay the flip: the cull word itself will not be sent again.
  render_device.want_render_mode(5);
  render_device.set_cull_flip(0);
  EXPECT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_CCW);
  // The draw that follows applies the pending render mode. It must not bring back the mirrored
  // cull mode.
  render_device.set_material_states(0);
  EXPECT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_CCW);
  // "No culling" stays no culling.
  render_device.want_state_d(0x002);
  render_device.set_material_states(0);
  gpu_recorder.log.clear();
  render_device.set_cull_flip(1);
  // A changed flip sends the cull mode even when the value turns out the same, as it does for no
  // culling.
  EXPECT_EQ(states(), Lines{rs(D3DRS_CULLMODE, D3DCULL_NONE)});
}

TEST_F(RenderStateTest, LightIndicesGoToTheFirstDisabledLight) {
  GpuDevice* d = render_device.device;
  EXPECT_EQ(render_device.light_slots, 0u);
  // The search looks for the first light that is not enabled on the device. Handing out an index
  // reserves nothing: until the caller enables the light, the next request gets the same one.
  // light_slots holds the highest index handed out plus one.
  EXPECT_EQ(render_device.alloc_light_index(), 0u);
  EXPECT_EQ(render_device.light_slots, 1u);
  // Not switched on yet: handed out again.
  EXPECT_EQ(render_device.alloc_light_index(), 0u);
  EXPECT_EQ(render_device.light_slots, 1u);
  GpuLight light;
  d->set_light(0, &light);
  d->light_enable(0, 1);
  EXPECT_EQ(render_device.alloc_light_index(), 1u);
  d->set_light(1, &light);
  d->light_enable(1, 1);
  EXPECT_EQ(render_device.alloc_light_index(), 2u);
  EXPECT_EQ(render_device.light_slots, 3u);
  // Light 0 is off again while light 1 is on, so the gap at 0 is filled before a new index is
  // opened. light_slots stays at 3, as it never shrinks.
  d->light_enable(0, 0);
  render_device.free_light_index(1);  // lights switch themselves off; freeing changes nothing
  EXPECT_EQ(render_device.alloc_light_index(), 0u);
  EXPECT_EQ(render_device.light_slots, 3u);
  EXPECT_TRUE(RenderDevice::same_state(5, 5));
  EXPECT_FALSE(RenderDevice::same_state(5, 6));
}

// ---- vertex format and shaders -----------------------------------------------------------------

TEST_F(RenderStateTest, VertexFormatSelectsTheFixedFunctionFormat) {
  // The very first draw sets the format's FVF, even for format 0.
  draw(0, 1, 0, 0);
  // Format 0 could be mistaken for already applied, since no draw has taken place. The first draw
  // must send its vertex format all the same, or the device would have none.
  EXPECT_EQ(gpu_recorder.lines("SetVertexShader"), Lines{"SetVertexShader 0x144"});
  EXPECT_EQ(gpu_recorder.lines("SetPixelShader"), Lines{"SetPixelShader 0"});
  EXPECT_EQ(render_device.shader_active, 0);
  gpu_recorder.log.clear();
  draw(0, 1, 0, 0);
  EXPECT_EQ(gpu_recorder.count("SetVertexShader"), 0);
  struct Step {
    uint8_t format;
    uint32_t flags;
    Lines expected;
  };
  // In the second step only the flags change: the format is chosen again, but the vertex blend is
  // not resent. In the third the format leaves 8, the one with a blend weight, so blending is
  // switched off. The last step repeats the fourth and sends nothing.
  const Step steps[] = {
      {8, 0, {"SetVertexShader 0x156", rs(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS), "SetPixelShader 0"}},
      {8, 0x02, {"SetVertexShader 0x156", "SetPixelShader 0"}},
      {1, 0x02, {"SetVertexShader 0x152", rs(D3DRS_VERTEXBLEND, D3DVBF_DISABLE), "SetPixelShader 0"}},
      {4, 0x02, {"SetVertexShader 0x142", "SetPixelShader 0"}},
      {4, 0x02, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.format));
    gpu_recorder.log.clear();
    draw(0, 1, s.flags, s.format);
    Lines got;
    for (const std::string& l : gpu_recorder.log)
      if (l.rfind("SetVertexShader", 0) == 0 || l.rfind("SetPixelShader", 0) == 0 ||
          l.rfind("SetRenderState 151 ", 0) == 0)
        got.push_back(l);
    // Compared without sorting, so the order of vertex format, vertex blend and pixel shader is
    // checked too. State 151 is D3DRS_VERTEXBLEND.
    EXPECT_EQ(got, s.expected);
    EXPECT_EQ(render_device.applied_format, s.format);
  }
  // One blend matrix: the vertex blend is left alone.
  render_device.caps.max_vertex_blend_matrices = 1;
  // Blending between bones takes at least two matrices. With only one, neither entering nor
  // leaving format 8 may touch the vertex blend state.
  gpu_recorder.log.clear();
  draw(0, 1, 0, 8);
  draw(0, 1, 0, 1);
  EXPECT_EQ(gpu_recorder.count("SetRenderState 151 "), 0);
}

TEST_F(RenderStateTest, VertexShadersComeFromTheShaderCacheWhenTheFlagsNeedOne) {
  // The compiled vertex shaders are copied from the sample data into the test's own folder, which
  // keeps the test from depending on where it is started.
  std::filesystem::create_directories(dir_ / "SHADER");
  for (const auto& entry : std::filesystem::directory_iterator(sample_data_dir() / "SHADER"))
    if (entry.path().extension() == ".nvo")
      write_file(dir_ / "SHADER" / entry.path().filename(), read_file(entry.path()));
  os::Path::forget_listings();
  auto shaders = [] {
    Lines l = gpu_recorder.lines("SetVertexShader ");
    gpu_recorder.log.clear();
    return l;
  };
  draw(2, 15, 0x40, 1);  // the sky: a scattering shader
  // A shader's handle is not known in advance, so the test stores the line logged first and
  // compares later draws with it. What it can say is that the handle is not the fixed format
  // 0x152.
  Lines sky = shaders();
  ASSERT_EQ(sky.size(), 1u);
  EXPECT_NE(sky[0], "SetVertexShader 0x152");
  EXPECT_EQ(render_device.shader_active, 1);
  ASSERT_NE(render_device.shader_cache, nullptr);
  EXPECT_EQ(render_device.shader_cache->count, 1);
  draw(2, 15, 0x40, 1);
  EXPECT_EQ(shaders(), Lines{});
  // Another render mode may light differently: the shader is chosen again, from the cache.
  draw(5, 15, 0x40, 1);
  // The same line and a count still at 1 mean that the shader was looked up and found, not created
  // a second time.
  EXPECT_EQ(shaders(), sky);
  EXPECT_EQ(render_device.shader_cache->count, 1);
  // Flags that need no shader: the format's FVF.
  draw(5, 15, 0, 1);
  EXPECT_EQ(shaders(), Lines{"SetVertexShader 0x152"});
  EXPECT_EQ(render_device.shader_active, 0);
  // With the FVF a render mode change selects nothing.
  draw(2, 15, 0, 1);
  EXPECT_EQ(shaders(), Lines{});
  // Returning to the sky flag needs the shader again, because the fixed format has replaced it on
  // the device in the meantime.
  draw(2, 15, 0x40, 1);
  EXPECT_EQ(shaders(), sky);
}

TEST_F(RenderStateTest, SkinnedDrawsChooseTheClipPixelShaderOfTheirStageMode) {
  // A device that clips only through pixel shaders, with the sample shaders.
  std::filesystem::create_directories(dir_ / "SHADER");
  for (const char* name : {"clip_at.pso", "clip_am.pso"})
    write_file(dir_ / "SHADER" / name, read_file(sample_data_dir() / "SHADER" / name));
  os::Path::forget_listings();
  // Without user clip planes in hardware, clipping has to happen in a pixel shader. The next line
  // enables clip plane 0, so there is something to clip against.
  render_device.caps.max_user_clip_planes = 0;
  render_device.device->set_render_state(D3DRS_CLIPPLANEENABLE, 1);
  auto pixel_shaders = [] {
    Lines l = gpu_recorder.lines("SetPixelShader ");
    gpu_recorder.log.clear();
    return l;
  };
  draw(0, 1, 0, 7);
  // The first handle is stored because its number cannot be known beforehand. It must differ from
  // 0, which stands for no pixel shader.
  Lines at = pixel_shaders();
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NE(at[0], "SetPixelShader 0");
  // Only the stage mode changes: the other shader.
  draw(0, 0x20000, 0, 7);
  Lines am = pixel_shaders();
  ASSERT_EQ(am.size(), 1u);
  EXPECT_NE(am[0], "SetPixelShader 0");
  // Stage modes 1 and 0x20000 combine texture and diffuse alpha differently, and each needs the
  // shader that matches it. A change of stage mode alone must therefore choose the shader anew,
  // even with the same vertex format.
  EXPECT_NE(am[0], at[0]);
  draw(0, 0x20000, 0, 7);
  EXPECT_EQ(pixel_shaders(), Lines{});
  draw(0, 5, 0, 7);
  // Mode 5 has no clip shader of its own, so the one still set must be removed, or it would
  // replace the texture stages of this draw.
  EXPECT_EQ(pixel_shaders(), Lines{"SetPixelShader 0"});
  draw(0, 1, 0, 7);
  EXPECT_EQ(pixel_shaders(), at);
  // Other formats have no clip shaders: a stage change alone sets nothing.
  draw(0, 1, 0, 1);
  // Called only to empty the log, so that the next check sees the stage change alone.
  pixel_shaders();
  draw(0, 0x20000, 0, 1);
  EXPECT_EQ(pixel_shaders(), Lines{});
}

// ---- device reset ------------------------------------------------------------------------------

TEST_F(RenderStateTest, ResetAppliesEverythingAgain) {
  render_device.want_texture_factor(Colour(10, 20, 30, 40));
  render_device.want_state_c(1);
  // 0x111 sets all three parts of the cull word: counter-clockwise, depth bias 1 and alpha
  // reference 4. None of these equals what word 0 would give, so a value that was not restored
  // shows up below.
  render_device.want_state_d(0x111);
  draw(6, 5, 0x80, 4);
  const uint32_t stage1 = stage_state(1, D3DTSS_COLOROP);
  // The device is lost and then reset, which puts its states back to their defaults. The applied
  // words must not be believed after that.
  render_device.device->simulate_device_loss();
  render_device.reset_device();
  ASSERT_EQ(render_device.test_device(), 0);
  // The reset device holds its defaults; the cache says so.
  EXPECT_EQ(render_state(D3DRS_TEXTUREFACTOR), 0xFFFFFFFFu);
  EXPECT_EQ(render_device.applied_texture_factor, 0xFFFFFFFFu);
  gpu_recorder.log.clear();
  // Only the tint colour is wanted again. The render, stage, filter and cull words, the format and
  // the flags are still wanted from before the loss, and the draw must send them although they
  // have not changed.
  render_device.want_texture_factor(Colour(10, 20, 30, 40));
  render_device.set_material_states(0);
  EXPECT_EQ(render_device.applied_render_mode, 6u);
  EXPECT_EQ(render_device.applied_stage_mode, 5u);
  EXPECT_EQ(render_device.applied_filter_mode, 1u);
  EXPECT_EQ(render_device.applied_cull_word, 0x111u);
  EXPECT_EQ(render_device.applied_format, 4);
  EXPECT_EQ(render_device.applied_flags, 0x80u);
  EXPECT_EQ(render_state(D3DRS_TEXTUREFACTOR), 0x280A141Eu);
  EXPECT_EQ(render_state(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_CCW);
  EXPECT_EQ(render_state(D3DRS_ZBIAS), 1u);
  EXPECT_EQ(render_state(D3DRS_ALPHAREF), 4u);
  EXPECT_EQ(stage_state(0, D3DTSS_MAGFILTER), D3DTEXF_POINT);
  EXPECT_EQ(stage_state(1, D3DTSS_COLOROP), stage1);
  EXPECT_EQ(stage_state(2, D3DTSS_COLOROP), D3DTOP_MODULATE);  // the tint stage
  EXPECT_EQ(gpu_recorder.lines("SetVertexShader"), Lines{"SetVertexShader 0x142"});
}

TEST_F(RenderStateTest, ADeviceCreatedAgainStartsFromItsOwnStates) {
  render_device.want_state_d(0x002);
  render_device.want_texture_factor(Colour(10, 20, 30, 40));
  draw(6, 5, 0x80, 4);
  ASSERT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_NONE);
  // Releasing and creating gives a new device that knows none of the earlier states. If the cache
  // kept its applied words, the identical wants below would compare equal and nothing would be
  // sent.
  render_device.release();
  ASSERT_EQ(render_device.create(sys.video_options()), 1);
  gpu_recorder.log.clear();
  render_device.want_state_d(0x002);
  render_device.want_texture_factor(Colour(10, 20, 30, 40));
  draw(6, 5, 0x80, 4);
  EXPECT_EQ(render_state(D3DRS_CULLMODE), D3DCULL_NONE);
  EXPECT_EQ(render_state(D3DRS_TEXTUREFACTOR), 0x280A141Eu);
  EXPECT_EQ(render_state(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(gpu_recorder.lines("SetVertexShader"), Lines{"SetVertexShader 0x142"});
}

TEST_F(RenderStateTest, ResetBeforeTheFirstDraw) {
  // The loss comes before any vertex format was wanted. The reset marks things to be sent again,
  // and that must not turn into sending a format nobody asked for.
  render_device.device->simulate_device_loss();
  render_device.reset_device();
  ASSERT_EQ(render_device.test_device(), 0);
  render_device.set_material_states(0);
  EXPECT_EQ(gpu_recorder.count("SetVertexShader"), 0);  // no format wanted yet
  draw(0, 1, 0, 3);
  // The first format that is wanted afterwards is sent as usual. The 0x10000 in this value marks
  // texture coordinates with three parts in place of two.
  EXPECT_EQ(gpu_recorder.lines("SetVertexShader"), Lines{"SetVertexShader 0x10142"});
}

}  // namespace
