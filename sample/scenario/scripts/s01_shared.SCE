// Shared by both parts of scenario 1: the party's greeting when a part begins.
"s01_shared"
{
  STRING hero

  INIT
  {
    hero = "ZERA_OF_VOL"
    SPEAKER: "ZERA_OF_VOL"
    DIALOG("add_dialog", FUNC("search_unit_by_code", hero), "[1")
  }

  ID 1
  {
    EXIT
  }
}
