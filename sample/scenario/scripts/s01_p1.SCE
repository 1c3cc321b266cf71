// Scenario 1, part 1: the heroes arrive in the valley and meet the captain at the keep.
"s01_p1"
{
  INT stage

  INIT
  {
    FUNC("set_game_start_date", 1415, 6, 21, 720, 0, 1440)
    FUNC("set_relation_status", "FRENCH", "ENGLISH", 0)
    FUNC("set_relation_status", "FRENCH", "MERCEN", 3)
    FUNC("set_relation_status", "ENGLISH", "MERCEN", 3)
    FUNC("set_territory_nation", "Village", "FRENCH")
    stage = FUNC("get_scenario_stage")
    SCRIPT("SCRIPT\SCENARIO\s01_shared.SCE")
  }

  ID 1
  {
    SPEAKER: "BRUL_DE_KOVS"
    WAIT
    {
      DIALOG("add_dialog", "[1")
    }
    IF (stage == 0)
    {
      FUNC("set_scenario_stage", 1)
      GOTO: 2
    }
  }

  ID 2
  {
    SPEAKER: "ZERA_OF_VOL"
    WAIT
    {
      DIALOG("add_dialog", "[2")
    }
    EXIT
  }
}
