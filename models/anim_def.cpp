/*
 * Reads, caches and plays back bone animation: actions are time windows over one set of key
 * tracks, a track for each bone. Loading goes from the header to the keys, either from the ".AM2"
 * file or from a ".AMT" cache of finished keys, and load_state records how far it got (0 nothing,
 * 1 header, 2 keys). The stepwise load runs the same take_ functions, driven by step_state. After
 * a load from ".AM2", finish_keys makes keys relative to their parent bone, thins them and writes
 * the cache, in that order. evaluate_pose then finds the keys around a time, blends them and
 * writes the result to the plane's Frames and materials.
 */
#include "models/anim_def.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/async_reader.h"
#include "foundation/byte_io.h"
#include "foundation/code_page.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/file_mem.h"
#include "foundation/misc.h"
#include "foundation/v3d_lib.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "models/bone_tree.h"
#include "models/material.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

// While this is 0, cache_usable refuses the cache and keys come from the ".AM2".
int32_t anim_cache_read = 0;
// Tested in finish_keys: nonzero writes the finished keys to the cache.
int32_t anim_cache_write = 0;
// Tested in finish_keys: nonzero thins the tracks before the cache is written.
int32_t anim_key_reduce = 0;

namespace {

// Record sizes in the files. Readers multiply them by a count and compare with the bytes left
// before any memory is set aside. Of the 62 bytes, 12 are the value, start and end, which leaves
// 50 for the id.
constexpr size_t ACTION_RECORD = 62;
constexpr size_t AM2_KEY = 52;
// Eight floats: time, four of rotation, three of translation.
constexpr size_t AMT_KEY = 32;

int compare_nocase(const char* a, const char* b) {
  return code_page_routines.collate_nocase(a, b);
}

// The factor of t between two key times; equal times answer the earlier key (0). Worked out in
// double: the span between two far-apart finite times overflows a float.
float factor_between(float t, float t0, float t1) {
  const double d = double(t1) - double(t0);
  // Written as a negated test so that a NaN span also gives 0. Otherwise t = 150 between 100 and
  // 300 gives 50 / 200 = 0.25.
  if (!(d > 0)) return 0;
  return float(std::clamp((double(t) - double(t0)) / d, 0.0, 1.0));
}

// A colour or alpha channel of a material track to a byte: value x 255 truncated. The reader keeps
// the keys within 0..1 and blending stays between two keys; a value outside still ends at a byte.
uint32_t channel_byte(float value) {
  // The negated test also sends NaN to 0. A value of 0.5 gives 127.5, cut to 127.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return uint32_t(value * 255);
}

// The image's bytes from its position to its end.
bytes::Reader rest_of(FileMem& image, std::vector<uint8_t>& copy) {
  // An image with its data in memory is read in place. Otherwise the bytes go into copy, which the
  // caller must keep alive as long as the Reader.
  if (image.has_cursor && image.data) {
    const int64_t at = std::clamp<int64_t>(image.cursor, 0, image.data_size);
    return bytes::Reader(image.data + at, size_t(image.data_size - uint32_t(at)));
  }
  const int64_t at = image.tell(), size = image.size();
  copy.resize(size_t(size > at ? size - at : 0));
  if (!copy.empty()) image.read(copy.data(), copy.size());
  return bytes::Reader(copy.data(), copy.size());
}

const char* file_name(const FileMem& image) {
  return image.name[0] ? image.name : "(memory)";
}

// One 52-byte ".AM2" key: the time and twelve floats of the transposed matrix.
void read_am2_key(bytes::Reader& in, AnimKey& key) {
  const float time = in.f32();
  float e[12];
  for (float& v : e) v = in.f32();
  // The file holds three columns of four, so e[3], e[7] and e[11] land in row 3, the translation.
  // The fourth column is not stored: it stays zero except for the 1 in its last place.
  D3DMATRIX m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = e[c * 4 + r];
  m.m[3][3] = 1;
  key.set_from_matrix(time, m);
}

[[noreturn]] void refuse(const char* file, const char* fault) {
  error_reporter.fatal("Invalid animation file %s: %s", file, fault);
  // Keeps the noreturn promise even if fatal comes back.
  std::abort();
}

// A material key's time: a number, not before the previous key's (the key search relies on it).
void key_time(const char* file, float time, float& last, const char* kind) {
  // Equal times pass; only a step backwards is refused. Callers start last at minus infinity, so
  // any finite first time is accepted.
  if (!std::isfinite(time) || time < last)
    refuse(file, (std::string(kind) + " key times are not in order").c_str());
  last = time;
}

// A material key's colour or alpha, a fraction of full. One outside 0..1 is clamped to it, as a
// modder who typed 1.2 means full and not the wrapped byte that 306 would leave; one that is not
// a number is refused.
float key_value(const char* file, float value, const char* key) {
  // Infinities are not refused: they clamp to 0 or 1.
  if (std::isnan(value)) refuse(file, (std::string(key) + " is not a number").c_str());
  return std::clamp(value, 0.0f, 1.0f);
}

// The generic search of steps 4 to 6 over time(i) for i in [lo, hi].
template <class Time>
KeyPair search(float t, int32_t lo, int32_t hi, Time time) {
  KeyPair r;
  // At or outside the ends a single key holds the pose, and upper keeps its default, which callers
  // read as no second key. NaN is sent to the first key, because later comparisons with it would
  // all fail.
  if (t <= time(lo) || std::isnan(t)) {
    r.lower = lo;
    return r;
  }
  if (t >= time(hi)) {
    r.lower = hi;
    return r;
  }
  auto pair = [&](int32_t m) {
    r.lower = m;
    r.upper = m + 1;
    r.factor = factor_between(t, time(m), time(m + 1));
    return r;
  };
  // probe: 1 found, 0 narrowed
  auto probe = [&](int32_t m) {
    // Narrowing keeps time(lo) < t < time(hi), so once lo and hi are neighbours they are the
    // answer.
    if (t < time(m)) {
      hi = m;
      return 0;
    }
    if (t <= time(m + 1)) return 1;
    lo = m + 1;
    return 0;
  };
  // The guesses are worked out in double: time(lo) < t < time(hi) keeps the first within the
  // window, and no difference of two finite floats overflows.
  while (hi - lo >= 2) {
    // First guess: assume evenly spaced keys. With eleven keys from 0 to 1000 and t = 350 it gives
    // 0.35 x 10 = 3.5, cut to 3, and 300 to 400 holds t at once.
    const double span = double(time(hi)) - double(time(lo));
    int32_t m = lo;
    if (span > 0) m = lo + int32_t(std::trunc((double(t) - double(time(lo))) / span * double(hi - lo)));
    m = std::clamp(m, lo, hi - 1);
    if (probe(m)) return pair(m);
    if (hi - lo < 2) break;
    // Second guess: step on from m by the local spacing. With time(m) = 300, m = 3, a gap of 50
    // and t = 420 it gives 3 + 2.4, so key 5. It is tried only if it falls inside the narrowed
    // window.
    const double gap = double(time(m + 1)) - double(time(m));
    if (gap > 0) {
      const double v = double(m) + (double(t) - double(time(m))) / gap;
      if (v >= double(lo) && v < double(hi)) {
        const int32_t s = std::min(int32_t(std::trunc(v)), hi - 1);
        if (probe(s)) return pair(s);
        if (hi - lo < 2) break;
      }
    }
    // The halving step bounds the number of rounds when uneven spacing defeats both guesses.
    const int32_t b = std::min((lo + hi) / 2, hi - 1);
    if (probe(b)) return pair(b);
  }
  if (hi <= lo) {
    r.lower = lo;
    return r;
  }
  return pair(lo);
}

}  // namespace

