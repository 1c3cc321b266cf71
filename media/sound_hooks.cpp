/*
 * Wraps the settings, state and clock hooks in null checks, so these may be called before the
 * application sets them. The trigger, voice and music hooks have no wrapper here and need their
 * own check.
 */
#include "media/sound_hooks.h"

#include "foundation/misc.h"

SoundHooks sound_hooks;

SoundSettings sound_settings() {
  return sound_hooks.settings ? sound_hooks.settings() : SoundSettings{};
}

int sound_app_state() {
  return sound_hooks.app_state ? sound_hooks.app_state() : 0;
}

uint32_t sound_frame_clock() {
  return sound_hooks.frame_clock ? sound_hooks.frame_clock() : Misc::now_ms();
}

uint32_t sound_frame_elapsed() {
  return sound_hooks.frame_elapsed ? sound_hooks.frame_elapsed() : 0;
}

uint32_t sound_game_clock() {
  return sound_hooks.game_clock ? sound_hooks.game_clock() : Misc::now_ms();
}
