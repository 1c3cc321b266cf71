#include "control/critical_attack_display.h"

CriticalAttackDisplay critical_attack_display;
