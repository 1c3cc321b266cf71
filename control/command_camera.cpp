// The command mode's camera: camera mode 4 high over the battlefield, scrolled by the arrow keys and
// the screen edges, turned and zoomed, following the ground and never past the map; and the tracks
// that carry the view up from the hero and back down onto him.
#include <algorithm>
#include <cmath>

#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "units/unit.h"
#include "world/camera_manager.h"
#include "world/camera_track_array.h"
#include "world/follow_camera.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float DEG = PI / 180.0f;
constexpr float COMMAND_PITCH = PI / 4.0f;
// In degrees: a frame of 20 ms turns the view by 3 degrees.
constexpr float TURN_DEGREES_PER_MS = 0.15f;
constexpr float ZOOM_PER_MS = 2.0f;
constexpr float KEY_SCROLL_PER_MS = 0.5f;
constexpr float FIT_STEP = 200.0f;
constexpr float AIM_MIN_TRAVEL = 200.0f;
constexpr float DESCENT_RISE = 50.0f;
// With CORRECTION_STEP this bounds the pull toward the hero to 1000 * 5 = 5000 units in one call.
constexpr int CORRECTION_PASSES = 1000;
constexpr int CORRECTION_LOWER_FROM = 15;
constexpr float CORRECTION_STEP = 5.0f, CORRECTION_LOWER = 100.0f;

// Null until the camera motions exist; callers leave without touching the view then.
CameraMotion* current_motion() {
  return camera_manager.motions ? &camera_manager.camera(camera_manager.mode()) : nullptr;
}

// Start and end are the same view, so the motion has no way to travel and the camera stands there
// at once.
void apply(CameraMotion& m, const CameraView& v) {
  m.start(v, v, Misc::now_ms());
}

// A horizontal unit direction; false when it has no length.
bool flat_unit(float& x, float& y) {
  // The negated test also turns away a NaN length. On false x and y keep their values.
  const float len = std::sqrt(x * x + y * y);
  if (!(len > 0.0f)) return false;
  x /= len;
  y /= len;
  return true;
}

}  // namespace

bool PlayerController::rts_view_footprint(const CameraView& view) const {
  // Until the view's four ground corners are tested, a view fits while its point lies over the
  // current world.
  const World* w = world_array.current;
  // Without a world every view fits, so movement is not blocked and the fitting loops end on their
  // first test. The limits below are inclusive, and height plays no part.
  if (!w) return true;
  return view.target.x >= w->box.min.x && view.target.x <= w->box.max.x && view.target.y >= w->box.min.y &&
         view.target.y <= w->box.max.y;
}

void PlayerController::rts_update_view_footprint() {}

void PlayerController::rts_see_through_items() {}

