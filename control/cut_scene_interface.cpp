/*
 * Plays cut scenes as a state machine driven by a fade value and the position of a wipe. Starting
 * saves the display switches, the anti-portal setting and the camera mode, then picks the first
 * state; the animation pass advances it by frame time and the drawing pass paints from what that
 * left behind. Ending hands the switches back at once but gives the camera mode back later, when
 * the screen is black or the fade has reached 0. The camera either jumps to a view or flies along
 * a track rewritten for the request, for which the tracks must have been loaded beforehand.
 */
#include "control/cut_scene_interface.h"

#include <algorithm>
#include <cmath>

#include "control/control_imports.h"
#include "control/player_controller.h"
#include "engine3d/colour.h"
#include "engine3d/scene.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "items/item.h"
#include "items/item_array.h"
#include "items/throw_item_array.h"
#include "media/mouse_key.h"
#include "models/actor.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/camera_motion.h"
#include "world/camera_track_array.h"
#include "world/follow_camera.h"
#include "world/weapon_trail.h"
#include "world/world.h"
#include "world/world_array.h"

CutSceneInterface cut_scene_interface;

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float TO_RADIANS = PI / 180.0f;
constexpr float TO_DEGREES = 180.0f / PI;

Scene* played_scene() {
  return world_array.current ? world_array.current->engine_scene() : nullptr;
}

void show_actor(Actor* a) {
  if (a) a->set_visible(1);
}

// The command mode hides bodies and weapons far from the view; a cut scene shows them all.
void show_every_unit() {
  for (int32_t recno = 1; recno <= unit_array.size(); ++recno) {
    Unit* u = unit_array[recno];
    if (!u) continue;
    show_actor(u->actor);
    // An item number of 0 means an empty hand and must not reach the array lookup.
    for (int16_t item : {u->right_hand_item, u->left_hand_item})
      if (Item* in_hand = item ? item_array[item] : nullptr) show_actor(in_hand->actor);
    if (u->right_trail) show_actor(u->right_trail->actor);
    if (u->left_trail) show_actor(u->left_trail->actor);
  }
}

const Colour BLACK(0, 0, 0, 255);

}  // namespace

CutSceneInterface::CutSceneInterface() = default;
CutSceneInterface::~CutSceneInterface() = default;

void CutSceneInterface::init() {
  load_tracks();
  std::fill(std::begin(saved_switches), std::end(saved_switches), uint8_t{1});
}

void CutSceneInterface::load_tracks() {
  if (follow_camera) return;
  follow_camera = std::make_unique<FollowCamera>();
  follow_camera->init();
  follow_camera->origin = D3DVECTOR{0.0f, 0.0f, 0.0f};
  // Without the file the camera still exists, but build_move_track refuses a flight and views are
  // set directly instead.
  if (Misc::file_exists(TRACK_FILE)) follow_camera->load_tracks(TRACK_FILE);
}

void CutSceneInterface::deinit() {
  follow_camera.reset();
  release_wipe_texture();
}

// Clears this object's own record: the camera mode, the busy flag, the message pause and the wipe
// texture are left as they stand, whereas stop gives those back.
void CutSceneInterface::reset() {
  start_time = 0;
  active = 0;
  fade_speed = 0;
  fade = 0;
  state = NONE;
  point = D3DVECTOR{0.0f, 0.0f, 0.0f};
  distance = heading = pitch = 0;
  std::fill(std::begin(saved_switches), std::end(saved_switches), uint8_t{1});
}

// The sign of the speed sets the course: positive fades in toward 255, negative out toward 0. At
// 128 a second the full way takes about two seconds.
void CutSceneInterface::set_running(uint32_t time, float speed) {
  active = 1;
  start_time = time;
  fade_speed = speed;
}

// The full height is 55 lines on a screen 640 wide and grows with the width, so 1280 gives 110; at
// a fade of 128 that becomes 55. A height of 1 counts as none: 640 wide at a fade of 8 works out
// at 1.7, is cut to 1 and returns 0.
int CutSceneInterface::bar_height(int screen_width, float fade_value) {
  const int full = screen_width * 55 / 640;
  const int h = int(float(full) * fade_value / 255.0f);
  return h > 1 ? h : 0;
}

