/*
 * Counts the saved-bar requests and keeps the slot of the latest quick load, without loading
 * anything itself.
 */
#include "screens/quick_save_interface.h"

#include "foundation/error_reporter.h"
#include "screens/short_message_interface.h"

QuickSaveInterface quick_save_interface;

namespace {

constexpr const char* NO_CONFIRMATION = "Quick load needs its confirmation, which is not built yet.";

}  // namespace

void QuickSaveInterface::free() {
  saved_bar_count = 0;
  load_slot = nullptr;
}

void QuickSaveInterface::open(int32_t mode, GameFile* slot) {
  if (mode == SAVED_BAR) {
    ++saved_bar_count;
    return;
  }
  if (mode != LOAD_CONFIRMATION) return;
  load_slot = slot;
  // The slot is stored on each request, but the message and note go out once, as free leaves this
  // flag set.
  if (load_refusal_said) return;
  load_refusal_said = 1;
  short_message_interface.add_message(NO_CONFIRMATION, 0, 0);
  error_reporter.note("%s", NO_CONFIRMATION);
}