// ---- keys

AnimKey AnimKey::lerp(const AnimKey& a, const AnimKey& b, float f) {
  AnimKey k;
  k.time = a.time * (1 - f) + b.time * f;
  k.translation = {a.translation.x * (1 - f) + b.translation.x * f,
                   a.translation.y * (1 - f) + b.translation.y * f,
                   a.translation.z * (1 - f) + b.translation.z * f};
  // Rotation is interpolated on the sphere, unlike the straight mix for time and translation, so
  // that it stays a rotation between the two keys.
  quaternion_slerp(k.rotation, a.rotation, b.rotation, f);
  return k;
}

void AnimKey::set(float t, const D3DXQUATERNION& q, const D3DVECTOR& v) {
  time = t;
  rotation = q;
  translation = v;
}

// Only rotation and position survive, as a key has no place for scale.
void AnimKey::set_from_matrix(float t, const D3DMATRIX& m) {
  time = t;
  quaternion_from_matrix(rotation, m);
  matrix_get_position(translation, m);
}

D3DMATRIX& AnimKey::to_matrix(D3DMATRIX& out) const {
  matrix_from_quaternion(out, rotation);
  // Row 3 holds the translation, matching what read_am2_key builds.
  out.m[3][0] = translation.x;
  out.m[3][1] = translation.y;
  out.m[3][2] = translation.z;
  return out;
}

