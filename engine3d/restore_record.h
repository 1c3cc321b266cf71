// A device-loss record: whoever holds default-pool resources registers one with the render device,
// whose reset calls it with phase 0 (release) before and phase 1 (recreate) after the reset.
#pragma once

#include <cstdint>

class RenderDevice;

struct RestoreRecord {
  using Callback = void (*)(void* owner, int32_t phase, int32_t value);

  Callback callback;
  void* owner;
  int32_t value;
  RenderDevice* device;  // the device the record is linked into, null when unlinked
  RestoreRecord* next;
  RestoreRecord* prev;

  void init(Callback fn, void* owner_object, int32_t record_value);
  void clear() { device = nullptr; }
};
