// Cut scenes and the camera (ids 293-303, 386, 390, 405): the script side of the cut-scene mode,
// the scene's camera tracks and the camera behind the hero, with the WAIT tests of each step.
#include <cmath>
#include <string>

#include "control/cut_scene_interface.h"
#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "script/script_families.h"
#include "script/script_function.h"
#include "script/script_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/camera_manager.h"
#include "world/follow_camera.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace {

using Cut = CutSceneInterface;
constexpr int32_t WIPE_TYPE = 1;
// The unit forms of the start calls take 6 script arguments (7 with the start type) and a constant.
constexpr int UNIT_FORM_PARAMETERS = 7;
constexpr int CHANGE_UNIT_FORM_PARAMETERS = 5;

bool byte_set(ScriptCall& call, int n) {
  return (call.integer(n) & 0xFF) != 0;
}

float whole(ScriptCall& call, int n) {
  return static_cast<float>(call.integer(n));
}

// A start or camera change has settled: no scene, the camera steady, or the end asked for.
int settled(ScriptCall&) {
  const Cut& c = cut_scene_interface;
  return !c.is_active() || c.state == Cut::RUNNING || c.ending ? 1 : 0;
}

bool scene_over() {
  return !script_imports.cut_scene_flag() && !cut_scene_interface.is_active();
}

// The camera turns behind the hero at once; the turn is bounded to one whole turn's steps, so that
// a camera that cannot turn (another mode, no hero) does not hold the frame.
void turn_behind_hero() {
  player_controller.hold_camera_heading(true);
  player_controller.hold_camera_heading(false);
  const int steps = static_cast<int>(std::ceil(360.0f / PlayerController::HEADING_STEP_DEGREES));
  for (int i = 0; i < steps && player_controller.heading_hold != 0; ++i)
    player_controller.update_camera_heading();
}

// The follow cameras of the current area's active scenes that play a track.
template <class F>
void each_playing_camera(F&& f) {
  const World* w = world_array.current;
  if (!w) return;
  for (int i = 1; i <= w->scene_count(); ++i) {
    WorldScene* s = w->scene(i);
    if (s && s->state != WorldScene::UNLOADED && s->follow_camera && s->follow_camera->is_track_active())
      f(*s->follow_camera);
  }
}

void set_music_side_environment_enable(ScriptCall& call) {
  script_imports.set_music_side_environment(call.integer(0) != 0 ? 1 : 0);
  call.answer(1);
}

// 1 starts a scene where the camera stands; anything else ends it without a flight.
void set_cut_scene_flag(ScriptCall& call) {
  const uint32_t now = frame_clock.game_ms;
  if (call.integer(0) == 1)
    call.answer(cut_scene_interface.start(now, Cut::FADE_IN, true, false, 0, 0.0f, 0.0f, 0.0f, false));
  else
    call.answer(cut_scene_interface.end(now, Cut::FADE_OUT, false, false));
}

void get_cut_scene_flag(ScriptCall& call) {
  call.answer(script_imports.cut_scene_flag());
}

// start_cut_scene and start_cut_scene_2: instant, fly, then a unit or a point, the distance and the
// two angles; the start type last (0 for start_cut_scene).
void start_cut_scene(ScriptCall& call) {
  const uint32_t now = frame_clock.game_ms;
  const bool instant = byte_set(call, 0), fly = byte_set(call, 1);
  const bool unit_form = call.count() == UNIT_FORM_PARAMETERS;
  const int last = call.count() - 1;
  const bool wipe = (call.integer(last) & 0xFF) == WIPE_TYPE;
  bool started;
  if (unit_form)
    started = cut_scene_interface.start(now, Cut::FADE_IN, instant, fly, call.integer(2), whole(call, 3),
                                        whole(call, 4), whole(call, 5), wipe);
  else
    started =
        cut_scene_interface.start_at(now, Cut::FADE_IN, instant, fly, whole(call, 2), whole(call, 3),
                                     whole(call, 4), whole(call, 5), whole(call, 6), whole(call, 7), wipe);
  call.answer(started);
}

