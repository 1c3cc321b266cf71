// Scenario 1, part 1: the heroes ride into the valley at dusk and meet the captain at the keep.
// Its progress is kept in the part's flags (1: the objectives stand, 2: the party reached the gate)
// and stage (1: on the road, 2: at the gate), so a saved game goes on where it stood.
"s01_p1"
{
  INT stage

  // The date is set once; the fog, name and description each time the script starts again, as it
  // does after a saved game is loaded.
  INIT
  {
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
    SCRIPT("SCRIPT\SCENARIO\s01_shared.SCE")
    FUNC("set_scenario_name", "[3")
    FUNC("set_scenario_description", "[4")
  }

  // Arrival: the two objectives are set, once.
  ID 1
  {
    IF (FUNC("get_scenario_bit_flag", 1) == 0)
    {
      SPEAKER: "BRUL_DE_KOVS"
      WAIT
      {
        DIALOG("add_dialog", "[1")
      }
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[5")
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[6")
      FUNC("set_scenario_bit_flag", 1, 1)
      FUNC("set_scenario_stage", 1)
    }
  }

  // On the road: a short ride, then the party stands at the gate, in part 2.
  ID 2
  {
    stage = FUNC("get_scenario_stage")
    IF (stage == 1)
    {
      SPEAKER: "ZERA_OF_VOL"
      WAIT
      {
        DIALOG("add_dialog", "[2")
        FUNC("pause_script", 3000)
      }
      FUNC("set_scenario_bit_flag", 2, 1)
      FUNC("set_scenario_stage", 2)
      FUNC("backup_bit_flag")
      FUNC("change_scenario_step", 2)
    }
    EXIT
  }
}
