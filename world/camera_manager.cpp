#include "world/camera_manager.h"

#include <cmath>
#include <cstdio>

#include "engine3d/camera.h"
#include "engine3d/colour.h"
#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "engine3d/scene.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/game_date.h"
#include "media/sound_3d.h"
#include "world/dynamic_grass.h"
#include "world/follow_camera.h"
#include "world/light_system.h"
#include "world/weather_system.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_imports.h"
#include "world/world_scene.h"

CameraManager camera_manager;

float camera_follow_pitch = 0.19198622f;
float camera_follow_pitch_mounted = 0.2617994f;
float camera_follow_distance = 187.5f;
float camera_follow_distance_mounted = 187.5f;

namespace {

constexpr float NEAR_PLANE = 4.0f;
constexpr float FAR_ORTHOGRAPHIC = 16384.0f;
constexpr D3DCOLOR CLEAR_COLOUR = 0xFF74B7FE;
constexpr float PI = 3.14159265f;
constexpr const char* VIDEO_MEMORY_FILE = "free_world_video_memory.sys";

// Into -pi..pi, however many turns the mouse added.
float wrap_angle(float a) {
  if (a > PI || a < -PI) a = std::remainder(a, 2.0f * PI);
  return a;
}

// The free camera's pitch stops at the steepest one the camera accepts: held further, the view
// would turn over past the vertical. The float limit lies within the camera's.
float limit_pitch(float a) {
  static const float limit = [] {
    float f = static_cast<float>(Camera::MAX_PITCH);
    return double(f) > Camera::MAX_PITCH ? std::nextafter(f, 0.0f) : f;
  }();
  return a > limit ? limit : a < -limit ? -limit : a;
}

bool is_night(float time_of_day) {
  return time_of_day > 1080.0f || time_of_day <= 360.0f;
}

int32_t read_video_memory_limit() {
  FILE* f = std::fopen(VIDEO_MEMORY_FILE, "rb");
  if (!f) return 0;
  long value = 0;
  const int read = std::fscanf(f, "%ld", &value);
  std::fclose(f);
  return read == 1 && value > 0 && value < INT32_MAX ? static_cast<int32_t>(value) : 0;
}

}  // namespace

CameraManager::~CameraManager() {
  deinit();
}

World* CameraManager::current_world() const {
  return world ? world : world_array.current;
}

void CameraManager::init() {
  deinit();
  // The world view is drawn through the main camera, which keeps its viewport on the back buffer.
  view_camera = &main_camera;
  if (World* w = current_world(); w && w->engine_scene()) view_camera->set_scene(w->engine_scene());
  view_camera->set_planes(NEAR_PLANE, DEFAULT_FOG_DISTANCE, FAR_ORTHOGRAPHIC);
  view_camera->set_clear(0, 1, CLEAR_COLOUR);
  view_distance = fog_distance = DEFAULT_FOG_DISTANCE;
  view_camera->set_fog_colour(255, 255, 255, 255);
  view_camera->set_fog_mode(2);
  view_camera->set_fog_range(900.0f, view_distance + 500.0f);
  view_camera->set_fog_enabled(1);
  view_camera->set_height_fog(0.01f, 20.0f, 0.0f);
  view_distance = fog_distance = DEFAULT_FOG_DISTANCE;
  max_view_distance = MAX_VIEW_DISTANCE;
  display_flag = show_status_bars = show_name_labels = 1;
  if (!motions) {
    motions = new CameraMotion[MODES];
    for (int i = 0; i < MODES; ++i) {
      motions[i].init();
      motions[i].start(CameraView(), CameraView(), Misc::now_ms());
    }
  }
  current_mode = FREE_MODE;
  // Only the hero camera keeps obstacles out of its view.
  CameraMotion& hero = motions[0];
  hero.avoidance_off = 0;
  hero.ground_pitch = 0.4363323f;
  hero.ground_lift = 30.0f;
  hero.ground_reach = 100.0f;
  hero.item_pitch = PI / 4.0f;
  hero.item_lift = 25.0f;
  hero.item_reach = 10.0f;
  initialised = 1;
}

