#include "items/unit_equipment.h"

#include "foundation/error_reporter.h"

int32_t UnitEquipment::stat_bonus(int32_t code, int32_t) const {
  static bool said = false;
  if (!said) {
    said = true;
    error_reporter.note(
        "UnitEquipment::stat_bonus: items in equipment are not built yet; no item gives a bonus");
  }
  return code == MORALE_DROP ? 100 : 0;
}
