// Scenario 1, part 2: at the keep's gate. Part 1's flags come over through the flag backup (1: the
// objectives stand, 2: the party reached the gate, 3: part 1's units were made, 4: the captain has
// fallen). Stage 1: the party and the enemy stand at the gate, the objectives set.
"s01_p2"
{
  INT stage
  INT zera
  INT brul
  INT captain
  INT soldier
  INT archer
  INT gate
  INT gate_won
  INT gate_item
  INT ram
  INT crew
  INT keeper

  INIT
  {
    // The party on the level ground before the gate, west of the captain's troop, which stands
    // between it and the gate, and his archer inside the gate; the objectives stand again, open. Made once, when the part begins (stage 0): a saved
    // game brings its own units back.
    stage = FUNC("get_scenario_stage")
    IF (stage == 0)
    {
      FUNC("restore_bit_flag")
      zera = FUNC("add_unit", "ZERA_OF_VOL", "FRENCH")
      FUNC("set_unit_pos", zera, 8650.0, 19800.0, 410.0)
      FUNC("set_unit_dir", zera, 90)
      brul = FUNC("add_unit", "BRUL_DE_KOVS", "FRENCH")
      FUNC("set_unit_pos", brul, 8500.0, 19850.0, 422.0)
      FUNC("set_unit_dir", brul, 90)
      FUNC("set_main_character", zera, 1)
      FUNC("set_main_character", brul, 2)
      captain = 0
      // A captain who fell in part 1 stays fallen.
      IF (FUNC("get_scenario_bit_flag", 4) == 0)
      {
        captain = FUNC("add_unit", "ENGLISH_CAPTAIN", "ENGLISH")
        FUNC("set_unit_pos", captain, 9000.0, 19950.0, 451.0)
        FUNC("set_unit_dir", captain, 270)
        FUNC("set_unit_ranking", captain, "CAPTAIN")
      }
      soldier = FUNC("add_unit", "ENGLISH_LIGHT_INFANTRY", "ENGLISH")
      FUNC("set_unit_pos", soldier, 8800.0, 19900.0, 440.0)
      FUNC("set_unit_dir", soldier, 270)
      IF (captain != 0)
      {
        ACTION("give_order", soldier, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      }
      soldier = FUNC("add_unit", "ENGLISH_LIGHT_INFANTRY", "ENGLISH")
      FUNC("set_unit_pos", soldier, 9200.0, 19900.0, 441.0)
      FUNC("set_unit_dir", soldier, 270)
      IF (captain != 0)
      {
        ACTION("give_order", soldier, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      }
      archer = FUNC("add_unit", "MER_EX_ARCHER", "ENGLISH")
      FUNC("set_unit_pos", archer, 9000.0, 20550.0, 470.0)
      FUNC("set_unit_dir", archer, 270)
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[4")
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[5")
      IF (FUNC("get_scenario_bit_flag", 4) == 1)
      {
        FUNC("set_end_condition_finish", 2, "WIN")
      }
      // The path blocker on the east wall stands as long as its wall section.
      FUNC("set_item_path_item_owner", FUNC("search_item_by_name", "k4_eastblock"), FUNC("search_item_by_name", "k4_eastwall"))
      // Rain sets in over the siege.
      FUNC("start_weather_effect", 1)
      FUNC("set_scenario_stage", 1)
      stage = 1
      // The gate must fall within five minutes: the countdown panel over the count time.
      FUNC("set_scenario_count_time")
      FUNC("set_kill_citizen_limit", 300)
      FUNC("start_kill_interface", 3)
      SPEAKER: "ZERA_OF_VOL"
      IF (FUNC("get_game_hour") >= 18.0)
      {
        DIALOG("add_dialog", FUNC("search_unit_by_code", "ZERA_OF_VOL"), "[3")
      }
      ELSE
      {
        DIALOG("add_dialog", FUNC("search_unit_by_code", "ZERA_OF_VOL"), "[2")
      }
    }
    FUNC("set_fog_distance", 1800)
    // The script's units, found again each time it starts (the captain by his name: the keep's
    // garrison has a captain of its own).
    zera = FUNC("search_unit_by_code", "ZERA_OF_VOL")
    brul = FUNC("search_unit_by_code", "BRUL_DE_KOVS")
    captain = FUNC("search_unit_by_name", "English captain")
    SCRIPT("script\scenario\S01_SHARED.sce")
  }

  // The objectives are won by what happens at the gate.
  ID 1
  {
    // Five French soldiers crew the battering ram once its scene has brought it: four movers push it
    // and the fifth holds the shield. The ram's interact stage marks it crewed, in saved games too.
    ram = FUNC("search_unit_by_name", "Battering ram")
    IF (ram != 0 && FUNC("get_interact_stage", ram) == 0)
    {
      crew = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", crew, 9700.0, 18800.0, 300.0)
      FUNC("move_and_attach_unit", crew, ram, "M")
      crew = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", crew, 9700.0, 18800.0, 300.0)
      FUNC("move_and_attach_unit", crew, ram, "M")
      crew = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", crew, 9700.0, 18800.0, 300.0)
      FUNC("move_and_attach_unit", crew, ram, "M")
      crew = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", crew, 9700.0, 18800.0, 300.0)
      FUNC("move_and_attach_unit", crew, ram, "M")
      crew = FUNC("add_unit", "FRENCH_LIGHT_INFANTRY", "FRENCH")
      FUNC("set_unit_pos", crew, 9700.0, 18800.0, 300.0)
      FUNC("move_and_attach_unit", crew, ram, "F")
      FUNC("set_interact_stage", ram, 1)
      // Crewed, the ram is pushed up its track to the keep's gate and batters it.
      ACTION("give_task", ram, "SPECIAL1", 1, FUNC("unit_track_to_id", ram, "BAT_TRK"), 1, FUNC("search_item_by_name", "k4_gate"), 0)
    }
    // The keep's captain takes his men as team 12 and forms them before the gate, facing the road;
    // his interact stage marks it done.
    keeper = FUNC("search_unit_by_name", "Captain Edric")
    IF (keeper != 0 && FUNC("get_interact_stage", keeper) == 0)
    {
      FUNC("set_unit_ranking", keeper, "CAPTAIN")
      FUNC("set_unit_team", keeper, 12)
      FUNC("set_unit_team", FUNC("search_unit_by_name", "Soldier Hale"), 12)
      FUNC("set_unit_team", FUNC("search_unit_by_name", "Soldier Penn"), 12)
      FUNC("set_unit_team", FUNC("search_unit_by_name", "Soldier Brand"), 12)
      FUNC("set_unit_pos", keeper, 9000.0, 20150.0, 465.0)
      FUNC("set_unit_dir", keeper, 270)
      FUNC("set_formation_pos", keeper, 9000.0, 20150.0, 465.0, 270.0)
      FUNC("set_team_member_pos", keeper)
      FUNC("set_interact_stage", keeper, 1)
    }
    // The captain's fall wins the second objective.
    IF (FUNC("get_scenario_bit_flag", 4) == 0 && FUNC("is_unit_dead_by_name", captain, "English captain") == 1)
    {
      FUNC("set_scenario_bit_flag", 4, 1)
      FUNC("set_end_condition_finish", 2, "WIN")
      DIALOG("add_dialog", FUNC("search_unit_by_code", "ZERA_OF_VOL"), "[7")
    }
    // The gate, found once: broken down (no hit points left, or removed once broken) it wins the
    // first objective. A gate the search does not find is taken by a hero standing in its gateway.
    IF (gate_item == 0)
    {
      gate_item = FUNC("search_item_by_name", "k4_gate")
    }
    gate = 0
    IF (gate_item != 0)
    {
      IF (FUNC("get_gate_hp", gate_item) == 0)
      {
        gate = 1
      }
    }
    ELSE
    {
      IF (FUNC("is_unit_dead", zera) == 0 && FUNC("get_distance", zera, 9000, 20300, 470) >= 0 && FUNC("get_distance", zera, 9000, 20300, 470) < 150)
      {
        gate = 1
      }
      IF (FUNC("is_unit_dead", brul) == 0 && FUNC("get_distance", brul, 9000, 20300, 470) >= 0 && FUNC("get_distance", brul, 9000, 20300, 470) < 150)
      {
        gate = 1
      }
    }
    IF (gate == 1 && gate_won == 0)
    {
      FUNC("set_end_condition_finish", 1, "WIN")
      FUNC("end_kill_interface")
      gate_won = 1
    }
    // Both heroes fallen: the scenario is lost.
    IF (FUNC("is_unit_dead_by_name", zera, "Zera of Vol") == 1 && FUNC("is_unit_dead_by_name", brul, "Brul de Kovs") == 1)
    {
      FUNC("call_gameover_msg", "[8")
      FUNC("set_game_finish", "LOSE")
    }
    // Once (flag 7), after the checks above so its waits hold none of them back: the load screen's
    // cards between the parts, then the place's caption. The script steps behind the part's own
    // load screen too, where a request for the cards is lost: the pauses wait for the game clock,
    // which stands still behind a load screen, so the cards come half a second into play. The
    // clock still runs for a frame or two after the cards are asked for, before their screen
    // stops it: the caption, whose black would lie over the cards, waits half a second of play.
    IF (FUNC("get_scenario_bit_flag", 7) == 0)
    {
      FUNC("set_scenario_bit_flag", 7, 1)
      WAIT
      {
        FUNC("pause_script", 500)
      }
      FUNC("start_scenario_part_interface", 2)
      WAIT
      {
        FUNC("pause_script", 500)
      }
      WAIT
      {
        FUNC("display_title_screen", "The Keep's Gate", 1000, 2000, 1000)
      }
    }
    EXIT
  }
}