// ---- starting and ending ------------------------------------------------------------------------

bool CutSceneInterface::start(uint32_t time, float speed, bool keep_camera, bool move, int32_t unit,
                              float distance_value, float heading_value, float pitch_value, bool wipe) {
  // begin does not test this itself. Run a second time it would save the switches it had already
  // cleared, and the displays would stay off after the end.
  if (active) return false;
  D3DVECTOR at{0.0f, 0.0f, 0.0f};
  if (!keep_camera) {
    const Unit* u = unit_array[unit];
    if (!u) return false;
    at = D3DVECTOR{u->position.x, u->position.y, u->position.z + UNIT_LIFT};
  }
  return begin(time, speed, keep_camera, move, at, distance_value, heading_value, pitch_value, wipe);
}

bool CutSceneInterface::start_at(uint32_t time, float speed, bool keep_camera, bool move, float x, float y,
                                 float z, float distance_value, float heading_value, float pitch_value,
                                 bool wipe) {
  if (active) return false;
  const bool started = begin(time, speed, keep_camera, move, D3DVECTOR{x, y, z}, distance_value,
                             heading_value, pitch_value, wipe);
  if (started && wipe) fade = 0;
  return started;
}

bool CutSceneInterface::begin(uint32_t time, float speed, bool keep_camera, bool move, const D3DVECTOR& at,
                              float distance_value, float heading_value, float pitch_value, bool wipe) {
  // starting and ending tell the wipe states which way they run: covering, then revealing the
  // picture on the way in, and the same with the sweeps reversed on the way out.
  starting = 1;
  ending = 0;
  saved_switches[0] = uint8_t(camera_manager.display_flag != 0);
  saved_switches[1] = uint8_t(camera_manager.show_name_labels != 0);
  saved_switches[2] = uint8_t(camera_manager.show_status_bars != 0);
  camera_manager.display_flag = camera_manager.show_name_labels = camera_manager.show_status_bars = 0;
  if (Scene* scene = played_scene()) {
    saved_anti_portals = scene->anti_portals_on();
    scene->set_anti_portals_enabled(0);
  }
  if (camera_manager.view_camera) unit_array.update_status_bars(*camera_manager.view_camera);
  if (player_controller.mode == 0 || player_controller.mode == 3)
    player_controller.cancel_aim(true);
  else if (player_controller.mode == 1)
    player_controller.cancel_aim(false);
  // Has to be read before place_at or move_to, which can both switch the mode; stop and animate go
  // back to this one.
  saved_camera_mode = camera_manager.mode();
  if (keep_camera) {
    camera_move = 0;
    state = RUNNING;
  } else {
    CameraView now;
    if (camera_manager.view_camera) camera_manager.view_camera->get_view(now);
    const CameraView block = request_block(at, distance_value, heading_value, pitch_value);
    // The current view is the start of the flight. When no track can be built, the camera is put
    // at the goal at once and the scene still starts.
    if (move && move_to(now, block, time)) {
      state = MOVING_IN;
    } else {
      place_at(block);
      state = RUNNING;
    }
  }
  wipe_at_start = wipe_at_end = uint8_t(wipe);
  if (wipe) {
    // The wipe overrides the state chosen above. A flight already set up is remembered in
    // camera_move and waits until the wipes have cleared.
    state = FIRST_WIPE;
    wipe_x = int16_t(std::clamp(display_mode.width, 0, int(INT16_MAX)));
    wipe_carry = 0;
    flip = 0;
    load_wipe_texture();
  }
  set_running(time, speed);
  control_imports.set_busy(1);
  control_imports.set_message_pause(1);
  if (player_controller.mode == PlayerController::COMMAND_MODE) show_every_unit();
  // The command mode's selection circles hide while the cut scene plays.
  player_controller.rts_show_selection(false);
  // The projectile array's rule holds: the shots of the other nations go, the heroes' stay.
  if (const Unit* main = unit_array[unit_array.main_character])
    throw_item_array.purge_foreign(main->nation_recno);
  return true;
}

