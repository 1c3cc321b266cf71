#include "items/throw_item_array.h"

#include "foundation/error_reporter.h"

ThrowItemArray throw_item_array;

int32_t ThrowItemArray::add(int32_t, int32_t) {
  static bool said = false;
  if (!said) {
    said = true;
    error_reporter.note("ThrowItemArray::add: projectiles are not built yet; a shot launches nothing");
  }
  return 0;
}

void ThrowItemArray::retarget(int32_t, int32_t, int32_t, const D3DVECTOR&, const D3DVECTOR&) {}
