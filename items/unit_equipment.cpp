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

bool UnitEquipment::equip(int16_t, int16_t, int16_t, int32_t, const int32_t*) {
  static bool said = false;
  if (!said) {
    said = true;
    error_reporter.note("UnitEquipment::equip: items in equipment are not built yet; nothing is taken");
  }
  return false;
}
