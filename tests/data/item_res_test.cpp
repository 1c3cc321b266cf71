// The item types: the profile parser (header forms, class blocks, keyed entries, bounds), folder
// order, the name index, the second pass, levels and requirements, reference counts, the sample.
#include "data/item_res.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_imports.h"
#include "data/model_res.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "models/actor_def.h"
#include "platform/os/os_path.h"
#include "tests/data/std_set_fixture.h"
#include "tests/support/test_support.h"
#include "tools/build_data/item_writer.h"

namespace {

// The last line gets its line end too, so a text built here never stops in the middle of a line.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// An item table whose class n has the code "C<n>" and whose type n the name "T<n>".
struct TabledRes : ItemRes {
  // Filling the tables by hand lets the parser tests run without a game set. Entry i sits at index
  // i - 1 and carries the id i, so the number in a word such as "C8" is also the code a profile
  // should end up with.
  TabledRes() {
    for (int16_t i = 1; i <= 40; ++i) {
      ClassEntry c;
      c.id = i;
      std::snprintf(c.code, sizeof c.code, "C%d", i);
      classes.push_back(c);
      TypeEntry t;
      t.id = i;
      std::snprintf(t.name, sizeof t.name, "T%d", i);
      types.push_back(t);
    }
  }
};

// A profile of class `cls` and type `type` (as TabledRes names them): the header, `block` (class block and
// common block's first key onwards are the caller's when `block` is given), then `entries`.
std::string profile(const std::string& name, int cls, int type, const std::vector<std::string>& block,
                    const std::vector<std::string>& entries,
                    const std::vector<std::string>& header_tail = {}) {
  std::vector<std::string> lines = {"Number: 1",
                                    "Class: C" + std::to_string(cls),
                                    "Type: T" + std::to_string(type),
                                    "Name: " + name,
                                    "Model: BOX",
                                    "SecondModel: none",
                                    "Bone: bip01 R Hand"};
  lines.insert(lines.end(), header_tail.begin(), header_tail.end());
  if (header_tail.empty()) lines.push_back("DisplayName: Thing");
  lines.insert(lines.end(), block.begin(), block.end());
  for (const char* l :
       {"Width: 2", "Height: 3", "Size3: 4", "Count: 5", "StackMax: 6", "Price: 7", "Reach: 8"})
    lines.emplace_back(l);
  lines.insert(lines.end(), entries.begin(), entries.end());
  return crlf(lines);
}

// The source name is the one warnings quote, so tests that check a warning pass their own. The
// result refers to the entry held by `res`, which must outlive it.
const ItemInfo& parse(ItemRes& res, const std::string& text, const char* source = "TEST.pro") {
  const int16_t id =
      res.add_profile(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), source);
  return *res[id];
}

int16_t parse_id(ItemRes& res, const std::string& text) {
  return parse(res, text).id;
}

// The seven values are all different and rise from 2 to 8. A class block read one line too short
// or too long shifts them, so this check also proves that whatever came before the common block
// was consumed exactly.
void expect_common(const ItemInfo& r) {
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 3);
  EXPECT_EQ(r.third_size, 4);
  EXPECT_EQ(r.default_count, 5);
  EXPECT_EQ(r.stack_max, 6);
  EXPECT_EQ(r.price, 7);
  EXPECT_EQ(r.reach, 8);
}

TEST(ItemResTest, HeaderForms) {
  TabledRes res;
  // Neither "Description" nor "StructionType": the display name is the line after the bone line.
  const ItemInfo& plain = parse(res, profile("SWORD", 8, 9, {}, {}, {"DisplayName: Blades\\Short sword"}));
  // The text up to the backslash is dropped from the display name, leaving "Short sword". The word
  // "none" for the second model likewise becomes an empty string rather than a file name.
  EXPECT_STREQ(plain.display_name, "Short sword");
  EXPECT_STREQ(plain.description, "");
  EXPECT_EQ(plain.structure_kind, 0);
  EXPECT_STREQ(plain.model_folder, "ITEM\\");
  EXPECT_STREQ(plain.main_model_file, "BOX");
  EXPECT_STREQ(plain.second_model_file, "");
  EXPECT_EQ(plain.class_code, 8);
  EXPECT_EQ(plain.type_code, 9);
  expect_common(plain);
  // In the profile the description holds a backslash followed by the letter n, two characters,
  // which the parser turns into one real line break. The two optional lines must not be taken for
  // the display name, which here comes third.
  const ItemInfo& gate =
      parse(res, profile("GATE", 8, 9, {}, {},
                         {"Description: Two\\nlines", "StructionType: GATE", "DisplayName: Gate"}));
  EXPECT_STREQ(gate.description, "Two\nlines");
  EXPECT_EQ(gate.structure_kind, 3);
  EXPECT_STREQ(gate.display_name, "Gate");
  expect_common(gate);
  // The profile has neither key for these, so 1 is the default: an item can be dropped and sold
  // unless its profile says otherwise.
  EXPECT_EQ(gate.can_drop, 1);
  EXPECT_EQ(gate.can_sell, 1);
}

