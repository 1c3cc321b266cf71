// The interface text table "RESOURCE\T_INTERF.TXR".
#pragma once

#include "foundation/txt_res.h"

class TextInterf : public TxtRes {
 public:
  static constexpr const char* FILE_NAME = "RESOURCE\\T_INTERF.TXR";

  using TxtRes::load;
  void load();

  // The main menu's captions and lines, and the load screen's caption.
  const char* mainmenu_1() { return get_text("MAINMENU", 1); }
  const char* mainmenu_2() { return get_text("MAINMENU", 2); }
  const char* mainmenu_3() { return get_text("MAINMENU", 3); }
  const char* mainmenu_4() { return get_text("MAINMENU", 4); }
  const char* mainmenu_5() { return get_text("MAINMENU", 5); }
  const char* mainmenu_6() { return get_text("MAINMENU", 6); }
  const char* mainmenu_7() { return get_text("MAINMENU", 7); }
  const char* mainmenu_8() { return get_text("MAINMENU", 8); }
  const char* mainmenu_9() { return get_text("MAINMENU", 9); }
  const char* mainmenu_10() { return get_text("MAINMENU", 10); }
  const char* mainmenu_11() { return get_text("MAINMENU", 11); }
  const char* sceload_1() { return get_text("SCELOAD", 1); }
  // The option menu's captions and values, 1 to 56.
  const char* optmenu(int n) { return get_text("OPTMENU", n); }
  // The pick-up notices: an item or gold taken (its formatted text), the first gold bar found,
  // the count of gold bars after it (as text), and food that cannot be carried now.
  const char* sms_3(const char* text) { return get_text("SMS", 3, text); }
  const char* sms_11() { return get_text("SMS", 11); }
  const char* sms_12(const char* text) { return get_text("SMS", 12, text); }
  const char* message_3() { return get_text("MESSAGE", 3); }
  // The gold does not cover a mercenary's price.
  const char* message_2() { return get_text("MESSAGE", 2); }
  // A siege weapon of the player's side was destroyed (its display name).
  const char* sms_15(const char* name) { return get_text("SMS", 15, name); }
  // The command mode asks whether a full troop may let members go to take the selected in: the
  // leader's name, the troop's limit, the units to join, those who would leave, 1 for ZERA_OF_VOL.
  const char* charmove_1(const char* name, int32_t limit, int32_t joining, int32_t leaving, int32_t zera) {
    return get_text("CHARMOVE", 1, name, limit, joining, leaving, zera);
  }
  // A general of the player's nation rose a level (name and level): a man, a woman.
  const char* charmove_2(const char* name, int32_t level) { return get_text("CHARMOVE", 2, name, level); }
  // The objective list's labels: completed, failed, new; the reputation line; the minutes left; the
  // rescued count of the limit.
  const char* maingame_1() { return get_text("MAINGAME", 1); }
  const char* maingame_2() { return get_text("MAINGAME", 2); }
  const char* maingame_3() { return get_text("MAINGAME", 3); }
  const char* maingame_4(int32_t reputation) { return get_text("MAINGAME", 4, reputation); }
  const char* maingame_5(int32_t minutes) { return get_text("MAINGAME", 5, minutes); }
  const char* maingame_6(int32_t count, int32_t limit) { return get_text("MAINGAME", 6, count, limit); }
  const char* charmove_3(const char* name, int32_t level) { return get_text("CHARMOVE", 3, name, level); }
  // The quick save's title.
  const char* charmove_4() { return get_text("CHARMOVE", 4); }
  // A workshop finished a siege engine.
  const char* workshop_17() { return get_text("WORKSHOP", 17); }
};

extern TextInterf text_interf;