bool CutSceneInterface::end(uint32_t time, float speed, bool move_back, bool wipe) {
  if (!active) return false;
  // A closing scene accepts a further request without acting on it, so a repeated call does not
  // restart its wipe or fade.
  if (ending && state != RUNNING) return true;
  camera_manager.display_flag = saved_switches[0];
  camera_manager.show_name_labels = saved_switches[1];
  camera_manager.show_status_bars = saved_switches[2];
  if (Scene* scene = played_scene()) scene->set_anti_portals_enabled(saved_anti_portals);
  // The way back leads from the cut-scene camera's view to the one the saved mode holds. If the
  // track is refused, the state stays as it is.
  if (move_back && camera_manager.motions) {
    const CameraView from = camera_manager.camera(CAMERA_MODE).get_target();
    const CameraView to = camera_manager.camera(saved_camera_mode).get_target();
    if (move_to(from, to, time)) state = MOVING_BACK;
  }
  wipe_at_end = uint8_t(wipe);
  if (wipe) {
    state = SECOND_WIPE;
    load_wipe_texture();
    // The texture has to be loaded first: its width places the sweep just outside the left edge,
    // from where it runs right. With a width of 256 it starts at -256.
    wipe_x = int16_t(-texture_width());
    wipe_carry = 0;
    flip = 1;
  }
  starting = 0;
  ending = 1;
  set_running(time, speed);
  control_imports.del_all_dialog_boxes();
  return true;
}

bool CutSceneInterface::change_camera(bool move, int32_t unit, float distance_value, float heading_value,
                                      float pitch_value) {
  const Unit* u = unit_array[unit];
  if (!u) return false;
  return change(move, D3DVECTOR{u->position.x, u->position.y, u->position.z + UNIT_LIFT}, distance_value,
                heading_value, pitch_value);
}

bool CutSceneInterface::change_camera_ex(bool move, float x, float y, float z, float distance_value,
                                         float heading_value, float pitch_value) {
  return change(move, D3DVECTOR{x, y, z}, distance_value, heading_value, pitch_value);
}

bool CutSceneInterface::change(bool move, const D3DVECTOR& at, float distance_value, float heading_value,
                               float pitch_value) {
  if (!active || !(fade_speed >= 0) || (state != RUNNING && state != BLACK_HOLD)) return false;
  CameraView now;
  if (camera_manager.view_camera) camera_manager.view_camera->get_view(now);
  const CameraView block = request_block(at, distance_value, heading_value, pitch_value);
  if (move && move_to(now, block, frame_clock.game_ms)) {
    // During the black hold the state must stay, or its timer and the second wipe would be
    // skipped; camera_move then makes the flight begin after the wipe.
    if (state != BLACK_HOLD) state = MOVING;
  } else {
    place_at(block);
    if (state != BLACK_HOLD) state = RUNNING;
  }
  return true;
}

void CutSceneInterface::stop() {
  if (!active) return;
  camera_manager.set_mode(saved_camera_mode);
  active = 0;
  control_imports.set_message_pause(0);
  control_imports.set_busy(0);
  state = NONE;
  release_wipe_texture();
  player_controller.rts_show_selection(true);
}

void CutSceneInterface::hold_flight(uint32_t now) {
  if (!starting || !camera_move || !follow_camera) return;
  // Starting the track anew with the present time in each wipe frame means that no track time
  // passes before the picture is clear.
  follow_camera->play_track(PLAY_TRACK, now);
  follow_camera->update();
}

// Closes a scene without touching the camera mode: animate has either set it back under the black
// screen already or does so right after this call.
void CutSceneInterface::finish() {
  active = 0;
  control_imports.set_message_pause(0);
  control_imports.set_busy(0);
  state = NONE;
}

// ---- the camera ---------------------------------------------------------------------------------