void CameraManager::deinit() {
  if (!initialised) return;
  for (int i = 0; motions && i < MODES; ++i) motions[i].deinit();
  delete[] motions;
  motions = nullptr;
  view_camera = nullptr;
  initialised = 0;
  fixed_fog = 0;
}

void CameraManager::enable_grass_for_mode() {
  dynamic_grass.enable(current_mode == 0 || current_mode == 1 ? config.dynamic_grass : 0);
}

void CameraManager::set_mode(int mode) {
  if (mode == current_mode || (mode == 3 && current_mode == 1) || (current_mode == 3 && mode != 0)) return;
  dynamic_grass.enable(mode == 0 || mode == 1 ? config.dynamic_grass : 0);
  // Every item the camera made see-through turns solid again.
  if (motions) {
    motions[current_mode].unmark_see_through();
    motions[current_mode].restore_unmarked();
  }
  previous_mode = current_mode;
  current_mode = mode;
  if (motions) {
    CameraMotion& m = motions[current_mode];
    if (view_camera) view_camera->get_view(m.start_view);
    m.current = m.start_view;
    m.progress = 0.0f;
    m.start_time = Misc::now_ms();
  }
}

void CameraManager::restore_mode() {
  if (motions) {
    motions[current_mode].unmark_see_through();
    motions[current_mode].restore_unmarked();
  }
  current_mode = previous_mode;
  enable_grass_for_mode();
  if (motions) {
    CameraMotion& m = motions[current_mode];
    if (view_camera) view_camera->get_view(m.start_view);
    m.current = m.start_view;
    m.progress = 0.0f;
    m.start_time = Misc::now_ms();
  }
}

void CameraManager::set_follow_unit(int32_t recno) {
  follow_unit = recno;
  if (World* w = current_world())
    for (int i = 1; i <= w->scene_count(); ++i)
      if (WorldScene* s = w->scene(i); s && s->follow_camera) s->follow_camera->set_unit(recno);
}

void CameraManager::place_follow_camera(int32_t recno) {
  if (current_mode != 0 || recno == 0 || !motions) return;
  D3DVECTOR position{};
  bool mounted = false;
  if (!world_imports.unit_place(recno, position, mounted)) return;
  CameraView block = motions[0].get_target();
  block.target = D3DVECTOR{position.x, position.y, position.z + 50.0f};
  if (engine_imports.control_mode() != 3)
    block.pitch = mounted ? camera_follow_pitch_mounted : camera_follow_pitch;
  block.distance = mounted ? camera_follow_distance_mounted : camera_follow_distance;
  if (!camera_view_equal(block, motions[0].get_target())) {
    CameraView now;
    if (view_camera) view_camera->get_view(now);
    motions[0].start(now, block, Misc::now_ms());
  }
}

