// The unit types as the parser reads them: the positional items (the optional armour item, the
// siege price that shifts every later value, "none" models, AI script names, shapes, triggers, crew
// lines), the keyword fall-backs, the lookups by name, the model references, the target preference,
// and each damaged entry refused with a message naming the pack, the entry and the item.
#include "units/unit_res.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/race_res.h"
#include "foundation/game_set.h"
#include "items/unit_equipment.h"
#include "models/actor_def.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/unit_writer.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

std::vector<std::string> script_names;

std::string source_text(const std::string& type) {
  return read_file(source_dir() / "sample" / "units" / (type + ".txt"));
}

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Replaces the first occurrence of `from` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The sample's tables that unit types name, loaded once for the whole suite.
class UnitResTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ScopedCwd cwd(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    race_res.init();
    item_res.init();
    ItemLookup items;
    items.find = [](const char* name) { return item_res.find(name); };
    drop_item_res.init(items);
    upgrade_res.init();
    model_res.init();
    animation_res.init();
  }
  static void TearDownTestSuite() {
    unit_res.deinit();
    animation_res.deinit();
    model_res.deinit();
    upgrade_res.deinit();
    drop_item_res.deinit();
    item_res.deinit();
    race_res.deinit();
    game_set.free();
    os::Path::forget_listings();
  }
  void SetUp() override {
    script_names.clear();
    saved_script_ = units_imports.find_unit_script.get();
    units_imports.find_unit_script = [](const char* name) {
      script_names.emplace_back(name);
      return int32_t{7};
    };
  }
  void TearDown() override { units_imports.find_unit_script = saved_script_; }

  static UnitType parse(const std::string& text, const char* entry = "TEST_TYPE") {
    const std::string bytes = crlf(text);
    UnitType t;
    UnitRes::parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                   "UNIT\\unit.res", entry, t);
    return t;
  }

  decltype(units_imports.find_unit_script.get()) saved_script_ = nullptr;
};

TEST_F(UnitResTest, TheSampleHeroReadsItemByItem) {
  const UnitType t = parse(source_text("ZERA_OF_VOL"), "ZERA_OF_VOL");
  EXPECT_STREQ(t.name, "ZERA_OF_VOL");
  EXPECT_EQ(t.is_hero, 1);
  EXPECT_EQ(t.unit_class, UNIT_LIGHT_INFANTRY);
  EXPECT_EQ(t.rank, RANK_GENERAL);
  EXPECT_EQ(t.kind, 1);  // MAIN
  EXPECT_EQ(t.body, 1);  // NORMAL
  EXPECT_EQ(t.gender, 'F');
  EXPECT_STREQ(t.display_name, "Zera of Vol");
  EXPECT_STREQ(t.short_name, "Zera");
  EXPECT_STREQ(t.icon_key, "ZERA");
  EXPECT_EQ(t.anim_entries[0], animation_res.find_pack_entry("HUMANOID"));
  ASSERT_NE(model_res[t.models[0]], nullptr);
  EXPECT_STREQ(model_res[t.models[0]]->full_name, "UNIT\\KNIGHT");
  EXPECT_EQ(model_res[t.models[0]]->kind, 'A');
  EXPECT_EQ(t.alt_model, 0);
  EXPECT_EQ(t.extra_model, 0);
  EXPECT_EQ(t.race, race_res.find("HUMAN"));
  EXPECT_EQ(t.hand_items[0], item_res.find("SWORD_LV1"));
  EXPECT_EQ(t.hand_items[1], item_res.find("SHIELD"));
  // The bow she aims with and its arrows.
  EXPECT_EQ(t.ammo_item, item_res.find("ARROW"));
  EXPECT_EQ(t.two_hand_item, item_res.find("BOW"));
  EXPECT_EQ(t.armour_item, item_res.find("ZERA_ARMOR_LV1"));
  EXPECT_EQ(t.upgrade_list, upgrade_res.find_unit_list("HERO_UPGRADES"));
  EXPECT_EQ(t.move_speed[1], 330.0f);
  EXPECT_EQ(t.hit_points, 160);
  EXPECT_EQ(t.strength, 12);
  EXPECT_EQ(t.leadership, 8);
  EXPECT_EQ(t.abilities[1], 1);
  EXPECT_EQ(t.unit_params[6], 100);
  EXPECT_EQ(t.shape, SHAPE_CYLINDER);
  EXPECT_EQ(t.cylinder[3], 15.0f);
  EXPECT_EQ(t.cylinder[4], 90.0f);
  EXPECT_EQ(t.crew_slot_count(), 0);
  EXPECT_TRUE(script_names.empty());  // "NONE"
}

