// Scenario 5, part 1: the name and briefing shown before the part starts.
"s05_p1_des"
{
  INIT
  {
    FUNC("set_scenario_name", "[1")
    FUNC("set_scenario_description", "[2")
  }

  ID 1
  {
    EXIT
  }
}
