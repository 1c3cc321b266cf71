// Scenario 1, part 2: the gate is broken and the captain must fall.
"s01_p2"
{
  INT stage
  INT hour

  INIT
  {
    stage = FUNC("get_scenario_stage")
    SCRIPT("script\scenario\S01_SHARED.sce")
  }

  ID 1
  {
    SPEAKER: "ZERA_OF_VOL"
    WAIT
    {
      DIALOG("add_dialog", "[1")
    }
    IF (FUNC("get_game_hour") >= 18.0 || stage > 1)
    {
      DIALOG("add_dialog", "[3")
    }
    ELSE
    {
      DIALOG("add_dialog", "[2")
    }
    GOTO: 2
  }

  ID 2
  {
    FUNC("set_scenario_stage", 2)
    EXIT
  }
}
