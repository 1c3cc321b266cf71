/*
 * Plays named effects from two banks under one numbering, at once or through a per-frame mix. init
 * opens the own bank and builds one slot per effect; request files volume and pan in the slot, and
 * mix later plays what the free voices allow, then empties the slots. `played` carries over from
 * one mix to the next, so that effects take turns when voices are scarce.
 */
#include "media/sound_effects.h"

#include <cstdio>

#include "foundation/mem.h"
#include "foundation/misc.h"
#include "media/audio.h"
#include "media/media_imports.h"

SoundEffects se;

SoundEffects::~SoundEffects() {
  deinit();
  pack.close();
}

bool SoundEffects::switched_on() const {
  return media_imports.sound_settings().sound_effects != 0;
}

void SoundEffects::init() {
  // Dropping the earlier tables first lets init run again without leaking them.
  deinit();
  player = &audio;
  player_bank = &audio.bank;
  enabled = audio.ds_present ? 1 : 0;
  if (enabled) {
    // Without its own bank the mixer plays only the wave player's effects.
    if (Misc::file_exists(BANK)) pack.open(BANK, 1, 0);
    build_table();
    clear_requests();
  }
  initialised = 1;
}

void SoundEffects::deinit() {
  if (!initialised) return;
  initialised = 0;
  if (!enabled) return;
  if (slots) mem_del(slots);
  if (played) mem_del(played);
  slots = nullptr;
  played = nullptr;
  total = own_count = bank_count = 0;
  active_count = 0;
  pack.close();
}

// Own entries come first, then the player's bank. With 3 own entries, bank entry 2 is effect 5 and
// sits in slots[4]. Only own slots get a wave pointer, which is how play and play_now tell the two
// kinds apart.
void SoundEffects::build_table() {
  own_count = pack.is_open() ? pack.entry_count() : 0;
  bank_count = player_bank && player_bank->is_open() ? player_bank->entry_count() : 0;
  total = own_count + bank_count;
  // At least one element is allocated, so the pointers do not depend on a zero-size request.
  const size_t n = total > 0 ? static_cast<size_t>(total) : 1;
  slots = static_cast<LoudestFour*>(mem_get_zero(sizeof(LoudestFour) * n));
  played = static_cast<uint8_t*>(mem_get_zero(n));
  for (int32_t i = 1; i <= own_count; ++i) {
    LoudestFour& s = slots[i - 1];
    s = LoudestFour{};
    s.wave = pack.load(i);
    s.wave_size = pack.size(i);
    s.bank_entry = static_cast<int16_t>(i);
  }
  for (int32_t j = 1; j <= bank_count; ++j) {
    LoudestFour& s = slots[own_count + j - 1];
    s = LoudestFour{};
    s.bank_entry = static_cast<int16_t>(j);
  }
}

// The own bank is searched first, so it wins when both hold the name.
int32_t SoundEffects::find(const char* name) {
  if (!enabled || !name) return 0;
  if (pack.is_open())
    if (const int i = pack.find(name)) return i;
  if (player_bank && player_bank->is_open())
    if (const int j = player_bank->find(name)) return own_count + j;
  return 0;
}

void SoundEffects::play(LoudestFour& slot, const LoudestFour::Request& r) {
  const int32_t attenuation = Audio::to_ds_volume(r.volume);
  if (slot.wave) {
    char name[64];
    const ResPackEntry* e = pack.entry(slot.bank_entry);
    std::snprintf(name, sizeof name, "%s in %s", e ? e->name : "?", BANK);
    player->play_wave_memory(slot.wave, slot.wave_size, attenuation, r.pan, name);
  } else {
    player->play_wave_index(slot.bank_entry, attenuation, r.pan);
  }
}

// Skips the slots and the voice count of mix, and hands back the player's own answer.
int32_t SoundEffects::play_now(const char* name, int32_t volume, int32_t pan) {
  if (!switched_on()) return 0;
  const int32_t effect = find(name);
  if (!effect) return 0;
  LoudestFour& slot = slots[effect - 1];
  const int32_t attenuation = Audio::to_ds_volume(volume);
  if (slot.wave) return player->play_wave_memory(slot.wave, slot.wave_size, attenuation, pan, name);
  return player->play_wave_index(slot.bank_entry, attenuation, pan);
}

void SoundEffects::request(const char* name, int32_t volume, int32_t pan) {
  if (!enabled || !switched_on() || volume < MIN_VOLUME) return;
  // An unknown name becomes 0 here, which request_index turns away.
  request_index(find(name), volume, pan);
}

void SoundEffects::request_index(int32_t effect, int32_t volume, int32_t pan) {
  if (!enabled || !switched_on() || volume < MIN_VOLUME || effect < 1 || effect > total) return;
  slots[effect - 1].insert(volume, pan);
}

void SoundEffects::clear_requests() {
  for (int32_t i = 0; i < total; ++i) slots[i].clear();
}

// With 5 free voices, effects holding 4, 1 and 2 requests want 7, so each plays only its loudest;
// 7 free voices would play them all, and 2 would make them take turns.
void SoundEffects::mix() {
  if (!enabled || !switched_on()) {
    // Requests filed before the switch went off are dropped, so they don't sound late when it
    // comes back on.
    if (enabled) clear_requests();
    return;
  }
  int free_voices = player->reap_buffers();
  int requesting = 0, requests = 0;
  active_count = 0;
  for (int32_t i = 0; i < total; ++i) {
    if (slots[i].count) ++requesting, requests += slots[i].count;
    // Effects that played last time are listed even without a request, so that their flag gets
    // reset below.
    if ((slots[i].count || played[i]) && active_count < ACTIVE_MAX)
      active[active_count++] = static_cast<int16_t>(i);
  }
  if (requests <= free_voices) {
    for (int a = 0; a < active_count; ++a) {
      LoudestFour& s = slots[active[a]];
      played[active[a]] = 0;
      for (int16_t r = s.count; r-- > 0;) {
        play(s, s.requests[r]);
        ++played[active[a]];
      }
    }
  } else if (requesting > free_voices) {
    // Not even one effect each: take turns, passing over what played last frame.
    int from = 0;
    for (int a = 0; a < active_count; ++a)
      if (active[a] >= last_served) {
        from = a;
        break;
      }
    for (int k = 0; k < active_count && free_voices > 0; ++k) {
      // Starts one past the last served: with active slots 2, 5 and 9 and last_served 5, the order
      // is 9, 2, 5.
      const int a = (from + 1 + k) % active_count;
      const int16_t i = active[a];
      LoudestFour& s = slots[i];
      if (!s.count || played[i]) {
        // Clearing the flag makes this effect eligible again at the next mix; it uses no voice
        // now.
        played[i] = 0;
        continue;
      }
      play(s, s.requests[s.loudest()]);
      played[i] = 1;
      --free_voices;
      last_served = i;
    }
  } else {
    for (int a = 0; a < active_count; ++a) {
      LoudestFour& s = slots[active[a]];
      played[active[a]] = 0;
      if (s.count) {
        play(s, s.requests[s.loudest()]);
        played[active[a]] = 1;
      }
    }
  }
  clear_requests();
}
