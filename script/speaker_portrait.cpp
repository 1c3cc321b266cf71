// The portrait of a dialog box's speaker, chosen by the speaker's unit type name.
#include <cstring>
#include <initializer_list>

#include "data/item_res.h"
#include "foundation/misc.h"
#include "script/dialog_box_manager.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// Ties speaker types to the source of their portrait key. Exactly one of key and hero is set in a
// row; speaker_portrait_code tries hero first and otherwise copies key without a null test. Row
// must stay an aggregate, as that lets the name arrays live as long as the table.
struct Row {
  std::initializer_list<const char*> types;
  const char* key;  // null: by the hero's armour
  const PortraitHero* hero;
};

// First match wins; names as the data files spell them.
const Row ROWS[] = {
    {{"MIRVALD"}, nullptr, &PORTRAIT_MIRVALD},
    {{"BELMOR"}, "KESTRIN", nullptr},
    {{"QUILM", "TROMIK"}, "QUILM", nullptr},
    {{"HALMOOR"}, "HALMOOR", nullptr},
    {{"ENGLISH_POLEMAN_CAPTAIN"}, "EPOLECAP", nullptr},
    {{"ENGLISH_LIGHT_INFANTRY_CAPTAIN"}, "ELINFCAP", nullptr},
    {{"ENGLISH_LIGHT_INFANTRY", "ENGLISH_SPY"}, "ELINF", nullptr},
    {{"ENGLISH_HEAVY_INFANTRY_CAPTAIN"}, "EHINFCAP", nullptr},
    {{"BUR_LIGHTINFANTRY"}, "BLINF", nullptr},
    {{"BUR_LIGHTINFANTRY_CAPTAIN", "BUR_ARCHER_CAPTAIN"}, "BLINFC", nullptr},
    {{"FRENCH_ARCHER_CAPTAIN"}, "F_ARCCAP", nullptr},
    {{"FRENCH_CROSSBOW_MAN_CAPTAIN"}, "FCROSSC", nullptr},
    {{"FRENCH_HEAVY_INFANTRY_CAPTAIN", "FARQUE", "GORVAST"}, "FHINFCAP", nullptr},
    {{"FRENCH_LIGHT_INFANTRY_CAPTAIN"}, "FLINFCAP", nullptr},
    {{"FRENCH_POLEMAN_CAPTAIN"}, "FPOLECAP", nullptr},
    {{"FRENCH_ARCHER"}, "F_ARCH", nullptr},
    {{"FRENCH_CROSSBOW_MAN"}, "FCROSS", nullptr},
    {{"FRENCH_HEAVY_INFANTRY"}, "FHINF", nullptr},
    {{"FRENCH_LIGHT_INFANTRY"}, "FLINF", nullptr},
    {{"FRENCH_POLEMAN"}, "FPOLE", nullptr},
    {{"FRENCH_MACEMAN_CAPTAIN"}, "FMACECAP", nullptr},
    {{"FRENCH_MACEMAN"}, "FMACE", nullptr},
    {{"MER_LIGHT_INFANTRY"}, "mltinf", nullptr},
    {{"MER_LIGHT_INFANTRY_CAPTAIN"}, "mltinfc", nullptr},
    {{"MER_POLEMAN"}, "mpole", nullptr},
    {{"MER_POLEMAN_CAPTAIN"}, "mpolecap", nullptr},
    {{"HALVERN_MORTHAVE"}, "MORTHAVE", nullptr},
    {{"KORLEM"}, nullptr, &PORTRAIT_KORLEM},
    {{"BRUL_DE_KOVS", "BRUL_DE_KOVS_2"}, nullptr, &PORTRAIT_BRUL},
    {{"BORVEN_DE_QUARMELIN"}, "QUARMELI", nullptr},
    {{"LORD_TREVIN"}, "TREVIN", nullptr},
    {{"ODEL_WICKERN"}, "WICKERN", nullptr},
    {{"ENGLISH_MACEMAN_CAPTAIN"}, "EMACECAP", nullptr},
    {{"ENGLISH_MACEMAN"}, "EMACE", nullptr},
    {{"LORD_GRENDA"}, "GRENDA", nullptr},
    {{"PRIEST_01"}, "C_PRIEST", nullptr},
    {{"POTION_SHOPKEEPER", "POTION_SHOPKEEPER_2"}, "SHOPPE", nullptr},
    {{"WEAPON_SHOPKEEPER", "WEAPON_SHOPKEEPER_2"}, "BLACKSM", nullptr},
    {{"halvern_de_la_serk"}, "HALVERN", nullptr},
    {{"TEMBRAVIN"}, "TEMBQXS", nullptr},
    {{"Odel_de_la_serk"}, "ODELQXS", nullptr},
    {{"Quenderoth"}, "QEN", nullptr},
    {{"CORWELDBRASK", "DESMARBRASK"}, "BRASK", nullptr},
    {{"Tamsolin"}, "PASCOVEL", nullptr},
    {{"Anseld_the_good"}, "anseid", nullptr},
    {{"KRUVELLE", "DREVIK"}, "KRUVELLE", nullptr},
    {{"CITIZEN_01", "CITIZEN_01_2"}, "CITI1", nullptr},
    {{"CITIZEN_02B", "CITIZEN_02B_2"}, "CITI1A", nullptr},
    {{"CITIZEN_02A", "CITIZEN_02A_2"}, "CITI2B", nullptr},
    {{"CITIZEN_03", "CITIZEN_03_2"}, "CITI3A", nullptr},
    {{"CITIZEN_04A", "CITIZEN_04A_2"}, "CITI4", nullptr},
    {{"CITIZEN_04B", "CITIZEN_04B_2"}, "CITI4B", nullptr},
    {{"QUELDAN7"}, "TOVRAND", nullptr},
    {{"PRISONER_01", "COUNCIL_01"}, "CITI1", nullptr},
    {{"ENGLISH_ARCHER_CAPTAIN", "ENGLISH_EX_ARCHER_CAPTAIN"}, "EARCCAP", nullptr},
};

