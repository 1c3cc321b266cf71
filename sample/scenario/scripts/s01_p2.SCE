// Scenario 1, part 2: at the keep's gate. Part 1's flags come over through the flag backup; the
// gate breaks, the captain falls, and with both objectives won the game declares the victory.
// Stage 1: the objectives stand again; stage 2: both are won.
"s01_p2"
{
  INT stage

  INIT
  {
    FUNC("set_fog_distance", 1800)
    stage = FUNC("get_scenario_stage")
    SCRIPT("script\scenario\S01_SHARED.sce")
  }

  // The objectives of part 1 stand again, open.
  ID 1
  {
    IF (stage == 0)
    {
      FUNC("restore_bit_flag")
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[4")
      FUNC("set_end_condition_des", FUNC("add_end_condition"), "[5")
      FUNC("set_scenario_stage", 1)
      stage = 1
      // The gate must fall within five minutes: the countdown panel over the count time.
      FUNC("set_scenario_count_time")
      FUNC("set_kill_citizen_limit", 300)
      FUNC("start_kill_interface", 3)
      SPEAKER: "ZERA_OF_VOL"
      IF (FUNC("get_scenario_bit_flag", 2) == 1)
      {
        WAIT
        {
          DIALOG("add_dialog", "[1")
        }
      }
      IF (FUNC("get_game_hour") >= 18.0)
      {
        DIALOG("add_dialog", "[3")
      }
      ELSE
      {
        DIALOG("add_dialog", "[2")
      }
    }
  }

  // The ram breaks the gate, then the captain falls.
  ID 2
  {
    IF (stage == 1)
    {
      WAIT
      {
        FUNC("pause_script", 1500)
      }
      FUNC("set_end_condition_finish", 1, "WIN")
      FUNC("end_kill_interface")
      DIALOG("add_dialog", "[6")
      WAIT
      {
        FUNC("pause_script", 1500)
      }
      FUNC("set_end_condition_finish", 2, "WIN")
      DIALOG("add_dialog", "[7")
      FUNC("set_scenario_stage", 2)
      stage = 2
    }
    EXIT
  }
}
