// The vertex shader cache against the recording backend: when a draw gets a shader, the key and
// reuse, the fragments of each shader, the constants it uploads, and link and file faults.
#include "engine3d/shader_cache.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine3d/engine_imports.h"
#include "engine3d/render_device.h"
#include "engine3d/vertex_format.h"
#include "flow/sys.h"
#include "game/config.h"
#include "platform/gpu/gpu_options.h"
#include "platform/gpu/gpu_recording.h"
#include "platform/os/os_path.h"
#include "platform/shaderlink/shader_linker.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/test_support.h"
#include "world/camera_manager.h"
#include "world/light_system.h"

namespace {

using Names = std::vector<std::string>;
using Vec = std::array<float, 4>;

// Builds device state, asks a ShaderCache for a shader and judges the result by the text log of
// the recording device. A test sets lights and render states, calls find_or_link for an entry and,
// where it looks at constants, clears the log and calls upload_constants, so that constants()
// reads that one upload. reg() turns a named constant into the register the linker gave it, and
// expect_vec compares that register with the wanted value. Light slots, the fog stage and the
// world's light are globals, which SetUp resets. The last tests work on a private copy of the
// fragment files, which they damage.
GpuLight point_light(float x, float y, float z) {
  GpuLight l;
  l.type = D3DLIGHT_POINT;
  l.position = {x, y, z};
  l.diffuse = {0.5f, 0.6f, 0.7f, 1.0f};
  l.ambient = {0.1f, 0.1f, 0.2f, 1.0f};
  l.specular = {0.9f, 0.8f, 0.7f, 1.0f};
  l.attenuation0 = 0.5f;
  l.attenuation1 = 0.25f;
  l.attenuation2 = 0.125f;
  l.range = 100.0f;
  return l;
}

// The colours differ from those of point_light, so a constant filled from the wrong kind of light
// fails the comparison. The direction is stored as given; nothing here normalises it.
GpuLight directional_light(float x, float y, float z) {
  GpuLight l;
  l.type = D3DLIGHT_DIRECTIONAL;
  l.direction = {x, y, z};
  l.diffuse = {0.3f, 0.4f, 0.5f, 1.0f};
  l.ambient = {0.05f, 0.06f, 0.07f, 1.0f};
  l.specular = {0.2f, 0.2f, 0.2f, 1.0f};
  return l;
}

// Shares its colours, attenuation and range with point_light, so the position (4, 5, 6) is what
// tells the two apart in a log. theta and phi are full cone angles: the constants hold the cosines
// of their halves, 0.25 and 0.5.
GpuLight spot_light() {
  GpuLight l = point_light(4, 5, 6);
  l.type = D3DLIGHT_SPOT;
  l.direction = {0, 0, -1};
  l.theta = 0.5f;
  l.phi = 1.0f;
  l.falloff = 2.0f;
  return l;
}

// Vectors are rows here, with the translation in the fourth row, so one output component is the
// dot product of the vector with one column, and a register holds a column. For a matrix whose
// fourth row is (1, 2, 3, 1) the translation therefore shows up as the w of columns 0 to 2.
Vec column(const GpuMatrix& m, int j) {
  return {m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]};
}

// Render states are 32-bit integers, and the fog distances travel through them as the bit pattern
// of a float: 10.0f is passed as 0x41200000. A numeric cast would pass 10, which read as a float
// is almost zero.
uint32_t float_bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The member cache is a separate object from render_device.shader_cache, which the tests of the
// device's own cache use instead. Both reach the same device, so their calls end up in the same
// log.
class ShaderCacheTest : public ::testing::Test {
 protected:
  // Resets the globals that help to select a shader, since they outlive a test: with lights or a
  // fog stage left over, the same lookup could link other fragments. The log is cleared last, so
  // creating the device leaves no lines for a test to count.
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    dev()->set_render_state(D3DRS_LIGHTING, 1);
    render_device.applied_fog_stage = -1;
    render_device.light_slots = 0;
    camera_manager.world_light = nullptr;
    // The world's light comes from the camera manager, as the program's wiring connects it.
    engine_imports.world_light = [] { return camera_manager.world_light; };
    gpu_recorder.log.clear();
  }
  // The cache goes first because destroying it deletes its shaders through the device, which must
  // still be there. world_light is cleared because a test may have pointed it at one of its own
  // locals.
  void TearDown() override {
    cache.destroy();
    camera_manager.world_light = nullptr;
    leave_recording_backend();
  }

  static GpuDevice* dev() { return render_device.device; }

  // Puts a light in the next device slot.
  uint32_t add_light(const GpuLight& l, bool enabled = true) {
    // The slot is taken even when the light is off. The index returned stays the light's handle
    // for later set_light, light_enable and set_sun_light calls.
    uint32_t i = render_device.light_slots++;
    dev()->set_light(i, &l);
    dev()->light_enable(i, enabled ? 1 : 0);
    return i;
  }

  // The fragments of the last shader created, from the markers the linker writes before each.
  static Names linked_fragments() {
    Names out;
    const std::string& s = gpu_recorder.last_vertex_shader;
    size_t p = 0;
    while ((p = s.find("\n  // ", p)) != std::string::npos) {
      size_t end = s.find('\n', p + 1);
      // A comment counts as a marker only if the next line is an opening brace; other comments in
      // the shader are passed over. The name starts 6 characters after p: a newline, two spaces,
      // two slashes and a space.
      if (s.compare(end, 5, "\n  {\n") == 0) out.push_back(s.substr(p + 6, end - p - 6));
      // Goes on from the newline that ends the marker, not from the character after it, because
      // that newline may begin the next match.
      p = end;
    }
    // The loop needs a newline in front of a marker, so one on the very first line is picked up
    // here and put at the head of the list. Without the newline the prefix is 5 characters long.
    if (s.rfind("  // ", 0) == 0) out.insert(out.begin(), s.substr(5, s.find('\n') - 5));
    return out;
  }

  // Last value written to each vertex shader constant register since the log was cleared.
  static std::map<uint32_t, Vec> constants() {
    std::map<uint32_t, Vec> out;
    for (const std::string& l : gpu_recorder.lines("SetVertexShaderConstant ")) {
      unsigned reg = 0;
      Vec v{};
      // A line is used only if all five numbers can be read from it. The values have passed
      // through text, which is one reason why expect_vec allows a tolerance.
      if (sscanf(l.c_str(), "SetVertexShaderConstant %u %g %g %g %g", &reg, &v[0], &v[1], &v[2], &v[3]) == 5)
        out[reg] = v;
    }
    return out;
  }

  // The register of element `element` of a named constant in the entry's shader (-1: unused).
  static int32_t reg(ShaderCache::Entry* e, int index, uint32_t element = 0) {
    // There are two ways to get -1: the linked shader has no constant of that name, or the element
    // has no register and r keeps its starting value. With one directional light linked, element 0
    // of its direction has a register and element 1 gives -1.
    uint32_t id = 0;
    int32_t r = -1;
    if (e->linker->get_constant_id(ShaderCache::constant_name(index), &id) != ShaderLinker::OK) return -1;
    e->linker->get_constant_register(id, element, &r);
    return r;
  }

  // Tells a constant the shader lacks from one that was not uploaded, with a message for each. The
  // sign is checked first because -1 cast to unsigned would be looked up as a huge register
  // number. The tolerance is 1e-5 up to magnitude 1 and grows with the wanted value beyond it:
  // 0.001 for a range of 100. A failed ASSERT leaves just this helper, so the calling test goes
  // on.
  static void expect_vec(const std::map<uint32_t, Vec>& c, int32_t reg, Vec want, const std::string& what) {
    ASSERT_GE(reg, 0) << what << ": not in the shader";
    auto it = c.find(static_cast<uint32_t>(reg));
    ASSERT_NE(it, c.end()) << what << ": c" << reg << " not written";
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(it->second[i], want[i], 1e-5f * std::max(1.0f, std::fabs(want[i])))
          << what << " [" << i << "]";
  }

  ShaderCache cache;
  // The fragment files are looked up relative to the working directory, so the tests run inside
  // the sample data folder, which holds the SHADER files.
  ScopedCwd cwd_{sample_data_dir()};
};

