/*
 * Plays effects on a fixed pool of channels, each owning one 3D source. The key and id calls
 * resolve to a SoundInfo and hand it to start(), which needs a free channel; trigger sounds take
 * their own path because they may take over a busy one. A channel is free while its source has no
 * buffer queued, so ended one-shots stay occupied until reap_channels() hands them back. init()
 * creates the sources that all playback depends on, and deinit() gives them up.
 */
#include "media/sound_man.h"

#include "media/media_imports.h"
#include "media/sound_3d.h"
#include "media/sound_info.h"
#include "media/sound_res.h"

SoundMan sound_man;

namespace {

float distance_sq(const float* a, const D3DVECTOR& b) {
  const float dx = a[0] - b.x, dy = a[1] - b.y, dz = a[2] - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Rewrites the settings a source keeps from its last sound, so a reused channel does not inherit
// looping, gain or distance values from it.
void apply_entry(Sound3dSource* s, const SoundInfo& info, float gain) {
  s->set_looping(info.loops());
  s->set_gain(gain);
  s->set_max_distance(info.max_distance);
  s->set_reference_distance(info.reference_distance);
  s->set_rolloff(info.rolloff);
  s->set_relative(0);
}

}  // namespace

SoundMan::~SoundMan() {
  deinit();
}

// Running deinit() first lets init() be called again without losing the sources created earlier.
void SoundMan::init() {
  deinit();
  for (auto& s : streams) s = sound_3d.create_source();
  for (auto& c : channels) {
    c = SoundChannel{};
    c.source = sound_3d.create_source();
  }
  // Comes last because set_volume() skips channels that have no source yet.
  set_volume(media_imports.sound_settings().effect_volume);
}

void SoundMan::deinit() {
  if (!sound_3d.is_open()) {
    // The layer has already released every source.
    for (auto& s : streams) s = nullptr;
    for (auto& c : channels) c.source = nullptr;
    return;
  }
  for (auto& s : streams) {
    if (!s) continue;
    s->flush();
    sound_3d.free_source(s);
    s = nullptr;
  }
  for (auto& c : channels) {
    if (!c.source) continue;
    c.stop();
    sound_3d.free_source(c.source);
    c.source = nullptr;
  }
}

// Table ids and voice ids share one number space. With 500 table entries, id 500 is the last
// entry, 501 to 16384 give null, and 16385 goes to the dialog voices.
SoundInfo* SoundMan::entry_of(int32_t sound_id) const {
  if (sound_id <= 0) return nullptr;
  // Ids above VOICE_BASE name the dialog voices.
  if (sound_id > SoundRes::VOICE_BASE) return media_imports.dialog_voice(sound_id);
  if (sound_id > sound_res.count) return nullptr;
  return sound_res[static_cast<int16_t>(sound_id)];
}

// Answers a 1-based number so that 0 can mean that all channels are taken; callers subtract 1 to
// index `channels`.
int16_t SoundMan::find_free_channel() const {
  for (int i = 0; i < CHANNELS; ++i)
    if (channels[i].source && channels[i].source->buffers_queued() == 0) return static_cast<int16_t>(i + 1);
  return 0;
}

// Everything that can refuse the sound is checked before a channel is touched, so a result of 0
// leaves the channels as they were. Unlike play_trigger_sound(), it never takes over a busy
// channel.
int16_t SoundMan::start(SoundInfo* info, const D3DVECTOR* position, int32_t play_volume,
                        bool interface_sound) {
  if (!sound_3d.listener || !info) return 0;
  Sound3dBuffer* buffer = info->buffer();
  if (!buffer) return 0;
  const int16_t n = find_free_channel();
  if (!n) return 0;
  SoundChannel& c = channels[n - 1];
  // The channel may still carry the tag of a trigger sound it played earlier.
  c.set_tag(0);
  c.source->queue_buffer(buffer);
  const D3DVECTOR at = position ? *position : sound_3d.listener->position;
  c.source->set_position(at.x, at.y, at.z);
  // Remembered so that set_volume() can work out the gain again while the sound plays.
  c.sound_gain = info->gain;
  c.interface_sound = interface_sound ? 1 : 0;
  // Volume is a percentage and gain a factor: volume 50 with gain 0.8 gives 50 * 0.8 * 0.01 = 0.4.
  apply_entry(c.source, *info, static_cast<float>(play_volume) * info->gain * 0.01f);
  c.set_sound_id(info->sound_id);
  c.source->play();
  ++info->starts;
  return n;
}

int16_t SoundMan::play_sound(const char* key) {
  if (!sound_3d.listener) return 0;
  return start(sound_res.find(key), nullptr, volume, false);
}

int16_t SoundMan::play_interface_sound(const char* key) {
  if (!sound_3d.listener) return 0;
  // Takes its level from the settings instead of `volume`, and the flag makes set_volume() pass
  // over it while it plays.
  return start(sound_res.find(key), nullptr, media_imports.sound_settings().effect_volume, true);
}

int16_t SoundMan::play_sound_at(const char* key, D3DVECTOR position) {
  if (!sound_3d.listener || media_imports.app_state() == LOADING_STATE) return 0;
  return start(sound_res.find(key), &position, volume, false);
}

int16_t SoundMan::play_sound_id_at(int32_t sound_id, D3DVECTOR position) {
  if (!sound_3d.listener || sound_id == 0 || media_imports.app_state() == LOADING_STATE) return 0;
  return start(entry_of(sound_id), &position, volume, false);
}

int16_t SoundMan::play_sound_id(int32_t sound_id) {
  if (!sound_3d.listener || sound_id == 0 || media_imports.app_state() == LOADING_STATE) return 0;
  return start(entry_of(sound_id), nullptr, volume, false);
}

bool SoundMan::play_trigger_sound(int16_t trigger, const SoundTriggerInfo& t) {
  SoundInfo* info = entry_of(t.sound_id);
  if (!sound_3d.listener || !info) return false;
  // With an expiry of 0 a sound still playing at the very same position settles the request, so
  // repeated triggers do not pile up copies.
  if (t.expiry == 0 && is_playing_at(t.position)) return true;
  const D3DVECTOR& l = sound_3d.listener->position;
  const float at[3] = {t.position.x, t.position.y, t.position.z};
  // Both sides are squared, which saves a square root: at distance 30 with radius 20, 900 > 400
  // and the sound is skipped. A radius of 0 means no limit.
  if (t.radius != 0 && distance_sq(at, l) > t.radius * t.radius) return true;
  int16_t n = find_free_channel();
  if (!n) {
    // With no channel free, the one whose source is farthest from the listener is given up. The >=
    // lets a source right at the listener qualify too, and on a tie the higher channel wins.
    float best = 0;
    for (int i = 0; i < CHANNELS; ++i) {
      if (!channels[i].source) continue;
      const float d = distance_sq(channels[i].source->position, l);
      if (d >= best) {
        best = d;
        n = static_cast<int16_t>(i + 1);
      }
    }
    if (n) channels[n - 1].stop();
  }
  Sound3dBuffer* buffer = info->buffer();
  if (!buffer || !n) return false;
  SoundChannel& c = channels[n - 1];
  c.source->queue_buffer(buffer);
  c.source->set_min_gain(0.0f);
  c.source->set_max_gain(1.0f);
  c.sound_gain = info->gain;
  c.interface_sound = 0;
  apply_entry(c.source, *info, static_cast<float>(volume) * info->gain * 0.01f);
  c.source->set_position(t.position.x, t.position.y, t.position.z);
  c.set_sound_id(info->sound_id);
  c.set_tag(trigger);
  // Records the exact coordinates that is_playing_at() compares against on the next trigger.
  c.set_position(t.position);
  c.source->play();
  return true;
}

// Ends one channel per call, the lowest-numbered one with this id that has not reached state 4. If
// the sound plays on two channels, the second carries on.
void SoundMan::stop_sound(int32_t sound_id) {
  if (sound_id == 0) return;
  for (auto& c : channels) {
    if (!c.source || c.sound_id() != sound_id) continue;
    if (c.source->state() != 4) {
      c.stop();
      return;
    }
  }
}

void SoundMan::pause_sound(int32_t sound_id) {
  if (sound_id == 0) return;
  for (auto& c : channels) {
    if (!c.source || c.sound_id() != sound_id) continue;
    if (c.source->state() != 3) {
      c.source->pause();
      return;
    }
  }
}

void SoundMan::resume_sound(int32_t sound_id) {
  if (sound_id == 0) return;
  for (auto& c : channels) {
    if (!c.source || c.sound_id() != sound_id) continue;
    // State 3 is what pause_sound() leaves alone as already paused, so here it selects the
    // channels to resume.
    if (c.source->state() == 3) {
      c.source->play();
      return;
    }
  }
}

bool SoundMan::is_sound_playing(const char* key) const {
  const int16_t id = sound_res.find_index(key);
  return id != 0 && is_sound_id_playing(id);
}

bool SoundMan::is_sound_id_playing(int32_t sound_id) const {
  if (sound_id == 0) return false;
  for (const auto& c : channels)
    if (c.source && c.sound_id() == sound_id && c.source->state() != 4) return true;
  return false;
}

// Compares coordinates exactly, without tolerance, so a match needs the same values that were
// recorded for the channel.
bool SoundMan::is_playing_at(D3DVECTOR p) const {
  for (const auto& c : channels) {
    if (!c.source) continue;
    const D3DVECTOR& q = c.position();
    // A channel that never played a sound has no recorded position.
    if (c.sound_id() <= 0) continue;
    if (q.x == p.x && q.y == p.y && q.z == p.z && c.source->state() != 4) return true;
  }
  return false;
}

void SoundMan::set_volume(int32_t v) {
  volume = v;
  for (auto& c : channels) {
    if (!c.source) continue;
    // Interface sounds were started at the level from the settings and keep it until they end.
    if (c.interface_sound && c.sound_id() > 0) continue;
    // A playing sound keeps its own gain under the new volume.
    const float own = c.sound_id() > 0 ? c.sound_gain : 1.0f;
    c.source->set_gain(static_cast<float>(v) * own * 0.01f);
  }
}

void SoundMan::reap_channels() {
  for (auto& c : channels) {
    // Looping sounds are left to an explicit stop. For the rest, state 4 with buffers still queued
    // means the sound has run out but find_free_channel() would still see the channel as busy.
    if (!c.source || c.source->looping) continue;
    if (c.source->buffers_queued() > 0 && c.source->state() == 4) c.stop();
  }
}