TEST_F(UnitResTest, TheOptionalArmourItemAndTheSiegePrice) {
  const std::string hero = source_text("ZERA_OF_VOL");
  const UnitType with = parse(replaced(hero, "EArmorCode: ZERA_ARMOR_LV1\n", "eArmorCode: BRUL_ARMOR_LV1\n"));
  EXPECT_EQ(with.armour_item, item_res.find("BRUL_ARMOR_LV1"));
  EXPECT_EQ(with.hand_items[0], item_res.find("SWORD_LV1"));
  EXPECT_EQ(with.strength, 12);

  // The ram's second price only for SIEGE_WEAPON; another class reads every later value one item
  // early.
  const std::string ram = source_text("BATTERING_RAM");
  const UnitType siege = parse(ram);
  EXPECT_EQ(siege.siege_cost, 50);
  EXPECT_EQ(siege.armour, 20);
  EXPECT_EQ(siege.defense, 20);
  EXPECT_EQ(siege.leadership, 0);
  ASSERT_EQ(siege.crew_slot_count(), 5);
  const UnitType shifted = parse(replaced(ram, "Class: SIEGE_WEAPON", "Class: CART"));
  EXPECT_EQ(shifted.unit_class, UNIT_CART);
  EXPECT_EQ(shifted.siege_cost, 0);
  EXPECT_EQ(shifted.upgrade_list, 0);  // "50"
  EXPECT_EQ(shifted.defense, 0);
  EXPECT_EQ(shifted.leadership, 20);  // the defense value
  EXPECT_EQ(shifted.shape, SHAPE_NONE);
  EXPECT_EQ(shifted.crew_slot_count(), 0);  // "Box3d" read as the count
}