TEST_F(ShaderCacheTest, OnlyCertainFlagsAndTheSkinnedFormatGetAShader) {
  struct Case {
    uint8_t format;
    uint32_t flags;
    bool shader;
  };
  // On format 1 the flags 0x02, 0x20 and 0x80 ask for no shader, alone or together as 0xA2, while
  // 0x01, 0x04, 0x08 and 0x40 each do. Format 7 gets one even without flags, since its vertices
  // are placed by a skinning fragment, and format 9 gets none even with 0x04.
  const Case cases[] = {
      {1, 0x00, false}, {1, 0x02, false}, {1, 0x20, false}, {1, 0x80, false}, {1, 0xA2, false},
      {1, 0x01, true},  {1, 0x04, true},  {1, 0x08, true},  {1, 0x40, true},  {4, 0x06, true},
      {7, 0x00, true},  {7, 0x02, true},  {9, 0x04, false},
  };
  for (const Case& c : cases) {
    ShaderCache::Entry* e = cache.find_or_link(c.format, 0, 0, c.flags);
    EXPECT_EQ(e != nullptr, c.shader) << "format " << int(c.format) << " flags 0x" << std::hex << c.flags;
  }
}

TEST_F(ShaderCacheTest, FragmentsOfEachShader) {
  struct Case {
    const char* name;
    uint8_t format;
    uint32_t flags;
    // The stage becomes part of a fragment name: with texture fog, 1 gives
    // write_fog_to_texture_coordinate_1 and 2 gives write_fog_to_texture_coordinate_2. Vertex fog
    // does not depend on it: the skinned fog case has -1 and still writes the fog factor.
    int fog_stage;
    bool lighting, colour_vertex, diffuse_material, specular_material;
    // Added in this order to slots 0, 1 and so on. The light fragments follow the slots and not
    // the kind of light: a spot light before a point light gives add_spot_light and then
    // add_point_light.
    std::vector<GpuLight> lights;
    uint32_t elements;  // declaration elements
    Names fragments;
  };
  // This list and the fog lists both name create_normalized_eye_to_vertex, so a shader that is lit
  // and fogged links it twice. The comparison expects the repeat.
  const Names lit = {"clear_diffuse_color", "clear_specular_color", "calculate_objectspace_position",
                     "calculate_objectspace_normal", "create_normalized_eye_to_vertex"};
  auto join = [](std::initializer_list<Names> parts) {
    Names out;
    for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Names linear_fog_1 = {"transform_to_eyespace", "create_normalized_eye_to_vertex",
                              "calculate_linear_normal_fog_factor", "write_fog_to_texture_coordinate_1"};
  // Differs from linear_fog_1 in its last fragment alone: the same factor goes to the
  // fixed-function fog and not to a texture coordinate. Flag 0x02 selects it, also when 0x04 is
  // set, as in 0x06.
  const Names vertex_fog = {"transform_to_eyespace", "create_normalized_eye_to_vertex",
                            "calculate_linear_normal_fog_factor", "write_d3d_fog_factor"};
  // Having lights on the device is not enough to link them. The height fog case has a point light
  // but lighting off, and links none; the dot3 case has lighting off too and still links its three
  // lights; the format 4 and sky cases have lighting on and link none.
  const Case cases[] = {
      {"lit mesh, linear fog, vertex diffuse",
       1,
       0x04,
       1,
       true,
       true,
       false,
       false,
       {point_light(1, 2, 3), directional_light(0, 0, -1)},
       4,
       join({{"transform_and_write_position", "clear_texture_coordinates",
              "write_default_texture_coordinate_0"},
             lit,
             {"add_point_light", "add_directional_light", "write_diffuse_color_with_vertex_diffuse",
              "write_specular_color"},
             linear_fog_1})},
      {"lights in device order, dot3 flag on a plain format",
       1,
       0x05,
       2,
       true,
       true,
       true,
       true,
       {spot_light(), point_light(1, 1, 1)},
       4,
       join({{"transform_and_write_position", "clear_texture_coordinates",
              "write_default_texture_coordinate_0"},
             lit,
             {"add_spot_light", "add_point_light", "write_diffuse_color_with_material_diffuse",
              "write_specular_color_with_material_specular", "transform_to_eyespace",
              "create_normalized_eye_to_vertex", "calculate_linear_normal_fog_factor",
              "write_fog_to_texture_coordinate_2"}})},
      {"height fog, lighting and colour vertex off",
       1,
       0x08,
       2,
       false,
       false,
       false,
       false,
       {point_light(1, 2, 3)},
       4,
       {"transform_and_write_position", "clear_texture_coordinates", "write_default_texture_coordinate_0",
        "set_default_diffuse_color", "set_default_specular_color", "write_diffuse_color",
        "transform_to_eyespace", "create_normalized_eye_to_vertex", "calculate_objectspace_position",
        "calculate_height_fog_factor", "write_fog_to_texture_coordinate_2"}},
      {"lighting off, colour vertex on, material sources",
       1,
       0x04,
       1,
       false,
       true,
       true,
       true,
       {},
       4,
       join({{"transform_and_write_position", "clear_texture_coordinates",
              "write_default_texture_coordinate_0", "set_default_diffuse_color", "set_default_specular_color",
              "write_diffuse_color_with_material_diffuse", "write_specular_color_with_material_specular"},
             linear_fog_1})},
      {"dot3 bump mesh",
       5,
       0x01,
       -1,
       false,
       true,
       false,
       false,
       {point_light(1, 2, 3), directional_light(0, 0, -1), spot_light()},
       7,
       {"transform_and_write_position", "write_default_texture_coordinate_0", "clear_diffuse_color",
        "clear_specular_color", "calculate_objectspace_position", "calculate_objectspace_normal",
        "add_point_light_no_specular", "add_directional_light_no_specular", "add_spot_light_no_specular",
        "calculate_dot3_light", "write_diffuse_color_with_vertex_diffuse", "write_specular_color"}},
      {"unlit mesh, vertex fog wins over texture fog",
       4,
       0x06,
       1,
       true,
       true,
       false,
       false,
       {point_light(1, 2, 3)},
       3,
       join({{"transform_and_write_position", "clear_texture_coordinates",
              "write_default_texture_coordinate_0", "write_vertex_diffuse_color",
              "write_vertex_specular_color"},
             vertex_fog})},
      {"point sprites",
       6,
       0x04,
       1,
       true,
       true,
       false,
       false,
       {},
       3,
       join({{"transform_and_write_position", "write_vertex_psize", "clear_texture_coordinates",
              "write_vertex_diffuse_color", "write_vertex_specular_color"},
             linear_fog_1})},
      {"screen-space vertices",
       0,
       0x04,
       1,
       true,
       true,
       false,
       false,
       {},
       3,
       join({{"write_untransformed_position", "clear_texture_coordinates",
              "write_default_texture_coordinate_0", "write_vertex_diffuse_color",
              "write_vertex_specular_color"},
             linear_fog_1})},
      {"blend-weight mesh",
       8,
       0x04,
       1,
       true,
       false,
       false,
       false,
       {directional_light(1, 0, 0)},
       5,
       join({{"transform_and_write_position", "clear_texture_coordinates",
              "write_default_texture_coordinate_0"},
             lit,
             {"add_directional_light", "write_diffuse_color_with_vertex_diffuse", "write_specular_color"},
             linear_fog_1})},
      {"sky: no lighting and no colour fragments",
       2,
       0x40,
       -1,
       true,
       true,
       false,
       false,
       {point_light(1, 2, 3), directional_light(0, 0, -1)},
       7,
       {"transform_and_write_position", "write_default_texture_coordinate_0",
        "write_default_texture_coordinate_1", "write_default_texture_coordinate_2",
        "write_default_texture_coordinate_3", "calculate_objectspace_position", "transform_to_eyespace",
        "create_normalized_eye_to_vertex", "scattering"}},
      {"skinned, lit: one light of each kind at most, no spots",
       7,
       0x00,
       -1,
       true,
       true,
       true,
       false,
       {point_light(1, 2, 3), point_light(4, 5, 6), directional_light(0, 0, -1), directional_light(1, 0, 0),
        spot_light()},
       8,
       {"calculate_skin_vertex", "write_default_texture_coordinate_0", "clear_diffuse_color",
        "clear_specular_color", "add_point_light_no_specular", "add_directional_light_no_specular",
        "write_diffuse_color_with_material_diffuse", "clip_plane"}},
      {"skinned, lighting off",
       7,
       0x00,
       -1,
       false,
       true,
       false,
       false,
       {point_light(1, 2, 3)},
       8,
       {"calculate_skin_vertex", "write_default_texture_coordinate_0", "set_default_diffuse_color",
        "write_diffuse_color", "clip_plane"}},
      {"skinned, vertex fog, no lights",
       7,
       0x02,
       -1,
       true,
       true,
       false,
       false,
       {},
       8,
       join({{"calculate_skin_vertex", "write_default_texture_coordinate_0", "clear_diffuse_color",
              "clear_specular_color", "write_diffuse_color_with_vertex_diffuse", "clip_plane"},
             vertex_fog})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forces a new link in each round. A kept shader with a matching key would be returned without
    // a CreateVertexShader line, and linked_fragments would then read an older shader.
    cache.release_shaders();
    // The old lights are switched off while light_slots still tells how many there are. Zeroing it
    // first would leave this loop nothing to do, and lights of the last case would stay enabled on
    // the device.
    for (uint32_t i = 0; i < render_device.light_slots; ++i) dev()->light_enable(i, 0);
    render_device.light_slots = 0;
    for (const GpuLight& l : c.lights) add_light(l);
    dev()->set_render_state(D3DRS_LIGHTING, c.lighting);
    dev()->set_render_state(D3DRS_COLORVERTEX, c.colour_vertex);
    dev()->set_render_state(D3DRS_DIFFUSEMATERIALSOURCE,
                            c.diffuse_material ? D3DMCS_MATERIAL : D3DMCS_COLOR1);
    dev()->set_render_state(D3DRS_SPECULARMATERIALSOURCE,
                            c.specular_material ? D3DMCS_MATERIAL : D3DMCS_COLOR2);
    render_device.applied_fog_stage = c.fog_stage;
    gpu_recorder.log.clear();
    ShaderCache::Entry* e = cache.find_or_link(c.format, 0, 0, c.flags);
    // When linking fails, the last line of the log is shown, as it is the nearest hint to the call
    // that went wrong.
    ASSERT_NE(e, nullptr) << (gpu_recorder.log.empty() ? "" : gpu_recorder.log.back());
    EXPECT_EQ(linked_fragments(), c.fragments);
    char create[64];
    // The first number is the count of declaration elements, the second the usage, which is 0x0
    // here and 0x10 once vertex_processing is 0. Comparing with a list of one line also checks
    // that a single shader was created.
    snprintf(create, sizeof create, "CreateVertexShader %u 0x0", c.elements);
    EXPECT_EQ(gpu_recorder.lines("CreateVertexShader "), Names{create});
    // The list the cache builds is the list linked.
    ShaderCache::Entry copy = *e;
    // Building the list also counts the lights into the entry. The copy starts from zero so that
    // the comparison below tests that counting; with the counts copied from e it would hold
    // without it.
    copy.point_lights = copy.directional_lights = copy.spot_lights = 0;
    const char* names[ShaderCache::MAX_FRAGMENTS];
    int n = cache.build_fragment_list(&copy, names, ShaderCache::MAX_FRAGMENTS);
    ASSERT_EQ(n, static_cast<int>(c.fragments.size()));
    // The count returned leaves out the null that ends the list, so reading names[n] needs n to be
    // below MAX_FRAGMENTS.
    EXPECT_EQ(names[n], nullptr);
    EXPECT_EQ(copy.point_lights, e->point_lights);
  }
}

TEST_F(ShaderCacheTest, ShadersAreKeptByKeyAndReusedWithFewerLights) {
  // The lights differ in x alone, 0, 1 and 2, so a position read back tells which light it came
  // from.
  for (int i = 0; i < 3; ++i) add_light(point_light(float(i), 0, 0));
  ShaderCache::Entry* three = cache.find_or_link(1, 0, 0, 0x04);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->point_lights, 3);
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x04), three);
  EXPECT_EQ(gpu_recorder.count("CreateVertexShader "), 1);

  // Two lights: the three-light shader, with the third light switched off.
  dev()->light_enable(2, 0);
  // The shader linked for three lights also serves two, so switching a light off costs no new
  // link. The spare light is neutralised through its constants instead, as the upload below shows.
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x04), three);
  EXPECT_EQ(gpu_recorder.count("CreateVertexShader "), 1);
  gpu_recorder.log.clear();
  cache.upload_constants(three);
  auto c = constants();
  expect_vec(c, reg(three, ShaderCache::C_POINT_LIGHT_POSITION, 1), {1, 0, 0, 1}, "second light");
  expect_vec(c, reg(three, ShaderCache::C_POINT_LIGHT_POSITION, 2), {0, 0, 0, 0}, "third position");
  // An unused light gets the constant attenuation term 1 and not 0: the usual 1 / (a0 + a1 d + a2
  // d d) then stays 1, where all zeros would divide by zero. Its black colours make it add
  // nothing.
  expect_vec(c, reg(three, ShaderCache::C_POINT_LIGHT_ATTENUATION, 2), {1, 0, 0, 0}, "third attenuation");
  expect_vec(c, reg(three, ShaderCache::C_POINT_LIGHT_AMBIENT, 2), {0, 0, 0, 0}, "third ambient");
  expect_vec(c, reg(three, ShaderCache::C_POINT_LIGHT_DIFFUSE, 2), {0, 0, 0, 0}, "third diffuse");
  expect_vec(c, reg(three, ShaderCache::C_POINT_LIGHT_SPECULAR, 2), {0, 0, 0, 0}, "third specular");

  // Any other key links a new shader: more lights, other flags, another fog stage, lighting off.
  dev()->light_enable(2, 1);
  add_light(point_light(9, 9, 9));
  ShaderCache::Entry* four = cache.find_or_link(1, 0, 0, 0x04);
  EXPECT_NE(four, three);
  // A shader can serve fewer lights than it was linked for but not more, so the fourth light needs
  // an entry of its own.
  EXPECT_EQ(four->point_lights, 4);
  EXPECT_NE(cache.find_or_link(1, 0, 0, 0x08), four);
  render_device.applied_fog_stage = 2;
  EXPECT_NE(cache.find_or_link(1, 0, 0, 0x04), four);
  // The four are the three-light shader, the four-light shader, the one for flag 0x08 and the one
  // for fog stage 2. Turning lighting off then adds the fifth.
  EXPECT_EQ(cache.count, 4);
  dev()->set_render_state(D3DRS_LIGHTING, 0);
  ShaderCache::Entry* unlit = cache.find_or_link(1, 0, 0, 0x04);
  EXPECT_EQ(cache.count, 5);
  // Four lights are still enabled on the device at this point; the count is 0 because lighting is
  // off.
  EXPECT_EQ(unlit->point_lights, 0);
  // With lighting off the lights do not count, so the same key finds the same shader again.
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x04), unlit);
  EXPECT_EQ(cache.count, 5);
  EXPECT_EQ(cache.last_entry, unlit);
  // The array grows by 8.
  EXPECT_EQ(cache.capacity, 8);
}

