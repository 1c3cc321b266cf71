/*
 * Fills a device-loss record as unlinked, leaving next and prev unset.
 */
#include "engine3d/restore_record.h"

void RestoreRecord::init(Callback fn, void* owner_object, int32_t record_value) {
  callback = fn;
  owner = owner_object;
  value = record_value;
  device = nullptr;
}
