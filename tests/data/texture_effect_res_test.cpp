// The texture-effect table: effects written by the sample-data writer read back field by field, in
// the device's form and as the mesh drawing's flip-book rows; the named codes and the word rules;
// damaged entries are refused naming the pack and the entry; bad sources name the source.
#include "data/texture_effect_res.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "flow/wiring.h"
#include "models/models_imports.h"
#include "tests/support/test_support.h"
#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"
#include "tools/build_data/texture_effect_writer.h"

namespace {

using build_data::EffectGroupSource;
using build_data::EffectSource;
using build_data::EffectStageSource;

// Every test here gets its own temporary folder as the working one, where the reader looks for its
// pack. The table itself is a global shared by the tests, so it is emptied after each of them.
class TextureEffectResTest : public ::testing::Test {
 protected:
  // Runs even when a failed ASSERT leaves the test early. A test may also have called deinit
  // itself, so a second call in a row has to be harmless.
  void TearDown() override { texture_effect_res.deinit(); }

  // Writes the pack "RESOURCE\texteff.res" of the given entries.
  void write_pack(const std::vector<build_data::PackEntry>& entries) {
    // An existing folder is no error here, which lets one test write its pack several times.
    std::filesystem::create_directories(dir_.path() / "RESOURCE");
    build_data::write_whole_file(dir_.path() / "RESOURCE" / "texteff.res", build_data::write_reslx(entries));
  }
  // The effect's name serves as the name of the pack entry too, and the text comes from the same
  // writer that the sample data uses.
  static build_data::PackEntry entry(const EffectSource& e) {
    return {e.name, build_data::write_effect_text(e)};
  }

