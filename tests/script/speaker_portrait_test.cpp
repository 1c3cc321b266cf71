/*
 * Checks the portrait keys chosen for speakers along two routes: dialog boxes, where
 * speaker_portrait_code turns the box's speaker type into a key, and message boxes, where
 * AttentionMessage is given a name or a unit. Several keys depend on which heroes live in the
 * shared unit_array and what armour they wear, so the tests set up the units before they ask. The
 * routes can differ for the same text: with no live hero, KORLEM gives KORLEM1 as a dialog type
 * but CITI1 as a message box name.
 */
#include <gtest/gtest.h>

#include <string>

#include "screens/attention_message.h"
#include "script/dialog_box_manager.h"
#include "tests/script/dialog_fixture.h"

namespace {

class PortraitTest : public DialogTest {
 protected:
  // Each call fills a new box, so no portrait carries over from one case to the next.
  std::string key_of(const char* speaker_type) {
    DialogBox box;
    box.speaker_type = speaker_type;
    speaker_portrait_code(box);
    return box.portrait;
  }
  // A live hero of that type wearing that armour ("" none).
  int32_t hero(const char* type, const char* armour_name) {
    const int32_t recno = speaker(type);
    // Armour item 0 stands for no armour, so armour() is not called for an empty name.
    unit_array[recno]->armour_item = armour_name[0] ? armour(armour_name) : int16_t(0);
    return recno;
  }
};

TEST_F(PortraitTest, TheTableByUnitType) {
  struct Case {
    const char* type;
    const char* key;
  };
  const Case cases[] = {
      {"BELMOR", "KESTRIN"},
      {"TROMIK", "QUILM"},
      {"quilm", "QUILM"},
      {"DREVIK", "KRUVELLE"},
      {"PRISONER_01", "CITI1"},
      {"COUNCIL_01", "CITI1"},
      {"CITIZEN_02A_2", "CITI2B"},
      {"FARQUE", "FHINFCAP"},
      {"MER_POLEMAN", "mpole"},
      {"ENGLISH_SPY", "ELINF"},
      {"QUELDAN7", "TOVRAND"},
      {"Anseld_the_good", "anseid"},
      {"NO_SUCH_TYPE", "FLINF"},
      {"", ""},
      // No hero of these types lives: the level-1 key.
      {"MIRVALD", "MIRVALD1"},
      {"korlem", "KORLEM1"},
      {"BRUL_DE_KOVS_2", "KOVS1"},
  };
  // The comparison includes letter case: MER_POLEMAN gives "mpole" here, while the message box
  // gives "MPOLE".
  for (const Case& c : cases) EXPECT_EQ(key_of(c.type), c.key) << c.type;
}

// A live hero in plain mail or without armour gives an empty key, not the level-1 key used when no
// such hero lives.
TEST_F(PortraitTest, AHeroSpeaksWithThePortraitOfHisArmour) {
  struct Case {
    const char* hero_type;
    const char* armour;
    const char* speaker_type;
    const char* key;
  };
  const Case cases[] = {
      {"KORLEM", "KORLEM_ARMOR_LV2", "korlem", "KORLEM2"},
      {"KORLEM", "korlem_armor_lv3", "KORLEM", "KORLEM3"},
      {"KORLEM", "PLAIN_MAIL", "KORLEM", ""},
      {"KORLEM", "", "KORLEM", ""},
      {"BRUL_DE_KOVS", "BRUL_ARMOR_LV2", "BRUL_DE_KOVS_2", "KOVS2"},
      {"MIRVALD", "MIRVALD_ARMOR_LV1", "Mirvald", "MIRVALD1"},
  };
  for (const Case& c : cases) {
    // Heroes of earlier cases would still be alive and could decide the key, as four rows use
    // KORLEM.
    unit_array.clear();
    hero(c.hero_type, c.armour);
    EXPECT_EQ(key_of(c.speaker_type), c.key) << c.speaker_type << " in " << c.armour;
  }
}

TEST_F(PortraitTest, TheLastLiveUnitOfTheTypeDecides) {
  hero("KORLEM", "KORLEM_ARMOR_LV1");
  const int32_t last = hero("KORLEM", "KORLEM_ARMOR_LV3");
  EXPECT_EQ(key_of("KORLEM"), "KORLEM3");
  // With the level-3 hero gone, the search falls back to the first one, who wears level 1.
  unit_array.del(last);
  EXPECT_EQ(key_of("KORLEM"), "KORLEM1");
}

TEST_F(PortraitTest, MessageBoxSpeakersByName) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"", "M0000"},
      {"TMESS", "TMESS"},
      {"The Kestrin of Belmors", "KESTRIN"},
      {"regent halmoor", "Halmoor"},
      {"DREVIK", "KRUVELLE"},
      {"Tower Guard", "F_ARCCAP"},
      {"Someone Else", "CITI1"},
      // No live hero: the first citizen.
      {"Duke of Mirvald", "CITI1"},
      {"KORLEM", "CITI1"},
  };
  for (const Case& c : cases) {
    AttentionMessage m;
    m.set_speaker(c.name);
    EXPECT_STREQ(m.portrait, c.key) << c.name;
  }
  // Made after the table, whose rows expect no live hero. The lower-case name with spaces still
  // finds BRUL_DE_KOVS.
  hero("BRUL_DE_KOVS", "BRUL_ARMOR_LV3");
  AttentionMessage m;
  m.set_speaker("brul de kovs");
  EXPECT_STREQ(m.portrait, "KOVS3");
}

TEST_F(PortraitTest, MessageBoxSpeakersByUnit) {
  AttentionMessage m;
  // Record number 0 means no unit and gives the same key as an empty name.
  m.set_speaker_unit(0);
  EXPECT_STREQ(m.portrait, "M0000");
  struct Case {
    const char* type;
    const char* key;
  };
  const Case cases[] = {
      {"TROMIK", "QUILM"},
      {"MER_POLEMAN", "MPOLE"},
      {"COUNCIL_01", "CITI1"},
      {"SOMETHING_ELSE", "FLINF"},
      {"ENGLISH_MACEMAN_CAPTAIN", "EMACECAP"},
  };
  for (const Case& c : cases) {
    // The message is reused, so each call must replace the portrait of the one before.
    m.set_speaker_unit(speaker(c.type));
    EXPECT_STREQ(m.portrait, c.key) << c.type;
  }
  // The hero himself finds at least himself.
  const int32_t korlem = hero("KORLEM", "KORLEM_ARMOR_LV2");
  m.set_speaker_unit(korlem);
  EXPECT_STREQ(m.portrait, "KORLEM2");
  AttentionMessage by_name;
  by_name.set_speaker("Korlem");
  EXPECT_STREQ(by_name.portrait, "KORLEM2");
  // Brul's second type takes the first type's hero.
  hero("BRUL_DE_KOVS", "BRUL_ARMOR_LV1");
  m.set_speaker_unit(speaker("BRUL_DE_KOVS_2"));
  EXPECT_STREQ(m.portrait, "KOVS1");
}

}  // namespace
