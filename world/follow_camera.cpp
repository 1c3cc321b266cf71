// The follow camera's rail entry, rail follow and animated steps over camera motion 2.
#include "world/follow_camera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine3d/scene.h"
#include "engine3d/scene_actor.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "models/actor.h"
#include "models/plane.h"
#include "physics/path_space.h"
#include "physics/plasma.h"
#include "world/camera_manager.h"
#include "world/water_array.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

namespace {

// Track and key angles are kept in degrees, while camera views take radians, so an angle read from
// a track is multiplied by this once on its way to a view.
constexpr float DEG = 3.14159265358979f / 180.0f;

float length3(const float v[3]) {
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// b - a made unit length; zero stays zero.
void unit_from(float out[3], const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i) out[i] = b[i] - a[i];
  const float n = length3(out);
  if (n > 0)
    for (int i = 0; i < 3; ++i) out[i] /= n;
}

float dot3(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// How far q misses the rail distance, on either side: with a rail distance of 300, points 280 and
// 320 away both score 20. Rail entry and rail follow both look for the camera position that makes
// this small.
float rail_error(const CameraTrack& t, const float point[3], const float q[3]) {
  const float d[3] = {point[0] - q[0], point[1] - q[1], point[2] - q[2]};
  return std::fabs(float(t.rail_distance) - length3(d));
}

// The view direction (the orientation's third axis) of heading atan2(w.y, w.x) plus an offset and
// pitch asin(-w.z) plus an offset, roll 0, from the sines and cosines of the offsets: the angles of w
// are never taken.
void view_direction(float f[3], const float w[3], float cos_h, float sin_h, float cos_p, float sin_p) {
  // For a unit w, rho is the cosine of its pitch and w.x / rho, w.y / rho are the cosine and sine
  // of its heading. A w pointing straight up or down has no heading, so heading 0 is used and the
  // division by zero avoided.
  const float rho = std::sqrt(w[0] * w[0] + w[1] * w[1]);
  const bool flat = rho > 0;
  const float ch = flat ? w[0] / rho : 1.0f, sh = flat ? w[1] / rho : 0.0f;
  // Rounding can leave a unit vector's z slightly outside -1..1; without the clamp the root would
  // be taken of a negative number and give NaN.
  const float sp = std::clamp(-w[2], -1.0f, 1.0f), cp = std::sqrt(1.0f - sp * sp);
  // The angle-sum formulas add the heading offset here and the pitch offset on the next line.
  const float c_heading = ch * cos_h - sh * sin_h, s_heading = sh * cos_h + ch * sin_h;
  const float c_pitch = cp * cos_p - sp * sin_p, s_pitch = sp * cos_p + cp * sin_p;
  f[0] = c_pitch * c_heading;
  f[1] = c_pitch * s_heading;
  f[2] = -s_pitch;
}

// Builds on the motion's present target view, so fields not set here keep their values. The angles
// are expected in radians.
CameraView block_at(const float c[3], float heading, float pitch) {
  CameraView block = camera_manager.camera(FollowCamera::TRACK_MODE).get_target();
  block.target = D3DVECTOR{c[0], c[1], c[2]};
  block.heading = heading;
  block.pitch = pitch;
  block.roll = 0;
  block.distance = 0;
  return block;
}

}  // namespace

FollowCamera::~FollowCamera() {
  if (tracks) tracks->deinit();
}

// The controlled unit is fetched once, here; update() goes on following that unit until
// followed_unit is changed. The height is added to the unit's z to make the point that rails are
// measured against.
void FollowCamera::init() {
  tracks = std::make_unique<CameraTrackArray>();
  height = 50.0f;
  followed_unit = world_imports.controlled_unit();
  set_enabled(1);
  speed = 1.0f;
}

// The origin has to be set before this call, since its x and y are handed to the loader along with
// the file name.
void FollowCamera::load_tracks(const char* file_name) {
  tracks = std::make_unique<CameraTrackArray>();
  tracks->load(file_name, origin.x, origin.y);
}

// A real change of value drops the current track, animated or rail; setting the same value again
// leaves it running.
void FollowCamera::set_enabled(int16_t value) {
  if (value != enabled) current_track = 0;
  enabled = value;
}

// The speed divides the track length in play_track and multiplies the elapsed time in
// animated_step, so zero, negative, infinite and NaN values are ignored and the old speed stays.
// The end time is worked out when a track starts, so set the speed before play_track.
void FollowCamera::set_speed(float value) {
  if (value > 0 && std::isfinite(value)) speed = value;
}

// Track number 0 stands for no track, and a number the array does not know counts as none too.
bool FollowCamera::is_track_active() const {
  const CameraTrack* t = tracks && current_track ? tracks->track(current_track) : nullptr;
  return t && t->animated;
}

bool FollowCamera::is_on_rail() const {
  const CameraTrack* t = tracks && current_track ? tracks->track(current_track) : nullptr;
  return t && !t->animated;
}

// Runs from key segment at u = 0 to the key after it at u = 1, so segment may be at most key_count
// - 2.
void FollowCamera::segment_point(const CameraTrack& t, int segment, float u, float out[3]) const {
  curve_point(out, t.keys[segment], t.keys[segment + 1], u);
}

// Starts an animated track and answers 1, or answers 0 and leaves the current one alone when the
// name is unknown or the track has no keys. The camera mode is not switched here but by
// animated_step, once the start time has come.
int32_t FollowCamera::play_track(const char* name, uint32_t at) {
  if (!tracks) return 0;
  const int32_t n = tracks->find_animated(name);
  const CameraTrack* t = n ? tracks->track(n) : nullptr;
  if (!t || !t->animated || t->key_count < 1) return 0;
  current_track = n;
  start_time = at;
  time_offset = 0;
  // Game time at which the last key is reached: a last key at 4000 with speed 2 ends the track
  // 2000 ms after its start.
  end_time = at + uint32_t(double(t->keys[t->key_count - 1].time) / double(speed));
  return 1;
}

// Nothing is torn down at once. The next update at a later game time finds the end passed and
// looping off, and takes the normal closing path that restores the camera mode.
void FollowCamera::stop_track() {
  end_time = frame_clock.game_ms;
  loop = 0;
}

// An animated track comes first and runs even when the follow camera is disabled or has no unit.
// Otherwise the unit's position picks a rail to enter, follow or leave. The answer is 0 when
// disabled, without a unit, or on the step that leaves a rail, and 1 in the other cases, also when
// no rail is found.
int32_t FollowCamera::update() {
  if (is_track_active()) {
    animated_step();
    return 1;
  }
  WeatherHero unit;
  if (!enabled || !world_imports.weather_hero(followed_unit, unit)) return 0;
  const float point[3] = {unit.position.x, unit.position.y,
                          (unit.has_floor ? unit.floor_z : unit.position.z) + height};
  // A unit that has not moved at all needs no new search or camera step while a rail is current.
  if (current_track && point[0] == last_point[0] && point[1] == last_point[1] && point[2] == last_point[2])
    return 1;
  // The current rail is kept for as long as its box holds the point, so overlapping boxes do not
  // make the camera switch back and forth; a search is made only after the point has left it.
  int32_t found = 0;
  if (const CameraTrack* t = current_track && tracks ? tracks->track(current_track) : nullptr;
      t && !t->animated && t->box_contains(point))
    found = current_track;
  else if (tracks)
    found = tracks->find("SAMPLE", point);
  int32_t answer = 1;
  if (found && found == current_track) {
    rail_follow(*tracks->track(found), point);
  } else if (found) {
    // The mode is set when coming from no track; going from one rail straight to another is
    // already in it.
    if (!current_track) camera_manager.set_mode(TRACK_MODE);
    rail_entry(*tracks->track(found), point);
  } else if (current_track) {
    camera_manager.set_mode(0);
    answer = 0;
  }
  current_track = found;
  // Stored after the rail step, because rail_follow compares the old last_point with the new point
  // to learn which way the unit moved.
  std::copy(point, point + 3, last_point);
  return answer;
}

// Heading and pitch are chosen separately: each either looks from c at the unit or takes a fixed
// angle from the track, which may be interpolated between the segment's two keys. It reads
// segment_start and segment_end, so callers must have settled them first.
void FollowCamera::rail_angles(const CameraTrack& t, const float point[3], const float c[3], float u,
                               float& heading, float& pitch) const {
  float d[3];
  unit_from(d, c, point);
  // Positive when the unit is below the camera position, negative when it is above.
  const float p_u = std::asin(std::clamp(-d[2], -1.0f, 1.0f));
  float h = t.heading, p = t.pitch;
  if (t.angles_from_keys && segment_end < t.key_count) {
    h = lerp(t.keys[segment_start].a, t.keys[segment_end].a, u);
    p = lerp(t.keys[segment_start].b, t.keys[segment_end].b, u);
  }
  heading = t.look_heading ? std::atan2(d[1], d[0]) : h * DEG;
  // With pitch_sign, the fixed pitch takes its side from where the unit is: a pitch of 20 gives 20
  // degrees for a unit below the camera, -20 for one above and 0 for one level with it.
  if (t.look_pitch)
    pitch = p_u;
  else if (t.pitch_sign)
    pitch = p_u > 0 ? p * DEG : p_u < 0 ? -p * DEG : 0.0f;
  else
    pitch = p * DEG;
}

// Finds where on the rail the camera should start: the whole track is sampled, and the sample
// whose distance to the unit is closest to the rail distance, and whose view faces the unit,
// becomes the camera position and the segment state that rail_follow continues from.
void FollowCamera::rail_entry(const CameraTrack& t, const float point[3]) {
  // A single key makes no segment, and a step of zero, below zero or NaN could not advance along
  // one.
  if (t.key_count < 2 || !(t.step > 0)) return;
  const CameraView& now = camera_manager.camera(TRACK_MODE).get_target();
  // The lower limit on the step bounds the samples per segment. A step of 0.25 samples 0, 0.25,
  // 0.5, 0.75 and 1, so per becomes 5.
  const float step = std::max(t.step, 1.0f / MAX_ENTRY_SAMPLES);
  // Every segment samples the same parameters, so their weights are worked out once, one array per
  // weight; the points' squared distances to the unit are then taken a segment at a time in a loop
  // the compiler vectorises.
  int per = 0;
  while (per <= MAX_ENTRY_SAMPLES && !(float(per) * step > 1)) ++per;
  const int segments = t.key_count - 1;
  // One block holds the four weight arrays of per floats each, then the squared distances segment
  // by segment. Entry k of the distances is sample k % per of segment k / per: with per 5, entry 7
  // is sample 2 of segment 1. The pointers below go into this storage, so it must not be resized.
  std::vector<float> table(size_t(per) * 4 + size_t(per) * size_t(segments));
  float* const w0 = table.data();
  float* const w1 = w0 + per;
  float* const w2 = w1 + per;
  float* const w3 = w2 + per;
  float* const d2 = w3 + per;
  for (int s = 0; s < per; ++s) {
    float h[4];
    curve_weights(h, float(s) * step);
    w0[s] = h[0], w1[s] = h[1], w2[s] = h[2], w3[s] = h[3];
  }
  const float px = point[0], py = point[1], pz = point[2];
  for (int i = 0; i < segments; ++i) {
    const CameraKey& a = t.keys[i];
    const CameraKey& b = t.keys[i + 1];
    // Locals, so that the stores to d2 cannot be taken for writes to the keys.
    const float ax = a.x, ay = a.y, az = a.z, tax = a.tangent_x, tay = a.tangent_y, taz = a.tangent_z;
    const float bx = b.x, by = b.y, bz = b.z, tbx = b.tangent_x, tby = b.tangent_y, tbz = b.tangent_z;
    float* const out = d2 + size_t(i) * size_t(per);
    for (int s = 0; s < per; ++s) {
      const float dx = px - (w0[s] * ax + w1[s] * tax + w2[s] * bx + w3[s] * tbx);
      const float dy = py - (w0[s] * ay + w1[s] * tay + w2[s] * by + w3[s] * tby);
      const float dz = pz - (w0[s] * az + w1[s] * taz + w2[s] * bz + w3[s] * tbz);
      out[s] = dx * dx + dy * dy + dz * dz;
    }
  }
  // The least gap between a squared distance and the squared rail distance, in eight lanes.
  const float rail2 = float(t.rail_distance) * float(t.rail_distance);
  const size_t count = size_t(per) * size_t(segments);
  float lane[8];
  // Infinity loses to each finite gap, so lanes that receive no sample cannot win the minimum.
  std::fill(lane, lane + 8, std::numeric_limits<float>::infinity());
  size_t k = 0;
  for (; k + 8 <= count; k += 8)
    for (int j = 0; j < 8; ++j) {
      const float gap = std::fabs(d2[k + size_t(j)] - rail2);
      lane[j] = gap < lane[j] ? gap : lane[j];
    }
  // The samples left over when the count is no multiple of eight: of 15, the loop above takes 8
  // and this one the other 7.
  for (; k < count; ++k) {
    const float gap = std::fabs(d2[k] - rail2);
    lane[0] = gap < lane[0] ? gap : lane[0];
  }
  const float least_gap = *std::min_element(lane, lane + 8);
  const auto sample = [&](int segment, int s, float out[3]) {
    const float h[4] = {w0[s], w1[s], w2[s], w3[s]};
    weighted_point(out, t.keys[segment], t.keys[segment + 1], h);
  };
  // The track's own offsets are turned into sines and cosines once.
  float cos_h = std::cos(t.heading * DEG), sin_h = std::sin(t.heading * DEG);
  float cos_p = std::cos(t.pitch * DEG), sin_p = std::sin(t.pitch * DEG);
  // Whether the view from sample s of segment i, looking along the rail from the sample before (the
  // one before on this segment, the last of the segment before, or where the camera looks now) with
  // the track's offsets, faces the unit.
  const auto faces = [&](int i, int s, const float q[3]) {
    float previous[3] = {now.target.x, now.target.y, now.target.z};
    if (s > 0)
      sample(i, s - 1, previous);
    else if (i > 0)
      sample(i - 1, per - 1, previous);
    float w[3], fv[3];
    unit_from(w, previous, q);
    // Key angles change along the segment, so the captured sines and cosines are overwritten on
    // each call before they are used; with track angles they keep the values set above.
    if (t.angles_from_keys) {
      const float u = float(s) * step;
      const float h = lerp(t.keys[i].a, t.keys[i + 1].a, u) * DEG,
                  p = lerp(t.keys[i].b, t.keys[i + 1].b, u) * DEG;
      cos_h = std::cos(h), sin_h = std::sin(h), cos_p = std::cos(p), sin_p = std::sin(p);
    }
    view_direction(fv, w, cos_h, sin_h, cos_p, sin_p);
    // Only the sign of the product counts: the way to the unit need not be unit length.
    const float toward[3] = {px - q[0], py - q[1], pz - q[2]};
    return dot3(fv, toward) >= 0;
  };
  // The squared distance, widened a little, turns away most samples that cannot be as near the rail
  // distance as the best so far before the root is taken.
  const double rail = double(float(t.rail_distance));
  float far2 = 0, near2 = 0;
  bool near_open = true;
  // Turns an error into limits on the squared distance. With rail 300 and error 20 the limits are
  // the squares of about 320.03 and 279.97. When the error reaches the rail distance the lower
  // limit would fall below zero and its square would wrongly shut out near samples, so near_open
  // drops it.
  const auto widen = [&](float best_error) {
    const double far = (rail + best_error) * 1.0001 + 1e-3, near = (rail - best_error) * 0.9999 - 1e-3;
    far2 = float(far * far);
    near_open = near <= 0.0;
    near2 = float(near * near);
  };
  // The answer is the last of the facing samples nearest the rail distance (at most 10000 off). The
  // nearest samples of all are found first and asked last to first whether they face; only when none
  // does is every sample near enough asked in turn. The least gap bounds the least error and starts
  // the search narrow: a gap g puts a distance within g / rail of the rail distance.
  float best_error = 10000.0f;
  // The gap is |d - rail| * (d + rail), which is at least |d - rail| * rail. With rail 300 and a
  // least gap of 600 the best error is at most 2, and the search starts at about 2.03 to allow for
  // rounding.
  if (std::isfinite(least_gap) && rail > 0)
    best_error = float(std::min(10000.0, double(least_gap) / rail * 1.001 + rail * 1e-4 + 1e-3));
  std::vector<size_t> nearest;
  widen(best_error);
  for (size_t k = 0; k < count; ++k) {
    const float d = d2[k];
    if (!(d <= far2) || (!near_open && d < near2)) continue;
    float q[3];
    sample(int(k / size_t(per)), int(k % size_t(per)), q);
    const float error = rail_error(t, point, q);
    if (!(error <= best_error)) continue;
    // A strictly nearer sample empties the list and narrows the limits; equal ones join it in rail
    // order, which is why the list is walked backwards below.
    if (error < best_error || nearest.empty()) {
      nearest.clear();
      best_error = error;
      widen(best_error);
    }
    nearest.push_back(k);
  }
  bool any = false;
  float best[3] = {0, 0, 0};
  // Writes the segment members that rail_angles reads below and that rail_follow resumes from on
  // later updates.
  const auto take = [&](size_t k, const float q[3]) {
    const int i = int(k / size_t(per)), s = int(k % size_t(per));
    std::copy(q, q + 3, best);
    segment_start = i;
    segment_end = i + 1;
    segment_parameter = float(s) * step;
    any = true;
  };
  for (auto k = nearest.rbegin(); k != nearest.rend() && !any; ++k) {
    float q[3];
    sample(int(*k / size_t(per)), int(*k % size_t(per)), q);
    if (faces(int(*k / size_t(per)), int(*k % size_t(per)), q)) take(*k, q);
  }
  // Here the limits narrow only on samples that face the unit, so the search starts wide again.
  // Equal errors are accepted, so the last of them wins as in the first search.
  if (!any) {
    best_error = 10000.0f;
    widen(best_error);
    for (size_t k = 0; k < count; ++k) {
      const float d = d2[k];
      if (!(d <= far2) || (!near_open && d < near2)) continue;
      float q[3];
      const int i = int(k / size_t(per)), s = int(k % size_t(per));
      sample(i, s, q);
      const float error = rail_error(t, point, q);
      if (!(error <= best_error) || !faces(i, s, q)) continue;
      best_error = error;
      widen(best_error);
      take(k, q);
    }
  }
  // With no usable sample, the camera motion and the segment members stay as they were.
  if (!any) return;
  float heading = 0, pitch = 0;
  rail_angles(t, point, best, segment_parameter, heading, pitch);
  const CameraView block = block_at(best, heading, pitch);
  camera_manager.camera(TRACK_MODE).start(block, block, Misc::now_ms());
}

// Walks along the rail from the present camera position in steps of t.step while the distance to
// the unit gets no worse. It settles on a nearby best point instead of searching the whole track,
// so the camera does not jump to a distant part of the rail.
void FollowCamera::rail_follow(const CameraTrack& t, const float point[3]) {
  if (segment_end >= t.key_count || segment_end != segment_start + 1 || !(t.step > 0)) return;
  const CameraView& now = camera_manager.camera(TRACK_MODE).get_target();
  float c[3] = {now.target.x, now.target.y, now.target.z};
  float best_error = rail_error(t, point, c);
  float m[3], b[3], f[3], pb[3], pf[3];
  // The unit's direction of movement since the last update; it is zero when the previous point is
  // the same.
  unit_from(m, last_point, point);
  float u = segment_parameter;
  // One step behind and one ahead on the same segment, clamped to its ends, give the two
  // directions along the rail.
  segment_point(t, segment_start, std::max(u - t.step, 0.0f), pb);
  segment_point(t, segment_start, std::min(u + t.step, 1.0f), pf);
  unit_from(b, c, pb);
  unit_from(f, c, pf);
  // At an end of the segment the clamped point can fall on the camera itself and leave no
  // direction; the reverse of the other one stands in.
  if (length3(b) == 0)
    for (int i = 0; i < 3; ++i) b[i] = -f[i];
  if (length3(f) == 0)
    for (int i = 0; i < 3; ++i) f[i] = -b[i];
  // Backward needs the unit to move both towards the point behind and away from the point ahead;
  // in unclear cases the walk goes forward.
  const bool backward = dot3(m, b) > 0 && dot3(m, f) < 0;
  const int last_segment = t.key_count - 2;
  // Bounds the walk to 101 steps in one update; a camera left further behind catches up on later
  // ones.
  for (int n = 0; n < 101; ++n) {
    int segment = segment_start;
    float v;
    if (!backward) {
      v = u + t.step;
      // Crossing a key starts the next segment one step in and does not carry the remainder over:
      // from 0.95 with step 0.1 the next sample is 0.1 of the following segment.
      if (v >= 1) {
        if (segment == last_segment) {
          u = 1;
          break;
        }
        ++segment;
        v = t.step;
      }
    } else {
      v = u - t.step;
      // The mirror case: from 0.05 with step 0.1 the next sample is 0.9 of the segment before.
      if (v <= 0) {
        if (segment == 0) {
          u = 0;
          break;
        }
        --segment;
        v = 1 - t.step;
      }
    }
    float q[3];
    segment_point(t, segment, v, q);
    const float error = rail_error(t, point, q);
    // Equal errors go on, a larger one ends the walk; position, parameter and segment change
    // together only for accepted samples.
    if (error > best_error) break;
    std::copy(q, q + 3, c);
    u = v;
    segment_start = segment;
    segment_end = segment + 1;
    best_error = error;
  }
  segment_parameter = u;
  float heading = 0, pitch = 0;
  rail_angles(t, point, c, u, heading, pitch);
  camera_manager.camera(TRACK_MODE).restart(block_at(c, heading, pitch), Misc::now_ms());
}

void FollowCamera::animated_step() {
  const uint32_t now = frame_clock.game_ms;
  // A track may be given a start time in the future; until then the camera is left alone.
  if (now < start_time) return;
  CameraMotion& motion = camera_manager.camera(TRACK_MODE);
  if (now > end_time) {
    if (!loop) {
      // The saved view is copied before the mode is restored, so that it can then be handed to
      // camera 0 when restore is set.
      const CameraView block = motion.get_saved();
      current_track = 0;
      time_offset = 0;
      camera_manager.restore_mode();
      if (restore) camera_manager.camera(0).restart(block, Misc::now_ms());
      return;
    }
    // Moves the end by as much as the start, keeping the length: start 1000, end 5000 and now 5016
    // become start 5016 and end 9016. The end must be changed first, as it needs the old start.
    end_time += now - start_time;
    start_time = now;
  }
  const CameraTrack& t = *tracks->track(current_track);
  // Elapsed time on the track's own scale: 500 ms at speed 2 is 1000, plus the offset.
  const int64_t elapsed = int64_t(double(now - start_time) * double(speed)) + time_offset;
  int k = 0;
  while (k < t.key_count && t.keys[k].time < elapsed) ++k;
  // Past the last key but not yet past the end time, the view stays as it is.
  if (k >= t.key_count) return;
  // Keys of one time: the later one.
  while (k + 1 < t.key_count && t.keys[k + 1].time == t.keys[k].time) ++k;
  camera_manager.set_mode(TRACK_MODE);
  CameraView block = motion.get_target();
  const CameraKey& key = t.keys[k];
  // At or before the first key there is nothing to interpolate from, so its values are taken
  // whole.
  if (k == 0) {
    block.target = D3DVECTOR{key.x, key.y, key.z};
    block.heading = key.a * DEG;
    block.pitch = key.b * DEG;
    block.roll = key.c * DEG;
    block.distance = key.d;
  } else {
    const CameraKey& before = t.keys[k - 1];
    const float span = float(key.time - before.time);
    // Keys at 1000 and 3000 with 1500 elapsed give 0.25. Two keys of one time have no span; 1 then
    // takes the later key whole and avoids dividing by zero.
    const float f = span > 0 ? float(elapsed - before.time) / span : 1.0f;
    float p[3];
    curve_point(p, before, key, f);
    block.target = D3DVECTOR{p[0], p[1], p[2]};
    block.heading = lerp(before.a, key.a, f) * DEG;
    block.pitch = lerp(before.b, key.b, f) * DEG;
    block.roll = lerp(before.c, key.c, f) * DEG;
    block.distance = lerp(before.d, key.d, f);
  }
  // A target under the ground is lifted onto it at once. One above is lowered by the frame's share
  // of a second: 100 above in a 16 ms frame comes down 1.6. The target is set afresh from the keys
  // on each step, so the lowering does not add up.
  float ground = 0;
  if (camera_ground_height(block.target, ground)) {
    if (ground > block.target.z)
      block.target.z = ground;
    else
      block.target.z += (ground - block.target.z) * float(frame_clock.game_elapsed_ms) / 1000.0f;
  }
  motion.restart(block, Misc::now_ms());
}

// Takes the highest of the path grid, the water surface and the walkable items at the point.
// Answers false, with height 0, when none of them is there.
bool camera_ground_height(const D3DVECTOR& point, float& height) {
  bool found = false;
  height = 0;
  World* w = camera_manager.world ? camera_manager.world : world_array.current;
  WorldScene* scene = nullptr;
  SceneSector* sector = nullptr;
  if (w && w->active && w->locate(scene, sector, point) && scene) {
    const PathSpace* space = scene->path_space(0);
    if (space && space->grid && space->cell_size_x > 0 && space->cell_size_y > 0) {
      // Position in cells from the scene's origin: x 1250 with origin 1000 and cells of 100 gives
      // 2.5. The size check above keeps the division valid.
      const float u = (point.x - float(scene->origin_x)) / float(space->cell_size_x);
      const float v = (point.y - float(scene->origin_y)) / float(space->cell_size_y);
      height = space->grid->planar_height(u, v);
      found = true;
    }
  }
  if (const WaterRegion* water = water_array.find_region(point, 0)) {
    const float level = water->box.max.z;
    // Without the test of found, the initial 0 would beat a water level below zero.
    if (!found || level > height) height = level;
    found = true;
  }
  float item_height = 0.0f;
  if (Scene* scene = w ? w->engine_scene() : nullptr;
      scene && walkable_item_height(*scene, point, item_height)) {
    if (!found || item_height > height) height = item_height;
    found = true;
  }
  return found;
}

// Drops a vertical line through the point and takes the first walkable item it meets from above.
// Height is written only when the answer is true.
bool walkable_item_height(Scene& scene, const D3DVECTOR& point, float& height) {
  // A skinned character mesh is no floor.
  constexpr int8_t SKINNED_FORMAT = 7;
  // Reaches 1000 above and below the point; surfaces further off are not found.
  const Segment down{D3DVECTOR{point.x, point.y, point.z + 1000.0f},
                     D3DVECTOR{point.x, point.y, point.z - 1000.0f}};
  BBox box;
  box.set_point(down.start);
  box.add_point(down.end);
  thread_local std::vector<SceneSector*> sectors;
  scene.sectors_in_box(box, sectors);
  bool found = false;
  // Fractions along the line run from 0 at the top to 1 at the bottom, so 2 is beyond a hit and
  // the smallest one is the highest surface. A fraction of 0.45 lies 100 above the point.
  float nearest = 2.0f;
  for (SceneSector* s : sectors) {
    if (!segment_intersects_box(down, s->box)) continue;
    for (SceneActor* a = s->first_actor(); a; a = s->next_actor(a)) {
      auto* actor = dynamic_cast<Actor*>(a);
      if (!actor || !actor->plane || actor->plane->vertex_format == SKINNED_FORMAT) continue;
      CameraItem item;
      if (!world_imports.camera_item(*actor, item) || item.has_path != 2) continue;
      // The sphere test spares the costlier mesh test for actors the line does not come near.
      if (!segment_intersects_sphere(down, actor->get_sphere(true))) continue;
      float t = 0.0f;
      if (actor->plane->hit_test(t, down) && t < nearest) {
        nearest = t;
        found = true;
      }
    }
  }
  if (!found) return false;
  D3DVECTOR at;
  segment_point_at(at, down, nearest);
  height = at.z;
  return true;
}