TEST_F(UnitResTest, ModelsScriptsShapesWordsAndCrew) {
  const std::string hero = source_text("ZERA_OF_VOL");
  // A "none" alternate model still takes its group item; a named one registers with its group.
  const UnitType no_alt = parse(replaced(hero, "AltAnimGroup: none", "AltAnimGroup: HORSE"));
  EXPECT_EQ(no_alt.alt_model, 0);
  EXPECT_EQ(no_alt.alt_anim_entry, 0);
  EXPECT_EQ(no_alt.extra_variant_count, 0);
  const UnitType alt = parse(replaced(replaced(hero, "AltModel: none", "AltModel: FIGURE.AM1"),
                                      "AltAnimGroup: none", "AltAnimGroup: horse"));
  EXPECT_EQ(alt.alt_anim_entry, animation_res.find_pack_entry("HORSE"));
  ASSERT_NE(model_res[alt.alt_model], nullptr);
  EXPECT_STREQ(model_res[alt.alt_model]->full_name, "UNIT\\FIGURE");
  const UnitType extra = parse(replaced(hero, "ExtraModel: none", "ExtraModel: BARREL.SMO"));
  ASSERT_NE(model_res[extra.extra_model], nullptr);
  EXPECT_STREQ(model_res[extra.extra_model]->full_name, "MODEL\\BARREL");
  const UnitType variants =
      parse(replaced(hero, "Variants: 0\n",
                     "Variants: 2\nVariantModel: FIGURE.AM1\nVariantAnimGroup: HUMANOID\n"
                     "VariantModel: Knight two.AM1\nVariantAnimGroup: nothing\n"));
  EXPECT_EQ(variants.extra_variant_count, 2);
  EXPECT_EQ(variants.anim_entries[1], animation_res.find_pack_entry("HUMANOID"));
  EXPECT_EQ(variants.anim_entries[2], 0);
  EXPECT_STREQ(model_res[variants.models[2]]->file, "Knight two");  // the rest of the line
  EXPECT_STREQ(variants.icon_key, "ZERA");

  // AI scripts: "NONE" and a name without a full stop are none; else the part before the stop.
  EXPECT_EQ(parse(replaced(hero, "AIScript: NONE", "AIScript: infantry")).ai_script, 0);
  EXPECT_TRUE(script_names.empty());
  EXPECT_EQ(parse(replaced(hero, "AIScript: NONE", "AIScript: captain.v2.scr")).ai_script, 7);
  EXPECT_EQ(script_names, std::vector<std::string>{"captain"});
  // A word naming no script of the unit AI's table warns, naming the type and the word.
  captured_boxes().clear();
  units_imports.find_unit_script = [](const char*) { return int32_t{0}; };
  EXPECT_EQ(
      parse(replaced(hero, "AIScript: NONE", "AIScript: human_lite_infantry.scr"), "MISSPELT").ai_script, 0);
  ASSERT_EQ(captured_boxes().size(), 1u);
  EXPECT_NE(captured_boxes()[0].text.find("MISSPELT"), std::string::npos) << captured_boxes()[0].text;
  EXPECT_NE(captured_boxes()[0].text.find("human_lite_infantry.scr"), std::string::npos);
  captured_boxes().clear();
  EXPECT_EQ(parse(replaced(hero, "AIScript: NONE", "AIScript: NONE")).ai_script, 0);
  EXPECT_TRUE(captured_boxes().empty()) << "NONE is no script, not a misspelt one";

  // Shape words keep their case: "sphere" is None (and reads no values).
  EXPECT_EQ(parse(replaced(hero, "Shape: Cylinder", "Shape: sphere")).shape, SHAPE_NONE);
  const UnitType sphere =
      parse(replaced(hero,
                     "Shape: Cylinder\nShapeValue1: 0\nShapeValue2: 0\nShapeValue3: 0\nShapeValue4: 15\n"
                     "ShapeValue5: 90",
                     "Shape: Sphere\nX: 1\nY: 2\nZ: 3\nR: 40"));
  EXPECT_EQ(sphere.shape, SHAPE_SPHERE);
  EXPECT_EQ(sphere.sphere[2], 3.0f);
  EXPECT_EQ(sphere.sphere[3], 40.0f);

  // Unknown words fall back; class, rank, kind and body ignore case.
  const UnitType unknown =
      parse(replaced(replaced(replaced(replaced(hero, "Class: LIGHT_INFANTRY", "Class: WIZARD"),
                                       "Rank: GENERAL", "Rank: EMPEROR"),
                              "Kind: MAIN", "Kind: DRAGON"),
                     "Body: NORMAL", "Body: TALL"));
  EXPECT_EQ(unknown.unit_class, UNIT_LIGHT_INFANTRY);
  EXPECT_EQ(unknown.rank, RANK_INFANTRY);
  EXPECT_EQ(unknown.kind, 0);
  EXPECT_EQ(unknown.body, 0);
  const UnitType lower = parse(
      replaced(replaced(hero, "Class: LIGHT_INFANTRY", "Class: archer"), "Kind: MAIN", "Kind: seige_tower"));
  EXPECT_EQ(lower.unit_class, UNIT_ARCHER);
  EXPECT_EQ(lower.kind, 8);

  // Trigger words up to TRIGGER_END; others ignored.
  const std::string triggers_line =
      hero.substr(hero.find("Triggers:"), hero.find("TRIGGER_END") - hero.find("Triggers:"));
  const UnitType triggers = parse(
      replaced(hero, triggers_line, "Triggers: trigger_throw BOGUS TRIGGER_INTERACT\nTRIGGER_DOWN_ATTACK "));
  EXPECT_EQ(triggers.trigger_mask, 0x10u | 0x200u | 0x400u);

  // Crew lines: position, facing, role letter and the item of the rest of the line.
  const UnitType ram = parse(source_text("BATTERING_RAM"));
  ASSERT_EQ(ram.crew_slot_count(), 5);
  EXPECT_EQ(ram.crew[0].pos[0], -70.0f);
  EXPECT_EQ(ram.crew[1].facing, 270.0f);
  EXPECT_EQ(ram.crew[0].role, CREW_M);
  EXPECT_EQ(ram.crew[4].role, CREW_F);
  EXPECT_EQ(ram.crew[4].item, item_res.find("SHIELD"));
  EXPECT_EQ(ram.crew[0].item, item_res.find("AXE_LV1")) << "the movers' tool";
  EXPECT_NE(ram.crew[0].item, 0);
}