TEST_F(ShaderCacheTest, UploadsFixedRegistersAndLightConstants) {
  // The rows hold a quarter turn about z, a scale of 2 along z and a shift by (1, 2, 3). With no
  // symmetry in it, a transposed matrix or a swapped order of multiplication gives different
  // registers.
  GpuMatrix world = rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}});
  // Swaps y and z and then shifts depth by 5, so that the camera stands away from the origin and
  // its position can be checked.
  GpuMatrix view = rows({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 5, 1}});
  GpuMatrix projection = rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1.5f, 1}, {0, 0, -0.5f, 0}});
  dev()->set_transform(D3DTS_WORLD, &world);
  dev()->set_transform(D3DTS_VIEW, &view);
  dev()->set_transform(D3DTS_PROJECTION, &projection);
  GpuMaterial m;
  m.ambient = {0.1f, 0.2f, 0.3f, 0.4f};
  m.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
  m.specular = {0.9f, 0.8f, 0.7f, 0.6f};
  m.emissive = {0.01f, 0.02f, 0.03f, 0.04f};
  m.power = 7.0f;
  dev()->set_material(&m);
  dev()->set_render_state(D3DRS_AMBIENT, 0x80402010);
  dev()->set_render_state(D3DRS_FOGSTART, float_bits(10.0f));
  dev()->set_render_state(D3DRS_FOGEND, float_bits(110.0f));
  GpuLight p = point_light(1, 2, 3), d = directional_light(0, 0, -1), s = spot_light();
  add_light(p);
  add_light(directional_light(5, 5, 5), false);  // off: not written, not counted
  add_light(d);
  add_light(s);
  ShaderCache::Entry* e = cache.find_or_link(1, 0, 0, 0x06);
  ASSERT_NE(e, nullptr);
  gpu_recorder.log.clear();
  cache.upload_constants(e);
  auto c = constants();

  expect_vec(c, 0, {0.0f, 0.5f, 1.0f, 1.442695f}, "c0");
  // Row vectors multiply from the left, so the order is world, view, projection. The registers
  // then hold the columns of the product.
  GpuMatrix wv = mul(world, view), wvp = mul(wv, projection);
  for (int i = 0; i < 4; ++i) expect_vec(c, 1 + i, column(wvp, i), "world view projection");
  // Three columns are enough for the world matrix: the fourth column of such a transform is (0, 0,
  // 0, 1) and carries nothing.
  for (int i = 0; i < 3; ++i) expect_vec(c, 5 + i, column(world, i), "world");
  // The colour 0x80402010 is packed as alpha, red, green, blue, while the register takes red,
  // green, blue, alpha, so 0x80 moves from the front to w.
  expect_vec(c, 9, {0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f}, "ambient");
  // The camera is the point the view matrix sends to the origin. This one maps (x, y, z) to (x, z,
  // y + 5), which is zero for (0, -5, 0).
  expect_vec(c, 10, {0, -5, 0, 1}, "camera position");
  expect_vec(c, 11, {0.1f, 0.2f, 0.3f, 0.4f}, "material ambient");
  expect_vec(c, 12, {0.5f, 0.6f, 0.7f, 0.8f}, "material diffuse");
  for (int i = 0; i < 4; ++i) expect_vec(c, 13 + i, column(wv, i), "world view");
  // c17-c19: the first three columns of the inverse of world x view.
  for (int i = 0; i < 3; ++i)
    for (int r = 0; r < 4; ++r) {
      // The test needs no matrix inversion of its own: row r of the matrix times column i of its
      // inverse must be 1 where r equals i and 0 elsewhere. c.at throws if the register was not
      // written.
      const Vec& inv = c.at(17 + i);
      float dot = wv.m[r][0] * inv[0] + wv.m[r][1] * inv[1] + wv.m[r][2] * inv[2] + wv.m[r][3] * inv[3];
      EXPECT_NEAR(dot, r == i ? 1.0f : 0.0f, 1e-5f) << "inverse column " << i << " row " << r;
    }
  expect_vec(c, 20, {0.9f, 0.8f, 0.7f, 0.6f}, "material specular");
  expect_vec(c, 21, {0.01f, 0.02f, 0.03f, 0.04f}, "material emissive");
  expect_vec(c, 22, {7, 7, 7, 7}, "material power");

  using SC = ShaderCache;
  // Positions carry 1 in w and directions 0. The attenuation register holds the three factors and,
  // in w, the range.
  expect_vec(c, reg(e, SC::C_POINT_LIGHT_POSITION), {1, 2, 3, 1}, "point position");
  expect_vec(c, reg(e, SC::C_POINT_LIGHT_ATTENUATION), {0.5f, 0.25f, 0.125f, 100}, "point attenuation");
  expect_vec(c, reg(e, SC::C_POINT_LIGHT_AMBIENT), {0.1f, 0.1f, 0.2f, 1}, "point ambient");
  expect_vec(c, reg(e, SC::C_POINT_LIGHT_DIFFUSE), {0.5f, 0.6f, 0.7f, 1}, "point diffuse");
  expect_vec(c, reg(e, SC::C_POINT_LIGHT_SPECULAR), {0.9f, 0.8f, 0.7f, 1}, "point specular");
  expect_vec(c, reg(e, SC::C_DIRECTIONAL_LIGHT_DIRECTION), {0, 0, -1, 0}, "directional direction");
  expect_vec(c, reg(e, SC::C_DIRECTIONAL_LIGHT_AMBIENT), {0.05f, 0.06f, 0.07f, 1}, "directional ambient");
  expect_vec(c, reg(e, SC::C_DIRECTIONAL_LIGHT_DIFFUSE), {0.3f, 0.4f, 0.5f, 1}, "directional diffuse");
  expect_vec(c, reg(e, SC::C_DIRECTIONAL_LIGHT_SPECULAR), {0.2f, 0.2f, 0.2f, 1}, "directional specular");
  EXPECT_EQ(reg(e, SC::C_DIRECTIONAL_LIGHT_DIRECTION, 1), -1) << "the light that is off is not linked";
  expect_vec(c, reg(e, SC::C_SPOT_LIGHT_POSITION), {4, 5, 6, 1}, "spot position");
  expect_vec(c, reg(e, SC::C_SPOT_LIGHT_DIRECTION), {0, 0, -1, 0}, "spot direction");
  expect_vec(c, reg(e, SC::C_SPOT_LIGHT_ATTENUATION), {0.5f, 0.25f, 0.125f, 100}, "spot attenuation");
  // The halves of theta 0.5 and phi 1.0 give cosines of about 0.9689 and 0.8776. The last
  // component is one over their difference, about 10.95, which turns the distance from the outer
  // cone's cosine into 0 at the outer cone and 1 at the inner.
  float inner = std::cos(0.25f), outer = std::cos(0.5f);
  expect_vec(c, reg(e, SC::C_SPOT_LIGHT_FALLOFF), {inner, outer, 2.0f, 1.0f / (inner - outer)},
             "spot falloff");
  // The last two components are 1 / (110 - 10) = 0.01 and -10 / 100 = -0.1, the slope and offset
  // of a line through 0 at distance 10 and 1 at distance 110.
  expect_vec(c, reg(e, SC::C_FOG_CONSTANT), {10, 110, 0.01f, -0.1f}, "fog constant");
  // The cache keeps the value in its own table as well as writing it to the device.
  EXPECT_FLOAT_EQ(cache.constants[SC::C_FOG_CONSTANT].value[1], 110.0f);
  // No register is written twice with different meanings: the named ones lie above c22.
  for (int i = 0; i < SC::NAMED_CONSTANT_COUNT; ++i) {
    int32_t r = reg(e, i);
    if (r >= 0) {
      EXPECT_GT(r, 22) << SC::constant_name(i);
    }
  }
}

