// The quick save interface screen (global `quick_save_interface`): the bar that tells a quick save
// was written (mode 0) and the confirmation a quick load asks before it loads (mode 1). Neither is
// built yet: `open` keeps what it was given, and a quick load says once that its confirmation is
// missing.
#pragma once

#include <cstdint>

class GameFile;

class QuickSaveInterface {
 public:
  static constexpr int32_t SAVED_BAR = 0;
  static constexpr int32_t LOAD_CONFIRMATION = 1;

  void build() {}
  void free();
  // Mode 0 after a quick save; mode 1 with the quick-save slot to load.
  void open(int32_t mode, GameFile* slot = nullptr);

  // Times the quick-save bar was asked for, and the slot the quick load handed over (null none).
  int32_t saved_bar_count = 0;
  GameFile* load_slot = nullptr;
  uint8_t load_refusal_said = 0;
};

extern QuickSaveInterface quick_save_interface;
