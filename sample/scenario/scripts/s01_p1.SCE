// Scenario 1, part 1: the heroes ride into the valley at dusk and make their way up to the keep's
// gate past the captain's troop. Its progress is kept in the part's flags (1: the objectives stand,
// 2: the party reached the gate, 3: the units are made, 4: the captain has fallen, 5: the village's
// troop is ordered) and stage (1: on the road, 2: at the gate), so a saved game goes on where it
// stood.
"s01_p1"
{
  INT stage
  INT way_box
  INT way
  INT zera
  INT brul
  INT captain
  INT soldier
  INT archer
  INT gate
  INT roul
  INT merc
  INT barracks
  INT scene
  INT arrival

  // The date is set once; the fog, name and description each time the script starts again, as it
  // does after a saved game is loaded.
  INIT
  {
    // The party comes up the western road; the enemy captain waits before the keep's gate with his
    // infantry, who follow him in formation, and an archer guarding him. Made once (flag 3): a
    // saved game brings its own units back.
    IF (FUNC("get_scenario_bit_flag", 3) == 0)
    {
      zera = FUNC("add_unit", "ZERA_OF_VOL", "FRENCH")
      FUNC("set_unit_pos", zera, 6000.0, 15000.0, 141.0)
      FUNC("set_unit_dir", zera, 0)
      brul = FUNC("add_unit", "BRUL_DE_KOVS", "FRENCH")
      FUNC("set_unit_pos", brul, 6250.0, 15160.0, 142.0)
      FUNC("set_unit_dir", brul, 0)
      FUNC("set_main_character", zera, 1)
      FUNC("set_main_character", brul, 2)
      // The heroes are generals: the HUD shows them in its party row.
      FUNC("set_unit_ranking", zera, "GENERAL")
      FUNC("set_unit_ranking", brul, "GENERAL")
      captain = FUNC("add_unit", "ENGLISH_CAPTAIN", "ENGLISH")
      FUNC("set_unit_pos", captain, 9000.0, 19900.0, 441.0)
      FUNC("set_unit_dir", captain, 270)
      FUNC("set_unit_ranking", captain, "CAPTAIN")
      soldier = FUNC("add_unit", "ENGLISH_LIGHT_INFANTRY", "ENGLISH")
      FUNC("set_unit_pos", soldier, 8800.0, 19800.0, 414.0)
      FUNC("set_unit_dir", soldier, 270)
      ACTION("give_order", soldier, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      soldier = FUNC("add_unit", "ENGLISH_LIGHT_INFANTRY", "ENGLISH")
      FUNC("set_unit_pos", soldier, 9200.0, 19800.0, 415.0)
      FUNC("set_unit_dir", soldier, 270)
      ACTION("give_order", soldier, "FOLLOW_FORMATION", 1, 1, captain, 0, 0, 0, 0)
      archer = FUNC("add_unit", "MER_EX_ARCHER", "ENGLISH")
      FUNC("set_unit_pos", archer, 9000.0, 20100.0, 467.0)
      FUNC("set_unit_dir", archer, 270)
      ACTION("give_task", archer, "DEFEND_UNIT", 1, captain, 0, 0, 0)
      // Each hero sets out with two healing potions and a quiver of 20 arrows; a chest with a bag of
      // gold waits on the village square, east of its middle: off the way the village's troop takes
      // north and off the lanes, where it would stop those who walk them.
      FUNC("give_item_to_unit", "POTION_HEAL", 0, 2, zera)
      FUNC("give_item_to_unit", "ARROW", 0, 20, zera)
      FUNC("give_item_to_unit", "POTION_HEAL", 0, 2, brul)
      FUNC("give_item_to_unit", "ARROW", 0, 20, brul)
      FUNC("add_item_box", "CHEST", "square_chest", 10660.0, 12440.0, 120.0, 0, "K4_LGOLDBAG")
      FUNC("set_scenario_bit_flag", 3, 1)
    }
    IF (FUNC("get_scenario_bit_flag", 1) == 0)
    {
      FUNC("set_game_start_date", 1415, 6, 21, 1080, 0, 1440)
      FUNC("set_relation_status", "FRENCH", "ENGLISH", 0)
      FUNC("set_relation_status", "FRENCH", "MERCEN", 3)
      FUNC("set_relation_status", "ENGLISH", "MERCEN", 3)
      FUNC("set_territory_nation", "Village", "FRENCH")
    }
    FUNC("set_fog_distance", 1800)
    stage = FUNC("get_scenario_stage")
    // The script's units, found again each time it starts (the captain by his name: the keep's
    // garrison has a captain of its own).
    zera = FUNC("search_unit_by_code", "ZERA_OF_VOL")
    brul = FUNC("search_unit_by_code", "BRUL_DE_KOVS")
    captain = FUNC("search_unit_by_name", "English captain")
    SCRIPT("SCRIPT\SCENARIO\s01_shared.SCE")
    FUNC("set_scenario_name", "[3")
    FUNC("set_scenario_description", "[4")
  }

  // Arrival, once: the two objectives are set, and the scene at the keep's gate is due.
  ID 1
  {
    IF (FUNC("get_scenario_bit_flag", 1) == 0)
    {
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[5")
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[6")
      // Both come up on the HUD's list labelled new.
      FUNC("set_end_condition_des_2", 1, "[5")
      FUNC("set_end_condition_des_2", 2, "[6")
      FUNC("set_scenario_bit_flag", 1, 1)
      FUNC("set_scenario_stage", 1)
      stage = 1
      // The arrival scene follows, last in the pass.
      arrival = 1
    }
  }

  // On the road to the keep's gate.
  ID 2
  {
    // The soldier by the village stands bound until the hero frees him, and the two sellswords on
    // the road can be hired: set once their scenes have brought them, marked by their interact
    // stage, which a saved game keeps.
    roul = FUNC("search_unit_by_name", "Soldier Roul")
    IF (roul != 0 && FUNC("get_interact_stage", roul) == 0)
    {
      FUNC("set_prisoner", roul, 1)
      FUNC("set_interact_stage", roul, 1)
    }
    merc = FUNC("search_unit_by_name", "Sellsword Grim")
    IF (merc != 0 && FUNC("get_interact_stage", merc) == 0)
    {
      FUNC("set_can_bribe_flag", merc, 1)
      FUNC("set_interact_stage", merc, 1)
    }
    merc = FUNC("search_unit_by_name", "Archer Voss")
    IF (merc != 0 && FUNC("get_interact_stage", merc) == 0)
    {
      FUNC("set_can_bribe_flag", merc, 1)
      FUNC("set_interact_stage", merc, 1)
    }
    // The captain's fall wins the second objective.
    IF (FUNC("get_scenario_bit_flag", 4) == 0 && FUNC("is_unit_dead_by_name", captain, "English captain") == 1)
    {
      FUNC("set_scenario_bit_flag", 4, 1)
      FUNC("set_end_condition_finish", 2, "WIN")
    }
    // Both heroes fallen: the scenario is lost.
    IF (FUNC("is_unit_dead_by_name", zera, "Zera of Vol") == 1 && FUNC("is_unit_dead_by_name", brul, "Brul de Kovs") == 1)
    {
      FUNC("call_gameover_msg", "[7")
      FUNC("set_game_finish", "LOSE")
    }
    // The party nears the village: its shop sells the potions (sale list 1), its office the
    // village's recruits (recruit list 1) to its barracks, and the barracks send out a captain
    // (unit type 15, FRENCH_CAPTAIN) with six soldiers (type 10, FRENCH_LIGHT_INFANTRY). Once.
    IF (FUNC("get_scenario_bit_flag", 5) == 0 && FUNC("is_unit_dead", zera) == 0 && FUNC("get_distance", zera, 10500, 12500, 150) >= 0 && FUNC("get_distance", zera, 10500, 12500, 150) < 2500)
    {
      barracks = FUNC("search_facility_by_name", "Village barracks")
      FUNC("shop_set_sell_item_list", FUNC("search_facility_by_name", "Village shop"), 1)
      FUNC("barrack_set_recruit_list", FUNC("search_facility_by_name", "Village recruiting office"), barracks, 1, 0)
      // The captain leads his men out of the yard to the square's south side, clearing the yard
      // for the next man.
      FUNC("facility_barrack_add_leader_order", barracks, "MOVE_TO_TARGET", 5, 0, 10900, 11700, 150, 0, 60000)
      FUNC("facility_barrack_add_leader", barracks, 15, 51, 2, "Captain Hugues", "Hugues")
      FUNC("facility_barrack_add_member", barracks, 10, 51, 6, 1)
      FUNC("set_scenario_bit_flag", 5, 1)
    }
    // A hero at the gate (the middle of the south wall's gap) ends the part: part 2 begins there.
    gate = 0
    IF (FUNC("is_unit_dead", zera) == 0 && FUNC("get_distance", zera, 9000, 20300, 470) >= 0 && FUNC("get_distance", zera, 9000, 20300, 470) < 300)
    {
      gate = 1
    }
    IF (FUNC("is_unit_dead", brul) == 0 && FUNC("get_distance", brul, 9000, 20300, 470) >= 0 && FUNC("get_distance", brul, 9000, 20300, 470) < 300)
    {
      gate = 1
    }
    IF (stage == 1 && gate == 1)
    {
      SPEAKER: "ZERA_OF_VOL"
      DIALOG("add_dialog", FUNC("search_unit_by_code", "ZERA_OF_VOL"), "[2")
      FUNC("set_scenario_bit_flag", 2, 1)
      FUNC("set_scenario_stage", 2)
      stage = 2
      FUNC("backup_bit_flag")
      FUNC("change_scenario_step", 2)
    }
    // The arrival scene, once, after the checks above so its waits hold none of them back.
    IF (arrival == 1)
    {
      arrival = 0
      // Through black to the enemy captain at the gate, over to the heroes when they answer him,
      // along the road up the valley, and back behind Zera through black; a scene that cannot start
      // plays nothing. Escape skips it through black: the lines and the track end at once. The
      // script's first pass runs behind the part's load screen, which then gives the camera to the
      // hero: the scene starts half a second into play (the game clock stands still behind a load
      // screen), from the view behind him.
      WAIT
      {
        FUNC("pause_script", 500)
      }
      WAIT
      {
        scene = FUNC("start_cut_scene_2", 0, 1, captain, 700, 90, 20, 1)
      }
      IF (scene == 1)
      {
        FUNC("set_end_cut_scene_type", 1)
        // The arrival conversation: the keep's captain calls out, the camera turns to the heroes,
        // Zera answers, then Brul, who asks the way on.
        WAIT { DIALOG("add_dialog", FUNC("search_unit_by_code", "ENGLISH_CAPTAIN"), "[8") }
        WAIT
        {
          FUNC("change_camera_in_cut_scene", 1, zera, 450, 0, 15)
        }
        WAIT { DIALOG("add_dialog", FUNC("search_unit_by_code", "ZERA_OF_VOL"), "[9") }
        WAIT { DIALOG("add_dialog", FUNC("search_unit_by_code", "BRUL_DE_KOVS"), "[1") }
        WAIT { way_box = DIALOG("add_choice_dialog", FUNC("search_unit_by_code", "BRUL_DE_KOVS"), "[11", "[12", 1, "[13", 1) }
        // The answer taken: 1 the gate, 2 the village.
        way = DIALOG("get_choice", way_box)
        DIALOG("del_all_dialog")

        // The road up the valley, unless Escape has already ended the scene.
        IF (FUNC("is_cut_scene_finished", 1) == 0)
        {
          WAIT
          {
            FUNC("start_cut_scene_camera", zera, "valley_road", 0, 1.0, 0, 0)
          }
        }
        WAIT
        {
          FUNC("end_cut_scene_2", 0, 1)
        }
        WAIT
        {
          FUNC("is_cut_scene_finished")
        }
        FUNC("turn_camera")
      }
    }
    EXIT
  }
}