CameraView CutSceneInterface::request_block(const D3DVECTOR& at, float distance_value, float heading_value,
                                            float pitch_value) {
  CameraView block;
  // Starting from the present view keeps the fields a request does not name, such as the roll.
  if (camera_manager.view_camera) camera_manager.view_camera->get_view(block);
  point = at;
  distance = distance_value;
  heading = heading_value;
  pitch = pitch_value;
  block.target = at;
  block.distance = distance_value;
  block.heading = heading_value * TO_RADIANS;
  block.pitch = pitch_value * TO_RADIANS;
  return block;
}

void CutSceneInterface::place_at(const CameraView& block) {
  camera_move = 0;
  if (!camera_manager.motions) return;
  // The mode first: a mode switch starts its motion from the view camera's view.
  camera_manager.set_mode(CAMERA_MODE);
  CameraMotion& m = camera_manager.camera(CAMERA_MODE);
  m.current = block;
  m.start(block, block, Misc::now_ms());
}

bool CutSceneInterface::move_to(const CameraView& from, const CameraView& block, uint32_t time) {
  // The track is built before any mode changes, so a refusal leaves the camera as it was and the
  // caller can choose place_at.
  if (!camera_manager.motions || !build_move_track(from, block)) return false;
  camera_manager.set_mode(CAMERA_MODE);
  CameraMotion& m = camera_manager.camera(CAMERA_MODE);
  // The cut-scene mode is set to the goal before the track mode takes over the picture; end later
  // asks this motion for the view to travel back from.
  m.current = block;
  m.start(block, block, Misc::now_ms());
  camera_manager.set_mode(FollowCamera::TRACK_MODE);
  follow_camera->play_track(PLAY_TRACK, time);
  camera_move = 1;
  return true;
}

// Fills the play track from the move track, which serves as a pattern and is left unchanged. Keys
// 0 to 4 stay over the old point, 5 to 9 carry the point across, and from 10 on the camera is over
// the new one while it turns. Heights, pitches and distances come from the pattern and the two
// views together.
bool CutSceneInterface::build_move_track(const CameraView& c, const CameraView& t) {
  CameraTrackArray* tracks = follow_camera ? follow_camera->track_array() : nullptr;
  const int32_t m_number = tracks ? tracks->find_animated(MOVE_TRACK) : 0;
  const int32_t p_number = tracks ? tracks->find_animated(PLAY_TRACK) : 0;
  const CameraTrack* m = m_number ? tracks->track(m_number) : nullptr;
  CameraTrack* p = p_number ? tracks->track(p_number) : nullptr;
  const char* refusal = nullptr;
  if (!tracks || !tracks->loaded())
    refusal = "no camera track file";
  else if (!m)
    refusal = "no track \"cut_scene_move\"";
  else if (!p)
    refusal = "no track \"cut_scene_play\"";
  else if (m->key_count != p->key_count)
    refusal = "\"cut_scene_move\" and \"cut_scene_play\" have different key counts";
  else if (p->key_count < 1)
    refusal = "\"cut_scene_play\" has no keys";
  if (refusal) {
    if (!move_refusal_said) {
      move_refusal_said = 1;
      error_reporter.note("%s: %s; cut scenes play without the camera's move", TRACK_FILE, refusal);
    }
    return false;
  }
  const float c_heading = c.heading * TO_DEGREES, c_pitch = c.pitch * TO_DEGREES;
  const float t_heading = t.heading * TO_DEGREES, t_pitch = t.pitch * TO_DEGREES;
  for (int i = 0; i < p->key_count; ++i) {
    const CameraKey& mk = m->keys[i];
    CameraKey& k = p->keys[i];
    k.time = mk.time;
    k.c = c.roll * TO_DEGREES;
    if (i < 5) {
      k.x = c.target.x;
      k.y = c.target.y;
      k.z = c.target.z + mk.z;
      k.a = c_heading;
      k.b = std::max(mk.b, c_pitch);
      k.d = std::max(mk.d, c.distance);
    } else if (i < 10) {
      // Runs 0, 0.25, 0.5, 0.75, 1 over keys 5 to 9, so key 5 is still at the old point and key 9
      // at the new one.
      const float s = float(i - 5) / 4.0f;
      k.x = c.target.x + (t.target.x - c.target.x) * s;
      k.y = c.target.y + (t.target.y - c.target.y) * s;
      k.z = c.target.z + mk.z;
      k.a = c_heading;
      k.b = mk.b;
      k.d = mk.d;
    } else {
      k.x = t.target.x;
      k.y = t.target.y;
      k.z = t.target.z + mk.z;
      // Key 10 keeps the old heading and key 14 reaches the new one, a quarter of the difference
      // at a time.
      k.a = c_heading + (t_heading - c_heading) * float(i - 10) / 4.0f;
      k.b = mk.b;
      k.d = std::max(mk.d, t.distance);
    }
  }
  // The ends are pinned after the loop, since the pattern or the larger-value rule could have
  // moved them; otherwise the flight would jump at its start and finish.
  p->keys[0].d = c.distance;
  p->keys[0].b = c_pitch;
  p->keys[p->key_count - 1].d = t.distance;
  p->keys[p->key_count - 1].b = t_pitch;
  tracks->refresh_track(p_number);
  return true;
}