TEST_F(UnitResTest, LookupsByNameIgnoreCase) {
  ModelRes models;
  const int32_t a = models.find_or_add("UNIT\\", "KNIGHT.AM1", 1);
  EXPECT_EQ(models.find_or_add("unit\\", "knight.am1", 1), a);
  EXPECT_NE(models.find_or_add("UNIT\\", "KNIGHT.AM1.old", 1), a);  // the extension runs from the first "."
  EXPECT_NE(models.find_or_add("UNIT\\", "KNIGHT.AM1", 2), a);      // another group
  EXPECT_NE(models.find_or_add("UNIT\\", "KNIGHT.SMO", 1), a);      // static
  EXPECT_NE(models.find_or_add("MODEL\\", "KNIGHT.AM1", 1), a);
  EXPECT_EQ(models.count(), 4);  // ".AM1.old" and ".SMO" are one static model
  // Options: the first call sets all three, later ones only the entry.
  models.set_load_options(a, 1, 1, 5);
  models.set_load_options(a, 0, 0, 9);
  EXPECT_EQ(models[a]->use_group, 1);
  EXPECT_EQ(models[a]->single_anim, 1);
  EXPECT_EQ(models[a]->anim_entry, 9);

  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  units_imports.find_unit_script = [](const char*) { return int32_t{0}; };
  unit_res.init();
  ASSERT_EQ(unit_res.count(), 27);
  EXPECT_EQ(unit_res.find("zera_of_vol"), 1);
  EXPECT_EQ(unit_res.find("BORVEN_DE_QUARMELIN"), unit_res.find("borven_de_quarmelin"));
  EXPECT_EQ(unit_res.find("NOBODY"), 0);
  EXPECT_EQ(unit_res.find(""), 0);
  // Type 1 is a party hero with a one-handed weapon in its first hand.
  const UnitType* first = unit_res[1];
  EXPECT_EQ(first->is_hero, 1);
  EXPECT_EQ(first->hand_items[0], item_res.find("SWORD_LV1"));
  EXPECT_EQ(unit_res[0], nullptr);
  EXPECT_EQ(unit_res[28], nullptr);
  for (const char* name : {"ZERA_OF_VOL", "BRUL_DE_KOVS", "KORLEM", "MIRVALD"})
    EXPECT_EQ(unit_res[unit_res.find(name)]->is_hero, 1) << name;
  EXPECT_EQ(unit_res[unit_res.find("BELMOR")]->is_hero, 0);
  // The village captain wears his ring; the archers carry a bow with arrows.
  const UnitType& captain = *unit_res[unit_res.find("FRENCH_CAPTAIN")];
  EXPECT_GT(captain.armour_item, 0);
  EXPECT_EQ(captain.armour_item, item_res.find("CAPTAIN_RING"));
  EXPECT_EQ(captain.hand_items[1], item_res.find("SHIELD"));
  const UnitType& archer = *unit_res[unit_res.find("FRENCH_ARCHER")];
  EXPECT_EQ(archer.hand_items[0], item_res.find("BOW"));
  EXPECT_EQ(archer.ammo_item, item_res.find("ARROW"));
  // Numbers from saves and scripts are checked.
  EXPECT_FATAL(unit_res.get(0), "UnitRes: unit type 0 is not in 1..27");
  EXPECT_FATAL(unit_res.get(28), "UnitRes: unit type 28 is not in 1..27");
  EXPECT_EQ(unit_res.rank_weight(unit_res.find("FRENCH_LIGHT_INFANTRY")), 1);
  EXPECT_EQ(unit_res.rank_weight(unit_res.find("FRENCH_CAPTAIN")), 2);
  EXPECT_EQ(unit_res.rank_weight(unit_res.find("ZERA_OF_VOL")), 3);
  EXPECT_EQ(unit_res.kill_weight(unit_res.find("ZERA_OF_VOL")), 4);
  EXPECT_EQ(unit_res.kill_weight(unit_res.find("BRUL_DE_KOVS")), 3);
  EXPECT_EQ(unit_res.kill_weight(unit_res.find("MER_EX_ARCHER_CAPTAIN")), 2);
  unit_res.deinit();
  os::Path::forget_listings();
}