// A second upload to the same shader sends only the constants whose device state changed: the
// matrices after a move, the lights after a light change, the colours after a material change, the
// fog constant after a fog change; a skinned shader takes no world matrix, so a move sends nothing.
// Another shader, or the sun's light chosen again, sends everything.
TEST_F(ShaderCacheTest, AnUploadSendsOnlyWhatChanged) {
  GpuMatrix world = rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}});
  // Differs from world in the x shift alone, 7 in place of 1, so the step that uses it changes the
  // matrices and nothing else.
  GpuMatrix moved = rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {7, 2, 3, 1}});
  dev()->set_transform(D3DTS_WORLD, &world);
  GpuMaterial m;
  m.diffuse = {0.5f, 0.6f, 0.7f, 0.8f};
  dev()->set_material(&m);
  const uint32_t light = add_light(point_light(1, 2, 3));
  // Both shaders are linked before the steps begin, so what a step sends comes from its change or
  // its switch of entry, and not from a new link.
  ShaderCache::Entry* lit = cache.find_or_link(1, 0, 0, 0x06);
  ShaderCache::Entry* skinned = cache.find_or_link(7, 0, 0, 0);
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(skinned, nullptr);
  const int32_t light_reg = reg(lit, ShaderCache::C_POINT_LIGHT_POSITION);
  const int32_t fog_reg = reg(lit, ShaderCache::C_FOG_CONSTANT);
  ASSERT_GE(light_reg, 0);
  ASSERT_GE(fog_reg, 0);
  struct Step {
    const char* name;
    std::function<void()> change;
    ShaderCache::Entry* entry;
    // Registers that must be written by the step, and registers that must not be. One that stands
    // in neither list is not checked, such as the light's register in the material step.
    std::vector<int32_t> sent, kept;
  } steps[] = {
      {"first upload", [] {}, lit, {0, 1, 11, light_reg, fog_reg}, {}},
      {"nothing changed", [] {}, lit, {}, {0, 1, 5, 11, light_reg, fog_reg}},
      {"moved",
       [&] { dev()->set_transform(D3DTS_WORLD, &moved); },
       lit,
       {1, 5, 13, 17},
       {0, 11, light_reg, fog_reg}},
      {"light moved",
       [&] {
         const GpuLight l = point_light(4, 5, 6);
         dev()->set_light(light, &l);
       },
       lit,
       {light_reg},
       {0, 1, 11, fog_reg}},
      {"material",
       [&] {
         // m is captured by reference and changed for good, so later uploads still carry this
         // diffuse colour.
         m.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
         dev()->set_material(&m);
       },
       lit,
       {11, 12},
       {0, 1, fog_reg}},
      {"fog", [&] { dev()->set_render_state(D3DRS_FOGEND, float_bits(500.0f)); }, lit, {fog_reg}, {0, 1, 11}},
      {"another shader", [] {}, skinned, {0, 1, 11}, {}},
      {"skinned moved", [&] { dev()->set_transform(D3DTS_WORLD, &world); }, skinned, {}, {0, 1, 11, 13}},
      {"back to the lit shader", [] {}, lit, {0, 1, 11, light_reg, fog_reg}, {}},
      {"the sun chosen", [&] { cache.set_sun_light(light); }, lit, {0, 1, 11, light_reg}, {}},
  };
  for (const Step& s : steps) {
    s.change();
    // Cleared for each step, as constants() would otherwise report registers sent by earlier
    // uploads as well.
    gpu_recorder.log.clear();
    cache.upload_constants(s.entry);
    const auto c = constants();
    for (int32_t r : s.sent) EXPECT_TRUE(c.count(uint32_t(r))) << s.name << ": c" << r << " not sent";
    for (int32_t r : s.kept) EXPECT_FALSE(c.count(uint32_t(r))) << s.name << ": c" << r << " sent again";
  }
  // What a move sends is what a full upload of the moved state writes.
  dev()->set_transform(D3DTS_WORLD, &moved);
  // The uploads before this one were to the same entry, so this one is expected to be partial.
  gpu_recorder.log.clear();
  cache.upload_constants(lit);
  const auto partial = constants();
  // Drops the shader so that the next upload starts from nothing and writes the full set. The old
  // entry pointers are not used after this; lit is looked up again.
  cache.release_shaders();
  lit = cache.find_or_link(1, 0, 0, 0x06);
  ASSERT_NE(lit, nullptr);
  gpu_recorder.log.clear();
  cache.upload_constants(lit);
  const auto full = constants();
  // Exact equality is fair here, since both sides were written and parsed the same way. A register
  // in the partial upload that the full one lacks makes at() throw.
  for (const auto& [r, v] : partial) EXPECT_EQ(full.at(r), v) << "c" << r;
}