// end_cut_scene (fly back) and end_cut_scene_2 (fly back, end type).
void end_cut_scene(ScriptCall& call) {
  const bool wipe = (call.integer(1) & 0xFF) == WIPE_TYPE;
  call.answer(cut_scene_interface.end(frame_clock.game_ms, Cut::FADE_OUT, byte_set(call, 0), wipe));
}

void get_cut_scene_status(ScriptCall& call) {
  call.answer(cut_scene_interface.is_active() ? cut_scene_interface.state : Cut::NONE);
}

// The unit's scene plays a named track of its follow camera from now plus the delay.
void start_cut_scene_camera(ScriptCall& call) {
  const Unit* u = unit_array[call.integer(0)];
  FollowCamera* camera = u && u->world_scene ? u->world_scene->follow_camera.get() : nullptr;
  if (!camera) return call.answer(0);
  const std::string track = call.text(1);
  camera->loop = static_cast<int16_t>(call.integer(4));
  camera->set_speed(call.real(3));
  camera->restore = static_cast<int16_t>(call.integer(5));
  const int32_t played = camera->play_track(track.c_str(), frame_clock.game_ms + uint32_t(call.integer(2)));
  if (played && camera_manager.motions && camera_manager.mode() != FollowCamera::TRACK_MODE)
    camera_manager.set_mode(FollowCamera::TRACK_MODE);
  call.answer(played);
}

// Over when no track plays; a track still playing outside a cut scene is cut short and the camera
// turns behind the hero.
int camera_track_over(ScriptCall&) {
  bool playing = false;
  each_playing_camera([&](FollowCamera&) { playing = true; });
  if (!playing) return 1;
  if (script_imports.cut_scene_flag()) return 0;
  each_playing_camera([](FollowCamera& camera) {
    camera.restore = 0;
    camera.stop_track();
  });
  turn_behind_hero();
  return 1;
}

void change_camera_in_cut_scene(ScriptCall& call) {
  const bool fly = byte_set(call, 0);
  if (call.count() == CHANGE_UNIT_FORM_PARAMETERS)
    call.answer(
        cut_scene_interface.change_camera(fly, call.integer(1), call.real(2), call.real(3), call.real(4)));
  else
    call.answer(cut_scene_interface.change_camera_ex(fly, whole(call, 1), whole(call, 2), whole(call, 3),
                                                     call.real(4), call.real(5), call.real(6)));
}

int black_or_over(ScriptCall&) {
  return !cut_scene_interface.is_active() || cut_scene_interface.state == Cut::BLACK_HOLD ? 1 : 0;
}

void is_cut_scene_status_black_screen(ScriptCall& call) {
  call.answer(black_or_over(call));
}

void turn_camera(ScriptCall& call) {
  turn_behind_hero();
  call.answer(1);
}

// With a non-zero argument an end asked for counts as finished too.
void is_cut_scene_finished(ScriptCall& call) {
  call.answer(scene_over() || (call.integer(0) != 0 && cut_scene_interface.ending));
}

int cut_scene_over(ScriptCall&) {
  return scene_over() ? 1 : 0;
}

// The end type of a skip with Escape.
void set_end_cut_scene_type(ScriptCall& call) {
  cut_scene_interface.wipe_at_end = (call.integer(0) & 0xFF) == WIPE_TYPE ? 1 : 0;
  call.answer(1);
}

constexpr ScriptFunctionEntry functions[] = {
    {293, set_music_side_environment_enable},
    {294, set_cut_scene_flag},
    {295, get_cut_scene_flag},
    {296, start_cut_scene, settled},
    {297, start_cut_scene, settled},
    {298, end_cut_scene},
    {299, end_cut_scene},
    {300, get_cut_scene_status},
    {301, start_cut_scene_camera, camera_track_over},
    {302, change_camera_in_cut_scene, settled},
    {303, is_cut_scene_status_black_screen, black_or_over},
    {386, turn_camera},
    {390, is_cut_scene_finished, cut_scene_over},
    {405, set_end_cut_scene_type},
};

}  // namespace

std::span<const ScriptFunctionEntry> script_functions_cut_scene() {
  return functions;
}