// Works on a copy of the motion's target and hands it back only at the end. A view that fails the
// footprint test is dropped whole, with its ground following, and the motion stays as it was. Bits
// of flags: 1 ahead, 2 back, 4 left, 8 right.
void PlayerController::rts_move_camera(int32_t flags) {
  CameraMotion* m = current_motion();
  if (!m) return;
  CameraView b = m->get_target();
  D3DVECTOR& p = b.target;
  const float ms = float(frame_clock.elapsed_ms);
  const float cp = std::cos(b.pitch);
  const D3DVECTOR v{cp * std::cos(b.heading), cp * std::sin(b.heading), -std::sin(b.pitch)};
  float vx = v.x, vy = v.y;
  const bool has_ahead = flat_unit(vx, vy);
  // The right axis: the view direction turned a quarter clockwise seen from above.
  const float rx = std::sin(b.heading), ry = -std::cos(b.heading);

  // The point follows higher ground at once and sinks toward lower ground gradually.
  float ground = 0.0f;
  // Sinking closes a share of the gap per frame: 100 units above the ground and 20 ms of game time
  // lower the point by 2.
  if (camera_ground_height(p, ground)) {
    if (ground > p.z)
      p.z = ground;
    else
      p.z += (ground - p.z) * float(frame_clock.game_elapsed_ms) / 1000.0f;
  }
  // The eye hangs behind the point at a fixed offset, so raising the point by the eye's shortfall
  // raises the eye by just as much.
  const D3DVECTOR eye = p - v * b.distance;
  if (camera_ground_height(eye, ground) && ground + RTS_MIN_EYE_HEIGHT > eye.z)
    p.z += ground + RTS_MIN_EYE_HEIGHT - eye.z;

  // Keys scroll by time and not by frame: 20 ms give 10 units. Two keys at right angles add up to
  // about 14.
  const float step = KEY_SCROLL_PER_MS * ms;
  if (has_ahead) {
    if (flags & 1) p.x += vx * step, p.y += vy * step;
    if (flags & 2) p.x -= vx * step, p.y -= vy * step;
  }
  // No has_ahead test is needed here: the sine and cosine of the heading always form a unit
  // vector, even when the view points straight down.
  if (flags & 4) p.x -= rx * step, p.y -= ry * step;
  if (flags & 8) p.x += rx * step, p.y += ry * step;

  const int w = screen_width(), h = screen_height();
  const int mx = rts_mouse_x, my = rts_mouse_y;
  const bool inner = mx >= RTS_EDGE && mx < w - RTS_EDGE && my >= RTS_EDGE && my < h - RTS_EDGE;
  if (inner) {
    // Clearing the speed lets the next entry into an edge strip choose a new one for the zoom of
    // that moment.
    rts_scroll_speed = 0.0f;
    b.pitch = COMMAND_PITCH;
    if (!rts_view_footprint(b)) return;
  } else {
    const float fw = float(w), fh = float(h), fx = float(mx), fy = float(my);
    float angle = 0.0f;
    // The angle turns the view direction counterclockwise. The middle of the top edge gives
    // -(-PI/2 + PI/2) = 0, straight ahead; the middle of the bottom edge gives PI/2 + PI/2 = PI,
    // straight back. Corners belong to the top and bottom strips, which are tested first, and
    // scroll diagonally.
    if (my < RTS_EDGE)
      angle = -(std::atan2(-fy - fh / 2.0f, fx - fw / 2.0f) + PI / 2.0f);
    else if (my >= h - RTS_EDGE)
      angle = std::atan2(fy - fh / 2.0f, fw / 2.0f - fx) + PI / 2.0f;
    else if (mx < RTS_EDGE)
      angle = PI / 2.0f;  // the left strip scrolls sideways to the left
    else
      angle = -PI / 2.0f;  // and the right strip to the right
    // The speed is picked once, when the mouse moves in the strip, and kept until it leaves. It
    // grows with the height of the view: 22 at half of RTS_MAX_DISTANCE (22.5 cut to a whole
    // number), 40 at the full distance, which is 80 units in a 20 ms frame.
    if (rts_mouse_moved && rts_scroll_speed == 0.0f)
      rts_scroll_speed = float(int(rts_distance / RTS_MAX_DISTANCE * 35.0f + 5.0f));
    float dx = v.x, dy = v.y;
    if (flat_unit(dx, dy)) {
      const float c = std::cos(angle), s = std::sin(angle);
      const float tx = dx * c - dy * s, ty = dx * s + dy * c;
      p.x += tx * rts_scroll_speed * ms / 10.0f;
      p.y += ty * rts_scroll_speed * ms / 10.0f;
    }
    if (!rts_view_footprint(b)) return;
  }
  apply(*m, b);
}

// 1 raises the heading and 2 lowers it; other values do nothing. The pitch is set again with each
// turn, so a view left at another pitch returns to the command pitch.
void PlayerController::rts_rotate_camera(int32_t turn) {
  CameraMotion* m = current_motion();
  if (!m || (turn != 1 && turn != 2)) return;
  CameraView b = m->get_target();
  const float by = TURN_DEGREES_PER_MS * float(frame_clock.elapsed_ms) * DEG;
  b.heading += turn == 1 ? by : -by;
  b.pitch = COMMAND_PITCH;
  if (rts_view_footprint(b)) apply(*m, b);
}

void PlayerController::rts_zoom_camera(int32_t zoom) {
  CameraMotion* m = current_motion();
  if (!m || (zoom != 1 && zoom != 2)) return;
  CameraView b = m->get_target();
  const float by = ZOOM_PER_MS * float(frame_clock.elapsed_ms);
  b.distance += zoom == 1 ? -by : by;
  // std::clamp needs its lower limit not to exceed the upper one, so camera_follow_distance must
  // stay at or below RTS_MAX_DISTANCE.
  b.distance = std::clamp(b.distance, camera_follow_distance, RTS_MAX_DISTANCE);
  b.pitch = COMMAND_PITCH;
  if (rts_view_footprint(b)) apply(*m, b);
  rts_distance = b.distance;
}

