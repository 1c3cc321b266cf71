/*
 * Chooses the portrait key shown with a message and stores it with the speaker's text. A speaker
 * comes either as a name, looked up in BY_NAME, or as a unit, whose type name is looked up in
 * BY_TYPE. Both go through lookup, which gives a row's fixed key or asks hero_portrait_key for one
 * that depends on a hero. Each path ends in write, so portrait holds a terminated string after
 * either setter.
 */
#include "screens/attention_message.h"

#include <cstring>
#include <initializer_list>

#include "foundation/misc.h"
#include "script/dialog_box_manager.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// Several names may share one row. Each row sets exactly one of key and hero, and lookup relies on
// this: a row with neither would return a null key.
struct Row {
  // An initializer_list does not own its strings' array. The array lives as long as the table it
  // was written in, so rows belong in these static tables and are used by reference.
  std::initializer_list<const char*> names;
  const char* key;  // null: by the hero's armour
  const PortraitHero* hero;
};

// Speakers by name; any other name: "CITI1".
const Row BY_NAME[] = {
    {{"Duke of Mirvald"}, nullptr, &PORTRAIT_MIRVALD},
    {{"The Kestrin of Belmors"}, "KESTRIN", nullptr},
    {{"Rosfendel de Quilm"}, "QUILM", nullptr},
    {{"French Archer Captain"}, "F_ARCCAP", nullptr},
    {{"French CrossbowMan Captain"}, "FCROSSC", nullptr},
    {{"French Heavy Infantry Captain"}, "FHINFCAP", nullptr},
    {{"French Poleman Captain"}, "FPOLECAP", nullptr},
    {{"Sir Halvern Morthave"}, "MORTHAVE", nullptr},
    {{"d'Gorvast"}, "FHINFCAP", nullptr},
    {{"Farque"}, "FHINFCAP", nullptr},
    {{"Korlem"}, nullptr, &PORTRAIT_KORLEM},
    {{"Brul de Kovs"}, nullptr, &PORTRAIT_BRUL},
    {{"Borven de Quarmelin"}, "QUARMELI", nullptr},
    {{"Regent Halmoor"}, "Halmoor", nullptr},
    {{"Lord Grenda"}, "GRENDA", nullptr},
    {{"Halvern de la Serk"}, "HALVERN", nullptr},
    {{"Tembravin de la Serk"}, "TEMBQXS", nullptr},
    {{"Odel de la Serk"}, "ODELQXS", nullptr},
    {{"Tower Guard"}, "F_ARCCAP", nullptr},
    {{"Female Citizen"}, "CITI4", nullptr},
    {{"Tovrand VII"}, "TOVRAND", nullptr},
    {{"Quenderoth"}, "QEN", nullptr},
    {{"KRUVELLE", "DREVIK"}, "KRUVELLE", nullptr},
    {{"CORWELDBRASK"}, "BRASK", nullptr},
    {{"Tamsolin"}, "PASCOVEL", nullptr},
};

