/*
 * Halts the units for a frozen battle; with end_orders they also lose their queues and get the
 * same idle task before being stopped.
 */
#include "screens/battle_freeze.h"

#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_task.h"

UnitTask freeze_task() {
  UnitTask task;
  task.init(UnitTask::IDLE, 127, 1, 0, 0, 0);
  return task;
}

void freeze_units(bool end_orders, int32_t skip) {
  const UnitTask task = freeze_task();
  for (int32_t recno = unit_array.size(); recno >= 1; --recno) {
    if (recno == skip || unit_array.is_deleted(recno)) continue;
    Unit* unit = unit_array[recno];
    if (!unit) continue;
    if (end_orders) {
      if (unit->action_queue) {
        // The running action is ended through its unit before the queue holding it is deleted.
        if (unit->action_queue->current.type) unit->action_queue->end_current(*unit);
        unit->action_queue.reset();
      }
      unit->set_task(task);
    }
    unit->stop();
  }
}