TEST_F(ShaderCacheTest, Dot3TakesTheSunsDirection) {
  add_light(point_light(1, 2, 3));
  // The sun is named by its device slot, so the index from add_light is kept.
  uint32_t sun = add_light(directional_light(0.6f, 0, -0.8f));
  cache.set_sun_light(sun);
  dev()->set_render_state(D3DRS_LIGHTING, 0);
  ShaderCache::Entry* e = cache.find_or_link(5, 8, 9, 0x01);
  ASSERT_NE(e, nullptr);
  gpu_recorder.log.clear();
  cache.upload_constants(e);
  auto c = constants();
  // The constant is the light's direction negated: (0.6, 0, -0.8) shines from the sun, and (-0.6,
  // 0, 0.8) points towards it, as a dot product with a normal needs.
  expect_vec(c, reg(e, ShaderCache::C_DOT3_LIGHT_DIRECTION), {-0.6f, 0, 0.8f, 0}, "dot3 direction");
  expect_vec(c, reg(e, ShaderCache::C_DIRECTIONAL_LIGHT_DIFFUSE), {0.3f, 0.4f, 0.5f, 1},
             "lights written with LIGHTING off");
}

TEST_F(ShaderCacheTest, SkinnedShadersTakeTheNearestPointAndTheMostAlignedDirectionalLight) {
  GpuMatrix view = rows({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 5, 1}});  // looks along world +y
  GpuMatrix projection = rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1.5f, 1}, {0, 0, -0.5f, 0}});
  GpuMatrix world = rows({{9, 0, 0, 0}, {0, 9, 0, 0}, {0, 0, 9, 0}, {7, 7, 7, 1}});  // ignored
  dev()->set_transform(D3DTS_VIEW, &view);
  dev()->set_transform(D3DTS_PROJECTION, &projection);
  dev()->set_transform(D3DTS_WORLD, &world);
  dev()->set_render_state(D3DRS_AMBIENT, 0xFF102030);
  GpuLight world_light = point_light(0.5f, 0, 0);
  // The camera manager holds the address of this local; TearDown sets the pointer back to null.
  camera_manager.world_light = &world_light;
  add_light(point_light(10, 0, 0));
  add_light(world_light);  // nearest, but the world's light
  // Nearer than the light at (10, 0, 0), whether measured from the origin or from the camera at
  // (0, -5, 0). The light at x = 0.5 is closer still and must be passed over.
  add_light(point_light(0, 3, 0));
  add_light(directional_light(1, 0, 0));
  // The view direction is (0, 1, 0), so the three directional lights score 1 x 0 = 0, 0.8 and -1.
  // The last one, opposite to the view, must lose, so the sign counts and not just the size.
  add_light(directional_light(0, 0.8f, -0.6f));  // most along the view direction
  add_light(directional_light(0, -1, 0));
  // 0x6 has bits 1 and 2 set, so clip planes 1 and 2 are on and plane 0 is off. The shader has
  // room for one plane and takes the lower.
  dev()->set_render_state(D3DRS_CLIPPLANEENABLE, 0x6);
  const float plane1[4] = {0, 0, 1, -2}, plane2[4] = {1, 0, 0, 0};
  dev()->set_clip_plane(1, plane1);
  dev()->set_clip_plane(2, plane2);
  ShaderCache::Entry* e = cache.find_or_link(7, 0, 0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->point_lights, 1);
  EXPECT_EQ(e->directional_lights, 1);
  gpu_recorder.log.clear();
  cache.upload_constants(e);
  auto c = constants();
  // A skinned shader gets no world matrix: the product leaves it out, and the world registers hold
  // identity columns. The scaled and shifted world set above would show up here if it were used.
  GpuMatrix vp = mul(view, projection);
  for (int i = 0; i < 4; ++i) expect_vec(c, 1 + i, column(vp, i), "view projection");
  for (int i = 0; i < 4; ++i) expect_vec(c, 13 + i, column(view, i), "view");
  expect_vec(c, 5, {1, 0, 0, 0}, "identity world");
  expect_vec(c, 7, {0, 0, 1, 0}, "identity world");
  expect_vec(c, 9, {0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1}, "ambient");
  expect_vec(c, 10, {0, -5, 0, 1}, "camera position");
  EXPECT_EQ(c.count(20), 0u) << "bone registers stay the bones'";
  EXPECT_EQ(c.count(21), 0u);
  EXPECT_EQ(c.count(22), 0u);
  for (int i = 0; i < ShaderCache::NAMED_CONSTANT_COUNT; ++i) {
    int32_t r = reg(e, i);
    if (r >= 0) {
      // Named constants lie above c88, which leaves c17 to c88 free of them: 72 registers, or 24
      // bones at three registers each.
      EXPECT_GT(r, 88) << ShaderCache::constant_name(i);
    }
  }
  expect_vec(c, reg(e, ShaderCache::C_POINT_LIGHT_POSITION), {0, 3, 0, 1}, "nearest point light");
  expect_vec(c, reg(e, ShaderCache::C_POINT_LIGHT_ATTENUATION), {0.5f, 0.25f, 0.125f, 100},
             "its attenuation");
  expect_vec(c, reg(e, ShaderCache::C_DIRECTIONAL_LIGHT_DIRECTION), {0, 0.8f, -0.6f, 0}, "most aligned");
  expect_vec(c, reg(e, ShaderCache::C_CLIP_PLANE), {0, 0, 1, -2}, "first enabled clip plane");

  // The world's light when it is the only point light; none at all: zero, attenuation (1, 0, 0, 0).
  dev()->light_enable(0, 0);
  dev()->light_enable(2, 0);
  dev()->set_render_state(D3DRS_CLIPPLANEENABLE, 0);
  gpu_recorder.log.clear();
  // The entry is used again without a lookup. Which lights fill its constants is decided at each
  // upload, while the number of lights was fixed when it was linked.
  cache.upload_constants(e);
  c = constants();
  expect_vec(c, reg(e, ShaderCache::C_POINT_LIGHT_POSITION), {0.5f, 0, 0, 1}, "the world light");
  expect_vec(c, reg(e, ShaderCache::C_CLIP_PLANE), {0, 0, 0, 0}, "no clip plane");
  dev()->light_enable(1, 0);
  // Slots 3 to 5 are the directional lights; with them off, no light is enabled at all.
  for (uint32_t i = 3; i < 6; ++i) dev()->light_enable(i, 0);
  gpu_recorder.log.clear();
  cache.upload_constants(e);
  c = constants();
  expect_vec(c, reg(e, ShaderCache::C_POINT_LIGHT_POSITION), {0, 0, 0, 0}, "no point light");
  expect_vec(c, reg(e, ShaderCache::C_POINT_LIGHT_ATTENUATION), {1, 0, 0, 0}, "no point light");
  expect_vec(c, reg(e, ShaderCache::C_POINT_LIGHT_DIFFUSE), {0, 0, 0, 0}, "no point light");
  expect_vec(c, reg(e, ShaderCache::C_DIRECTIONAL_LIGHT_DIFFUSE), {0, 0, 0, 0}, "no directional light");
}