ColourKey ColourKey::lerp(const ColourKey& a, const ColourKey& b, float f) {
  auto mix = [f](float x, float y) { return x * (1 - f) + y * f; };
  return {mix(a.time, b.time), mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

AlphaKey AlphaKey::lerp(const AlphaKey& a, const AlphaKey& b, float f) {
  return {a.time * (1 - f) + b.time * f, a.alpha * (1 - f) + b.alpha * f};
}

// Answers the index of the first new key, which is the old count.
int32_t AnimTrack::grow(int32_t n) {
  const int32_t old = count();
  keys.resize(size_t(old + n), AnimKey{});
  return old;
}

// cursor carries the lower key of the last call in and that of this call out; a value outside the
// track means no hint. Playback usually moves a little at a time, so four keys on one side of the
// cursor are tried before the general search.
KeyPair AnimTrack::find_keys(float t, int32_t& cursor) const {
  const int32_t n = count();
  KeyPair r;
  if (n == 0) {
    cursor = 0;
    return r;
  }
  if (n == 1) {
    cursor = 0;
    r.lower = 0;
    return r;
  }
  auto time = [this](int32_t i) { return keys[size_t(i)].time; };
  int32_t lo = 0, hi = n - 1;
  if (cursor >= 0 && cursor < n) {
    bool holds = false;
    // Even when the near window fails, the cursor has still cut the range for the search to one
    // side.
    if (time(cursor) > t) {
      hi = cursor;
      const int32_t k = std::max(cursor - 4, 0);
      if (time(k) <= t) {
        lo = k;
        holds = true;
      }
    } else {
      lo = cursor;
      const int32_t k = std::min(cursor + 4, n - 1);
      if (t <= time(k)) {
        hi = k;
        holds = true;
      }
    }
    if (holds) {
      while (lo < hi && time(lo + 1) < t) ++lo;
      // With keys every 100, cursor 20 and t = 2250, the window is 20 to 24. The scan stops at 22,
      // as key 23 is at 2300, and the factor is 50 / 100 = 0.5.
      r.lower = lo;
      if (lo < hi) {
        r.upper = lo + 1;
        r.factor = factor_between(t, time(lo), time(lo + 1));
      }
      cursor = lo;
      return r;
    }
  }
  r = search(t, lo, hi, time);
  // Saved also after a full search, so that the next call starts near this place.
  cursor = r.lower;
  return r;
}

// Takes no cursor: each call searches the whole track. An empty track leaves lower at its default,
// so evaluate_pose tests for keys first.
KeyPair ColourTrack::find_keys(float t) const {
  const int32_t n = int32_t(keys.size());
  KeyPair r;
  if (n == 0) return r;
  r.lower = 0;
  if (n == 1) return r;
  return search(t, 0, n - 1, [this](int32_t i) { return keys[size_t(i)].time; });
}

KeyPair AlphaTrack::find_keys(float t) const {
  const int32_t n = int32_t(keys.size());
  KeyPair r;
  if (n == 0) return r;
  r.lower = 0;
  if (n == 1) return r;
  return search(t, 0, n - 1, [this](int32_t i) { return keys[size_t(i)].time; });
}

// Walks the track once and drops the newest kept key when interpolating between its neighbours
// gives the same pose within the tolerances. The first key stays, and so does the last one, since
// each new key either replaces the newest kept key or is appended.
void AnimTrack::reduce() {
  constexpr float WINDOW = 250.1f, ROTATION = 0.01f, TRANSLATION = 0.000005f;
  const int32_t n = count();
  if (n <= 2) return;
  std::vector<AnimKey> kept(keys.begin(), keys.begin() + 2);
  for (int32_t i = 2; i < n; ++i) {
    const AnimKey& c = keys[size_t(i)];
    const AnimKey& prev = kept[kept.size() - 2];
    AnimKey& last = kept.back();
    const float span = c.time - prev.time;
    bool redundant = false;
    // The window limits how long a gap can grow. With keys at 0, 100, 200 and 300 on a straight
    // line, 100 is dropped for 200 (span 200), but 200 stays when 300 arrives, as the span from 0
    // would be 300.
    if (span > 0 && span < WINDOW) {
      const AnimKey m = AnimKey::lerp(prev, c, (last.time - prev.time) / span);
      redundant = std::fabs(m.rotation.x - last.rotation.x) <= ROTATION &&
                  std::fabs(m.rotation.y - last.rotation.y) <= ROTATION &&
                  std::fabs(m.rotation.z - last.rotation.z) <= ROTATION &&
                  std::fabs(m.rotation.w - last.rotation.w) <= ROTATION &&
                  std::fabs(m.translation.x - last.translation.x) <= TRANSLATION &&
                  std::fabs(m.translation.y - last.translation.y) <= TRANSLATION &&
                  std::fabs(m.translation.z - last.translation.z) <= TRANSLATION;
    }
    if (redundant)
      last = c;
    else
      kept.push_back(c);
  }
  keys = std::move(kept);
}

// ---- events

void AnimEventCursor::start(const AnimDef* def, int32_t action) {
  // The list is borrowed from the definition, so the cursor must not be used after the definition
  // frees its events.
  list_ = def ? def->events : nullptr;
  next_ = 0;
  // Clearing list_ makes every later advance answer 0 for a missing action.
  if (!list_ || action < 1 || action > def->action_count) {
    list_ = nullptr;
    return;
  }
  const AnimAction* a = def->get_action(action, 0);
  start_ = a->start;
  end_ = a->end;
  // Events before the action's start belong to other actions.
  while (next_ < list_->count() && list_->events[size_t(next_)].time < start_) ++next_;
}

int32_t AnimEventCursor::advance(float time, Hook hook, void* context) {
  if (!list_) return 0;
  int32_t fired = 0;
  // time counts from the action's start: with start 1000, end 1500 and time 200, events up to 1200
  // are due. Nothing rewinds next_ here, so a repeat of the action needs a new start.
  const float now = start_ + time;
  while (next_ < list_->count()) {
    const AnimEvent& e = list_->events[size_t(next_)];
    if (e.time > end_ || e.time > now) break;
    // Moved on before the hook runs, so a hook that calls advance again does not get the same
    // event twice.
    ++next_;
    ++fired;
    if (hook) hook(context, e);
  }
  return fired;
}

// ---- lookup

int32_t AnimDef::find_action(const char* id) const {
  const int32_t n = action_count;
  // action_order must match the table; before sort_actions has run nothing is found. Answers are
  // 1-based, so 0 is free to mean none.
  if (n <= 0 || action_order.size() != size_t(n) || !id) return 0;
  auto at = [this](int32_t i) { return actions[size_t(action_order[size_t(i)])].action_id; };
  if (compare_nocase(id, at(0)) < 0) return 0;
  int32_t hi = n - 1, lo = 0;
  if (compare_nocase(id, at(hi)) > 0) return 0;
  // The two tests before keep id between the entries at lo and hi, ends included, and halving
  // preserves that. Both ends therefore still need a comparison for equality afterwards.
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (compare_nocase(id, at(mid)) < 0)
      hi = mid;
    else
      lo = mid;
  }
  if (compare_nocase(id, at(lo)) == 0) return action_order[size_t(lo)] + 1;
  if (compare_nocase(id, at(hi)) == 0) return action_order[size_t(hi)] + 1;
  return 0;
}

// The definition's own actions win, with sub left 0; then the sub-definitions are tried in order
// and sub gets the 1-based number of the first match.
void AnimDef::resolve_action(int16_t& action, int16_t& sub, const char* id, int32_t kind, void* actor) const {
  action = 0;
  sub = 0;
  if (action_count > 0) {
    action = int16_t(find_action(id));
    if (action) return;
    for (int16_t i = 1; i <= subdef_count; ++i) {
      int16_t a = 0, s = 0;
      subs[i - 1]->resolve_action(a, s, id, kind, actor);
      if (a) {
        action = a;
        sub = i;
        return;
      }
    }
  }
  // add_subdef makes its definitions quiet, so a miss in one of them returns zeros and the search
  // goes on to the next.
  if (!quiet) error_reporter.fatal("Cannot find a action for ACTION_ID: %s in %s!", id ? id : "", name);
  action = sub = 0;
}

int16_t AnimDef::lookup_action(const char* id, int32_t kind, void* actor) const {
  int16_t a = 0, s = 0;
  resolve_action(a, s, id, kind, actor);
  // The sub number is dropped, so a caller that may get an action of a sub-definition needs
  // resolve_action instead.
  return a;
}

// Both numbers are 1-based and not checked, so callers must test the range first, as
// AnimEventCursor::start does.
const AnimAction* AnimDef::get_action(int32_t index, int32_t sub) const {
  if (sub) return subs[sub - 1]->get_action(index, 0);
  return &actions[size_t(index - 1)];
}

// Unlike get_action this checks its 1-based number and answers null outside the range.
AnimDef* AnimDef::get_subdef(int32_t i) const {
  return i >= 1 && i <= subdef_count ? subs[i - 1] : nullptr;
}

// ---- posing

void AnimDef::evaluate_pose(Plane* plane, int32_t action, int32_t sub, float time, int32_t loop,
                            const int32_t* bone_map, int32_t bone_map_count, AnimKey* blend_keys,
                            float blend_ms, const AnimDef** cursor_owner, int32_t* cursors) {
  if (sub) {
    subs[sub - 1]->evaluate_pose(plane, action, 0, time, loop, bone_map, bone_map_count, blend_keys, blend_ms,
                                 cursor_owner, cursors);
    return;
  }
  // A definition holding only its header reads its keys at the first pose, within this call.
  if (load_state == 1) load(directory, name, 0);
  if (action < 1 || action > action_count) return;
  const AnimAction& a = actions[size_t(action - 1)];
  const float d = a.end - a.start;
  float t;
  bool blending;
  if (loop) {
    // Blending applies to the first round only. With start 1000, length 800 and time 2000, the
    // remainder 400 gives t = 1400 and no blend.
    blending = time < d;
    // An action of no length holds its start pose.
    t = d > 0 ? std::fmod(time, d) + a.start : a.start;
  } else {
    blending = true;
    // The inner max covers an end before the start, since clamp needs its bounds in order.
    t = std::clamp(a.start + time, a.start, std::max(a.start, a.end));
  }
  // Cursors are indices into this definition's tracks. After a pose from another definition they
  // mean nothing, and each lookup starts with -1.
  const bool cursors_valid = cursor_owner && cursors && *cursor_owner == this;
  for (int32_t l = 0; l < bone_count; ++l) {
    // A track beyond the map has no Frame.
    const int32_t p = !bone_map ? l : l < bone_map_count ? bone_map[l] : NONE;
    if (p < 0) continue;
    Frame* frame = plane ? plane->get_frame(p) : nullptr;
    const AnimTrack& track = tracks[size_t(l)];
    // Cursors and blend keys are indexed by Frame number p, not by track number l, so both arrays
    // must cover the mapped Frames.
    int32_t c = cursors_valid ? cursors[p] : -1;
    KeyPair k = track.find_keys(t, c);
    if (cursor_owner && cursors) cursors[p] = c;
    // A track without keys keeps its Frame as it is, with or without a blend.
    if (k.lower < 0) continue;
    AnimKey lower = track.keys[size_t(k.lower)];
    AnimKey upper{};
    bool has_upper = k.upper >= 0;
    if (has_upper) upper = track.keys[size_t(k.upper)];
    float f = k.factor;
    // Blending replaces the key pair: it starts at the pose in blend_keys and ends at a key of the
    // new action, so the action's own keys take over without a jump.
    if (blend_keys && blending) {
      int32_t c2 = c;
      const AnimKey* target;
      // The target is the first key at or after the blend time. With start 1000, a blend of 200
      // and keys at 1150 and 1300, the target is 1300; at t = 1100 the factor is 100 / 300 = 0.33.
      if (d > blend_ms) {
        const KeyPair b = track.find_keys(a.start + blend_ms, c2);
        target = &track.keys[size_t(b.factor > 0 && b.upper >= 0 ? b.upper : b.lower)];
      } else {
        // An action no longer than the blend aims at a key near its end: the one before when the
        // end lies less than a quarter into the gap, otherwise the one after.
        const KeyPair b = track.find_keys(a.end, c2);
        target = &track.keys[size_t(b.factor < 0.25f || b.upper < 0 ? b.lower : b.upper)];
      }
      // Once t reaches the target's time the pair found by the normal lookup stands.
      if (t < target->time) {
        blend_keys[p].time = a.start;
        lower = blend_keys[p];
        upper = *target;
        has_upper = true;
        f = factor_between(t, a.start, target->time);
      }
    }
    if (!frame) continue;
    if (has_upper)
      AnimKey::lerp(lower, upper, f).to_matrix(frame->local);
    else
      lower.to_matrix(frame->local);
    frame->invalidate();
  }
  // Set after the loop, when the cursors belong to this definition. The loop needed the old value
  // to judge them.
  if (cursor_owner) *cursor_owner = this;
  // Without material tracks the plane's colours and tint setting are left alone.
  if (!plane || (colour_tracks.empty() && alpha_tracks.empty())) return;
  for (int32_t m = 0; m < material_track_count && m < plane->material_count; ++m) {
    // Opaque white, used for a channel whose track has no keys.
    uint32_t r = 255, g = 255, b = 255, alpha = 255;
    if (size_t(m) < colour_tracks.size() && !colour_tracks[size_t(m)].keys.empty()) {
      const ColourTrack& ct = colour_tracks[size_t(m)];
      const KeyPair k = ct.find_keys(t);
      ColourKey c = ct.keys[size_t(k.lower)];
      if (k.upper >= 0) c = ColourKey::lerp(c, ct.keys[size_t(k.upper)], k.factor);
      r = channel_byte(c.red);
      g = channel_byte(c.green);
      b = channel_byte(c.blue);
    }
    Material& mat = plane->material(m);
    if (size_t(m) < alpha_tracks.size() && !alpha_tracks[size_t(m)].keys.empty()) {
      const AlphaTrack& at = alpha_tracks[size_t(m)];
      const KeyPair k = at.find_keys(t);
      AlphaKey c = at.keys[size_t(k.lower)];
      if (k.upper >= 0) c = AlphaKey::lerp(c, at.keys[size_t(k.upper)], k.factor);
      alpha = channel_byte(c.alpha);
      mat.pass = 2;
      mat.state_d = (mat.state_d & ~0xF00) | 0x100;
      // The results 1, 6 and 9 are not among the tested values, so posing the same material again
      // each frame does not raise the mode further.
      if (mat.render_mode == 0 || mat.render_mode == 5 || mat.render_mode == 8) mat.render_mode += 1;
    }
    // Packed as alpha, red, green, blue from the top byte: alpha 128 with full red gives
    // 0x80FF0000.
    mat.colour = alpha << 24 | r << 16 | g << 8 | b;
  }
  // ActorBatch::add turns away a plane with the tint enabled, so actors with animated materials
  // are drawn alone.
  plane->set_tint_enabled(1);
  plane->mark_changed(1);
}

// ---- maintenance

void AnimDef::set_baked(const char* id, uint32_t value, uint8_t option) {
  // Searches only the definition's own actions; an unknown id changes nothing.
  const int32_t i = find_action(id);
  if (i) set_baked_at(i, value, option);
}

void AnimDef::set_baked_at(int32_t index, uint32_t value, uint8_t option) {
  if (index < 1 || index > action_count) return;
  actions[size_t(index - 1)].baked = value;
  actions[size_t(index - 1)].baked_option = option;
}

void AnimDef::set_baked_all(uint32_t value, uint8_t option) {
  for (int32_t i = 1; i <= action_count; ++i) set_baked_at(i, value, option);
}

int32_t AnimDef::key_memory() const {
  int32_t n = 0;
  // Counts eight floats for each bone key. Material tracks, events and sub-definitions are not
  // included.
  for (const AnimTrack& t : tracks) n += t.count() * 32;
  return n;
}

// Answers the 1-based number that get_subdef and sub arguments use, or 0 when the table is full.
// This definition owns the new one and deletes it in free.
int32_t AnimDef::add_subdef(const char* dir, const char* file, int header_only) {
  if (subdef_count >= MAX_SUBS) {
    error_reporter.warn("Too many sub-animations in %s: %s is not added", name, file ? file : "");
    return 0;
  }
  AnimDef* s = new AnimDef();
  s->load(dir, file, header_only);
  s->owner_word = owner_word;
  s->quiet = 1;
  subs[subdef_count++] = s;
  return subdef_count;
}

void AnimDef::free(int keep_header) {
  if (load_state == 0 && step_state == 0) return;
  // A stepwise load would go on writing to the tracks, so it is finished before they are cleared.
  wait_idle();
  delete_requests();
  keys_relative = 0;
  delete bone_tree;
  bone_tree = nullptr;
  colour_tracks.clear();
  alpha_tracks.clear();
  delete events;
  events = nullptr;
  material_track_count = 0;
  // Actions, their order, the empty tracks and the sub-definitions stay. load_state drops to 1, so
  // that evaluate_pose can read the keys again when they are needed.
  if (keep_header) {
    for (AnimTrack& t : tracks) t.keys.clear();
    for (AnimAction& a : actions) a.keys_loaded = 0;
    if (load_state) load_state = 1;
    return;
  }
  tracks.clear();
  action_order.clear();
  bone_count = 0;
  actions.clear();
  action_count = 0;
  for (int32_t i = subdef_count; i >= 1; --i) {
    delete subs[i - 1];
    subs[i - 1] = nullptr;
  }
  subdef_count = 0;
  load_state = 0;
}

AnimDef::~AnimDef() {
  // free returns at once when nothing was loaded, so requests, events and tree are deleted here as
  // well. After a full free these pointers are null and the deletes do nothing.
  free(0);
  delete_requests();
  delete events;
  delete bone_tree;
}

// ---- readers and writers

int AnimDef::read_am2_from(bytes::Reader& in, const char* file, bool header_only) {
  const uint32_t bones = in.u32(), count = in.u32();
  const float h0 = in.f32(), h1 = in.f32();
  if (!in.ok()) refuse(file, "the header is cut short");
  if (bones > MAX_BONES) refuse(file, "the bone count is beyond the limit");
  // Both limits are tested before the table is allocated: 100 actions need 6200 bytes still in the
  // file.
  if (count > MAX_ACTIONS || !in.has(size_t(count) * ACTION_RECORD))
    refuse(file, "the action count does not fit the file");
  bone_count = int32_t(bones);
  action_count = int32_t(count);
  header_values[0] = h0;
  header_values[1] = h1;
  actions.assign(count, AnimAction{});
  for (AnimAction& a : actions) {
    const std::string id = in.fixed_string(AnimAction::ID_SIZE);
    std::snprintf(a.action_id, sizeof a.action_id, "%s", id.c_str());
    a.baked = in.u32();
    a.start = in.f32();
    a.end = in.f32();
    if (!std::isfinite(a.start) || !std::isfinite(a.end)) refuse(file, "an action's time is not a number");
  }
  // The tracks exist even for a header alone, so that read_amt and load_action_keys can fill them
  // by bone number.
  tracks.assign(bones, AnimTrack{});
  if (header_only) return 1;
  for (uint32_t b = 0; b < bones; ++b) {
    const uint32_t n = in.u32();
    if (!in.ok() || n > MAX_KEYS || !in.has(size_t(n) * AM2_KEY))
      refuse(file, "a key count does not fit the file");
    AnimTrack& track = tracks[b];
    track.keys.resize(n);
    // Minus infinity lets any finite first time through; after that times may repeat but not fall,
    // which the key searches depend on.
    float last = -INFINITY;
    for (uint32_t k = 0; k < n; ++k) {
      // Long reads keep the music streaming.
      if (k % 512 == 0) {
        music_player.update();
        ambient_music_player.update();
      }
      read_am2_key(in, track.keys[k]);
      if (!std::isfinite(track.keys[k].time) || track.keys[k].time < last)
        refuse(file, "key times are not in order");
      last = track.keys[k].time;
    }
  }
  for (AnimAction& a : actions) a.keys_loaded = 1;
  return read_am2_trailer(in, file);
}

// Adds one action's keys to what is already there by walking the whole ".AM2" and keeping the keys
// inside the action's window. Both ends of the window belong to it.
int AnimDef::load_action_keys(int32_t action) {
  if (action < 1 || action > action_count || load_state < 1) return 0;
  AnimAction& a = actions[size_t(action - 1)];
  if (a.keys_loaded == 1) return 1;
  const std::string am2 = path_of(".AM2");
  FileMem image;
  if (!image.load(am2.c_str())) return 0;
  std::vector<uint8_t> copy;
  bytes::Reader in = rest_of(image, copy);
  const char* file = file_name(image);
  const uint32_t bones = in.u32(), count = in.u32();
  // Tracks are matched by number, so a file with other counts than the loaded header cannot be
  // merged.
  if (!in.ok() || bones != uint32_t(bone_count) || count != uint32_t(action_count))
    refuse(file, "the header does not match the loaded one");
  // The 8 bytes are the two header floats that follow the counts.
  if (!in.skip(8 + size_t(count) * ACTION_RECORD)) refuse(file, "the action table is cut short");
  for (uint32_t b = 0; b < bones; ++b) {
    const uint32_t n = in.u32();
    if (!in.ok() || n > MAX_KEYS || !in.has(size_t(n) * AM2_KEY))
      refuse(file, "a key count does not fit the file");
    std::vector<AnimKey>& keys = tracks[b].keys;
    // Marks where the older keys end. New keys are appended behind it, so the part before stays
    // sorted for the lookup and the merge.
    const size_t old_end = keys.size();
    float last = -INFINITY;
    uint32_t k = 0;
    for (; k < n; ++k) {
      AnimKey key;
      read_am2_key(in, key);
      if (!std::isfinite(key.time) || key.time < last) refuse(file, "key times are not in order");
      last = key.time;
      if (key.time < a.start) continue;
      if (key.time > a.end) break;
      // A key another action already brought in (windows may share keys) is not doubled.
      const auto at = std::lower_bound(keys.begin(), keys.begin() + std::ptrdiff_t(old_end), key.time,
                                       [](const AnimKey& x, float t) { return x.time < t; });
      if (at != keys.begin() + std::ptrdiff_t(old_end) && at->time == key.time) continue;
      keys.push_back(key);
    }
    // Key k was already read when the loop broke off: with n = 100 and k = 40, 59 keys remain.
    // Skipping them puts the reader at the next bone's count.
    if (k < n) in.skip(size_t(n - k - 1) * AM2_KEY);
    // The new run joins the older keys in time order.
    std::inplace_merge(keys.begin(), keys.begin() + std::ptrdiff_t(old_end), keys.end(),
                       [](const AnimKey& x, const AnimKey& y) { return x.time < y.time; });
  }
  a.keys_loaded = 1;
  return 1;
}

int AnimDef::read_am2(FileMem& image) {
  std::vector<uint8_t> copy;
  bytes::Reader in = rest_of(image, copy);
  return read_am2_from(in, file_name(image), false);
}

int AnimDef::read_am2_header(FileMem& image) {
  std::vector<uint8_t> copy;
  bytes::Reader in = rest_of(image, copy);
  return read_am2_from(in, file_name(image), true);
}

// Reads tagged blocks until tag 0. Tag 1 brings material tracks and then events; any other tag is
// passed over as a single word, and reading goes on with the next one.
int AnimDef::read_am2_trailer(bytes::Reader& in, const char* file) {
  for (;;) {
    const uint32_t tag = in.u32();
    if (!in.ok()) refuse(file, "the trailer ends without its end mark");
    if (tag == 0) return 1;
    if (tag != 1) continue;
    const uint32_t n = in.u32();
    if (!in.ok() || n > MAX_MATERIAL_TRACKS) refuse(file, "the material track count is beyond the limit");
    // The first block fixes the number of tracks. A later block with more is still read in full,
    // to keep the place in the file, but its extra tracks are dropped.
    if (material_track_count == 0) material_track_count = int32_t(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t c = in.u32();
      if (!in.ok() || c > MAX_KEYS || !in.has(size_t(c) * 16))
        refuse(file, "a colour key count does not fit the file");
      const bool fits = i < uint32_t(material_track_count);
      // Both lists are sized together, and only when a key turns up. A trailer without material
      // keys leaves them empty, which evaluate_pose takes as a sign to leave materials alone.
      if (c && fits && colour_tracks.empty()) {
        colour_tracks.resize(size_t(material_track_count));
        alpha_tracks.resize(size_t(material_track_count));
      }
      float last = -INFINITY;
      for (uint32_t k = 0; k < c; ++k) {
        // The braces matter: their initialisers run from left to right, which keeps the reads in
        // file order. Function arguments would not promise that.
        ColourKey key{in.f32(), in.f32(), in.f32(), in.f32()};
        key_time(file, key.time, last, "colour");
        key.red = key_value(file, key.red, "a colour key");
        key.green = key_value(file, key.green, "a colour key");
        key.blue = key_value(file, key.blue, "a colour key");
        if (fits) colour_tracks[i].keys.push_back(key);
      }
      const uint32_t a = in.u32();
      if (!in.ok() || a > MAX_KEYS || !in.has(size_t(a) * 8))
        refuse(file, "an alpha key count does not fit the file");
      if (a && fits && alpha_tracks.empty()) {
        colour_tracks.resize(size_t(material_track_count));
        alpha_tracks.resize(size_t(material_track_count));
      }
      last = -INFINITY;
      for (uint32_t k = 0; k < a; ++k) {
        AlphaKey key{in.f32(), in.f32()};
        key_time(file, key.time, last, "alpha");
        key.alpha = key_value(file, key.alpha, "an alpha key");
        if (fits) alpha_tracks[i].keys.push_back(key);
      }
    }
    const uint32_t e = in.u32();
    // An event takes 59 bytes: time 4, bone 4, flag 1, and 50 for the name.
    if (!in.ok() || e > MAX_KEYS || !in.has(size_t(e) * 59))
      refuse(file, "the event count does not fit the file");
    // Events of a later block replace those of an earlier one, while a block with none leaves
    // them.
    if (e >= 1) {
      delete events;
      events = new AnimEventList();
      events->events.resize(e);
      for (AnimEvent& ev : events->events) {
        ev.time = in.f32();
        const int32_t bone = in.i32();
        // A bone number outside the skeleton is kept as NONE and does not refuse the file.
        ev.bone = bone < 0 || bone >= bone_count ? NONE : bone;
        const std::string s = in.fixed_string(AnimEvent::NAME);
        std::snprintf(ev.emitter, sizeof ev.emitter, "%s", s.c_str());
        ev.flag = in.u8();
      }
    }
  }
}

int AnimDef::write_am2_trailer(bytes::Writer& out) const {
  // Mirrors read_am2_trailer. With neither tracks nor events only the end mark is written.
  if (material_track_count > 0 || events) {
    out.u32(1);
    out.u32(uint32_t(material_track_count));
    for (int32_t i = 0; i < material_track_count; ++i) {
      // A track without stored keys is still written as a count of 0, because the reader expects
      // two counts for each track.
      const std::vector<ColourKey> none_c;
      const std::vector<AlphaKey> none_a;
      const auto& c = size_t(i) < colour_tracks.size() ? colour_tracks[size_t(i)].keys : none_c;
      const auto& a = size_t(i) < alpha_tracks.size() ? alpha_tracks[size_t(i)].keys : none_a;
      out.u32(uint32_t(c.size()));
      for (const ColourKey& k : c) {
        out.f32(k.time);
        out.f32(k.red);
        out.f32(k.green);
        out.f32(k.blue);
      }
      out.u32(uint32_t(a.size()));
      for (const AlphaKey& k : a) {
        out.f32(k.time);
        out.f32(k.alpha);
      }
    }
    out.u32(events ? uint32_t(events->count()) : 0);
    if (events)
      for (const AnimEvent& e : events->events) {
        out.f32(e.time);
        // NONE goes out as -1, which the reader turns back into NONE.
        out.i32(e.bone == NONE ? -1 : e.bone);
        out.fixed_string(e.emitter, AnimEvent::NAME);
        out.u8(e.flag);
      }
  }
  out.u32(0);
  return 1;
}

// The cache holds keys and trailer but no action table, so the header must have been taken from
// the ".AM2" first and have the same number of bones.
int AnimDef::read_amt(FileMem& image) {
  std::vector<uint8_t> copy;
  bytes::Reader in = rest_of(image, copy);
  const char* file = file_name(image);
  const uint32_t bones = in.u32();
  in.u32();
  const uint32_t relative = in.u32();
  in.u32();
  in.u32();
  if (!in.ok() || load_state != 1 || bones != uint32_t(bone_count)) return 0;
  for (uint32_t b = 0; b < bones; ++b) {
    const uint32_t n = in.u32();
    if (!in.ok() || n > MAX_KEYS || !in.has(size_t(n) * AMT_KEY))
      refuse(file, "a key count does not fit the file");
    AnimTrack& track = tracks[b];
    track.keys.resize(n);
    for (AnimKey& k : track.keys) {
      k.time = in.f32();
      k.rotation = {in.f32(), in.f32(), in.f32(), in.f32()};
      k.translation = {in.f32(), in.f32(), in.f32()};
    }
  }
  // Taken over from the file, so that keys cached after the conversion are not made relative a
  // second time.
  keys_relative = int32_t(relative);
  for (AnimAction& a : actions) a.keys_loaded = 1;
  return read_am2_trailer(in, file);
}

int AnimDef::write_amt(std::vector<uint8_t>& bytes_out) const {
  // Only a definition with its keys loaded is written. take_keys therefore sets state 2 before
  // finish_keys runs.
  if (load_state != 2) return 0;
  bytes::Writer out(bytes_out);
  out.u32(uint32_t(bone_count));
  out.u32(0);
  out.u32(uint32_t(keys_relative));
  out.u32(0);
  out.u32(0);
  for (const AnimTrack& t : tracks) {
    out.u32(uint32_t(t.count()));
    for (const AnimKey& k : t.keys) {
      out.f32(k.time);
      out.f32(k.rotation.x);
      out.f32(k.rotation.y);
      out.f32(k.rotation.z);
      out.f32(k.rotation.w);
      out.f32(k.translation.x);
      out.f32(k.translation.y);
      out.f32(k.translation.z);
    }
  }
  return write_am2_trailer(out);
}

void AnimDef::sort_actions() {
  // Works only in state 0, so callers must sort before they raise load_state. The table itself
  // keeps its order, since action numbers are positions in it; only the index list is sorted.
  if (load_state != 0 || action_count <= 0) return;
  action_order.resize(size_t(action_count));
  for (int32_t i = 0; i < action_count; ++i) action_order[size_t(i)] = i;
  std::sort(action_order.begin(), action_order.end(), [this](int32_t a, int32_t b) {
    return compare_nocase(actions[size_t(a)].action_id, actions[size_t(b)].action_id) < 0;
  });
}

// Replaces the old tree. After a failed read the pointer is null, so no half-read tree stays
// behind.
int AnimDef::read_bone_tree(FileMem* image) {
  if (!image) return 0;
  delete bone_tree;
  bone_tree = new BoneTree();
  if (!bone_tree->read(*image)) {
    delete bone_tree;
    bone_tree = nullptr;
    return 0;
  }
  return 1;
}

int AnimDef::load_bone_tree(const char* dir, const char* file) {
  const std::string path = std::string(dir) + file + ".AM3";
  // A missing file is no error: the animation has no tree and finish_keys leaves its keys
  // absolute.
  if (!Misc::file_exists(path.c_str())) return 0;
  FileMem image;
  if (!image.load(path.c_str())) return 0;
  return read_bone_tree(&image);
}

void AnimDef::make_keys_relative() {
  // The flag guards against a second conversion, which would divide out the parents again.
  // Starting at the roots reaches the other bones through the recursion.
  if (keys_relative == 1 || !bone_tree) return;
  for (int32_t i = 0; i < bone_tree->count; ++i)
    if (bone_tree->parent(i) == BoneTree::ROOT) build_bone_matrices(i);
  keys_relative = 1;
}

void AnimDef::build_bone_matrices(int32_t i) {
  if (!bone_tree || i < 0 || i >= bone_tree->count) return;
  // Children come first, because they need this bone's absolute keys, and the code below
  // overwrites those with relative ones.
  for (int32_t c = bone_tree->bones[i].last_child; c != BoneTree::NONE; c = bone_tree->bones[c].prev_sibling)
    build_bone_matrices(c);
  const int32_t parent = bone_tree->parent(i);
  // Bones beyond the tracks, or under a parent with no keys, keep their keys.
  if (parent < 0 || i >= bone_count || parent >= bone_count) return;
  const std::vector<AnimKey>& p = tracks[size_t(parent)].keys;
  if (p.empty()) return;
  // Both tracks are in time order, so j only moves forward over the whole loop.
  size_t j = 1;
  for (AnimKey& k : tracks[size_t(i)].keys) {
    AnimKey pose;
    if (p.size() == 1) {
      pose = p[0];
    } else {
      while (k.time > p[j].time && j + 1 < p.size()) ++j;
      const float d = p[j].time - p[j - 1].time;
      const float f = d > 0 ? (k.time - p[j - 1].time) / d : 0;
      // Close to a parent key that key is used as it is, which also covers times before its first
      // and after its last key. Between keys at 100 and 200, a child key at 150 gets f = 0.5 and
      // an interpolated parent pose.
      pose = f <= 0.001f ? p[j - 1] : f >= 0.999f ? p[j] : AnimKey::lerp(p[j - 1], p[j], f);
    }
    D3DMATRIX km, pm, inv, rel;
    k.to_matrix(km);
    pose.to_matrix(pm);
    matrix_inverse(inv, pm);
    // Multiplying rel by the parent's matrix gives the bone's absolute matrix back.
    matrix_multiply(rel, km, inv);
    k.set_from_matrix(k.time, rel);
  }
}

void AnimDef::reduce_keys() {
  for (AnimTrack& t : tracks) t.reduce();
}

// ---- loading

std::string AnimDef::path_of(const char* extension) const {
  // Built from the stored names, so keep_names must have run before.
  return std::string(directory) + name + extension;
}

void AnimDef::keep_names(const char* dir, const char* file) {
  // The first names stay for the life of the object, and one that does not fit is not stored in
  // part.
  if (!name[0] && file && std::strlen(file) < sizeof name) std::snprintf(name, sizeof name, "%s", file);
  if (!directory[0] && dir && std::strlen(dir) < sizeof directory)
    std::snprintf(directory, sizeof directory, "%s", dir);
}

void AnimDef::wait_idle() {
  while (!is_idle()) {
    // As in ActorDef::wait_idle, the alertable sleep lets queued completion callbacks run.
    os::sleep_alertable(5);
    load_step();
  }
}

bool AnimDef::cache_usable(const char* am2_source, const char* am3_source) const {
  if (!anim_cache_read) return false;
  const std::string amt = path_of(".AMT");
  if (!Misc::file_exists(amt.c_str())) return false;
  // The cache must be strictly newer than its sources: an equal time counts as out of date. A
  // missing ".AM3" is not compared.
  if (Misc::compare_file_times(amt.c_str(), am2_source) <= 0) return false;
  if (am3_source && Misc::file_exists(am3_source) && Misc::compare_file_times(amt.c_str(), am3_source) <= 0)
    return false;
  return true;
}

int AnimDef::write_cache() const {
  if (!os::is_folder(os::Path::data("ANIM_TMP"))) {
    os::make_folder(os::Path::data("ANIM_TMP"));
    os::Path::forget_listings();
  }
  std::vector<uint8_t> out;
  // The bytes are built before the file is created, so a definition that cannot be written leaves
  // no empty cache file.
  if (!write_amt(out)) return 0;
  File file;
  if (!file.create(path_of(".AMT").c_str())) return 0;
  const int ok = file.write(out.data(), out.size());
  file.close();
  os::Path::forget_listings();
  return ok;
}

void AnimDef::take_header(FileMem& am2) {
  read_am2_header(am2);
  // Has to come before the state is raised, as sort_actions does nothing once it is above 0.
  sort_actions();
  load_state = 1;
}

void AnimDef::take_keys(FileMem& am2) {
  // Noted before reading: with a header already taken, action_order exists and sort_actions would
  // refuse to work in state 1.
  const bool had_header = load_state == 1;
  read_am2(am2);
  if (!had_header) sort_actions();
  load_state = 2;
}

void AnimDef::take_cache(FileMem& amt) {
  read_amt(amt);
  load_state = 2;
}

// The order counts. Keys are thinned in the form in which they will be played, and the cache is
// written last, so that a later load from it can skip all three steps.
void AnimDef::finish_keys(bool bone_tree_read) {
  if (bone_tree_read) make_keys_relative();
  if (anim_key_reduce) reduce_keys();
  if (anim_cache_write) write_cache();
}

void AnimDef::load(const char* dir, const char* file, int header_only) {
  if (load_state == 2 || (load_state == 1 && header_only)) return;
  wait_idle();
  const std::string am2 = std::string(dir) + file + ".AM2";
  if (!Misc::file_exists(am2.c_str())) error_reporter.fatal("Error loading Animation : %s", am2.c_str());
  keep_names(dir, file);
  const std::string am3 = std::string(dir) + file + ".AM3";
  // Does nothing when a header is already there, so a definition going from state 1 to 2 through
  // the cache keeps its actions.
  auto read_header = [&] {
    if (load_state >= 1) return;
    FileMem image;
    image.load(am2.c_str());
    take_header(image);
  };
  if (header_only) {
    read_header();
    return;
  }
  if (cache_usable(am2.c_str(), am3.c_str())) {
    read_header();
    FileMem image;
    image.load(path_of(".AMT").c_str());
    take_cache(image);
    // The tree is only kept here. The cached keys carry their own relative flag and need no
    // conversion.
    load_bone_tree(dir, file);
    return;
  }
  FileMem image;
  image.load(am2.c_str());
  take_keys(image);
  finish_keys(load_bone_tree(dir, file) != 0);
}

// The same course as load, but with images already in memory. The names inside the images stand in
// for the source paths when the cache's age is judged.
void AnimDef::load_from_packs(FileMem* i2, int64_t l2, FileMem* i3, int64_t l3, const char* dir,
                              const char* file, int header_only) {
  if (load_state == 2 || (load_state == 1 && header_only)) return;
  wait_idle();
  keep_names(dir, file);
  if (header_only) {
    take_header(*i2);
    return;
  }
  if (cache_usable(i2->name, i3 ? i3->name : nullptr)) {
    // read_amt needs the header in place, so it is taken before the cache is opened.
    if (load_state < 1) take_header(*i2);
    FileMem image;
    image.load(path_of(".AMT").c_str());
    take_cache(image);
    if (i3) read_bone_tree(i3);
    return;
  }
  {
    // Each image is loaded into a FileMem of its own block, so the copy of the keys is gone before
    // the tree is copied.
    FileMem copy;
    copy.load_from_mem(i2, l2);
    take_keys(copy);
  }
  bool tree_read = false;
  if (i3) {
    FileMem copy;
    copy.load_from_mem(i3, l3);
    tree_read = read_bone_tree(&copy) != 0;
  }
  finish_keys(tree_read);
}

void AnimDef::request_load(const char* dir, const char* file) {
  if (step_state != 0 || load_state == 2) return;
  if (load_state == 0) {
    const std::string am2 = std::string(dir) + file + ".AM2";
    if (!Misc::file_exists(am2.c_str())) error_reporter.fatal("Error loading Animation : %s", am2.c_str());
    keep_names(dir, file);
  }
  // Reads nothing yet; the first load_step chooses between cache and ".AM2" and starts the reads.
  step_state = 1;
}

void AnimDef::delete_requests() {
  // Works through the addresses of the members, so that each is null afterwards and a second call
  // does nothing.
  for (AsyncReadRequest** r : {&am3_request, &am2_request, &amt_request}) {
    if (*r) {
      (*r)->cancel();
      delete *r;
      *r = nullptr;
    }
  }
}

namespace {

// The caller owns the request; load_step keeps it in a member until delete_requests.
AsyncReadRequest* submit_read(const std::string& path) {
  AsyncReadRequest* r = new AsyncReadRequest();
  r->set_path(path.c_str());
  r->submit(nullptr, 0, -1);
  return r;
}

// The image works on the request's buffer, so the request must stay until the image has been read.
// The path is copied in so that error messages can name the file.
void open_request(FileMem& image, AsyncReadRequest* r) {
  image.open_memory(r->buffer, uint32_t(std::max(r->bytes_read, 0)));
  std::snprintf(image.name, sizeof image.name, "%s", r->path);
}

}  // namespace

void AnimDef::load_step() {
  // State 1 chooses the source: 3 and 4 follow the ".AM2", 13 and 14 the cache. In both, keys come
  // first and the bone tree second, and 0 means idle.
  switch (step_state) {
    case 1: {
      const std::string am2 = path_of(".AM2"), am3 = path_of(".AM3");
      if (cache_usable(am2.c_str(), am3.c_str())) {
        // The header is read directly in this step, because read_amt works only with load_state 1.
        if (load_state < 1) {
          FileMem image;
          image.load(am2.c_str());
          take_header(image);
        }
        amt_request = submit_read(path_of(".AMT"));
        am3_request = submit_read(am3);
        step_state = 13;
      } else {
        am2_request = submit_read(am2);
        am3_request = submit_read(am3);
        step_state = 3;
      }
      break;
    }
    case 3:     // the keys from the ".AM2"
    case 13: {  // or from the cache
      AsyncReadRequest* r = step_state == 3 ? am2_request : amt_request;
      if (!r->is_done()) break;
      // A failed read ends the stepwise load with load_state unchanged, and wait_idle still
      // finishes since the state is back at 0.
      if (!r->succeeded()) {
        delete_requests();
        step_state = 0;
        break;
      }
      FileMem image;
      open_request(image, r);
      if (step_state == 3)
        take_keys(image);
      else
        take_cache(image);
      // 3 becomes 4 and 13 becomes 14, the matching tree step.
      step_state = int8_t(step_state + 1);
      break;
    }
    case 4:     // the bone tree after the ".AM2"
    case 14: {  // after the cache: the tree alone
      if (!am3_request->is_done()) break;
      bool tree_read = false;
      // A failed read of the tree does not stop the load; the keys then stay as they were read.
      if (am3_request->succeeded()) {
        FileMem image;
        open_request(image, am3_request);
        tree_read = read_bone_tree(&image) != 0;
      }
      // Cached keys were finished before they were written, so state 14 leaves them alone.
      if (step_state == 4) finish_keys(tree_read);
      delete_requests();
      step_state = 0;
      break;
    }
    default:
      step_state = 0;
      break;
  }
}
