// The generated fixed-function programs carry only what their states need.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/gpu_ffp.h"
#include "tests/support/test_support.h"

namespace {

// Builds a small lit, textured draw state, lets a test change a few entries, then checks the
// generated shader text and the keys of the two descriptions behind it. The state refers to the
// arrays held beside it, so a change made after construction is seen by the generators, and a
// setup has to be passed by reference, since a copy would still refer to the first object's
// arrays. The fragment description comes first in each path, because its texture coordinate use is
// written into the state before the vertex description is made. Text is checked by substring, keys
// by equality.
struct FfpSetup {
  uint32_t rs[gpu_render_state_count] = {};
  uint32_t ts[gpu_stage_count][gpu_stage_state_count] = {};
  GpuFfpState state;

  // Sets one working stage with a texture, one directional light and vertices with two coordinate
  // sets. The other entries of both arrays stay zero, so fog, alpha test and user clip planes are
  // off until a case turns them on.
  FfpSetup() {
    rs[D3DRS_LIGHTING] = 1;
    for (uint32_t s = 0; s < gpu_stage_count; ++s) {
      // Only stage 0 does any work. The later stages are disabled but still get usable arguments,
      // so a case can switch one on by setting its operation and texture kind.
      ts[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      ts[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
      ts[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
      ts[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      ts[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      // Each stage starts with its own coordinate set, which is why enabling stage 1 is enough to
      // bring in v_tex1.
      ts[s][D3DTSS_TEXCOORDINDEX] = s;
    }
    state.render_states = rs;
    state.stage_states = ts;
    state.fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;
    state.texture_kind[0] = GPU_FFP_TEX_2D;
    state.light_count = 1;
    state.light_type[0] = D3DLIGHT_DIRECTIONAL;
  }

  // The vertex and fragment programs, the vertex side told what the fragment side reads.
  std::pair<std::string, std::string> sources() {
    const GpuFfpFragmentDesc fragment = gpu_ffp_fragment_desc(state);
    // This has to come before the vertex description is made, since that is built from the same
    // state. It also means that a call changes the setup.
    state.texcoords = fragment.texcoords();
    return {gpu_ffp_vertex_source(gpu_ffp_vertex_desc(state)), gpu_ffp_fragment_source(fragment)};
  }
};

// The match is literal, spaces included, so rewording the generated code can fail a case even when
// its meaning is unchanged. An empty part would match any text.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(FfpSource, ProgramsCarryOnlyWhatTheirStatesNeed) {
  struct Case {
    const char* name;
    std::function<void(FfpSetup&)> change;
    // An empty list checks nothing for that side; it does not claim that the program is empty.
    std::vector<std::string> vertex_has, vertex_lacks, fragment_has, fragment_lacks;
  };
  const std::vector<Case> cases = {
      {"plain lit textured triangles",
       [](FfpSetup&) {},
       {"v_tex0 =", "u_light_dir"},
       {"gl_ClipDistance", "v_tex1 =", "v_fog =", "v_depth =", "gl_PointSize", "u_point", "u_fog", "to_eye"},
       {"texture(u_tex0, tc0.xy)"},
       {"discard", "u_fog_colour", "gpu_fog_factor", "u_alpha_func", "gl_PointCoord"}},
      {"clip planes 0 and 2",
       [](FfpSetup& s) { s.rs[D3DRS_CLIPPLANEENABLE] = 5; },
       {"out float gl_ClipDistance[3];", "gl_ClipDistance[0] =", "gl_ClipDistance[2] ="},
       {"gl_ClipDistance[1] ="},
       {},
       {}},
      {"pretransformed vertices are not clipped by user planes",
       [](FfpSetup& s) {
         s.rs[D3DRS_CLIPPLANEENABLE] = 1;
         s.state.fvf = D3DFVF_XYZRHW | D3DFVF_TEX1;
       },
       {},
       {"gl_ClipDistance"},
       {},
       {}},
      {"a second textured stage reads the second coordinates",
       [](FfpSetup& s) {
         // The constructor already gave this stage its arguments and coordinate index 1, and the
         // vertex format has a second set, so only the operation and the texture kind are missing.
         s.ts[1][D3DTSS_COLOROP] = D3DTOP_ADD;
         s.state.texture_kind[1] = GPU_FFP_TEX_2D;
       },
       {"v_tex0 =", "v_tex1 ="},
       {"v_tex2 ="},
       {"texture(u_tex1"},
       {}},
      {"a stage without a texture reads no coordinates",
       [](FfpSetup& s) { s.state.texture_kind[0] = GPU_FFP_TEX_NONE; },
       {},
       {"v_tex0 ="},
       {},
       {"texture("}},
      {"fog on",
       [](FfpSetup& s) { s.rs[D3DRS_FOGENABLE] = 1; },
       {"v_fog =", "v_depth =", "u_fog"},
       {},
       {"gpu_fog_factor()", "u_fog_colour"},
       {}},
      {"linear vertex fog by distance from the eye",
       [](FfpSetup& s) {
         s.rs[D3DRS_FOGENABLE] = 1;
         s.rs[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
         // Range fog makes the distance the length of the eye position instead of its z. The
         // factor is worked out per vertex, so the fragment side only clamps what it receives and
         // holds no formula.
         s.rs[D3DRS_RANGEFOGENABLE] = 1;
       },
       {"length(eye.xyz)", "v_fog = (u_fog.y - d)"},
       {"exp(", "u_fog.w", "specular.a;"},
       {"return clamp(v_fog, 0.0, 1.0);"},
       {"v_depth)", "exp(", "u_fog_table.w"}},
      {"exponential vertex fog by depth",
       [](FfpSetup& s) {
         s.rs[D3DRS_FOGENABLE] = 1;
         // Without the range flag the depth eye.z goes straight into the exponent.
         s.rs[D3DRS_FOGVERTEXMODE] = D3DFOG_EXP;
       },
       {"v_fog = exp(-u_fog.z * eye.z);"},
       {"length(eye.xyz)", "u_fog.y"},
       {"return clamp(v_fog, 0.0, 1.0);"},
       {}},
      {"a table mode fogs per pixel and takes over from the vertex mode",
       [](FfpSetup& s) {
         s.rs[D3DRS_FOGENABLE] = 1;
         s.rs[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
         // Both modes are set on purpose: the vertex side must drop its linear formula and pass
         // the depth on, and the squared exponent appears only in the fragment program.
         s.rs[D3DRS_FOGTABLEMODE] = D3DFOG_EXP2;
       },
       {"v_depth ="},
       {"u_fog.y", "exp("},
       {"exp(-(u_fog_table.z * v_depth) * (u_fog_table.z * v_depth))"},
       {"clamp(v_fog", "u_fog_table.y", "u_fog_table.w"}},
      {"an unknown table mode leaves the vertex factor",
       [](FfpSetup& s) {
         s.rs[D3DRS_FOGENABLE] = 1;
         // 7 is outside the fog modes Direct3D defines. The vertex mode is still zero here, so the
         // factor comes from the specular alpha.
         s.rs[D3DRS_FOGTABLEMODE] = 7;
       },
       {"v_fog = specular.a;"},
       {},
       {"return clamp(v_fog, 0.0, 1.0);"},
       {"u_fog_table.z", "u_fog_table.y"}},
      {"alpha test on",
       [](FfpSetup& s) { s.rs[D3DRS_ALPHATESTENABLE] = 1; },
       {},
       {},
       {"discard", "u_alpha_func"},
       {}},
      {"points carry a size",
       [](FfpSetup& s) { s.state.points = true; },
       {"gl_PointSize =", "u_point_scale"},
       {},
       {},
       {"gl_PointCoord"}},
      {"point sprites sample across the point",
       [](FfpSetup& s) {
         s.state.points = true;
         // The sprite flag replaces the interpolated coordinates with gl_PointCoord; the case
         // before shows that points alone do not.
         s.rs[D3DRS_POINTSPRITEENABLE] = 1;
       },
       {"gl_PointSize ="},
       {},
       {"texture(u_tex0, gl_PointCoord)"},
       {}},
      {"specular lighting looks toward the eye",
       [](FfpSetup& s) { s.rs[D3DRS_SPECULARENABLE] = 1; },
       {"to_eye"},
       {},
       {"+ v_specular.rgb"},
       {}},
  };
  for (const Case& c : cases) {
    // A fresh setup for each case keeps one case's states out of the next.
    FfpSetup s;
    c.change(s);
    const auto [vertex, fragment] = s.sources();
    for (const std::string& part : c.vertex_has) EXPECT_TRUE(has(vertex, part)) << c.name << ": " << part;
    for (const std::string& part : c.vertex_lacks) EXPECT_FALSE(has(vertex, part)) << c.name << ": " << part;
    for (const std::string& part : c.fragment_has) EXPECT_TRUE(has(fragment, part)) << c.name << ": " << part;
    for (const std::string& part : c.fragment_lacks)
      EXPECT_FALSE(has(fragment, part)) << c.name << ": " << part;
  }
}

TEST(FfpSource, KeysTellApartWhatShapesTheCode) {
  // Each change makes other code, so another key; the same states make the same key.
  const std::vector<std::function<void(FfpSetup&)>> changes = {
      [](FfpSetup& s) { s.rs[D3DRS_CLIPPLANEENABLE] = 1; },
      [](FfpSetup& s) { s.rs[D3DRS_FOGENABLE] = 1; },
      [](FfpSetup& s) { s.rs[D3DRS_ALPHATESTENABLE] = 1; },
      [](FfpSetup& s) { s.state.points = true; },
      [](FfpSetup& s) { s.state.texture_kind[0] = GPU_FFP_TEX_CUBE; },
      [](FfpSetup& s) { s.ts[0][D3DTSS_TEXCOORDINDEX] = 1; },
  };
  // Follows the same order as sources(), fragment first, and joins both keys so that a difference
  // on either side shows. It takes a reference because it fills in the coordinate use.
  auto keys = [](FfpSetup& s) {
    const GpuFfpFragmentDesc fragment = gpu_ffp_fragment_desc(s.state);
    s.state.texcoords = fragment.texcoords();
    return gpu_ffp_vertex_desc(s.state).key() + "|" + fragment.key();
  };
  FfpSetup base, again;
  const std::string key = keys(base);
  EXPECT_EQ(keys(again), key);
  for (size_t i = 0; i < changes.size(); ++i) {
    FfpSetup s;
    changes[i](s);
    // Each change is compared with the base key only, not with the other changes.
    EXPECT_NE(keys(s), key) << "change " << i;
  }
  // With fog on, each formula has a key of its own; a distance without a vertex formula is none.
  const std::vector<std::function<void(FfpSetup&)>> fogs = {
      [](FfpSetup&) {},
      [](FfpSetup& s) { s.rs[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR; },
      [](FfpSetup& s) {
        s.rs[D3DRS_FOGVERTEXMODE] = D3DFOG_LINEAR;
        s.rs[D3DRS_RANGEFOGENABLE] = 1;
      },
      [](FfpSetup& s) { s.rs[D3DRS_FOGVERTEXMODE] = D3DFOG_EXP2; },
      [](FfpSetup& s) { s.rs[D3DRS_FOGTABLEMODE] = D3DFOG_LINEAR; },
      [](FfpSetup& s) { s.rs[D3DRS_FOGTABLEMODE] = D3DFOG_EXP; },
  };
  std::vector<std::string> fog_keys;
  // Each key is compared with those stored before it, so every pair is covered once: the third
  // formula, for example, is checked against the first two.
  for (const auto& change : fogs) {
    FfpSetup s;
    s.rs[D3DRS_FOGENABLE] = 1;
    change(s);
    const std::string k = keys(s);
    for (size_t i = 0; i < fog_keys.size(); ++i)
      EXPECT_NE(k, fog_keys[i]) << "fog " << fog_keys.size() << " and " << i;
    fog_keys.push_back(k);
  }
  FfpSetup distance_alone;
  distance_alone.rs[D3DRS_FOGENABLE] = 1;
  distance_alone.rs[D3DRS_RANGEFOGENABLE] = 1;
  // Entry 0 is fog with no mode set, so the range flag alone must fall back to that very key.
  EXPECT_EQ(keys(distance_alone), fog_keys[0]);
  // States of stages whose coordinates nobody reads do not make another key.
  FfpSetup unused;
  // Stage 3 is disabled, so moving its index from 3 to 0 and adding a transform must leave the key
  // alone.
  unused.ts[3][D3DTSS_TEXCOORDINDEX] = 0;
  unused.ts[3][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_COUNT2;
  EXPECT_EQ(keys(unused), key);
}

// Arguments an operation does not read (left over from other draws) make neither another key nor
// other code; those it reads make both.
TEST(FfpSource, OnlyTheArgumentsAnOperationReadsShapeTheProgram) {
  struct Case {
    const char* name;
    uint32_t colour_op, alpha_op, state;
    // True when the operation reads the argument named by state, in which case both key and code
    // must change.
    bool read;
  };
  const std::vector<Case> cases = {
      {"the first colour argument of select-first", D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, D3DTSS_COLORARG1,
       true},
      {"the second colour argument of select-first", D3DTOP_SELECTARG1, D3DTOP_SELECTARG1, D3DTSS_COLORARG2,
       false},
      {"the second alpha argument of select-first", D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTSS_ALPHAARG2,
       false},
      {"the first alpha argument of select-second", D3DTOP_MODULATE, D3DTOP_SELECTARG2, D3DTSS_ALPHAARG1,
       false},
      {"the second alpha argument of select-second", D3DTOP_MODULATE, D3DTOP_SELECTARG2, D3DTSS_ALPHAARG2,
       true},
      {"the second colour argument of modulate", D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTSS_COLORARG2, true},
      {"the third colour argument of modulate", D3DTOP_MODULATE, D3DTOP_SELECTARG1, D3DTSS_COLORARG0, false},
      {"the third colour argument of multiply-add", D3DTOP_MULTIPLYADD, D3DTOP_SELECTARG1, D3DTSS_COLORARG0,
       true},
      {"the third alpha argument of lerp", D3DTOP_MODULATE, D3DTOP_LERP, D3DTSS_ALPHAARG0, true},
      {"an alpha argument with alpha disabled", D3DTOP_MODULATE, D3DTOP_DISABLE, D3DTSS_ALPHAARG1, false},
      {"an alpha argument beside a dot product", D3DTOP_DOTPRODUCT3, D3DTOP_SELECTARG1, D3DTSS_ALPHAARG1,
       false},
      {"a colour argument of a bump map", D3DTOP_BUMPENVMAP, D3DTOP_SELECTARG1, D3DTSS_COLORARG1, false},
  };
  const auto program = [](FfpSetup& s) {
    const GpuFfpFragmentDesc fragment = gpu_ffp_fragment_desc(s.state);
    s.state.texcoords = fragment.texcoords();
    const auto [vertex, code] = s.sources();
    // Both programs are joined into one string, so a difference in either counts as changed code.
    return std::make_pair(gpu_ffp_vertex_desc(s.state).key() + "|" + fragment.key(), vertex + code);
  };
  for (const Case& c : cases) {
    FfpSetup base, changed;
    for (FfpSetup* s : {&base, &changed}) {
      s->ts[0][D3DTSS_COLOROP] = c.colour_op;
      s->ts[0][D3DTSS_ALPHAOP] = c.alpha_op;
    }
    // No argument starts out as specular, so this is a real change in every case. For
    // select-first, the second colour argument goes from current to specular, yet key and code
    // must stay equal.
    changed.ts[0][c.state] = D3DTA_SPECULAR;
    const auto [base_key, base_code] = program(base);
    const auto [key, code] = program(changed);
    // Comparing with c.read tests both directions: a key that misses a needed argument fails, and
    // so does one that includes an unread argument.
    EXPECT_EQ(key != base_key, c.read) << c.name;
    EXPECT_EQ(code != base_code, c.read) << c.name;
  }
}

}  // namespace