  // The order of these two members matters: cwd_ is built from dir_'s path, and being declared
  // later it is destroyed first, before the folder object goes.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

// An effect with one full group of two stages and one empty group. The numbers differ from field
// to field, so a reader that swaps two of them is caught.
EffectSource two_groups() {
  EffectSource e;
  e.name = "Barrel";
  EffectGroupSource flip;
  flip.material = 3;
  flip.third = 7;
  flip.factor = 0.5f;
  EffectStageSource s;
  s.codes[0] = "MODULATE";  // case ignored
  s.codes[1] = "texture";
  s.codes[2] = "diffuse";
  s.codes[3] = "arg1";
  s.codes[4] = "complement";
  s.codes[5] = "alphareplicate";
  s.codes[6] = "temp";
  s.frame_time = 120.5f;
  s.frame_count = 3;
  s.texture = "FLIP";
  s.u_speed = 0.25f;
  // Only wrap_u is switched off; wrap_v keeps its default. The record must then read 3 for
  // address_u and 1 for address_v.
  s.wrap_u = false;
  s.v_speed = -0.5f;
  s.u_scale = 2.0f;
  s.v_scale = 3.0f;
  s.u_offset = 0.125f;
  s.v_offset = 0.75f;
  s.object_coords = true;
  flip.stages.push_back(s);
  EffectStageSource bump;
  bump.codes[0] = "bumpenvmap";
  bump.bump = true;
  // Gives 0.5, 1.5 and so on up to 5.5, so the place of each value can be told from the value.
  for (int k = 0; k < 6; ++k) bump.bump_values[k] = 0.5f + float(k);
  bump.reflection = true;
  bump.projected = true;
  flip.stages.push_back(bump);
  e.groups.push_back(flip);
  // A group without stages is legal and must still be counted, with a stage count of 0.
  EffectGroupSource empty;
  empty.material = 1;
  e.groups.push_back(empty);
  return e;
}

TEST_F(TextureEffectResTest, WrittenEffectsReadBackFieldByField) {
  EffectSource first;
  first.name = "WATER";
  // Numbers start at 1 and follow the order of the pack, so with WATER written first the effect
  // under test is number 2 and not the first one by chance.
  write_pack({entry(first), entry(two_groups())});
  texture_effect_res.init();
  ASSERT_EQ(texture_effect_res.count, 2);
  EXPECT_EQ(texture_effect_res.loaded, 1);
  EXPECT_EQ(texture_effect_res.find("barrel"), 2);
  EXPECT_EQ(texture_effect_res.find("water"), 1);
  EXPECT_EQ(texture_effect_res.find("TREE"), 0);

  const TextureEffectRecord* r = texture_effect_res.record(2);
  // The pointer is checked first because all the following lines read through it.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->number, 2);
  EXPECT_STREQ(r->name, "Barrel");
  EXPECT_EQ(r->group_count, 2);
  EXPECT_EQ(r->materials[0], 3);
  EXPECT_EQ(r->stage_counts[0], 2);
  EXPECT_EQ(r->thirds[0], 7);
  EXPECT_FLOAT_EQ(r->factors[0], 0.5f);
  EXPECT_EQ(r->materials[1], 1);
  EXPECT_EQ(r->stage_counts[1], 0);
  const TextureEffectStageText& s = r->stages[0][0];
  // The codes of the seven words in the order two_groups set them: MODULATE 4, texture 2, diffuse
  // 0, arg1 2, complement 18, alphareplicate 32, temp 5. The device's form below must carry the
  // same numbers, for instance 32 as alpha_arg2.
  const int32_t codes[7] = {4, 2, 0, 2, 18, 32, 5};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(s.codes[k], codes[k]) << k;
  EXPECT_FLOAT_EQ(s.value_a, 120.5f);
  EXPECT_EQ(s.value_b, 3);
  EXPECT_STREQ(s.texture_name, "FLIP");
  EXPECT_EQ(s.coord_kind, 1);
  EXPECT_FLOAT_EQ(s.value_c, 0.25f);
  EXPECT_EQ(s.address_u, 3);  // "false": clamp
  EXPECT_FLOAT_EQ(s.value_d, -0.5f);
  EXPECT_EQ(s.address_v, 1);
  // The first stage has no bump, so the flag is 0; the second one sets it and its six values must
  // follow.
  EXPECT_EQ(s.matrix_flag, 0);
  EXPECT_EQ(s.flags[0], 0);
  const float values[4] = {2.0f, 3.0f, 0.125f, 0.75f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(s.values[k], values[k]);
  const TextureEffectStageText& b = r->stages[0][1];
  EXPECT_EQ(b.matrix_flag, 1);
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(b.matrix[k], 0.5f + float(k));
  EXPECT_EQ(b.flags[0], 1);
  EXPECT_EQ(b.flags[1], 1);
  // The second stage was given no texture, and its record is expected to hold the word "none" and
  // not an empty name.
  EXPECT_STREQ(b.texture_name, "none");

  // The device's form.
  const TextureEffect* device = texture_effect_res[2];
  ASSERT_NE(device, nullptr);
  // The device finds it through the real wiring.
  wire_services();
  EXPECT_EQ(find_texture_effect(2), device);
  const TextureEffectVariant& v = device->variants[0];
  EXPECT_EQ(v.stage_count, 2);
  // The factor 0.5 becomes 128. A conversion cutting 0.5 * 255 = 127.5 down to 127 would fail
  // here.
  EXPECT_EQ(v.factor_alpha, 128);
  EXPECT_EQ(v.stages[0].colour_op, 4u);
  EXPECT_EQ(v.stages[0].alpha_arg2, 32u);
  EXPECT_EQ(v.stages[0].address_u, 3u);
  EXPECT_FLOAT_EQ(v.stages[0].u_speed, 0.25f);
  EXPECT_FLOAT_EQ(v.stages[0].v_scale, 3.0f);
  EXPECT_FLOAT_EQ(v.stages[0].u_offset, 0.125f);
  EXPECT_EQ(v.stages[0].coord_mode, TextureEffect::COORD_OBJECT);
  EXPECT_EQ(v.stages[1].bump, 1);
  EXPECT_FLOAT_EQ(v.stages[1].bump_values[5], 5.5f);
  EXPECT_EQ(v.stages[1].projected, 1);
  EXPECT_EQ(device->variants[1].stage_count, 0);

  // The mesh drawing's flip-book row.
  MeshEffectRow row;
  // The arguments are the effect's number, counted from 1, and the group's index, counted from 0.
  // The row is filled from the same stages and the result 1 tells that it was found.
  ASSERT_EQ(texture_effect_res.mesh_row(2, 0, row), 1);
  EXPECT_EQ(row.stage_count, 2);
  EXPECT_EQ(row.stages[0].frame_count, 3);
  EXPECT_FLOAT_EQ(row.stages[0].frame_time, 120.5f);
  EXPECT_STREQ(row.stages[0].base_name, "FLIP");
  EXPECT_EQ(row.stages[0].model_space, 1);
  EXPECT_FLOAT_EQ(row.stages[0].u_scale, 2.0f);
  EXPECT_FLOAT_EQ(row.stages[0].v_offset, 0.75f);
  // Two ways to miss: number 3 in a table of two effects, and group index 6 where at most six
  // groups make 5 the last index.
  EXPECT_EQ(texture_effect_res.mesh_row(3, 0, row), 0);
  EXPECT_EQ(texture_effect_res.mesh_row(2, 6, row), 0);

  texture_effect_res.deinit();
  EXPECT_EQ(texture_effect_res.count, 0);
  EXPECT_EQ(texture_effect_res.loaded, 0);
  // After deinit a number that was valid before gives null.
  EXPECT_EQ(texture_effect_res[1], nullptr);
}

// No pack is written, so the folder is empty. The table still counts as loaded, with no effects,
// and a lookup by number gives null without an error.
TEST_F(TextureEffectResTest, MissingPackLeavesAnEmptyTable) {
  texture_effect_res.init();
  EXPECT_EQ(texture_effect_res.count, 0);
  EXPECT_EQ(texture_effect_res.loaded, 1);
  EXPECT_EQ(texture_effect_res[1], nullptr);
}

TEST(TextureEffectSample, TheSampleTableReads) {
  // This test stands outside the fixture: it reads from the sample folder and therefore empties
  // the table itself at the end.
  ScopedCwd cwd(sample_data_dir());
  texture_effect_res.init();
  const int32_t barrel = texture_effect_res.find("BARREL");
  // Zero means not found, so the number is checked before it is used for the row and as an index.
  ASSERT_GT(barrel, 0);
  EXPECT_GT(texture_effect_res.find("WATER"), 0);
  MeshEffectRow row;
  ASSERT_EQ(texture_effect_res.mesh_row(barrel, 0, row), 1);
  EXPECT_EQ(row.stages[0].frame_count, 6);  // SKY11 .. SKY16
  EXPECT_STREQ(row.stages[0].base_name, "SKY1");
  EXPECT_EQ(texture_effect_res[barrel]->variants[1].stages[0].bump, 1);
  texture_effect_res.deinit();
}

// A result of 0 is ambiguous: it is the code of "diffuse" as well as the answer to an unknown
// word. The whole word must match, so "modulate " with a blank at its end gives 0.
TEST(TextureEffectCodes, NamesIgnoreCaseAndOthersGiveZero) {
  struct Case {
    const char* word;
    int32_t code;
  };
  const Case cases[] = {{"MODULATE", 4},    {"modulate", 4},
                        {"Lerp", 26},       {"force_dword", 2147483647},
                        {"complement", 18}, {"selectmask", 15},
                        {"current", 1},     {"diffuse", 0},
                        {"selectarg1", 0},  {"", 0},
                        {"modulate ", 0},   {"blendtexturealphapm", 15}};
  for (const Case& c : cases) EXPECT_EQ(TextureEffectRes::parse_code(c.word), c.code) << c.word;
}

// Hand-written entries: the word rules of the game's reader.
TEST_F(TextureEffectResTest, WordRulesOfTheText) {
  // The single letters are labels before each value. M is false, so the next word is already the
  // label R and no six numbers stand between them.
  const std::string stage =
      "a modulate b texture c diffuse d arg1 e texture f current g current "
      "A 0 B 0 T none C 0 U True D 0 V true M false R TRUE P true S 1 S 1 O 0 O 0 K object\r\n";
  // The comma after the first number and the colon after the label g must not disturb the reading
  // of the numbers.
  const std::string text = "v 1, g: 1 n FX\r\nm 1 s 1 t 0 f 1\r\n" + stage;
  write_pack({{"FX", build_data::to_bytes(text)}});
  texture_effect_res.init();
  const TextureEffectRecord* r = texture_effect_res.record(1);
  ASSERT_NE(r, nullptr);
  const TextureEffectStageText& s = r->stages[0][0];
  EXPECT_EQ(s.address_u, 3);  // "True" is not "true"
  EXPECT_EQ(s.address_v, 1);
  EXPECT_EQ(s.matrix_flag, 0);  // no matrix values follow
  // R is written "TRUE" and counts as not set, while P is written "true" and counts. These flags
  // are compared with case, unlike the codes and the word after K.
  EXPECT_EQ(s.flags[0], 0);
  EXPECT_EQ(s.flags[1], 1);
  EXPECT_EQ(s.coord_kind, 1);  // case ignored
}

// The first text stops after one of the seven codes; the others break the limits of 0 to 6 groups
// and 0 to 4 stages, or hold nothing at all.
TEST_F(TextureEffectResTest, DamagedEntriesNameThePackAndEntry) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"v 1 g 1 n FX\r\nm 1 s 1 t 0 f 1\r\na modulate\r\n", "texteff.res, entry FX: its text ends early"},
      {"v 1 g 7 n FX\r\n", "entry FX: the group count is not 0 to 6"},
      {"v 1 g 1 n FX\r\nm 1 s 5 t 0 f 1\r\n", "entry FX: a stage count is not 0 to 4"},
      {"v 1 g -1 n FX\r\n", "entry FX: the group count is not 0 to 6"},
      {"", "entry FX: its text ends early"},
  };
  for (const Case& c : cases) {
    write_pack({{"FX", build_data::to_bytes(c.text)}});
    EXPECT_FATAL_CONTAINS(texture_effect_res.init(), c.message);
    // The reading was broken off by the error, so the table is emptied before the next pack is
    // tried.
    texture_effect_res.deinit();
  }
}

