#include "control/critical_attack_display.h"

#include "foundation/error_reporter.h"

CriticalAttackDisplay critical_attack_display;

void CriticalAttackDisplay::pick_combo() {
  if (told_) return;
  told_ = true;
  error_reporter.note("CriticalAttackDisplay::pick_combo: critical combos are not built yet");
}