// The item types' "UsableUnit" names are resolved with the unit types in the second pass.
TEST_F(UnitResTest, ItemTypesFindTheirUnitTypeByName) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  units_imports.find_unit_script = [](const char*) { return int32_t{0}; };
  unit_res.init();
  const int16_t armour = item_res.find("MIRVALD_ARMOR_LV1");
  ASSERT_NE(armour, 0);
  EXPECT_STREQ(item_res[armour]->usable_unit_name, "MIRVALD");
  EXPECT_EQ(item_res[armour]->usable_unit, 0);
  item_res.update([](const char* name) { return unit_res.find(name); });
  EXPECT_EQ(item_res[armour]->usable_unit, unit_res.find("MIRVALD"));
  EXPECT_NE(item_res[armour]->usable_unit, 0);
  EXPECT_EQ(item_res[item_res.find("SWORD_LV1")]->usable_unit, 0);  // names none
  unit_res.deinit();
  os::Path::forget_listings();
}

// A sample unit that shoots arrows carries what gives them their range: an arrow's range is the
// projectile's times the equipment's RANGE_DISTANCE percentage, and at 0 it ends as it leaves.
TEST_F(UnitResTest, TheSampleShootersEquipmentGivesTheirArrowsARange) {
  ScopedCwd cwd(sample_data_dir());
  os::Path::forget_listings();
  units_imports.find_unit_script = [](const char*) { return int32_t{0}; };
  unit_res.init();
  const struct {
    const char* type;
    int16_t hand_mode;
  } cases[] = {
      {"FRENCH_ARCHER", 1},  // the bow in the hand
      {"MER_EX_ARCHER", 1}, {"ENGLISH_EX_ARCHER", 1},
      {"ZERA_OF_VOL", 1},  // a sword in the hand, the bow in the ranged slot
      {"AUTOBOW", 2},      // no hand weapon: the bow in the ranged slot
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const int16_t type = int16_t(unit_res.find(c.type));
    ASSERT_GT(type, 0);
    Unit u;
    u.init_from_type(type);
    ASSERT_NE(u.equipment, nullptr);
    EXPECT_GT(u.equipment->ammo_item_type(), 0);
    EXPECT_EQ(u.equipment->hand_mode, c.hand_mode);
    EXPECT_EQ(u.equipment->stat_bonus_for(UnitEquipment::RANGE_DISTANCE, nullptr), 100)
        << "a bow at its lowest level: the arrow's range in full";
  }
  unit_res.deinit();
  os::Path::forget_listings();
}