TEST_F(ShaderCacheTest, ScatteringConstantsFromTheSkyValues) {
  // The accessor hands out the member itself, so a value set through set_scatter_params is seen
  // through it at once.
  EXPECT_EQ(&cache.scatter_params(), &cache.scatter);
  ScatterParams p;
  p.hg_g = 0.7f;
  p.distance_modifier = 2.0f;
  cache.set_scatter_params(p);
  EXPECT_FLOAT_EQ(cache.scatter_params().hg_g, 0.7f);
  // Sixteen different numbers, so that the two texture registers show both which column they took
  // and that it was a column and not a row.
  GpuMatrix t = rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
  dev()->set_transform(D3DTS_TEXTURE0, &t);
  add_light(point_light(1, 2, 3));
  ShaderCache::Entry* e = cache.find_or_link(1, 0, 15, 0x40);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->point_lights, 0) << "the sky has no lights";
  gpu_recorder.log.clear();
  cache.upload_constants(e);
  auto c = constants();
  using SC = ShaderCache;
  // The stored direction (0, 0.0628, -0.998) is negated for the shader, like the dot3 direction.
  expect_vec(c, reg(e, SC::C_SUN_DIRECTION), {-0.0f, -0.0628f, 0.998f, 0}, "sun direction");
  expect_vec(c, reg(e, SC::C_SUN_COLOR), {0.8764f, 0.8328f, 0.7375f, 100}, "sun colour");
  expect_vec(c, reg(e, SC::C_F_HG), {1 - 0.49f, 1.7f, 1.4f, 0}, "Henyey-Greenstein terms");
  const float br[3] = {6.95e-6f, 1.18e-5f, 2.44e-5f}, bm[3] = {2.0e-5f, 3.0e-5f, 4.0e-5f},
              bx[3] = {3.7e-5f, 4.4e-5f, 6.5e-5f};
  Vec sum{}, inv{}, d1{}, d2{};
  // For the first channel b1 is 6.95e-6 x 20 = 1.39e-4 and b2 is 5.7e-5 x 1, together 1.96e-4. The
  // sum register has this times the distance modifier 2, or 3.92e-4; the inverse is taken without
  // the modifier, about 5102. bx counts in the sum but not in the phase factor d2.
  for (int i = 0; i < 3; ++i) {
    float b1 = br[i] * 0.2f * 100.0f, b2 = (bm[i] + bx[i]) * 0.01f * 100.0f;
    sum[i] = (b1 + b2) * 2.0f;
    inv[i] = 1.0f / (b1 + b2);
    d1[i] = br[i] * 0.2f * 5.968310f;
    d2[i] = bm[i] * 0.01f * 7.957747f;
  }
  expect_vec(c, reg(e, SC::C_BETA1_PLUS_BETA2), sum, "beta sum");
  expect_vec(c, reg(e, SC::C_ONE_OVER_BETA1_PLUS_BETA2), inv, "one over beta sum");
  expect_vec(c, reg(e, SC::C_BETA_DASH_1), d1, "Rayleigh phase factor");
  expect_vec(c, reg(e, SC::C_BETA_DASH_2), d2, "Mie phase factor");
  expect_vec(c, reg(e, SC::C_TERRAIN_REFLECTANCE), {0.0138f, 0.0113f, 0.0080f, 0}, "terrain reflectance");
  expect_vec(c, reg(e, SC::C_TERM_MULTPLIERS), {0, 0.3f, 0, 0}, "term multipliers");
  expect_vec(c, reg(e, SC::C_TEXTURE_COORDINATE_TRANSFORMATION1_1), {1, 5, 9, 13},
             "texture transform column 0");
  expect_vec(c, reg(e, SC::C_TEXTURE_COORDINATE_TRANSFORMATION1_2), {2, 6, 10, 14},
             "texture transform column 1");
  EXPECT_EQ(c.count(9), 0u) << "no ambient for the sky";
}