void CameraManager::stream_scenes(const CameraView& view) {
  World* w = current_world();
  if (!w || !w->is_active()) return;
  // Where the viewer will be a second from now at its speed since the last pass.
  const uint32_t now = frame_clock.real_ms;
  D3DVECTOR ahead = view.target;
  if (streamed_ && now > stream_time_) {
    float k = float(LOOK_AHEAD_MS) / float(now - stream_time_);
    const float dx = view.target.x - stream_target_.x, dy = view.target.y - stream_target_.y,
                dz = view.target.z - stream_target_.z;
    const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A jump is no motion to look ahead along.
    if (moved * k > MAX_LOOK_AHEAD) k = 0.0f;
    // A walk looks ahead at least this far, so that its loads, spread over frames, end in time.
    const float speed = moved * 1000.0f / float(now - stream_time_);
    if (k > 0.0f && speed >= MIN_LOOK_AHEAD_SPEED && moved * k < MIN_LOOK_AHEAD) k = MIN_LOOK_AHEAD / moved;
    ahead = D3DVECTOR{view.target.x + dx * k, view.target.y + dy * k, view.target.z + dz * k};
  }
  if (!streamed_ || now != stream_time_) {
    stream_target_ = view.target;
    stream_time_ = now;
    streamed_ = true;
  }
  const bool moving = ahead.x != view.target.x || ahead.y != view.target.y || ahead.z != view.target.z;
  const BBox load[2] = {World::box_around(view.target, World::LOAD_RANGE),
                        World::box_around(ahead, World::LOAD_RANGE)};
  const BBox keep[2] = {World::box_around(view.target, World::KEEP_RANGE),
                        World::box_around(ahead, World::KEEP_RANGE)};
  // The announcement of a load by a short message is not built: the scenes around the viewer load
  // at once.
  const bool at_once =
      engine_imports.cut_scene_active() || scene_load_now || w->scene_missing_at(view.target);
  // Streaming that fell behind: a scene that the viewer's own load range reaches is not resident
  // yet. The scenes to load then load whole, quietly.
  const bool behind = !at_once && w->scene_missing_in(load[0]);
  const int n = moving && !at_once ? 2 : 1;
  // Frames of a fixed length replay the same game whatever the wall clock says: a load spread over
  // frames by the time it takes would not, so each call then finishes what it starts.
  const int64_t budget = frame_clock.fixed_ms ? -1 : stream_budget_us;
  if (at_once || behind || w->loading_scene() || w->needs_update(load, keep, n)) {
    // Only a scene missing under the viewer shows the load screen; ahead of it one scene loads at a
    // time, quietly, within the frame's budget.
    const bool whole = at_once || behind;
    w->show_progress = at_once ? 1 : 0;
    // The dialog voices wait while the scenes load at once.
    if (at_once) engine_imports.pause_dialog_voices(0);
    w->update_visible_scenes(load, keep, n, whole ? 1 << 30 : 1, whole ? -1 : budget);
    if (at_once) engine_imports.pause_dialog_voices(1);
    w->show_progress = 1;
    scene_load_now = 0;
  } else if (w->releasing()) {
    w->carry_on_releases(budget);
  }
  if (video_memory_limit > 0 && render_device.device) {
    // An unknown amount (0) never counts as short.
    const uint32_t free_memory = available_texture_memory();
    if (free_memory != 0 && free_memory < uint32_t(video_memory_limit)) {
      w->release_far_video_memory(keep, n);
      ++video_memory_releases;
      if (available_texture_memory() < uint32_t(video_memory_limit)) w->release_far_video_memory(load, n);
    }
  }
}

void CameraManager::draw() {
  if (!initialised || !view_camera) {
    // Before init (play entered without a battle part) the main camera still draws what it has.
    if (main_camera.can_render()) main_camera.render();
    return;
  }
  // The camera tracks of every scene that is not unloaded.
  if (World* w = current_world()) {
    for (int i = 1; i <= w->scene_count(); ++i) {
      WorldScene* s = w->scene(i);
      if (s && s->state != WorldScene::UNLOADED && s->follow_camera) s->follow_camera->update();
    }
  }
  if (current_mode == 0) place_follow_camera(follow_unit);
  CameraMotion& m = motions[current_mode];
  if (World* w = current_world()) m.scene = w->engine_scene();
  const int moved = m.update(Misc::now_ms());
  if (moved) view_camera->set_view(m.get_saved());
  if (World* w = current_world(); w && w->engine_scene() && w->engine_scene() != view_camera->get_scene())
    view_camera->set_scene(w->engine_scene());
  light_system.place_moon(*view_camera);
  // The fog takes the sky's colour of the hour (white without sky lights).
  if (!fixed_fog) {
    const Colour fog(light_system.sky_tint());
    view_camera->set_fog_colour(fog.r, fog.g, fog.b, 255);
  }
  if (!view_camera->can_render()) return;
  world_imports.update_status_bars(*view_camera);
  view_camera->render();
  light_system.draw_sun_and_moon(*view_camera);
}