// The writer's parser is stricter than the game's reader: selectarg1 is an error here, whereas
// parse_code answers 0 for it. The messages are compared whole and not just in part.
TEST(TextureEffectWriter, BadSourcesNameTheSource) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"Version 1 Groups 7 Name X", "fx.txt: the group count is not 0 to 6"},
      {"Version 1 Groups 1 Name X Material 1 Stages 5 Third 0 Factor 1",
       "fx.txt: a stage count is not 0 to 4"},
      {"Version 1 Groups 1 Name X Material 1 Stages 1 Third 0 Factor 1 a selectarg1",
       "fx.txt: unknown state code selectarg1"},
      {"Version 1 Groups 1", "fx.txt: the text ends before the name"},
      {"Version 1 Groups x", "fx.txt: the group count is not a number: x"},
      {"Version 1 Groups 0 Name X Extra 1", "fx.txt: words follow the last stage"},
  };
  for (const Case& c : cases) {
    try {
      build_data::parse_effect_source(c.text, "fx.txt");
      // Records the failure without leaving the loop, so the remaining texts are still tried.
      ADD_FAILURE() << c.text;
    } catch (const build_data::BuildError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // A written text parses back to the same text.
  const build_data::Bytes text = build_data::write_effect_text(two_groups());
  // The round trip compares the written bytes and not the structures, so every value that the
  // writer puts out has to survive parsing.
  const EffectSource again = build_data::parse_effect_source(std::string(text.begin(), text.end()), "fx.txt");
  EXPECT_EQ(build_data::write_effect_text(again), text);
}

}  // namespace