// strncpy leaves no terminator when the key fills the space it is given, so the last byte is set
// by hand. A longer key is cut to PORTRAIT_SIZE - 1 characters.
void write_key(DialogBox& box, const char* key) {
  std::strncpy(box.portrait, key, DialogBox::PORTRAIT_SIZE - 1);
  box.portrait[DialogBox::PORTRAIT_SIZE - 1] = 0;
}

}  // namespace

// Picks a key by the armour that a unit of this type has on. The fallback is returned when no such
// unit is found, an empty key when the unit has no named armour or one outside the three listed.
// armours and keys run in parallel: a match on armours[1] returns keys[1].
const char* hero_portrait_key(const char* unit_type, const char* const armours[3], const char* const keys[3],
                              const char* fallback) {
  const int32_t type = unit_res.find(unit_type);
  // An unknown type, 0, skips the search, and a record number of 0 means no unit, so the unit
  // array is not indexed with 0.
  const int32_t recno = type ? unit_array.find_by_type(static_cast<int16_t>(type)) : 0;
  const Unit* unit = recno ? unit_array[recno] : nullptr;
  if (!unit) return fallback;
  const ItemInfo* armour = unit->armour_item ? item_res[unit->armour_item] : nullptr;
  if (!armour || !armour->name) return "";
  for (int level = 0; level < 3; ++level)
    if (Misc::equal_nocase(armour->name, armours[level])) return keys[level];
  return "";
}

// Without a speaker type the portrait is left as it was. TROMIK, for example, matches the row it
// shares with QUILM and gets the key QUILM.
void speaker_portrait_code(DialogBox& box) {
  if (box.speaker_type.empty()) return;
  const char* type = box.speaker_type.c_str();
  for (const Row& row : ROWS) {
    bool match = false;
    for (const char* name : row.types) match = match || Misc::equal_nocase(type, name);
    if (!match) continue;
    // The hero's first key doubles as the fallback, so a hero with no unit found still gets a
    // portrait key, while unlisted armour writes an empty one.
    if (row.hero)
      write_key(box,
                hero_portrait_key(row.hero->unit_type, row.hero->armours, row.hero->keys, row.hero->keys[0]));
    else
      write_key(box, row.key);
    // Leaving here makes the first matching row count and keeps the default below for types found
    // in no row.
    return;
  }
  write_key(box, "FLINF");
}