namespace {

// A number of 0 from find_animated means no such track. Null stands for each kind of absence, so
// callers test one pointer.
CameraTrack* track_named(const FollowCamera* f, const char* name) {
  if (!f || !f->tracks) return nullptr;
  const int32_t n = f->tracks->find_animated(name);
  return n ? f->tracks->track(n) : nullptr;
}

// The track to rewrite and its source, with the keys both have; false when either is missing.
bool track_pair(const FollowCamera* f, const char* source, CameraTrack*& play, CameraTrack*& from, int& n) {
  // Two keys at least keep n - 1 above 0 for the callers that divide by it. The play track is cut
  // to the shared length so that no old key remains behind the n rewritten ones.
  play = track_named(f, "rts_play");
  from = track_named(f, source);
  if (!play || !from || play->key_count < 2 || from->key_count < 2) return false;
  n = std::min(play->key_count, from->key_count);
  play->key_count = n;
  return true;
}

// Belongs after the last change to the keys and before play_track.
void refresh_play(FollowCamera& f, CameraTrack& play) {
  f.tracks->refresh_track(play.number);
}

}  // namespace

// All four are required together: a missing "rts_aim" also makes the way up and the way down do
// without their tracks.
bool PlayerController::rts_tracks_ready() const {
  for (const char* name : {"rts_init", "rts_play", "rts_aim", "rts_deinit"}) {
    const CameraTrack* t = track_named(rts_follow_camera, name);
    if (!t || t->key_count < 2) return false;
  }
  return true;
}

// Settles the command view first, then rewrites "rts_play" to lead from the present view to it.
void PlayerController::rts_camera_up() {
  if (!camera_manager.motions) return;
  CameraView v;
  main_camera.get_view(v);
  CameraTrack *play = nullptr, *from = nullptr;
  int n = 0;
  const bool tracks = rts_tracks_ready() && track_pair(rts_follow_camera, "rts_init", play, from, n);
  CameraView t = v;
  // Track keys hold degrees, views hold radians.
  t.pitch = tracks ? from->keys[from->key_count - 1].b * DEG : COMMAND_PITCH;
  float d = rts_distance;
  // Comes closer in steps of 200 until the view fits. Reaching camera_follow_distance or less ends
  // the loop too, so it cannot run on over a point that never fits.
  for (;;) {
    t.distance = d;
    if (d <= camera_follow_distance || rts_view_footprint(t)) break;
    d -= FIT_STEP;
  }
  t.distance = d;
  // The command camera gets its resting view before the track starts. Without tracks this is all
  // that happens, and the mode is not switched here.
  camera_manager.camera(RTS_CAMERA_MODE).start(t, t, Misc::now_ms());
  if (!tracks) return;
  for (int i = 0; i < n; ++i) {
    const CameraKey& k = from->keys[i];
    CameraKey& o = play->keys[i];
    o.time = k.time;
    o.x = v.target.x;
    o.y = v.target.y;
    // The key's z is an offset on the height of the point, while its distance is absolute and
    // capped at the settled d.
    o.z = v.target.z + k.z;
    o.a = v.heading / DEG;
    o.b = k.b;
    o.c = v.roll / DEG;
    o.d = std::min(k.d, d);
  }
  // The ends are overwritten so that the track leaves from the current distance and pitch and
  // arrives at d.
  play->keys[0].d = v.distance;
  play->keys[0].b = v.pitch / DEG;
  play->keys[n - 1].d = d;
  refresh_play(*rts_follow_camera, *play);
  camera_manager.set_mode(FollowCamera::TRACK_MODE);
  // Tracks run on the game clock, motions on Misc::now_ms; the two times are not interchangeable.
  rts_follow_camera->play_track("rts_play", frame_clock.game_ms);
}

void PlayerController::rts_camera_aim() {
  const Unit* h = hero();
  if (!h || !camera_manager.motions) return;
  CameraView v;
  main_camera.get_view(v);
  CameraTrack *play = nullptr, *from = nullptr;
  int n = 0;
  if (!rts_tracks_ready() || !track_pair(rts_follow_camera, "rts_aim", play, from, n)) return;
  const D3DVECTOR hp = h->position;
  for (int i = 0; i < n; ++i) {
    // Runs from 0 at the first key to 1 at the last, so five keys stand at 0, 0.25, 0.5, 0.75 and
    // 1 of the way to the hero.
    const float s = float(i) / float(n - 1);
    const CameraKey& k = from->keys[i];
    CameraKey& o = play->keys[i];
    o.time = k.time;
    o.x = v.target.x + (hp.x - v.target.x) * s;
    o.y = v.target.y + (hp.y - v.target.y) * s;
    o.z = v.target.z + k.z;
    o.a = v.heading / DEG;
    o.b = k.b;
    o.c = v.roll / DEG;
    // Here the key's distance is added to the current one, unlike in rts_camera_up.
    o.d = v.distance + k.d;
  }
  play->keys[0].d = v.distance;
  refresh_play(*rts_follow_camera, *play);
  const float dx = hp.x - v.target.x, dy = hp.y - v.target.y;
  // A short way is not worth a flight: offsets of 120 and 160 make exactly 200, and the track is
  // not played.
  if (std::sqrt(dx * dx + dy * dy) > AIM_MIN_TRAVEL) {
    camera_manager.set_mode(FollowCamera::TRACK_MODE);
    camera_manager.camera(FollowCamera::TRACK_MODE).start(v, v, Misc::now_ms());
    rts_follow_camera->play_track("rts_play", frame_clock.game_ms);
  }
}