// ---- the wipe texture ---------------------------------------------------------------------------

void CutSceneInterface::load_wipe_texture() {
  if (wipe_texture) return;
  // The mip setting belongs to the shared texture array, so it is lowered for this one texture and
  // put back for whatever loads next.
  const int32_t levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  wipe_texture = texture_array.get_texture(WIPE_TEXTURE, Texture::TWO_D, 0);
  texture_array.set_mip_levels(levels);
}

void CutSceneInterface::release_wipe_texture() {
  if (!wipe_texture) return;
  texture_array.release(wipe_texture);
  wipe_texture = nullptr;
}

int CutSceneInterface::texture_width() const {
  return wipe_texture ? int(wipe_texture->width) : 0;
}

int CutSceneInterface::wipe_step() {
  // The pixels' fractions carry over, so that a sweep takes its time at any frame rate.
  const double ms = std::max<int32_t>(frame_clock.game_elapsed_ms, 0);
  // A texture 640 wide on a screen 640 wide covers 1280 pixels in 1500 ms. A 16 ms frame makes
  // 13.65: 13 are moved now and 0.65 carried, so the next frame makes 14.31 and moves 14.
  const double step = double(texture_width() + display_mode.width) * ms / WIPE_MS + wipe_carry;
  const double whole = std::min(std::floor(step), double(INT16_MAX));
  wipe_carry = float(step - whole);
  return int(whole);
}

// ---- the frame passes ---------------------------------------------------------------------------

void CutSceneInterface::animate() {
  if (!active) return;
  const uint32_t now = frame_clock.game_ms;
  const int sw = std::clamp(display_mode.width, 0, int(INT16_MAX));
  const int tw = texture_width();
  auto move_left = [&] { wipe_x = int16_t(std::max(int(wipe_x) - wipe_step(), int(INT16_MIN))); };
  auto move_right = [&] { wipe_x = int16_t(std::min(int(wipe_x) + wipe_step(), int(INT16_MAX))); };
  if (state == FIRST_WIPE || state == BLACK_HOLD || state == SECOND_WIPE) hold_flight(now);
  switch (state) {
    case FIRST_WIPE:
      if (starting) {
        if (wipe_x > -tw) {
          move_left();
        } else {
          state = BLACK_HOLD;
          hold_time = now;
          fade = 255.0f;
        }
      } else if (wipe_x >= sw) {
        // After a flight back the scene is handed to the fade branch, which with a negative speed
        // calls finish once the track is over; SECOND_WIPE has already set the fade to 0.
        if (camera_move)
          state = MOVING_IN;
        else
          finish();
        ending = 0;
        release_wipe_texture();
      } else {
        move_right();
      }
      return;
    case BLACK_HOLD:
      if (now - hold_time < HOLD_MS) return;
      if (starting) {
        state = SECOND_WIPE;
        wipe_x = int16_t(sw);
        wipe_carry = 0;
      } else {
        state = FIRST_WIPE;
        wipe_x = -1;
        wipe_carry = 0;
        // The mode is switched back while the screen is black, so the jump of the view is not
        // seen.
        camera_manager.set_mode(saved_camera_mode);
      }
      flip ^= 1;
      return;
    case SECOND_WIPE:
      if (starting) {
        if (wipe_x > -tw) {
          move_left();
        } else {
          state = camera_move ? MOVING_IN : RUNNING;
          starting = 0;
          release_wipe_texture();
        }
      } else if (wipe_x >= sw) {
        state = BLACK_HOLD;
        hold_time = now;
        fade = 0;
      } else {
        move_right();
      }
      return;
    default:
      break;
  }
  if (follow_camera) follow_camera->update();
  const int32_t ms = std::max<int32_t>(frame_clock.game_elapsed_ms, 0);
  // At 128 a second a 16 ms frame adds about 2; a stall of 1000 ms adds 3.84 instead of 128, so
  // the bars do not leap.
  const int32_t step_ms = ms >= LONG_FRAME_MS ? LONG_FRAME_STEP_MS : ms;
  fade = std::clamp(fade + float(step_ms) * fade_speed / 1000.0f, 0.0f, 255.0f);
  const bool playing = follow_camera && follow_camera->is_track_active();
  // The exact comparison holds because the clamp yields exactly 255. It ends a flight's state as
  // well, once the track is over.
  if (fade == 255.0f && !playing) {
    state = RUNNING;
    starting = 0;
  }
  // A scene fading in from 0 is not over before its first step.
  if (fade == 0.0f && !playing && fade_speed < 0) {
    finish();
    camera_manager.set_mode(saved_camera_mode);
    ending = 0;
  }
}