// Classes and types are found by the tables' words, case ignored; any other word, a number
// included, gives 0 with a warning naming the item and the word.
TEST(ItemResTest, ClassAndTypeAreTheTablesWordsOnly) {
  const struct {
    const char *cls, *type;
    int16_t class_code, type_code;
    std::vector<const char*> unknown;
  } cases[] = {
      {"C8", "T9", 8, 9, {}},
      {"c8", "t9", 8, 9, {}},
      {"8", "9", 0, 0, {"class 8", "type 9"}},
      {"C8", "9", 8, 0, {"type 9"}},
      {"18", "T9", 0, 9, {"class 18"}},
      {"WEAPON", "T 9", 0, 0, {"class WEAPON", "type T 9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " / " + c.type);
    // Each case gets a new table and an empty box list, so the number of warnings belongs to this
    // one profile.
    TabledRes res;
    captured_boxes().clear();
    std::string text = profile("SWORD", 8, 9, {}, {});
    // The replaced lengths are those of the default texts, 9 for "Class: C8" and 8 for "Type: T9".
    // They must change with the arguments given to `profile` above. The case "18" matters because
    // a class with the id 18 exists and still must not be found by its number.
    text.replace(text.find("Class: C8"), 9, std::string("Class: ") + c.cls);
    text.replace(text.find("Type: T9"), 8, std::string("Type: ") + c.type);
    const ItemInfo& r = parse(res, text, "ITEM\\S.pro");
    EXPECT_EQ(r.class_code, c.class_code);
    EXPECT_EQ(r.type_code, c.type_code);
    EXPECT_STREQ(r.name, "SWORD");
    // The count is asserted before the boxes are indexed. Where both words are unknown the class
    // warning comes first, matching the order of the lines in the profile.
    ASSERT_EQ(captured_boxes().size(), c.unknown.size());
    for (size_t i = 0; i < c.unknown.size(); ++i) {
      const std::string& box = captured_boxes()[i].text;
      for (const char* part : {"ITEM\\S.pro", "the item SWORD", c.unknown[i]})
        EXPECT_NE(box.find(part), std::string::npos) << box;
    }
  }
  captured_boxes().clear();
}

// The attach bone's name gives the bone's id in the built-in table; an unknown name warns, naming
// the profile, and leaves 0.
TEST(ItemResTest, TheAttachBoneIsTheIdOfItsName) {
  const struct {
    const char* bone;
    int16_t id;
    bool warns;
  } cases[] = {{"bip01 R Hand", 2, false}, {"BIP01 L HAND", 3, false}, {"bip01 head", 1, false},
               {"box07", 6, false},        {"NONE", 0, false},         {"R_HAND", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bone);
    TabledRes res;
    captured_boxes().clear();
    std::string text = profile("X", 8, 9, {}, {});
    // The 12 is the length of "bip01 R Hand", the bone that `profile` writes. In the cases, NONE
    // and R_HAND both give the id 0, but NONE is accepted silently while the unknown name warns.
    text.replace(text.find("bip01 R Hand"), 12, c.bone);
    const ItemInfo& r = parse(res, text, "ITEM\\X.pro");
    EXPECT_EQ(r.attach_bone, c.id);
    // The name is kept as written, whatever its case, even where the lookup failed.
    EXPECT_STREQ(r.attach_bone_name, c.bone);
    ASSERT_EQ(captured_boxes().size(), c.warns ? 1u : 0u);
    if (c.warns) {
      EXPECT_NE(captured_boxes()[0].text.find("ITEM\\X.pro"), std::string::npos) << captured_boxes()[0].text;
      EXPECT_NE(captured_boxes()[0].text.find("R_HAND"), std::string::npos) << captured_boxes()[0].text;
    }
  }
  captured_boxes().clear();
}

TEST(ItemResTest, ClassBlocks) {
  struct Case {
    const char* what;
    int cls, type;
    std::vector<std::string> block;
    int parts;
    std::vector<int> kinds;
    std::vector<const char*> models, anims;
  };
  // The expected kinds follow from the names a part carries: 0 for an animation alone, 1 for a
  // model alone, 2 for a model with an animation, 3 for `AddModelName` and 4 for `ModelName2`. The
  // block's form is chosen by class in most cases, but types 37 and 4 choose it by type, here
  // within class 11.
  const Case cases[] = {
      {"type 37", 11, 37, {"Parts: 1", "Anim: WAVE"}, 1, {0}, {nullptr}, {"WAVE"}},
      {"class 6",
       6,
       5,
       {"Models: 2", "M1: CLOTH", "M2: POLE"},
       2,
       {1, 1},
       {"CLOTH", "POLE"},
       {nullptr, nullptr}},
      {"class 1",
       1,
       5,
       {"HP: 300", "notBlock: 1", "NeedKey: 1", "Parts: 2", "P1: 11", "AnimName: OPEN", "P2: 12",
        "ModelName: DOOR", "AnimName: SWING"},
       2,
       {0, 2},
       {nullptr, "DOOR"},
       {"OPEN", "SWING"}},
      {"class 1 without parts", 1, 5, {"HP: 300", "Parts: 0"}, 0, {}, {}, {}},
      {"class 2 extra forms",
       2,
       5,
       {"HP: 500", "Parts: 2", "P1: 1", "AddModelName: ROOF", "P2: 2", "ModelName2: RUIN"},
       2,
       {3, 4},
       {"ROOF", "RUIN"},
       {nullptr, nullptr}},
      {"type 4 extra forms",
       11,
       4,
       {"HP: 500", "Parts: 1", "P1: 1", "ModelName: WALL"},
       1,
       {1},
       {"WALL"},
       {nullptr}},
      {"class 10 unnumbered",
       10,
       5,
       {"NeedKey: 1", "Parts: 2", "ModelName: LID", "AnimName: OPEN", "AnimName: CLOSE"},
       2,
       {2, 0},
       {"LID", nullptr},
       {"OPEN", "CLOSE"}},
      {"class 18 without NeedKey", 18, 5, {"Parts: 1", "AnimName: OPEN"}, 1, {0}, {nullptr}, {"OPEN"}},
      {"class 7", 7, 5, {"Use: 3"}, 0, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TabledRes res;
    // One keyed entry follows the common block, so a parser that lost its place in the class block
    // also misses the 9.
    std::vector<std::string> entries = {"Damage: 9"};
    // Class 6 takes two more lines directly after the reach. They go in front of the damage entry,
    // since they are read by position before the keyed entries begin.
    if (c.cls == 6) entries.insert(entries.begin(), {"Value: 0", "Colour: BLUE"});
    const ItemInfo& r = parse(res, profile("X", c.cls, c.type, c.block, entries));
    expect_common(r);
    EXPECT_EQ(r.main_effect_base, 9);
    EXPECT_EQ(r.part_count, c.parts);
    for (int i = 0; i < c.parts; ++i) {
      EXPECT_EQ(r.part_kinds[i], c.kinds[size_t(i)]) << i;
      // A null pointer means that the part has no such name. Both sides turn null into the same
      // text, so a missing name matches only a missing name.
      EXPECT_STREQ(r.part_models[i] ? r.part_models[i] : "(none)",
                   c.models[size_t(i)] ? c.models[size_t(i)] : "(none)");
      EXPECT_STREQ(r.part_animations[i] ? r.part_animations[i] : "(none)",
                   c.anims[size_t(i)] ? c.anims[size_t(i)] : "(none)");
    }
  }
  TabledRes res;
  // This reuses the class 1 block by its place in the table, so inserting a case before it would
  // change what is parsed here. The second read checks the values that the table has no columns
  // for.
  const ItemInfo& gate = parse(res, profile("G", 1, 5, cases[2].block, {}));
  EXPECT_EQ(gate.hit_points, 300);
  EXPECT_EQ(gate.not_blocking, 1);
  EXPECT_EQ(gate.needs_key, 1);
  EXPECT_EQ(gate.part_values[0], 11);
  EXPECT_EQ(gate.part_values[1], 12);
  EXPECT_EQ(parse(res, profile("U", 7, 5, {"Use: 3"}, {})).use_value, 3);
  // Class 6 reads an owner value and a colour after the reach.
  const ItemInfo& flag =
      parse(res, profile("F", 6, 5, {"Models: 0"}, {"Value: 4", "Colour: GREEN", "Damage: 2"}));
  EXPECT_EQ(flag.class6_value, 4);
  EXPECT_EQ(flag.class6_colour, 1);
  EXPECT_EQ(flag.main_effect_base, 2);
}

// An unnumbered part list whose count is far beyond its parts ends at the first word it does not
// take, which starts the common block.
TEST(ItemResTest, AnUnnumberedPartCountBeyondItsPartsEndsAtTheNextKey) {
  TabledRes res;
  // One part is present and two thousand million are announced. The list ends at "Width", the
  // first word it does not take, so the read does not run for the announced count. The stored
  // count is held to 4, the number of part slots, and the slots without a part keep the kind 0.
  const ItemInfo& r = parse(res, profile("K", 18, 5, {"Parts: 2000000000", "AnimName: OPEN"}, {"Damage: 3"}));
  EXPECT_EQ(r.part_count, 4);
  EXPECT_STREQ(r.part_animations[0], "OPEN");
  EXPECT_EQ(r.part_kinds[1], 0);
  expect_common(r);
  EXPECT_EQ(r.main_effect_base, 3);
  // The same count with almost nothing behind it: "Other" ends the part list and then the text
  // itself ends before a common block is complete. The read must still finish and keep the
  // header's name.
  const std::string bare = crlf({"Number: 0", "Class: C18", "Type: A", "Name: B", "Model: C", "Second: none",
                                 "Bone: D", "Disp: E", "Parts: 2000000000", "Other: 1"});
  // This pins the text's exact size, so an edit to a line above does not quietly turn it into a
  // different case.
  ASSERT_EQ(bare.size(), 112u);
  EXPECT_STREQ(parse(res, bare).name, "B");
}

TEST(ItemResTest, KeyedEntries) {
  TabledRes res;
  // Some entries own the lines that follow them. After the collision type come six box values, and
  // after `HasLight` come the kind, colour, angles, offset, four values and mode. The keys A and B
  // appear in both groups with different meanings, so the place in the group decides where a value
  // goes, and the order of these lines must be kept.
  const ItemInfo& r = parse(res, profile("K", 8, 9, {},
                                         {"MinLevel: 3",
                                          "DamageType: weapon_damage",
                                          "CollisionType: Box3d",
                                          "A: -1",
                                          "B: 2",
                                          "C: 3",
                                          "D: 4",
                                          "E: 5",
                                          "F: 6",
                                          "HasLight: 1",
                                          "Kind: 2",
                                          "R: 1",
                                          "G: 2",
                                          "B: 3",
                                          "A: 4",
                                          "HD 90",
                                          "XD 90",
                                          "X: 1",
                                          "Y: 2",
                                          "Z: 3",
                                          "V1: 1",
                                          "V2: 2",
                                          "V3: 3",
                                          "V4: 4",
                                          "Mode: FLICKER;",
                                          "EffectiveRequirementType: STRENGTH",
                                          "Base: 10",
                                          "Step: 2",
                                          "Direction: OVER",
                                          "EffectiveRequirementType: DEXTERITY",
                                          "Base: 1",
                                          "Step: 0",
                                          "Direction: SIDEWAYS",
                                          "AdditionalEffectType: RUSH_ATTACK_DAMAGE",
                                          "Base: 5",
                                          "Step: 1",
                                          "ItemUsage: AI",
                                          "CanDrop: 0",
                                          "UsableUnit: BRUL_DE_KOVS",
                                          "SkipIntersectWithItem: 7",
                                          "MessageName: Hello there",
                                          "UnknownKey: 1",
                                          "Defense: 12"}));
  EXPECT_EQ(r.min_level, 3);
  EXPECT_EQ(r.max_level, 0);  // no "MaxLevel"
  EXPECT_EQ(r.main_effect, 7);
  EXPECT_EQ(r.collision_shape, 2);
  // The six lines after the collision type land in the array in text order, the negative first
  // value included.
  const float box[6] = {-1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.box_shape_values[i], box[i]);
  // The first angle is turned from degrees into radians, 90 becoming about 1.5708, because its key
  // is the expected one. The second has the key "XD" and keeps the plain 90.
  EXPECT_NEAR(r.light_angles[0], 1.5708f, 1e-4f);
  EXPECT_EQ(r.light_angles[1], 90.0f);  // not "VD": unchanged
  EXPECT_EQ(r.light_colour[3], 4);
  EXPECT_EQ(r.light_offset[2], 3.0f);
  EXPECT_EQ(r.light_values[3], 4.0f);
  // The semicolon that ends the mode line is not part of the stored name.
  EXPECT_STREQ(r.light_mode_name, "FLICKER");
  // Each requirement key opens a new record, and the base, step and direction after it belong to
  // that record. OVER gives the direction 1, while a word that is not known gives -1, which later
  // makes the requirement count for nothing.
  ASSERT_EQ(r.requirements.size(), 2u);
  EXPECT_EQ(r.requirements[0].effect, 3);
  EXPECT_EQ(r.requirements[0].base, 10);
  EXPECT_EQ(r.requirements[0].step, 2);
  EXPECT_EQ(r.requirements[0].direction, 1);
  EXPECT_EQ(r.requirements[1].direction, -1);
  ASSERT_EQ(r.additional_effects.size(), 1u);
  EXPECT_EQ(r.additional_effects[0].effect, 14);
  EXPECT_EQ(r.item_usage, 1);
  EXPECT_EQ(r.can_drop, 0);
  EXPECT_EQ(r.can_sell, 1);
  EXPECT_STREQ(r.usable_unit_name, "BRUL_DE_KOVS");
  // The profile says 7 and the field holds 1, so the number is reduced to a yes or no.
  EXPECT_EQ(r.skip_intersect_with_item, 1);
  EXPECT_STREQ(r.message_name, "Hello there");
  // This entry stands after an unknown key, so finding its 12 shows that the unknown line was
  // skipped and the reading went on.
  EXPECT_EQ(r.defense, 12);
}

TEST(ItemResTest, CountsAndTextsStayInTheirFields) {
  // Each text is longer than its field: 40 characters against 32 for the texture and 31 for the
  // detail file, 70 against 63, and 300 against 256.
  const std::string long40(40, 'T'), long70(70, 'N'), long300(300, 'S');
  TabledRes res;
  captured_boxes().clear();
  const ItemInfo& r =
      parse(res,
            profile("B", 1, 5,
                    {"HP: 1", "Parts: 6", "P: 1", "AnimName: A1", "P: 2", "AnimName: A2", "P: 3",
                     "AnimName: A3", "P: 4", "AnimName: A4", "P: 5", "AnimName: A5", "P: 6", "AnimName: A6"},
                    {"BlurVertexCtr: 7",
                     "Texture: " + long40,
                     "X: 1",
                     "Y: 1",
                     "Z: 1",
                     "X: 2",
                     "Y: 2",
                     "Z: 2",
                     "X: 3",
                     "Y: 3",
                     "Z: 3",
                     "X: 4",
                     "Y: 4",
                     "Z: 4",
                     "X: 5",
                     "Y: 5",
                     "Z: 5",
                     "X: 6",
                     "Y: 6",
                     "Z: 6",
                     "X: 7",
                     "Y: 7",
                     "Z: 7",
                     "HasEmitter: 1",
                     "S: " + long300,
                     "X: 0",
                     "Y: 0",
                     "Z: 0",
                     "A: 0",
                     "F: 1",
                     "S: NONE",
                     "X: 0",
                     "Y: 0",
                     "Z: 0",
                     "A: 0",
                     "F: 0",
                     "S: NONE",
                     "X: 0",
                     "Y: 0",
                     "Z: 0",
                     "A: 0",
                     "F: 0",
                     "S: NONE",
                     "X: 0",
                     "Y: 0",
                     "Z: 0",
                     "A: 0",
                     "F: 0",
                     "DetailDescriptionFilename: " + long40,
                     "DetailDescriptionNation: " + long70,
                     "Damage: 77"}),
            "ITEM\\BIG.pro");
  // Six parts are announced and given, four are kept. The last two must still be read, four lines
  // in all, or the common block would start at "P: 5".
  EXPECT_EQ(r.part_count, 4);
  EXPECT_STREQ(r.part_animations[3], "A4");
  expect_common(r);  // the extra parts were read past, not into the common block
  // Seven vertices are given and five kept. The sixth and seventh are read past like the extra
  // parts, and the fifth keeps its own values, as the 5 in its last coordinate shows.
  EXPECT_EQ(r.blur_vertex_count, 5);
  EXPECT_EQ(std::string(r.blur_texture), long40.substr(0, 32));
  EXPECT_EQ(r.blur_vertices[4][2], 5.0f);
  // A script name is cut at 256 characters. The word NONE in the second block gives a null pointer
  // instead of a stored name.
  EXPECT_EQ(std::string(r.emitter_scripts[0]), long300.substr(0, 256));
  EXPECT_EQ(r.emitter_scripts[1], nullptr);
  EXPECT_EQ(std::string(r.detail_file), long40.substr(0, 31));
  EXPECT_EQ(std::string(r.detail_nation), long70.substr(0, 63));
  // This last entry is reached only if every shortened list and text before it used up its full
  // share of lines.
  EXPECT_EQ(r.main_effect_base, 77);
  const std::vector<std::string> expected = {"line 10: part count 6",     "line 30: trail vertex count 7",
                                             "line 31: trail texture",    "line 54: particle script name",
                                             "line 78: detail file name", "line 79: detail nation"};
  ASSERT_EQ(captured_boxes().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NE(captured_boxes()[i].text.find("ITEM\\BIG.pro"), std::string::npos) << captured_boxes()[i].text;
    EXPECT_NE(captured_boxes()[i].text.find(expected[i]), std::string::npos) << captured_boxes()[i].text;
  }
  captured_boxes().clear();
}

TEST(ItemResTest, ModelFoldersStayInsideTheDataFolder) {
  struct Case {
    const char* name;
    const char* folder;
    bool refused;
  };
  // The folder is everything up to the last backslash, placed below "ITEM\". A parent step, a
  // leading backslash or a drive letter in it makes the whole folder part refused, and the plain
  // "ITEM\" is used instead. Forward slashes do not split off a folder, but parent steps written
  // with them still count once a backslash follows.
  const Case cases[] = {
      {"ARMS\\SWORD_A", "ITEM\\ARMS\\", false},
      {"Object\\Models_Items\\Flags\\x", "ITEM\\Object\\Models_Items\\Flags\\", false},
      {"..\\..\\etc\\passwd", "ITEM\\", true},
      {"ARMS\\..\\..\\X", "ITEM\\", true},
      {"\\ROOT\\X", "ITEM\\", true},
      {"C:\\GAME\\X", "ITEM\\", true},
      {"ARMS/../..\\X", "ITEM\\", true},
      {"a/../../X", "ITEM\\", false},  // no folder part
  };
  // One table serves all the cases, so the first case keeps the id 1, which the lookup after the
  // loop relies on.
  TabledRes res;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    captured_boxes().clear();
    const ItemInfo& r = parse(res, profile(c.name, 8, 9, {}, {}), "ITEM\\P.pro");
    EXPECT_STREQ(r.model_folder, c.folder);
    EXPECT_STREQ(r.name, c.name);  // the full text stays the name
    ASSERT_EQ(captured_boxes().size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_NE(captured_boxes()[0].text.find("ITEM\\P.pro"), std::string::npos);
    }
  }
  captured_boxes().clear();
  // The lookup goes by the full name with its folder, case ignored, and not by the file name
  // alone.
  res.build_index();
  EXPECT_EQ(res.find("arms\\sword_a"), 1);
}

// Writes the pack and the loose profiles of a data folder.
void write_item_folder(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& pack,
                       const std::vector<std::string>& loose) {
  // The pack is written even when it has no entries, so a caller that needs no packed types still
  // gets an "ITEM.RES" file.
  std::filesystem::create_directories(dir / "ITEM");
  const build_data::Bytes bytes = build_data::write_item_pack(pack);
  write_file(dir / "ITEM" / "ITEM.RES", std::string(bytes.begin(), bytes.end()));
  for (const std::string& rel : loose) {
    std::filesystem::path p = dir.path() / "ITEM";
    std::string name = rel;
    // Each turn takes one folder off the front of the path and creates it. For "sub/c.pro" the
    // path becomes ITEM/sub and the name "c.pro".
    for (size_t at; (at = name.find('/')) != std::string::npos; name = name.substr(at + 1)) {
      p /= name.substr(0, at);
      std::filesystem::create_directories(p);
    }
    // The last four characters are cut to make the item's name, so a loose file needs a
    // three-letter extension: "c.pro" holds the item "c".
    write_file(p / name, profile(name.substr(0, name.size() - 4), 8, 9, {}, {}));
  }
  // The listings are dropped after the last file is written, so that the folder is read again with
  // these files in it.
  os::Path::forget_listings();
}

// The class and type tables are the game set's: without either, loading ends naming it.
TEST(ItemResTest, AMissingClassOrTypeTableOfTheSetIsFatal) {
  const auto classes = db_table({{"CODE", 'C', 8, 0}, {"NAME", 'C', 32, 0}}, {{"GATE", "Gate"}});
  const auto types = db_table({{"CLASS", 'C', 8, 0}, {"NAME", 'C', 32, 0}}, {{"GATE", "Gate"}});
  const struct {
    const char* missing;
    std::vector<std::pair<std::string, build_data::DbTable>> tables;
  } cases[] = {{"ITEMCLAS", {{"ITEMTYPE", types}}}, {"ITEMTYPE", {{"ITEMCLAS", classes}}}};
  // Each case supplies just one of the two tables and expects the fatal error to name the other
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    StdSetFolder set;
    set.open(c.tables);
    write_item_folder(set.dir(), {}, {});
    ItemRes res;
    EXPECT_FATAL_CONTAINS(res.init(), std::string("Error Loading ") + c.missing);
  }
  StdSetFolder set;
  // With both tables the load succeeds. The type is found by its NAME text, and its CLASS text
  // "GATE" is matched with the CODE of the first class row, which gives the class id 1.
  set.open({{"ITEMCLAS", classes}, {"ITEMTYPE", types}});
  write_item_folder(set.dir(), {}, {});
  ItemRes res;
  res.init();
  EXPECT_EQ(res.find_type("Gate"), 1);
  EXPECT_EQ(res.types[0].class_id, 1);
}

TEST(ItemResTest, ProfilesInSortedFolderOrder) {
  // The same files created in two orders give the same ids: each folder sorted, case ignored, its
  // own files before its subfolders'.
  const std::vector<std::string> order1 = {"b.pro", "A.pro", "sub/c.pro", "Sub2/a.pro", "C.pro", "z.txt"};
  const std::vector<std::string> order2 = {"Sub2/a.pro", "C.pro", "sub/c.pro", "A.pro", "b.pro", "z.txt"};
  std::vector<std::string> names[2];
  for (int k = 0; k < 2; ++k) {
    TempDir dir;
    // The names tell the rules apart. Sorting by raw character codes would put C before b and
    // "Sub2" before "sub". The text file is created along with the others and must not appear
    // among the types.
    write_item_folder(dir, {{"PACKED", profile("PACKED", 8, 9, {}, {})}}, k == 0 ? order1 : order2);
    ScopedCwd cwd(dir.path());
    ItemRes res;
    res.init();
    // Ids start at 1, so the loop includes the count itself. Reading the names in id order records
    // the order of loading.
    for (int id = 1; id <= res.count(); ++id) names[k].push_back(res[id]->name);
  }
  // The pack's type comes first, then the loose files of the top folder, then "c" from "sub" and
  // "a" from "Sub2".
  const std::vector<std::string> expected = {"PACKED", "A", "b", "C", "c", "a"};
  EXPECT_EQ(names[0], expected);
  EXPECT_EQ(names[1], expected);
}

TEST(ItemResTest, FindAndTheSecondPass) {
  TempDir dir;
  // The pack's order gives the ids: ARROW 1, KEG 2, FIRE_ARROW 3. ARROW names two later types and
  // KEG names an earlier one, so both directions of a reference are covered. The loose profile is
  // added last and gets 4.
  write_item_folder(dir,
                    {{"ARROW", profile("ARROW", 14, 13, {}, {"CombineItem: KEG", "ResultItem: FIRE_ARROW"})},
                     {"KEG", profile("KEG", 11, 5, {}, {"CombineItem: arrow", "UsableUnit: RAM"})},
                     {"FIRE_ARROW", profile("FIRE_ARROW", 14, 14, {}, {})}},
                    {});
  write_file(dir / "ITEM" / "LOOSE.pro", profile("LOOSE", 11, 5, {}, {"UsableUnit: RAM"}));
  ScopedCwd cwd(dir.path());
  ItemRes res;
  res.init();
  ASSERT_EQ(res.count(), 4);
  EXPECT_TRUE(res.indexed());
  // While loading, a profile sees only the types before it.
  EXPECT_EQ(res[1]->combine_item, 0);
  EXPECT_EQ(res[1]->result_item, 0);
  EXPECT_EQ(res[2]->combine_item, 1);
  for (const char* n : {"ARROW", "keg", "Fire_Arrow"}) EXPECT_NE(res.find(n), 0) << n;
  EXPECT_EQ(res.find("fire_arrow"), 3);
  EXPECT_EQ(res.find("NOTHING"), 0);
  EXPECT_EQ(res.find(""), 0);
  // The second pass looks the stored names up again now that all types are known. Unit names are
  // not the item table's own, so the caller passes a function for them, with 0 for an unknown
  // unit.
  res.update([](const char* name) { return Misc::equal_nocase(name, "RAM") ? 7 : 0; });
  EXPECT_EQ(res[1]->combine_item, 2);
  EXPECT_EQ(res[1]->result_item, 3);
  EXPECT_EQ(res[2]->combine_item, 1);
  // The usable unit resolves for the pack's profiles only: a "*.pro" keeps the first pass's 0.
  EXPECT_EQ(res[2]->usable_unit, 7);
  EXPECT_EQ(res[res.find("LOOSE")]->usable_unit, 0);
  EXPECT_STREQ(res[res.find("LOOSE")]->usable_unit_name, "RAM");
  // Before the index, `find` scans in id order and answers the first match.
  TabledRes scan;
  // The two names differ in case only, so both match the lookup and the lower id has to win.
  parse(scan, profile("DUP", 8, 9, {}, {}));
  parse(scan, profile("dup", 8, 9, {}, {}));
  EXPECT_FALSE(scan.indexed());
  EXPECT_EQ(scan.find("Dup"), 1);
}

// A user of items with plain fields, so that a test can set each value a requirement reads. Both
// maximums start at 100, which makes a percentage equal to the number of points. A stat code
// outside the array gives 0 instead of reading past it.
struct Unit : ItemUserValues {
  int32_t hp = 0, max_hp = 100, ep = 0, max_ep = 100, morale = 0;
  int32_t stats[7] = {};
  int32_t hit_points() const override { return hp; }
  int32_t max_hit_points() const override { return max_hp; }
  int32_t energy_points() const override { return ep; }
  int32_t max_energy_points() const override { return max_ep; }
  int32_t stat(int32_t code) const override { return code >= 0 && code < 7 ? stats[code] : 0; }
  int32_t troop_morale() const override { return morale; }
};

TEST(ItemResTest, LevelsAndEffects) {
  ItemInfo r;
  r.min_level = 1;
  r.main_effect = 7;
  r.main_effect_base = 10;
  r.main_effect_step = 5;
  // The first additional effect has the same code as the main effect but a much larger base, so a
  // lookup that took the wrong one would be obvious in the result.
  r.additional_effects = {{7, 1000, 0}, {16, 900, 50}};
  // The value is the base plus the step for each level above the lowest: 10 + 4 * 5 = 30 at level
  // 5. A level below the lowest is not raised to it, so level 0 gives 10 - 5 = 5.
  EXPECT_EQ(r.value_at_level(1), 10);
  EXPECT_EQ(r.value_at_level(5), 30);
  EXPECT_EQ(r.value_at_level(0), 5);
  int32_t v = 0;
  EXPECT_TRUE(r.effect_value(7, 3, v));
  EXPECT_EQ(v, 20);  // the main effect before the additional one
  // Additional effects count levels from the item's lowest level too: 900 + 2 * 50 = 1000 at level
  // 3. An effect the item does not have returns false.
  EXPECT_TRUE(r.effect_value(16, 3, v));
  EXPECT_EQ(v, 1000);
  EXPECT_FALSE(r.effect_value(3, 3, v));
  // Extreme profiles saturate instead of wrapping.
  r.min_level = INT32_MIN;
  // The distance between the two levels alone is 4294967295, more than 32 bits hold with a sign,
  // and it is then multiplied by the step. The sign of the step decides which end of the range the
  // result stops at.
  r.main_effect_step = INT32_MAX;
  EXPECT_EQ(r.value_at_level(INT32_MAX), INT32_MAX);
  r.main_effect_step = INT32_MIN;
  EXPECT_EQ(r.value_at_level(INT32_MAX), INT32_MIN);
}

TEST(ItemResTest, Requirements) {
  struct Case {
    int hp;
    int direction;
    bool met;
  };
  // The direction 0 asks for at most the threshold and 1 for at least it. Both include the
  // threshold itself, which is why 50 passes either way.
  const Case cases[] = {{40, 0, true},  {60, 0, false}, {50, 0, true},
                        {40, 1, false}, {60, 1, true},  {50, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hp << " dir " << c.direction);
    ItemInfo r;
    // The fields are effect, base, step and direction. Effect 1 compares hit points with a
    // percentage of the maximum, so 50 means 50 points for a unit with 100.
    r.requirements = {{1, 50, 0, c.direction}};
    Unit u;
    u.hp = c.hp;
    EXPECT_EQ(r.meets_requirements(1, u), c.met);
  }
  Unit u;
  u.stats[3] = 10;
  ItemInfo r;
  r.min_level = 1;
  // The threshold grows with the item's level like an effect's value: 10 at level 1 and 10 + 2 =
  // 12 at level 2, which a stat of 10 no longer meets.
  r.requirements = {{3, 10, 2, 1}};
  EXPECT_TRUE(r.meets_requirements(1, u));
  EXPECT_FALSE(r.meets_requirements(2, u));  // 12 needed
  // Without a direction, or with an effect that has no test, a requirement is met.
  r.requirements = {{3, 99, 0, -1}, {7, 99, 0, 1}, {18, 5, 0, 1}};
  u.morale = 5;
  EXPECT_TRUE(r.meets_requirements(1, u));
  u.morale = 4;
  EXPECT_FALSE(r.meets_requirements(1, u));
  // A saturating threshold: a huge percentage of the maximum stays in range.
  r.requirements = {{1, INT32_MAX, INT32_MAX, 1}};
  u.hp = INT32_MAX;
  u.max_hp = 100;
  EXPECT_TRUE(r.meets_requirements(5, u));
  u.max_hp = 101;
  u.hp = INT32_MAX - 1;
  EXPECT_FALSE(r.meets_requirements(5, u));
}

// The animation entries the item types ask for (1-based) and the references each holds.
std::vector<std::string> entry_names;
// The two lists run in parallel, with entry n at index n - 1. They live outside the test because
// the callbacks below capture nothing and could not reach its local variables.
std::vector<int32_t> entry_refs;

TEST(ItemResTest, ReferenceCounts) {
  // The type's models, from the sample box and figure, in its folder.
  TempDir data;
  // BOX and LID are copies of one static model, and ARM is an animated one. The file names have to
  // match those the profile asks for, since the models are loaded from this folder.
  std::filesystem::create_directories(data / "ITEM");
  for (const char* name : {"BOX", "LID"})
    std::filesystem::copy_file(sample_data_dir() / "MODEL" / "PROP" / "BOX.SMO",
                               data / "ITEM" / (std::string(name) + ".SMO"));
  std::filesystem::copy_file(sample_data_dir() / "MODEL" / "UNIT" / "FIGURE.AM1", data / "ITEM" / "ARM.AM1");
  ScopedCwd cwd(data.path());
  os::Path::forget_listings();
  entry_names.clear();
  entry_refs.clear();
  data_imports.entry_find_or_add = [](const char* dir, const char* name) {
    entry_names.push_back(std::string(dir) + name);
    entry_refs.push_back(0);
    return int32_t(entry_names.size());
  };
  // The bounds-checked access makes an entry number of 0 or one past the end throw, so a reference
  // taken or given back without an entry does not go unnoticed.
  data_imports.entry_acquire = [](int32_t n) { return ++entry_refs.at(size_t(n - 1)); };
  data_imports.entry_release = [](int32_t n) { return --entry_refs.at(size_t(n - 1)); };
  model_res.init();
  TabledRes res;
  // Two parts of one animated model (names in either case), a part with an animation but no model of
  // its own (the static main model), and a static part.
  ItemInfo& chest = *res.get(
      parse_id(res, profile("CHEST", 10, 5,
                            {"Parts: 4", "ModelName: ARM.AM1", "AnimName: OPEN", "ModelName: arm.am1",
                             "AnimName: CLOSE", "AnimName: SHAKE", "ModelName: LID"},
                            {})));
  ASSERT_EQ(chest.part_count, 4);
  EXPECT_STREQ(chest.model_file(0), "BOX");
  EXPECT_STREQ(chest.model_file(3), "BOX");  // no model: the main one
  EXPECT_STREQ(chest.model_file(4), "LID");
  // Asking for the numbers takes no reference yet. The two spellings of ARM lead to one number,
  // and the part without a model gives the number of the main one.
  const int32_t box = chest.model_id(0), arm = chest.model_id(1), lid = chest.model_id(4);
  ASSERT_NE(box, 0);
  ASSERT_NE(arm, 0);
  EXPECT_EQ(chest.model_id(2), arm);
  EXPECT_EQ(chest.model_id(3), box);
  EXPECT_EQ(model_res[arm]->kind, 'A');
  EXPECT_STREQ(model_res[lid]->full_name, "ITEM\\LID");
  const auto model_refs = [](int32_t n) { return model_res[n]->ref_count; };

  // `add_ref` returns the slot's own count, so both calls give 1, while the shared model counts
  // each slot and reaches 2.
  EXPECT_EQ(chest.add_ref(1), 1);
  EXPECT_EQ(chest.add_ref(2), 1);
  EXPECT_EQ(model_refs(arm), 2);  // one per slot
  ASSERT_NE(model_res[arm]->model, nullptr);
  EXPECT_EQ(model_res[arm]->model->loaded, 1);  // the first reference loads it
  // One animated model, one entry: its folder's animation of its file name, looked up once.
  EXPECT_EQ(entry_names, std::vector<std::string>{"ITEM\\ANIM\\ARM"});
  EXPECT_EQ(chest.part_animation_ids[1], 1);
  EXPECT_EQ(chest.part_animation_ids[2], 1);
  // Each of the two slots holds the entry once, and the model took one for itself when it was
  // loaded. The count is therefore one higher than that of the model.
  EXPECT_EQ(entry_refs[0], 3);  // the two slots and the loaded model
  EXPECT_EQ(model_res[arm]->single_anim, 1);
  EXPECT_EQ(model_res[arm]->anim_entry, 1);
  // Static models take no entry, even where the part names an animation.
  EXPECT_EQ(chest.add_ref(3), 1);
  EXPECT_EQ(chest.add_ref(4), 1);
  EXPECT_EQ(chest.part_animation_ids[3], 0);
  EXPECT_EQ(chest.part_animation_ids[4], 0);
  EXPECT_EQ(model_refs(box), 1);
  EXPECT_EQ(model_refs(lid), 1);
  EXPECT_EQ(entry_names.size(), 1u);
  // The item's total stands at 4 after one reference on each of the four slots.
  EXPECT_EQ(chest.ref_count, 4);

  // Add, add, release, release, add on one slot.
  EXPECT_EQ(chest.add_ref(1), 2);
  EXPECT_EQ(model_refs(arm), 2);  // only a slot's first reference counts on the model
  EXPECT_EQ(entry_refs[0], 3);    // and on its entry
  // The first release leaves the slot in use and passes nothing on. The second empties it, which
  // takes one reference from the model, 2 to 1, and one from the entry, 3 to 2.
  EXPECT_EQ(chest.release(1), 1);
  EXPECT_EQ(chest.release(1), 0);
  EXPECT_EQ(model_refs(arm), 1);
  EXPECT_EQ(entry_refs[0], 2);
  // Releasing an empty slot must change nothing further down. Otherwise it would take away the
  // reference that slot 2 still holds on the same model.
  EXPECT_EQ(chest.release(1), 0);  // never below 0
  EXPECT_EQ(model_refs(arm), 1);
  EXPECT_EQ(entry_refs[0], 2);
  EXPECT_EQ(chest.add_ref(1), 1);
  EXPECT_EQ(chest.part_animation_ids[1], 1);  // the entry number stays with the slot
  EXPECT_EQ(entry_refs[0], 3);
  EXPECT_EQ(chest.add_ref(5), 0);  // no such slot
  // The last references free the models and give every entry reference back.
  for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(chest.release(slot), 0);
  for (const int32_t m : {box, arm, lid}) {
    EXPECT_EQ(model_refs(m), 0);
    EXPECT_EQ(model_res[m]->model, nullptr);
  }
  EXPECT_EQ(entry_refs[0], 0);
  EXPECT_EQ(entry_names.size(), 1u);
  // A type without parts shows its main model in any slot: an arrow flies at part 2.
  ItemInfo& arrow = *res.get(parse_id(res, profile("ARROW", 20, 13, {}, {})));
  ASSERT_EQ(arrow.part_count, 0);
  EXPECT_EQ(arrow.add_ref(2), 1);
  EXPECT_EQ(model_refs(arrow.model_id(2)), 1);
  EXPECT_NE(model_res[arrow.model_id(2)]->model, nullptr);
  EXPECT_EQ(arrow.release(2), 0);
  EXPECT_EQ(model_refs(arrow.model_id(2)), 0);
  EXPECT_TRUE(captured_boxes().empty());
  // The model table is shared by the whole program, so it is emptied before the temporary folder
  // it was loaded from goes away.
  model_res.deinit();
  os::Path::forget_listings();
}

// The sample's game set, open while it lives.
struct SampleSet {
  // The set is looked up in the current folder, so a test has to switch to the sample folder
  // before it creates this object. Objects are destroyed in reverse order, which closes the set
  // while that folder is still current.
  SampleSet() {
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
  }
  ~SampleSet() {
    game_set.free();
    os::Path::forget_listings();
  }
};

TEST(ItemResTest, TheSampleTypes) {
  ScopedCwd cwd(sample_data_dir());
  SampleSet set;
  ItemRes res;
  captured_boxes().clear();
  res.init();
  // The second pass is needed before references are checked, because a type may name another that
  // is loaded after it. No unit lookup is passed here.
  res.update();
  // The sample's own profiles must load without a single warning, so each class, type and bone
  // word in them has to be known.
  EXPECT_TRUE(captured_boxes().empty());
  for (const char* n : {"SWORD_LV1",
                        "AXE_LV1",
                        "POTION_HEAL",
                        "POTION_MANA",
                        "POTION_STRENGTH",
                        "BOW",
                        "CROSSBOW",
                        "ARROW",
                        "ARROW_EXPLOSIVE",
                        "BOLT",
                        "BOLT_EXPLOSIVE",
                        "SHIELD",
                        "RING",
                        "AMULET",
                        "FOOD",
                        "CRATE",
                        "CHEST",
                        "KEG",
                        "TORCH",
                        "BRUL_ARMOR_LV1",
                        "BRUL_ARMOR_LV2",
                        "BRUL_ARMOR_LV3",
                        "MIRVALD_ARMOR_LV1",
                        "MIRVALD_ARMOR_LV2",
                        "MIRVALD_ARMOR_LV3",
                        "K4_LGOLDBAG",
                        "Object\\Models_Items\\Flags\\EnglishFlag\\english_flag",
                        "Object\\Models_Items\\Flags\\FrenchFlag\\french_flag"})
    EXPECT_NE(res.find(n), 0) << n;
  const ItemInfo& bow = *res[res.find("BOW")];
  int32_t range = 0;
  // Effect 16 is read at level 1 and must be above 0, or the bow would have no range.
  EXPECT_TRUE(bow.effect_value(16, 1, range));
  EXPECT_GT(range, 0);
  const ItemInfo& arrow = *res[res.find("ARROW")];
  // Comparing with `find` instead of fixed numbers keeps this valid when types are added to the
  // sample. The name checks above make sure that neither side is a plain 0.
  EXPECT_EQ(arrow.combine_item, res.find("KEG"));
  EXPECT_EQ(arrow.result_item, res.find("ARROW_EXPLOSIVE"));
  // The loose flags come after the pack's types.
  EXPECT_GT(res.find("Object\\Models_Items\\Flags\\EnglishFlag\\english_flag"), res.find("TORCH"));
  // Ammunition and the torch lie in the world as plain items: their class row chooses no object
  // (gate 1 to wall 4, box 10, switch 13, path blocker 14, keg 18), so none blocks a walk area or
  // acts as a switch.
  for (const char* n : {"ARROW", "ARROW_EXPLOSIVE", "BOLT", "BOLT_EXPLOSIVE", "TORCH"}) {
    const int16_t c = res[res.find(n)]->class_code;
    EXPECT_TRUE(c > 4 && c != 10 && c != 13 && c != 14 && c != 18) << n << " has class " << c;
  }
}

// The potion kinds (type codes 21 hit points, 23 energy, 25 full) are what units drink by: only
// the sample's potions carry them, so no ring, food or gold is drunk.
TEST(ItemResTest, OnlyTheSamplePotionsHaveThePotionKinds) {
  ScopedCwd cwd(sample_data_dir());
  SampleSet set;
  ItemRes res;
  res.init();
  res.update();
  EXPECT_EQ(res[res.find("POTION_HEAL")]->type_code, 21);
  EXPECT_EQ(res[res.find("POTION_MANA")]->type_code, 23);
  // The comparison works both ways for each type: one of the two potions without a potion kind
  // fails, and so does another item that has one. POTION_STRENGTH counts as another item here, so
  // it must have a different code.
  for (int32_t id = 1; id <= res.count(); ++id) {
    const ItemInfo& t = *res[id];
    const bool potion_kind = t.type_code == 21 || t.type_code == 23 || t.type_code == 25;
    const std::string name = t.name;
    EXPECT_EQ(potion_kind, name == "POTION_HEAL" || name == "POTION_MANA") << name;
  }
}

}  // namespace