TEST_F(ShaderCacheTest, DegenerateValuesGiveFiniteConstants) {
  // An empty fog range, a spot light whose two cones are equal, and scattering without any air.
  dev()->set_render_state(D3DRS_FOGSTART, float_bits(50.0f));
  dev()->set_render_state(D3DRS_FOGEND, float_bits(50.0f));
  GpuLight s = spot_light();
  // Equal angles make the two cosines equal, so one over their difference would be infinite; the
  // last falloff component is expected to be 0 instead.
  s.phi = s.theta;
  add_light(s);
  ShaderCache::Entry* e = cache.find_or_link(1, 0, 0, 0x06);
  ASSERT_NE(e, nullptr);
  gpu_recorder.log.clear();
  cache.upload_constants(e);
  auto c = constants();
  // End minus start is 0 here, so the slope and offset are given as 0 and the division is left
  // out.
  expect_vec(c, reg(e, ShaderCache::C_FOG_CONSTANT), {50, 50, 0, 0}, "fog constant");
  float cone = std::cos(s.theta / 2);
  expect_vec(c, reg(e, ShaderCache::C_SPOT_LIGHT_FALLOFF), {cone, cone, 2, 0}, "spot falloff");

  ScatterParams none;
  // With no scattering the sum of the coefficients is 0 in each channel, and its inverse must come
  // out as 0 too.
  for (int i = 0; i < 3; ++i) none.beta_rayleigh[i] = none.beta_mie[i] = none.beta_mie_extra[i] = 0;
  cache.set_scatter_params(none);
  ShaderCache::Entry* sky = cache.find_or_link(1, 0, 0, 0x40);
  ASSERT_NE(sky, nullptr);
  gpu_recorder.log.clear();
  cache.upload_constants(sky);
  c = constants();
  expect_vec(c, reg(sky, ShaderCache::C_ONE_OVER_BETA1_PLUS_BETA2), {0, 0, 0, 0}, "one over no air");
  // Goes through the whole upload and not just the registers named above. sscanf reads inf and nan
  // as numbers, so a bad value reaches this check.
  for (const auto& [r, v] : c)
    for (float f : v) EXPECT_TRUE(std::isfinite(f)) << "c" << r;
}

TEST(ScatterParams, DefaultsAndReset) {
  ScatterParams p;
  // In the order in which the struct declares its fields. The memcpy below compares it as 24
  // floats in a row, so a field that is added, moved or retyped among them breaks this list.
  const float want[24] = {0.0138f, 0.0113f, 0.0080f, 6.95e-6f, 1.18e-5f, 2.44e-5f, 2.0e-5f, 3.0e-5f,
                          4.0e-5f, 3.7e-5f, 4.4e-5f, 6.5e-5f,  0.0f,     0.0628f,  -0.998f, 0.8764f,
                          0.8328f, 0.7375f, 100.0f,  0.2f,     0.01f,    0.3f,     0.8f,    1.0f};
  float got[24];
  std::memcpy(got, &p, sizeof got);
  for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
  // One scalar and one array element are changed, so reset has to restore both kinds of field.
  p.sun_intensity = 5;
  p.beta_mie[2] = 1;
  p.reset();
  std::memcpy(got, &p, sizeof got);
  for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << i;
  EXPECT_FLOAT_EQ(light_system.scatter_params().hg_g, 0.8f);
}

TEST_F(ShaderCacheTest, SetConstantKeepsTheValueAndWritesTheLastShader) {
  dev()->set_render_state(D3DRS_FOGSTART, float_bits(0.0f));
  dev()->set_render_state(D3DRS_FOGEND, float_bits(1.0f));
  ShaderCache::Entry* e = cache.find_or_link(1, 0, 0, 0x06);
  ASSERT_NE(e, nullptr);
  gpu_recorder.log.clear();
  const float v[4] = {1, 2, 3, 4};
  // With no entry given, the value goes to the shader of the last lookup, which is e.
  cache.set_constant(nullptr, ShaderCache::C_FOG_CONSTANT, v);
  auto c = constants();
  expect_vec(c, reg(e, ShaderCache::C_FOG_CONSTANT), {1, 2, 3, 4}, "fog constant");
  EXPECT_FLOAT_EQ(cache.constants[ShaderCache::C_FOG_CONSTANT].value[3], 4.0f);
  // A constant the shader does not use, and an index out of the table, write nothing.
  gpu_recorder.log.clear();
  cache.set_constant(e, ShaderCache::C_SUN_COLOR, v);
  // The table's last index is 31, the clip plane, so 32 is one past the end and -1 one before the
  // start.
  cache.set_constant(e, 32, v);
  cache.set_constant(e, -1, v);
  EXPECT_EQ(gpu_recorder.count("SetVertexShaderConstant "), 0);
  // The sun colour has no register in this shader, yet its value is kept in the table.
  EXPECT_FLOAT_EQ(cache.constants[ShaderCache::C_SUN_COLOR].value[0], 1.0f);
  EXPECT_STREQ(cache.constants[ShaderCache::C_CLIP_PLANE].name, "c_clip_plane");
  EXPECT_EQ(cache.constants[ShaderCache::C_CLIP_PLANE].index, 31);
}

// Without an entry, set_constant writes to the shader of the last lookup; a lookup that needed no
// shader leaves none to write to, and the value is only kept.
TEST_F(ShaderCacheTest, SetConstantAfterADrawWithoutAShaderWritesNothing) {
  struct Case {
    const char* name;
    uint8_t format;
    uint32_t flags;
  };
  // Three ways for a lookup to end without a shader: a flag that asks for none, no flags at all,
  // and a format that has no shader whatever the flag.
  const Case cases[] = {
      {"vertex fog alone", 1, 0x02},
      {"no flags", 4, 0x00},
      {"a format out of the table", 9, 0x04},
  };
  const float v[4] = {5, 6, 7, 8};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Links a shader first, so that last_entry is set and the null below can come only from the
    // second lookup.
    ASSERT_NE(cache.find_or_link(1, 0, 0, 0x06), nullptr);
    EXPECT_EQ(cache.find_or_link(k.format, 0, 0, k.flags), nullptr);
    EXPECT_EQ(cache.last_entry, nullptr);
    gpu_recorder.log.clear();
    cache.set_constant(nullptr, ShaderCache::C_FOG_CONSTANT, v);
    EXPECT_EQ(gpu_recorder.count("SetVertexShaderConstant "), 0);
    EXPECT_FLOAT_EQ(cache.constants[ShaderCache::C_FOG_CONSTANT].value[2], 7.0f);
  }
}

TEST_F(ShaderCacheTest, AFailedLinkGivesNoShaderAndKeepsNothing) {
  // The recorder makes the call named by the key return this error. Linking itself has no fault
  // here; creating the shader on the device is what fails.
  gpu_recorder.failures["CreateVertexShader"] = D3DERR_INVALIDCALL;
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x04), nullptr);
  // A failed entry must not stay in the array, or the next lookup with the same key would find it
  // and not try again.
  EXPECT_EQ(cache.count, 0);
  EXPECT_EQ(cache.last_entry, nullptr);
  // Linking is tried again: the fault may be gone.
  gpu_recorder.failures.clear();
  EXPECT_NE(cache.find_or_link(1, 0, 0, 0x04), nullptr);
  EXPECT_EQ(cache.count, 1);
}

