// Every construct of the script grammar, once at least: the golden dump beside it pins the tree.
"every_construct"
{
  INT count
  FLOAT speed
  STRING words
  VECTOR place

  INIT
  {
    count = 3
    speed = -2.5
    words = "a text"
    place = XYZ(1, 2.5, -3)
    SCRIPT("every_include.SCE")
    speed = FUNC("get_game_hour")
  }

  RESET
  {
    count = (count + 1 * 2 ^ 2 - (7 / 2))
  }

  ID 1
  {
    SPEAKER: "ZERA_OF_VOL"
    UNIT: "BRUL_DE_KOVS"
    OBJECT: "NO_SUCH_ITEM"
    WAIT
    {
      DIALOG("add_dialog", "[1", 0)
      count = FUNC("random_number", 10)
    }
    CHOICE { "[2", "[3", }
    IF (count >= 2 && words != "b" || place == XYZ(0, 0, 0))
    {
      INT inner
      inner = count
      CAMERA("start_cut_scene_camera", 1)
    }
    ELSE IF (speed < 1.0)
    {
      ACTION("give_order", 1, "move_to_target", 100, 0, 200)
    }
    ELSE
    {
      ACTION("give_task", 1, "SPECIAL7")
      ACTION("give_team_task", 1, "follow_unit")
    }
    ID 2
    {
      GOTO: 3
    }
  }

  ID 3
  {
    ELSE
    {
      words = SCRIPT("every_include.SCE")
    }
    EXIT
  }
}