void CameraManager::begin_warm_up() {
  World* w = current_world();
  GpuDevice* device = render_device.device;
  warm_ = WarmUp();
  // Only a camera that draws (one with its frame) warms up.
  if (!initialised || !view_camera || !view_camera->frame || !w || !device || !device->set_warm_up(true))
    return;
  device->set_warm_up(false);
  warm_.on = true;
  warm_.scene = 1;
  // The scenes loaded now are kept through it, each by a box at its centre.
  for (int i = 1; i <= w->scene_count(); ++i)
    if (const WorldScene* s = w->scene(i); s && s->state != WorldScene::UNLOADED) {
      D3DVECTOR centre;
      s->box.centre(centre);
      warm_.kept.push_back(World::box_around(centre, 1.0f));
    }
}

bool CameraManager::warm_up_step(int64_t budget_us) {
  if (!warm_.on) return false;
  World* w = current_world();
  GpuDevice* device = render_device.device;
  if (!initialised || !view_camera || !view_camera->frame || !w || !device) {
    warm_.on = false;
    return false;
  }
  // Quietly: the load screen's bar stays where the load left it.
  const uint8_t progress = w->show_progress;
  w->show_progress = 0;
  struct Restore {
    World* w;
    uint8_t progress;
    ~Restore() { w->show_progress = progress; }
  } restore{w, progress};
  if (warm_.scene > w->scene_count()) {
    // The scenes beyond the viewer's reach go again, their memory freed within the budget.
    if (!warm_.released) {
      if (warm_.kept.empty())
        w->update_visible_scenes(nullptr, nullptr, 0, 1 << 30, budget_us);
      else
        w->update_visible_scenes(warm_.kept.data(), warm_.kept.data(), int(warm_.kept.size()), 1 << 30,
                                 budget_us);
      warm_.released = !w->loading_scene();
      return true;
    }
    if (w->releasing() && !w->carry_on_releases(budget_us)) return true;
    warm_.on = false;
    return false;
  }
  WorldScene* scene = w->scene(warm_.scene);
  if (!scene) {
    ++warm_.scene;
    return true;
  }
  if (warm_.set < 0) {
    // The scene loads beside those around the viewer; the one warmed before goes.
    D3DVECTOR centre;
    scene->box.centre(centre);
    std::vector<BBox> boxes = warm_.kept;
    boxes.push_back(World::box_around(centre, 1.0f));
    const int n = int(boxes.size());
    // The memory of the scene warmed before is freed first.
    if (!w->loading_scene() && w->releasing()) {
      w->carry_on_releases(budget_us);
      return true;
    }
    if (!w->loading_scene()) ++warm_.tries;
    w->update_visible_scenes(boxes.data(), boxes.data(), n, 1, budget_us);
    if (w->loading_scene()) return true;
    if (!w->scene_missing_at(centre)) {
      warm_.set = 0;
    } else if (warm_.tries > w->scene_count()) {
      // A scene that does not load is passed by.
      ++warm_.scene;
      warm_.tries = 0;
    }
    return true;
  }
  // Drawn unseen under the lights as they are, then under each set of the hours and the weather:
  // each count of lights by kind is a program of its own.
  device->set_warm_up(true);
  const uint8_t sees_all = view_camera->sees_all, portal_mode = view_camera->portal_mode;
  view_camera->sees_all = 1;
  view_camera->portal_mode = 0;
  if (warm_.set == 0)
    draw();
  else
    light_system.under_set(warm_.set, [this] { draw(); });
  view_camera->sees_all = sees_all;
  view_camera->portal_mode = portal_mode;
  device->set_warm_up(false);
  // A device that builds one combination a step put the rest off: the same draw again.
  if (device->warm_up_put_off()) return true;
  if (++warm_.set > light_system.set_count()) {
    warm_.set = -1;
    warm_.tries = 0;
    ++warm_.scene;
  }
  return true;
}

void CameraManager::warm_up() {
  begin_warm_up();
  while (warm_up_step(-1)) {
  }
}