TEST_F(ShaderCacheTest, SoftwareVertexProcessingLinksForSoftwareUse) {
  render_device.vertex_processing = 0;
  ASSERT_NE(cache.find_or_link(1, 0, 0, 0x04), nullptr);
  // 0x10 is the Direct3D usage bit for software vertex processing. The other shaders in these
  // tests are created with usage 0x0.
  EXPECT_EQ(gpu_recorder.lines("CreateVertexShader "), Names{"CreateVertexShader 4 0x10"});
}

TEST_F(ShaderCacheTest, ReleaseDeletesEveryShaderAndLinksAgainOnDemand) {
  ShaderCache::Entry* a = cache.find_or_link(1, 0, 0, 0x04);
  ShaderCache::Entry* b = cache.find_or_link(7, 0, 0, 0);
  ASSERT_TRUE(a && b);
  // The handles are copied out now because the entries must not be read once release_shaders has
  // run.
  uint32_t ha = a->handle, hb = b->handle;
  gpu_recorder.log.clear();
  cache.release_shaders();
  char la[48], lb[48];
  snprintf(la, sizeof la, "DeleteVertexShader %u", ha);
  snprintf(lb, sizeof lb, "DeleteVertexShader %u", hb);
  EXPECT_EQ(gpu_recorder.lines("DeleteVertexShader "), (Names{la, lb}));
  EXPECT_EQ(cache.count, 0);
  EXPECT_EQ(cache.last_entry, nullptr);
  EXPECT_NE(cache.entries, nullptr) << "the array stays for the next shaders";
  EXPECT_NE(cache.find_or_link(1, 0, 0, 0x04), nullptr);
  // The log was cleared before the release, so this one line is the new link and shows that the
  // old shader was not found again.
  EXPECT_EQ(gpu_recorder.count("CreateVertexShader "), 1);
  cache.destroy();
  EXPECT_EQ(cache.entries, nullptr);
  EXPECT_EQ(cache.capacity, 0);
  // The log has not been cleared since the release: two deletes from there and one from destroy.
  EXPECT_EQ(gpu_recorder.count("DeleteVertexShader "), 3);
}

TEST_F(ShaderCacheTest, TheDeviceReleasesItsCacheOnResetAndRelease) {
  // The device takes over this object: its release() below deletes the shader and sets the pointer
  // to null, so the test does not free it.
  render_device.shader_cache = new ShaderCache();
  ShaderCache::Entry* e = render_device.shader_cache->find_or_link(1, 0, 0, 0x04);
  ASSERT_NE(e, nullptr);
  gpu_recorder.log.clear();
  dev()->simulate_device_loss();
  render_device.reset_device();
  EXPECT_EQ(gpu_recorder.count("DeleteVertexShader "), 1);
  // A reset empties the cache but keeps the object, so the next lookup can link through the same
  // pointer.
  EXPECT_EQ(render_device.shader_cache->count, 0);
  render_device.shader_cache->find_or_link(1, 0, 0, 0x04);
  render_device.release();
  EXPECT_EQ(render_device.shader_cache, nullptr);
  // One delete from the reset and one from the release, for the shader linked in between.
  EXPECT_EQ(gpu_recorder.count("DeleteVertexShader "), 2);
}

TEST_F(ShaderCacheTest, TheStateCacheDrawsThroughTheLinkedShader) {
  // The want_ calls state what the next draw needs, and set_material_states brings the device to
  // that state, including the choice of vertex shader.
  auto apply = [](uint8_t format, uint32_t flags) {
    render_device.want_vertex_format(format);
    render_device.want_render_mode(0);
    render_device.want_stage_mode(0);
    render_device.want_flags(flags);
    render_device.set_material_states(0);
  };
  apply(7, 0);
  // The test has not created this cache; asking for a format that needs a shader made the device
  // create it.
  ASSERT_NE(render_device.shader_cache, nullptr);
  ShaderCache::Entry* e = render_device.shader_cache->last_entry;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(render_device.shader_active, 1);
  char line[48];
  snprintf(line, sizeof line, "SetVertexShader 0x%x", e->handle);
  EXPECT_EQ(gpu_recorder.lines("SetVertexShader "), Names{line});
  expect_vec(constants(), 0, {0.0f, 0.5f, 1.0f, 1.442695f}, "c0");
  gpu_recorder.log.clear();
  apply(1, 0);
  EXPECT_EQ(render_device.shader_active, 0);
  // Without a shader the device gets a vertex format code instead of a handle. 0x152 is 0x002
  // position, 0x010 normal, 0x040 diffuse colour and 0x100 one set of texture coordinates.
  EXPECT_EQ(gpu_recorder.lines("SetVertexShader "), Names{"SetVertexShader 0x152"});
}

// Gives each test its own copy of the fragment files, so that a test can remove or spoil one
// without touching the sample data. here_ is built after the base class's cwd_, so the temporary
// folder is the one in force, and it is undone first.
class ShaderCacheFiles : public ShaderCacheTest {
 protected:
  void SetUp() override {
    ShaderCacheTest::SetUp();
    std::filesystem::create_directories(dir_ / "SHADER");
    for (const char* name : ShaderLinker::FILES) {
      // The names in FILES start with the folder, six letters and a separator, so dropping 7
      // characters turns SHADER\fog.nvo into fog.nvo.
      std::string file = std::string(name).substr(7);
      std::filesystem::copy_file(sample_data_dir() / "SHADER" / file, dir_ / "SHADER" / file);
    }
    os::Path::forget_listings();
  }
  TempDir dir_;
  ScopedCwd here_{dir_.path()};
};

TEST_F(ShaderCacheFiles, AMissingFragmentFileMeansNoShadersAndNoMessage) {
  std::filesystem::remove(dir_ / "SHADER" / "lighting.nvo");
  os::Path::forget_listings();
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x04), nullptr);
  // A skinned, unfogged shader fails as well: one missing file stops linking altogether, not just
  // for the shaders that would use it.
  EXPECT_EQ(cache.find_or_link(7, 0, 0, 0), nullptr);
  EXPECT_EQ(cache.count, 0);
  EXPECT_TRUE(captured_boxes().empty());
  EXPECT_EQ(gpu_recorder.count("CreateVertexShader "), 0);
}

TEST_F(ShaderCacheFiles, ABadFragmentFileIsReportedOnceByName) {
  write_file(dir_ / "SHADER" / "fog.nvo", "nvo 1\r\nfragment write_d3d_fog_factor\r\ncode\r\n");
  os::Path::forget_listings();
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x04), nullptr);
  // Other flags make this a different shader, so the single box below shows that the fault is
  // reported once and not once per lookup.
  EXPECT_EQ(cache.find_or_link(1, 0, 0, 0x08), nullptr);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_EQ(captured_boxes()[0].text,
            "Cannot use the vertex shader fragments (SHADER\\fog.nvo: line 3: code block without \"end\").");
}

TEST_F(ShaderCacheFiles, AFragmentMissingFromTheFilesGivesNoShader) {
  // The file is present and well formed but holds no fragments. That is not a fault of the file
  // set: format 7 lists clip_plane and gets no shader, while the format 1 shader does without it
  // and still links.
  write_file(dir_ / "SHADER" / "clip_plane.nvo", "nvo 1\r\n");
  os::Path::forget_listings();
  EXPECT_EQ(cache.find_or_link(7, 0, 0, 0), nullptr);
  EXPECT_NE(cache.find_or_link(1, 0, 0, 0x04), nullptr);
}

}  // namespace
