// The camera manager (global `camera_manager`): the camera through which the played world is seen,
// one eased motion per camera mode (0 behind the followed unit, 3 the free camera the keys move, 1,
// 2, 4 and 5 driven by their users), the view distance with its fog, and the three per-frame
// handlers of play: `draw` (motions, streaming the scenes around the camera, the sky bodies and
// the world render), `input` (the player's keys, which steer the free camera through
// `steer_free_camera`) and `update` (time-of-day lights, the listener, the world light at the
// controlled unit, view distance and fog easing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/camera.h"
#include "world/camera_motion.h"

struct GpuLight;
class World;

// The mode-0 placement's settings, shared with the player controller's zoom.
extern float camera_follow_pitch;
extern float camera_follow_pitch_mounted;
extern float camera_follow_distance;
extern float camera_follow_distance_mounted;

// What the free camera's keys ask of one frame: a move in the ground plane (`CameraView::move`),
// turns in radians, the eye nearer by a distance, the target raised, or the view back to its
// start.
struct FreeCameraSteer {
  float side = 0.0f, ahead = 0.0f;
  float turn = 0.0f, tilt = 0.0f;
  float nearer = 0.0f;
  float rise = 0.0f;
  bool reset = false;
};

class CameraManager {
 public:
  static constexpr int MODES = 6;
  static constexpr int FREE_MODE = 3;
  static constexpr float DEFAULT_FOG_DISTANCE = 4096.0f;
  static constexpr float MAX_VIEW_DISTANCE = 16385.0f;

  ~CameraManager();

  // Sets the view camera up on `main_camera` (planes, clear colour, fog), makes the motions and
  // starts in the free mode.
  void init();
  void deinit();
  void draw();
  // Before play, behind the load screen, in steps: each scene of the world in turn loads beside
  // those around the viewer and is drawn unseen, all of it as visible, on a device that warms up
  // (GpuDevice::set_warm_up), under the lights as they are and under each light set, one draw a
  // step, so that no frame of play meets a state combination drawn for the first time (the
  // software rasteriser builds its code then, 50 to 500 ms each); the scene warmed before goes
  // again, and at the end the scenes beyond the viewer's reach. A load or release step keeps within
  // `budget_us` (below 0: none). `warm_up_step` answers whether steps remain; nothing on another
  // device. `warm_up` takes every step at once.
  void begin_warm_up();
  bool warm_up_step(int64_t budget_us);
  void warm_up();
  void input();
  void update();

  // Moves the free camera (mode 3 only); its pitch stops at the steepest the camera accepts and its
  // distance at 10.
  void steer_free_camera(const FreeCameraSteer& steer);
  // The screen's labels and bars all on or all off.
  void toggle_status_display();

  void set_mode(int mode);
  void restore_mode();
  int mode() const { return current_mode; }
  CameraMotion& camera(int mode) { return motions[mode]; }
  // The hero camera and the rails of every scene that is not unloaded follow the unit.
  void set_follow_unit(int32_t recno);
  // Places motion 0 behind the unit (mode 0 only).
  void place_follow_camera(int32_t recno);

  // The main camera's distance limit follows the view distance (a quarter of it) and is turned on.
  void update_distance_limit();
  // The view distance and fog step of `update` for `game_ms` milliseconds of game clock.
  void ease_view_distance(int32_t game_ms, float time_of_day, bool weather);

  // The free video memory the card reports. No portable query exists: it answers 0 (unknown), and
  // the release of far scenes' device buffers stays off.
  static uint32_t available_texture_memory() { return 0; }
  // The limit read from "free_world_video_memory.sys": -1 before the first draw, 0 without a file.
  int32_t video_memory_limit = -1;
  // Times the far scenes were asked to give up their device buffers.
  int32_t video_memory_releases = 0;

  int32_t initialised = 0;
  CameraMotion* motions = nullptr;
  int32_t follow_unit = 0;
  Camera* view_camera = nullptr;
  // The device record of the world's light, or null when no world is active.
  const GpuLight* world_light = nullptr;
  float max_view_distance = MAX_VIEW_DISTANCE;
  float view_distance = DEFAULT_FOG_DISTANCE;
  float fog_distance = DEFAULT_FOG_DISTANCE;
  // Set while the view camera's fog and planes are its caller's own (the test world): neither the
  // sky's tint nor the eased view distance overwrites them. Cleared by `deinit`.
  uint8_t fixed_fog = 0;
  uint8_t scene_load_now = 0;
  // The scenes to load reach this far ahead of the viewer's motion (real time).
  static constexpr uint32_t LOOK_AHEAD_MS = 1000;
  // Farther in that second is a jump, not a motion.
  static constexpr float MAX_LOOK_AHEAD = 8000.0f;
  // A motion of at least this speed (units a second) looks at least this far ahead.
  static constexpr float MIN_LOOK_AHEAD_SPEED = 100.0f;
  static constexpr float MIN_LOOK_AHEAD = 4000.0f;
  // The time a frame's streaming ahead of the viewer may take to read and build (microseconds);
  // the rest of a scene's load goes on in the next frames. Below 0: whole loads.
  int32_t stream_budget_us = 4000;
  int32_t display_flag = 1;
  int32_t show_status_bars = 1;
  int32_t show_name_labels = 1;
  int32_t current_mode = FREE_MODE;
  int32_t previous_mode = 0;
  // The world the test state shows; null: the current world of the world array.
  World* world = nullptr;

 private:
  World* current_world() const;
  void enable_grass_for_mode();
  // Loads and releases scenes around the view and ahead of its motion (the logic pass): all of
  // them behind the load screen when the viewer stands in a missing scene, else one at a time
  // within the frame's streaming budget.
  void stream_scenes(const CameraView& view);

  // The warm-up under way: the scene (1-based) and the light set it draws under (0 the lights as
  // they are, below 0 while the scene loads, with the load calls it took), and boxes that keep the
  // scenes loaded before it.
  struct WarmUp {
    bool on = false, released = false;
    int scene = 0, set = -1, tries = 0;
    std::vector<BBox> kept;
  };
  WarmUp warm_;
  D3DVECTOR stream_target_{};
  uint32_t stream_time_ = 0;
  bool streamed_ = false;
};

extern CameraManager camera_manager;