bool CutSceneInterface::process_input() {
  if (mouse.event_key != ESCAPE_KEY || !active) return false;
  // With a wipe, Escape acts just while the scene is running, so no sweep is cut short; in other
  // states the key is still taken but has no effect.
  if ((!wipe_at_start && !wipe_at_end) || state == RUNNING)
    end(frame_clock.game_ms, FADE_OUT, false, wipe_at_end);
  return true;
}

void CutSceneInterface::draw() {
  if (!active) return;
  const int sw = display_mode.width, sh = display_mode.height;
  const int alpha = std::clamp(int(fade), 0, 255);
  auto rect = [&](int x1, int y1, int x2, int y2, const Colour& colour) {
    if (x2 < x1 || y2 < y1) return;
    screen_2d.draw_quad(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), LAYER, colour, nullptr,
                        Renderer2D::BLEND_NORMAL, 0, 0, 0);
  };
  auto bars = [&](const Colour& colour) {
    const int h = bar_height(sw, fade);
    if (h == 0) return;
    rect(0, 0, sw - 1, h - 1, colour);
    rect(0, sh - h, sw - 1, sh - 1, colour);
  };
  auto wipe = [&] {
    if (!wipe_texture) return;
    const int tw = texture_width();
    // Mirrored: the texture read from its right edge back to its first texel.
    const int16_t sx1 = flip ? int16_t(tw) : int16_t(-1), sx2 = flip ? int16_t(0) : int16_t(-1);
    screen_2d.draw_texture(wipe_x, 0, LAYER, wipe_texture, Colour(255, 255, 255, 255), 2, 0, 0, sx1, -1, sx2,
                           -1, 0, int16_t(wipe_x + tw - 1), int16_t(sh - 1));
  };
  const Colour letterbox(0, 0, 0, alpha);
  switch (state) {
    case FIRST_WIPE:
      wipe();
      // Black fills what lies right of the texture, growing on the way in and shrinking on the way
      // out.
      if (wipe_x + texture_width() < sw)
        rect(std::max(wipe_x + texture_width(), 0), 0, sw - 1, sh - 1, BLACK);
      break;
    case BLACK_HOLD:
      rect(0, 0, sw - 1, sh - 1, BLACK);
      bars(BLACK);
      break;
    case SECOND_WIPE:
      wipe();
      if (wipe_x >= 1) {
        rect(0, 0, wipe_x - 1, sh - 1, BLACK);
        bars(BLACK);
      } else {
        bars(letterbox);
      }
      break;
    default:
      bars(letterbox);
      break;
  }
}
