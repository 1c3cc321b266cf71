// Scenario 5, part 1: the keep, taken in scenario 1, is French. The four party heroes and a French
// troop gather by the village; an English troop comes up the western road to take the keep back.
// Flags: 1 the objective stands, 3 the units are made.
"s05_p1"
{
  INT zera
  INT brul
  INT korlem
  INT mirvald
  INT captain
  INT man

  INIT
  {
    // Made once (flag 3): a saved game brings its own units back.
    IF (FUNC("get_scenario_bit_flag", 3) == 0)
    {
      zera = FUNC("add_unit", "ZERA_OF_VOL", "FRENCH")
      FUNC("set_unit_pos", zera, 10200.0, 12300.0, 150.0)
      FUNC("set_unit_dir", zera, 90)
      brul = FUNC("add_unit", "BRUL_DE_KOVS", "FRENCH")
      FUNC("set_unit_pos", brul, 10050.0, 12250.0, 150.0)
      FUNC("set_unit_dir", brul, 90)
      korlem = FUNC("add_unit", "KORLEM", "FRENCH")
      FUNC("set_unit_pos", korlem, 10350.0, 12250.0, 150.0)
      FUNC("set_unit_dir", korlem, 90)
      mirvald = FUNC("add_unit", "MIRVALD", "FRENCH")
      FUNC("set_unit_pos", mirvald, 10200.0, 12150.0, 150.0)
      FUNC("set_unit_dir", mirvald, 90)
      FUNC("set_main_character", zera, 1)
      FUNC("set_main_character", brul, 2)
      FUNC("set_main_character", korlem, 3)
      FUNC("set_main_character", mirvald, 4)
      FUNC("set_unit_ranking", zera, "GENERAL")
      FUNC("set_unit_ranking", brul, "GENERAL")
      FUNC("set_unit_ranking", korlem, "GENERAL")
      FUNC("set_unit_ranking", mirvald, "GENERAL")
      // The French troop east of the heroes: a captain, three infantry in his formation and two
      // archers guarding him.
      captain = FUNC("add_unit", "FRENCH_CAPTAIN", "FRENCH")
      FUNC("set_unit_pos", captain, 10800.0, 12300.0, 150.0)
      FUNC("set_unit_dir", captain, 90)
      FUNC("set_unit_ranking", captain, "CAPTAIN")
      man = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", man, 10700.0, 12200.0, 150.0)
      FUNC("set_unit_dir", man, 90)
      ACTION("give_order", man, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      man = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", man, 10800.0, 12200.0, 150.0)
      FUNC("set_unit_dir", man, 90)
      ACTION("give_order", man, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      man = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", man, 10900.0, 12200.0, 150.0)
      FUNC("set_unit_dir", man, 90)
      ACTION("give_order", man, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      man = FUNC("add_unit", "FRENCH_ARCHER", "FRENCH")
      FUNC("set_unit_pos", man, 10700.0, 12400.0, 150.0)
      FUNC("set_unit_dir", man, 90)
      ACTION("give_task", man, "DEFEND_UNIT", 1, captain, 0, 0, 0)
      man = FUNC("add_unit", "FRENCH_ARCHER", "FRENCH")
      FUNC("set_unit_pos", man, 10900.0, 12400.0, 150.0)
      FUNC("set_unit_dir", man, 90)
      ACTION("give_task", man, "DEFEND_UNIT", 1, captain, 0, 0, 0)
      // The English troop on the western road, where the party came in, marching on the keep.
      captain = FUNC("add_unit", "ENGLISH_CAPTAIN", "ENGLISH")
      FUNC("set_unit_pos", captain, 6000.0, 15000.0, 141.0)
      FUNC("set_unit_dir", captain, 45)
      FUNC("set_unit_ranking", captain, "CAPTAIN")
      man = FUNC("add_unit", "ENGLISH_LIGHT_INFANTRY", "ENGLISH")
      FUNC("set_unit_pos", man, 5850.0, 14900.0, 141.0)
      FUNC("set_unit_dir", man, 45)
      ACTION("give_order", man, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      man = FUNC("add_unit", "ENGLISH_HEAVY_INFANTRY", "ENGLISH")
      FUNC("set_unit_pos", man, 6150.0, 14900.0, 141.0)
      FUNC("set_unit_dir", man, 45)
      ACTION("give_order", man, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      man = FUNC("add_unit", "MER_EX_ARCHER", "ENGLISH")
      FUNC("set_unit_pos", man, 6000.0, 14800.0, 141.0)
      FUNC("set_unit_dir", man, 45)
      ACTION("give_task", man, "DEFEND_UNIT", 1, captain, 0, 0, 0)
      FUNC("set_scenario_bit_flag", 3, 1)
    }
    IF (FUNC("get_scenario_bit_flag", 1) == 0)
    {
      FUNC("set_game_start_date", 1415, 7, 2, 600, 0, 1440)
      FUNC("set_relation_status", "FRENCH", "ENGLISH", 0)
      FUNC("set_relation_status", "FRENCH", "MERCEN", 3)
      FUNC("set_relation_status", "ENGLISH", "MERCEN", 3)
      FUNC("set_territory_nation", "Village", "FRENCH")
    }
    FUNC("set_fog_distance", 4000)
    zera = FUNC("search_unit_by_code", "ZERA_OF_VOL")
    FUNC("set_scenario_name", "[2")
    FUNC("set_scenario_description", "[3")
  }

  // The objective is set once.
  ID 1
  {
    IF (FUNC("get_scenario_bit_flag", 1) == 0)
    {
      SPEAKER: "ZERA_OF_VOL"
      DIALOG("add_dialog", "[1")
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[4")
      FUNC("set_end_condition_des_2", 1, "[4")
      FUNC("set_scenario_bit_flag", 1, 1)
      FUNC("set_scenario_stage", 1)
    }
  }

  ID 2
  {
    // Zera fallen: the keep is lost.
    IF (FUNC("is_unit_dead", zera) == 1)
    {
      FUNC("call_gameover_msg", "[5")
      FUNC("set_game_finish", "LOSE")
    }
    EXIT
  }
}