// Speakers by unit type; any other type: "FLINF".
const Row BY_TYPE[] = {
    {{"MIRVALD"}, nullptr, &PORTRAIT_MIRVALD},
    {{"BELMOR"}, "KESTRIN", nullptr},
    {{"QUILM", "TROMIK"}, "QUILM", nullptr},
    {{"HALMOOR"}, "HALMOOR", nullptr},
    {{"ENGLISH_POLEMAN_CAPTAIN"}, "EPOLECAP", nullptr},
    {{"ENGLISH_LIGHT_INFANTRY_CAPTAIN"}, "ELINFCAP", nullptr},
    {{"ENGLISH_HEAVY_INFANTRY_CAPTAIN"}, "EHINFCAP", nullptr},
    {{"ENGLISH_MACEMAN_CAPTAIN"}, "EMACECAP", nullptr},
    {{"ENGLISH_LIGHT_INFANTRY", "ENGLISH_SPY"}, "ELINF", nullptr},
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
    {{"FRENCH_POLEMAN"}, "FPOLE", nullptr},
    {{"HALVERN_MORTHAVE"}, "MORTHAVE", nullptr},
    {{"KORLEM"}, nullptr, &PORTRAIT_KORLEM},
    {{"BRUL_DE_KOVS", "BRUL_DE_KOVS_2"}, nullptr, &PORTRAIT_BRUL},
    {{"BORVEN_DE_QUARMELIN"}, "QUARMELI", nullptr},
    {{"LORD_TREVIN"}, "TREVIN", nullptr},
    {{"ODEL_WICKERN"}, "WICKERN", nullptr},
    {{"ENGLISH_MACEMAN"}, "EMACE", nullptr},
    {{"LORD_GRENDA"}, "GRENDA", nullptr},
    {{"PRIEST_01"}, "C_PRIEST", nullptr},
    {{"POTION_SHOPKEEPER", "POTION_SHOPKEEPER_2"}, "SHOPPE", nullptr},
    {{"WEAPON_SHOPKEEPER", "WEAPON_SHOPKEEPER_2"}, "BLACKSM", nullptr},
    {{"halvern_de_la_serk"}, "HALVERN", nullptr},
    {{"TEMBRAVIN"}, "TEMBQXS", nullptr},
    {{"Odel_de_la_serk"}, "ODELQXS", nullptr},
    {{"Quenderoth"}, "QEN", nullptr},
    {{"CORWELDBRASK"}, "BRASK", nullptr},
    {{"Tamsolin"}, "PASCOVEL", nullptr},
    {{"Anseld_the_good"}, "anseid", nullptr},
    {{"KRUVELLE"}, "KRUVELLE", nullptr},
    {{"CITIZEN_01", "CITIZEN_01_2", "PRISONER_01", "COUNCIL_01"}, "CITI1", nullptr},
    {{"CITIZEN_02B", "CITIZEN_02B_2"}, "CITI1A", nullptr},
    {{"CITIZEN_02A", "CITIZEN_02A_2"}, "CITI2B", nullptr},
    {{"CITIZEN_03", "CITIZEN_03_2"}, "CITI3A", nullptr},
    {{"CITIZEN_04A", "CITIZEN_04A_2"}, "CITI4", nullptr},
    {{"CITIZEN_04B", "CITIZEN_04B_2"}, "CITI4B", nullptr},
    {{"QUELDAN7"}, "TOVRAND", nullptr},
    {{"ENGLISH_ARCHER_CAPTAIN", "ENGLISH_EX_ARCHER_CAPTAIN"}, "EARCCAP", nullptr},
    {{"MER_POLEMAN"}, "MPOLE", nullptr},
    {{"MER_POLEMAN_CAPTAIN"}, "MPOLECAP", nullptr},
    {{"MER_LIGHT_INFANTRY_CAPTAIN"}, "MLTINFC", nullptr},
    {{"MER_LIGHT_INFANTRY"}, "MLTINF", nullptr},
};

// The key of the first row naming `name`; `other` when none. A hero row without a live hero gives
// `hero_absent`, or the hero's level-1 key when that is null.
const char* lookup(const Row* rows, size_t count, const char* name, const char* other,
                   const char* hero_absent) {
  // The first match wins, so if a name were listed twice the later row would have no effect.
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    for (const char* n : row.names) {
      if (!Misc::equal_nocase(name, n)) continue;
      // A fixed key is returned as it stands; only hero rows need the game's present state.
      if (!row.hero) return row.key;
      const PortraitHero& h = *row.hero;
      // The last argument is where the two setters differ. "Duke of Mirvald" given as a name
      // passes "CITI1", the same key as an unknown name. The unit type "MIRVALD" passes null for
      // hero_absent, so the first of PORTRAIT_MIRVALD's keys is used instead.
      return hero_portrait_key(h.unit_type, h.armours, h.keys, hero_absent ? hero_absent : h.keys[0]);
    }
  }
  // Also reached with an empty name, since no row lists one.
  return other;
}

void write(char* portrait, const char* key) {
  // Copies at most PORTRAIT_SIZE - 1 characters and fills the rest with zeros. strncpy adds no
  // terminator when the key is that long or longer, so the next line sets the last byte itself.
  std::strncpy(portrait, key, AttentionMessage::PORTRAIT_SIZE - 1);
  portrait[AttentionMessage::PORTRAIT_SIZE - 1] = 0;
}

}  // namespace

void AttentionMessage::set_speaker(const char* name) {
  speaker = name ? name : "";
  // Null and "" both end here with the key "M0000", so name is never null in the comparisons
  // below.
  if (speaker.empty()) return write(portrait, "M0000");
  // This name is its own portrait key and stands in no table; without this line it would get
  // "CITI1".
  if (Misc::equal_nocase(name, "TMESS")) return write(portrait, "TMESS");
  // An unknown name and a hero row without a live hero get the same portrait.
  write(portrait, lookup(BY_NAME, std::size(BY_NAME), name, "CITI1", "CITI1"));
}

void AttentionMessage::set_speaker_unit(int32_t unit) {
  // Cleared first, so that a deleted unit or one without a type does not keep the previous
  // speaker's text.
  speaker.clear();
  // Checked before the unit is read from the array below.
  if (unit_array.is_deleted(unit)) return write(portrait, "M0000");
  const UnitType* type = unit_res[unit_array[unit]->unit_type];
  // The speaker becomes the unit type's name, such as "FRENCH_ARCHER", and not a character's own
  // name. Without a type it stays empty and the lookup falls through to "FLINF".
  if (type) speaker = type->name;
  // Null for the last argument makes a hero row fall back on that hero's own first key, where
  // set_speaker would give "CITI1".
  write(portrait, lookup(BY_TYPE, std::size(BY_TYPE), speaker.c_str(), "FLINF", nullptr));
}
