"loops"
{
  INT n
  STRING t
  INIT { t = FUNC("format_string", "%1d", 3) }
  ID 1
  {
    n = (n + 1)
    t = (t + "ab")
    IF (n > 5) { GOTO: 2 } ELSE IF (n == 3) { SCRIPT("inc.SCE") } ELSE { GOTO: 1 }
  }
  ID 2 { WAIT { FUNC("pause_script", 0) } n = (2 ^ 40) EXIT }
}