TEST_F(UnitResTest, ModelReferencesFollowVariantsAndTheirTotal) {
  const std::string hero = source_text("ZERA_OF_VOL");
  UnitType t =
      parse(replaced(replaced(replaced(hero, "Variants: 0\n",
                                       "Variants: 1\nVariantModel: FIGURE.AM1\nVariantAnimGroup: HUMANOID\n"),
                              "ExtraModel: none", "ExtraModel: BOX.SMO"),
                     "AltModel: none", "AltModel: RIDER.AM1"));
  const auto refs = [](int32_t n) { return model_res[n]->ref_count; };
  // The models load: the sample figure stands in for each in its folder.
  TempDir data;
  std::filesystem::create_directories(data / "UNIT");
  std::filesystem::create_directories(data / "MODEL");
  const std::filesystem::path figure = sample_data_dir() / "MODEL" / "UNIT" / "FIGURE.AM1";
  for (const char* name : {"KNIGHT.AM1", "FIGURE.AM1", "RIDER.AM1"})
    std::filesystem::copy_file(figure, data / "UNIT" / name);
  std::filesystem::copy_file(sample_data_dir() / "MODEL" / "PROP" / "BOX.SMO", data / "MODEL" / "BOX.SMO");
  // The knight's face morph ("MORPH" table) beside it.
  std::filesystem::copy_file(sample_data_dir() / "UNIT" / "FACE.MDA", data / "UNIT" / "FACE.MDA");
  ScopedCwd cwd(data.path());
  os::Path::forget_listings();
  EXPECT_EQ(t.acquire_model(0), 1);
  EXPECT_EQ(t.acquire_model(0), 2);
  EXPECT_EQ(refs(t.models[0]), 1);  // one model reference for the variant
  EXPECT_EQ(refs(t.extra_model), 1);
  EXPECT_EQ(refs(t.alt_model), 1);
  EXPECT_EQ(model_res[t.models[0]]->use_group, 1);
  EXPECT_EQ(model_res[t.alt_model]->use_group, 1);
  EXPECT_EQ(model_res[t.extra_model]->use_group, 0);
  EXPECT_EQ(t.acquire_model(1), 3);
  EXPECT_EQ(refs(t.models[1]), 1);
  EXPECT_EQ(t.release_model(0), 2);
  EXPECT_EQ(refs(t.models[0]), 1);
  EXPECT_EQ(t.release_model(0), 1);
  EXPECT_EQ(refs(t.models[0]), 0);
  EXPECT_EQ(model_res[t.models[0]]->model, nullptr);
  ASSERT_NE(model_res[t.models[1]]->model, nullptr);
  EXPECT_EQ(model_res[t.models[1]]->model->loaded, 1);
  EXPECT_EQ(refs(t.extra_model), 1);  // variant 1 still holds the total
  EXPECT_EQ(t.release_model(1), 0);
  EXPECT_EQ(refs(t.extra_model), 0);
  EXPECT_EQ(refs(t.alt_model), 0);
  EXPECT_FATAL(t.release_model(1),
               "UnitType::release_model: unit type TEST_TYPE holds no reference on model variant 1");
  EXPECT_FATAL(t.acquire_model(2), "UnitType::acquire_model: unit type TEST_TYPE has no model variant 2");
  os::Path::forget_listings();
}