void PlayerController::rts_camera_down() {
  const Unit* h = hero();
  if (!h || !camera_manager.motions) return;
  CameraView v;
  main_camera.get_view(v);
  // The hero camera's own target gives the final pitch and is what camera 0 is started with again
  // below.
  const CameraView hero_target = camera_manager.camera(0).get_target();
  CameraTrack *play = nullptr, *from = nullptr;
  int n = 0;
  if (!rts_tracks_ready() || !track_pair(rts_follow_camera, "rts_deinit", play, from, n)) {
    // Without its tracks the view is set down on the hero at once.
    camera_manager.camera(0).start(hero_target, hero_target, Misc::now_ms());
    return;
  }
  const D3DVECTOR hp = h->position;
  const float f = h->get_facing() / DEG, vh = v.heading / DEG;
  for (int i = 0; i < n; ++i) {
    const CameraKey& k = from->keys[i];
    CameraKey& o = play->keys[i];
    o.time = k.time;
    o.x = hp.x;
    o.y = hp.y;
    o.z = hp.z + k.z + DESCENT_RISE;
    // Even steps from the view's heading to the hero's facing: from 0 to 90 degrees over four keys
    // gives 0, 30, 60, 90.
    o.a = vh + (f - vh) * float(i) / float(n - 1);
    o.b = k.b;
    o.c = v.roll / DEG;
    // The cap keeps the descent from first backing away beyond the distance it starts from.
    o.d = std::min(k.d, v.distance);
  }
  // The first key becomes the current view in full and the last takes the hero camera's distance
  // and pitch, so neither end shows a jump in them.
  CameraKey& first = play->keys[0];
  first.x = v.target.x;
  first.y = v.target.y;
  first.z = v.target.z;
  first.b = v.pitch / DEG;
  first.a = vh;
  first.c = v.roll / DEG;
  first.d = v.distance;
  play->keys[n - 1].d = camera_follow_distance;
  play->keys[n - 1].b = hero_target.pitch / DEG;
  refresh_play(*rts_follow_camera, *play);
  camera_manager.set_mode(FollowCamera::TRACK_MODE);
  camera_manager.camera(FollowCamera::TRACK_MODE).start(v, v, Misc::now_ms());
  camera_manager.camera(0).start(hero_target, hero_target, Misc::now_ms());
  rts_follow_camera->play_track("rts_play", frame_clock.game_ms);
}

// Pulls the view toward the hero until it fits. The first 15 passes only shift the point; later
// ones also shorten the distance by 100, down to camera_follow_distance.
void PlayerController::rts_correct_view() {
  const Unit* h = hero();
  CameraMotion* m = current_motion();
  if (!h || !m) return;
  CameraView b = m->get_target();
  const float least = camera_follow_distance;
  for (int pass = 0; pass < CORRECTION_PASSES && !rts_view_footprint(b); ++pass) {
    if (pass >= CORRECTION_LOWER_FROM) {
      b.distance = std::max(least, b.distance - CORRECTION_LOWER);
      if (rts_distance == least) break;
    }
    float dx = h->position.x - b.target.x, dy = h->position.y - b.target.y, dz = h->position.z - b.target.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With the point already on the hero there is no direction left to move in.
    if (!(len > 0.0f)) break;
    // Each pass covers 5 units: a hero 300 away in x and 400 in y shifts the point by 3 and 4.
    b.target.x += dx / len * CORRECTION_STEP;
    b.target.y += dy / len * CORRECTION_STEP;
    b.target.z += dz / len * CORRECTION_STEP;
    b.pitch = COMMAND_PITCH;
    apply(*m, b);
  }
  // Keeps the stored zoom in step with the view, also when no pass was needed.
  rts_distance = b.distance;
}
