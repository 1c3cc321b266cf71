// The unit AI scripts, "SCRIPT\\UNIT\\unitAI.res" (global `unit_script_res`): only the pack's entry
// names are read; each name selects one of the AI types compiled into the program, whose think
// routine the unit scheduler calls and whose react routine the action queue calls when a guard ends.
// The behaviours keep no state of their own: everything they remember lives in the unit and in the
// orders they queue.
#pragma once

#include <cstdint>
#include <vector>

class Unit;

// One unit AI script. The script-object slot of the record is left out: nothing fills it.
class UnitScript {
 public:
  static constexpr int NAME_CHARS = 32;

  // Runs the think routine of the AI type; 0 when it declines (and for AI type 0).
  int32_t think(Unit& unit) const;
  // Runs the react routine of the AI type; the result is not used by the callers.
  int32_t react(Unit& unit) const;

  int16_t recno = 0;
  char name[NAME_CHARS] = {};  // zero-filled; a name of 32 characters has no terminator
  int16_t ai_type = 0;

  // ---- think routines of the fighting types (the opening, then the routing by task) ----
  static int32_t think_light_infantry(Unit& u);
  static int32_t think_light_general(Unit& u);
  static int32_t think_special_general(Unit& u);
  static int32_t think_heavy_infantry(Unit& u);
  static int32_t think_heavy_general(Unit& u);
  static int32_t think_archer(Unit& u);
  static int32_t think_archer_general(Unit& u);

  // ---- melee reactions ----
  static int32_t react_light_infantry(Unit& u);
  static int32_t react_heavy_infantry(Unit& u);
  static int32_t react_light_general(Unit& u);
  static int32_t react_heavy_general(Unit& u);
  static int32_t react_special_general(Unit& u);

  // ---- melee engagement ----
  static int32_t fight_light_infantry(Unit& u);
  static int32_t fight_heavy_infantry(Unit& u);
  static int32_t fight_light_general(Unit& u);
  static int32_t fight_heavy_general(Unit& u);
  static int32_t fight_special_general(Unit& u);
  static int32_t attack_place_light_general(Unit& u);
  static int32_t attack_place_heavy_general(Unit& u);
  static int32_t attack_place_special_general(Unit& u);
  static int32_t defend_place_light_infantry(Unit& u);
  static int32_t defend_place_heavy_infantry(Unit& u);
  static int32_t defend_place_light_general(Unit& u);
  static int32_t defend_place_heavy_general(Unit& u);
  static int32_t defend_place_special_general(Unit& u);
  static int32_t follow_unit_light_general(Unit& u);
  static int32_t follow_unit_heavy_general(Unit& u);
  static int32_t follow_unit_special_general(Unit& u);
  static int32_t attack_move_light_infantry(Unit& u);
  static int32_t attack_move_light_general(Unit& u);
  static int32_t attack_move_special_general(Unit& u);
  static int32_t attack_move_heavy_infantry(Unit& u);
  static int32_t attack_move_heavy_general(Unit& u);

  // ---- commanded tasks ----
  static int32_t do_rts_move(Unit& u);
  static int32_t do_approach_place(Unit& u);
  static int32_t do_retreat(Unit& u);
  static int32_t rts_attack_unit_light_infantry(Unit& u);
  static int32_t rts_attack_unit_light_general(Unit& u);
  static int32_t rts_attack_unit_special_general(Unit& u);
  static int32_t rts_attack_unit_heavy_infantry(Unit& u);
  static int32_t rts_attack_unit_heavy_general(Unit& u);
  static int32_t rts_attack_item_light_infantry(Unit& u);
  static int32_t rts_attack_item_light_general(Unit& u);
  static int32_t rts_attack_item_special_general(Unit& u);
  static int32_t rts_attack_item_heavy_infantry(Unit& u);
  static int32_t rts_attack_item_heavy_general(Unit& u);
  static int32_t push_weapon_light_infantry(Unit& u);

  // ---- archers ----
  static int32_t fight_archer(Unit& u);
  static int32_t fight_archer_general(Unit& u);
  static int32_t attack_place_archer_general(Unit& u);
  static int32_t defend_place_archer(Unit& u);
  static int32_t defend_place_archer_general(Unit& u);
  static int32_t tower_attack_archer(Unit& u);
  static int32_t tower_attack_archer_general(Unit& u);
  static int32_t follow_unit_archer_general(Unit& u);
  static int32_t rts_attack_unit_archer(Unit& u);
  static int32_t rts_attack_unit_archer_general(Unit& u);
  static int32_t rts_attack_item_archer(Unit& u);
  static int32_t rts_attack_item_archer_general(Unit& u);
  static int32_t attack_move_archer(Unit& u);
  static int32_t attack_move_archer_general(Unit& u);
  static int32_t react_archer(Unit& u, int32_t shot_kind, int32_t target);
  static int32_t react_archer_general(Unit& u, int32_t shot_kind, int32_t target);

  // ---- siege engines ----
  static int32_t think_cannon(Unit& u);
  static int32_t think_autobow(Unit& u);
  static int32_t think_battering_ram(Unit& u);
  static int32_t think_trebuchet(Unit& u);
  static int32_t react_cannon(Unit& u, int32_t shot_kind, int32_t target);
  static int32_t react_autobow(Unit& u, int32_t shot_kind, int32_t target);
  static int32_t react_battering_ram(Unit& u, int32_t shot_kind, int32_t target);
  static int32_t react_trebuchet(Unit& u, int32_t shot_kind, int32_t target);

  // ---- animals, carts and citizens ----
  static int32_t think_camp_horse(Unit& u);
  static int32_t think_cart(Unit& u);
  static int32_t think_citizen(Unit& u);
  static int32_t think_pig(Unit& u);
  static int32_t follow_unit_cart(Unit& u);
  static int32_t idle_citizen(Unit& u);
  static int32_t follow_unit_citizen(Unit& u);
  static int32_t special_citizen(Unit& u);
};

class UnitScriptRes {
 public:
  static constexpr const char* PACK_PATH = "SCRIPT\\UNIT\\unitAI.res";

  // Reads the names of the pack's entries in the order of its sorted index.
  void init();
  void deinit();
  // 1-based record number of the first record whose name equals `name` (case ignored); 0 none.
  int32_t find(const char* name) const;
  // The AI type a script name selects (case ignored, whole names); 0 for any other name.
  static int16_t parse_type(const char* name);
  // The record; null outside 1..count (numbers come from unit types and saved units).
  const UnitScript* operator[](int32_t recno) const;
  int32_t size() const { return static_cast<int32_t>(records_.size()); }

  uint8_t initialised = 0;

 private:
  std::vector<UnitScript> records_;
};

extern UnitScriptRes unit_script_res;