TEST_F(UnitResTest, TargetPreferenceSpotChecks) {
  const auto of = [](int16_t cls) {
    UnitType t;
    t.unit_class = cls;
    return t;
  };
  struct Case {
    int16_t own, target;
    int32_t preference;
  };
  const Case cases[] = {
      {UNIT_LIGHT_INFANTRY, UNIT_CROSSBOW_MAN, 6},
      {UNIT_HEAVY_INFANTRY, UNIT_LIGHT_INFANTRY, 6},
      {UNIT_POLEMAN, UNIT_MACEMAN, 6},
      {UNIT_MACEMAN, UNIT_HEAVY_INFANTRY, 1},
      {UNIT_ARCHER, UNIT_POLEMAN, 6},
      {UNIT_CROSSBOW_MAN, UNIT_MACEMAN, 1},
      {UNIT_SIEGE_WEAPON, UNIT_SIEGE_WEAPON, 7},
      {UNIT_SIEGE_WEAPON, UNIT_LIGHT_INFANTRY, 1},
      {UNIT_LIGHT_INFANTRY, UNIT_SIEGE_WEAPON, 0},
      {UNIT_ARCHER, UNIT_CAVALRY, 0},
      {UNIT_CAVALRY, UNIT_ARCHER, 0},
      {UNIT_CITIZEN, UNIT_ARCHER, 0},
      {UNIT_CART, UNIT_ARCHER, 0},
      {UNIT_POLEMAN, UNIT_CITIZEN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(of(c.own).target_preference(of(c.target)), c.preference) << c.own << " " << c.target;
}

TEST_F(UnitResTest, DamagedEntriesAreRefusedNamingPackEntryAndItem) {
  const std::string hero = source_text("ZERA_OF_VOL");
  const std::string ram = source_text("BATTERING_RAM");
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {replaced(hero, "Variants: 0", "Variants: 3"),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: item 9 (variant count) is 3; it must be 0, 1 or 2"},
      {replaced(hero, "Variants: 0", "Variants: -1"),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: item 9 (variant count) is -1; it must be 0, 1 or 2"},
      {replaced(ram, "CrewSlots: 5", "CrewSlots: -2"),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: item 71 (crew slots) is -2; the rest of the text "
       "holds at most "
       "38"},
      {replaced(ram, "CrewSlots: 5", "CrewSlots: 2000000000"),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: item 71 (crew slots) is 2000000000; the rest of the "
       "text holds "
       "at most 38"},
      {replaced(ram, "CrewSlots: 5", "CrewSlots: 20"),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: the text ends before item 72 (crew slot position)"},
      {hero.substr(0, hero.find("Race:")),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: the text ends before item 25 (race)"},
      {hero.substr(0, hero.find("TRIGGER_END")),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: the text ends before item 19 (triggers)"},
      {hero.substr(0, hero.find("DisplayName:")),
       "Error reading UNIT\\unit.res, entry TEST_TYPE: the text ends before item 12 (display name)"},
      {"", "Error reading UNIT\\unit.res, entry TEST_TYPE: the text ends before item 1 (number)"},
      {replaced(hero, "Race: HUMAN", "Race: ELF"), "Unknown Race ELF in UNIT\\unit.res, entry TEST_TYPE"},
  };
  for (const Case& c : cases) EXPECT_FATAL(parse(c.text), c.message);
  // A rest-of-line value longer than 256 characters is cut to its field.
  const UnitType longer =
      parse(replaced(hero, "DisplayName: Zera of Vol", "DisplayName: " + std::string(300, 'z')));
  EXPECT_EQ(std::string(longer.display_name), std::string(40, 'z'));
  EXPECT_STREQ(longer.short_name, "Zera");
}

// A damaged copy of the sample pack: the start-up loading refuses it, naming the entry.
TEST_F(UnitResTest, TheSamplePackRoundTripsAndADamagedCopyIsRefused) {
  std::vector<std::pair<std::string, std::string>> types;
  for (const char* name : {"ZERA_OF_VOL", "BATTERING_RAM"}) types.emplace_back(name, source_text(name));
  const build_data::Bytes pack = build_data::write_unit_pack(types);
  TempDir dir;
  write_file(dir.path() / "UNIT" / "unit.res", std::string(pack.begin(), pack.end()));
  {
    ScopedCwd cwd(dir.path());
    os::Path::forget_listings();
    units_imports.find_unit_script = [](const char*) { return int32_t{0}; };
    unit_res.init();
    ASSERT_EQ(unit_res.count(), 2);
    EXPECT_EQ(unit_res[2]->siege_cost, 50);
    EXPECT_STREQ(unit_res[2]->name, "BATTERING_RAM");
    unit_res.deinit();
    types[1].second = replaced(types[1].second, "Variants: 0", "Variants: 7");
    const build_data::Bytes damaged = build_data::write_unit_pack(types);
    write_file(dir.path() / "UNIT" / "unit.res", std::string(damaged.begin(), damaged.end()));
    EXPECT_FATAL(unit_res.init(),
                 "Error reading UNIT\\unit.res, entry BATTERING_RAM: item 9 (variant count) is 7; it must be "
                 "0, 1 or 2");
    unit_res.deinit();
  }
  os::Path::forget_listings();
  // The builder's pack holds the sources byte for byte, in the listed order.
  const std::string built = read_file(sample_data_dir() / "UNIT" / "unit.res");
  EXPECT_NE(built.find(crlf(source_text("BATTERING_RAM"))), std::string::npos);
  EXPECT_LT(built.find(crlf(source_text("ZERA_OF_VOL"))), built.find(crlf(source_text("BRUL_DE_KOVS"))));
}

}  // namespace