void CameraManager::input() {
  if (!initialised) return;
  for (int i = 1; i < MODES; ++i)
    motions[i].start(motions[i].get_saved(), motions[i].get_saved(), Misc::now_ms());
  world_imports.player_hotkeys();
}

void CameraManager::toggle_status_display() {
  display_flag = !display_flag;
  show_status_bars = !show_status_bars;
  show_name_labels = !show_name_labels;
}

void CameraManager::steer_free_camera(const FreeCameraSteer& steer) {
  if (!initialised || current_mode != FREE_MODE) return;
  CameraView view = motions[FREE_MODE].get_saved();
  if (steer.side != 0.0f || steer.ahead != 0.0f) view.move(steer.side, steer.ahead);
  view.heading = wrap_angle(view.heading + steer.turn);
  view.pitch = limit_pitch(view.pitch + steer.tilt);
  if (steer.nearer != 0.0f) view.distance = std::fmax(10.0f, view.distance - steer.nearer);
  view.target.z += steer.rise;
  if (steer.reset) view = CameraView();
  motions[FREE_MODE].restart(view, Misc::now_ms());
}

void CameraManager::update() {
  if (!initialised || !view_camera) return;
  world_imports.player_update();
  // Scenes are read and built here, never in the draw.
  if (video_memory_limit == -1) video_memory_limit = read_video_memory_limit();
  stream_scenes(motions[current_mode].get_saved());
  const DayClock clock = game_info.day_clock();
  light_system.update(clock);
  const CameraView& view = view_camera->current_view();
  if (sound_3d.listener) sound_3d.listener->set_from_camera(view.target, view.heading, view.pitch, 0.0f);
  if (World* w = current_world(); w && w->light()) {
    D3DVECTOR position{};
    bool mounted = false;
    if (world_imports.unit_place(world_imports.controlled_unit(), position, mounted)) {
      w->light()->position = D3DVECTOR{position.x, position.y, position.z + 150.0f};
      w->light()->invalidate();
    }
  }
  if (!fixed_fog) ease_view_distance(frame_clock.game_elapsed_ms, clock.time, weather_system.is_active(0));
  // The follow camera takes the unit's place here too, so that the scenes the next pass streams
  // follow the unit in frames that are not drawn.
  place_follow_camera(follow_unit);
}

void CameraManager::ease_view_distance(int32_t game_ms, float time_of_day, bool weather) {
  if (!view_camera) return;
  const float ms = static_cast<float>(game_ms < 20 ? 20 : game_ms > 50 ? 50 : game_ms);
  const float step = ms / 1000.0f * 500.0f;
  float wanted = fog_distance;
  if (is_night(time_of_day)) wanted *= 0.7f;
  if (weather) wanted *= 0.7f;
  if (wanted > max_view_distance - 200.0f) wanted = max_view_distance - 200.0f;
  if (wanted > view_distance + 100.0f)
    view_distance += step;
  else if (wanted < view_distance - 100.0f)
    view_distance -= step;
  float far = max_view_distance;
  if (view_camera->get_fog_enabled()) {
    far = std::fmin(max_view_distance, view_distance + 200.0f);
    if (far < view_distance) view_distance = far - 200.0f;
  }
  if (std::fabs(view_camera->far_perspective - far) >= 1.0f)
    view_camera->set_planes(NEAR_PLANE, far, FAR_ORTHOGRAPHIC);
  float fog_start = view_distance >= 2000.0f ? 900.0f : 900.0f - (2000.0f - view_distance) * 0.5f;
  if (fog_start < 1.0f) fog_start = 1.0f;
  if (is_night(time_of_day)) fog_start *= 0.8f;
  if (weather) fog_start *= 0.8f;
  if (fog_start < 1.0f) fog_start = 1.0f;
  view_camera->set_fog_range(fog_start, view_distance);
  update_distance_limit();
}

void CameraManager::update_distance_limit() {
  main_camera.distance_limit = view_distance / 4.0f;
  main_camera.set_distance_limit_enabled(1);
}
