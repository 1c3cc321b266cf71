// The cut-scene mode (global `cut_scene_interface`): letterbox bars that fade in and out over the
// picture, the camera set to a fixed view (camera mode 5) or travelling there along a track built
// from "cut_scene_move" into "cut_scene_play" of "RESOURCE\cutscene.cm", an optional wipe with the
// texture "cut_scene_texture" and a black hold between its two sweeps. While it runs the status
// displays and the main scene's anti-portals are off, message boxes pause and the game's cut-scene
// flag is raised; Escape ends it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/camera.h"

class FollowCamera;
class Texture;

class CutSceneInterface {
 public:
  enum State : int32_t {
    NONE = 0,
    MOVING_IN = 1,    // the camera travels to the first view
    RUNNING = 2,      // running
    MOVING = 3,       // the camera travels to a new view
    MOVING_BACK = 4,  // the camera travels back
    FIRST_WIPE = 6,
    BLACK_HOLD = 7,
    SECOND_WIPE = 8,
  };
  static constexpr int LAYER = 10;
  static constexpr int CAMERA_MODE = 5;
  static constexpr float FADE_IN = 128.0f, FADE_OUT = -128.0f;
  static constexpr float UNIT_LIFT = 50.0f;
  static constexpr uint32_t HOLD_MS = 750;
  static constexpr int32_t WIPE_MS = 1500;
  static constexpr int32_t ESCAPE_KEY = 27;
  // A frame this long or longer moves the fade as a 30 ms frame does.
  static constexpr int32_t LONG_FRAME_MS = 1000;
  static constexpr int32_t LONG_FRAME_STEP_MS = 30;
  static constexpr const char* TRACK_FILE = "RESOURCE\\cutscene.cm";
  static constexpr const char* MOVE_TRACK = "cut_scene_move";
  static constexpr const char* PLAY_TRACK = "cut_scene_play";
  static constexpr const char* WIPE_TEXTURE = "cut_scene_texture";

  CutSceneInterface();
  ~CutSceneInterface();
  CutSceneInterface(const CutSceneInterface&) = delete;
  CutSceneInterface& operator=(const CutSceneInterface&) = delete;

  // Makes the follow camera with the tracks of "cutscene.cm" (once); saved switches 1, 1, 1.
  void init();
  // Deletes the follow camera and releases the wipe texture.
  void deinit();
  // Forgets a cut scene of the last part.
  void reset();

  // Start looking at a unit (raised by UNIT_LIFT) or at a point; false while one runs or for a unit
  // that is gone. Angles in degrees.
  bool start(uint32_t time, float fade_speed, bool keep_camera, bool move, int32_t unit, float distance,
             float heading, float pitch, bool wipe);
  bool start_at(uint32_t time, float fade_speed, bool keep_camera, bool move, float x, float y, float z,
                float distance, float heading, float pitch, bool wipe);
  // false when none runs.
  bool end(uint32_t time, float fade_speed, bool move_back, bool wipe);
  // A new view while running (states 2 and 7, not ending).
  bool change_camera(bool move, int32_t unit, float distance, float heading, float pitch);
  bool change_camera_ex(bool move, float x, float y, float z, float distance, float heading, float pitch);
  // Ends a running cut scene at once; the status displays and anti-portals stay as they are.
  void stop();

  void draw();
  // True when the frame's event was taken (Escape while active).
  bool process_input();
  void animate();

  void set_running(uint32_t time, float speed);
  int is_active() const { return active; }

  // The bar height at this fade on a screen this wide; 0 when nothing is drawn.
  static int bar_height(int screen_width, float fade);

  uint32_t start_time = 0;
  uint8_t active = 0;
  uint8_t wipe_at_start = 0;
  uint8_t wipe_at_end = 0;
  float fade_speed = 0;
  float fade = 0;
  int32_t state = NONE;
  uint8_t camera_move = 0;
  std::unique_ptr<FollowCamera> follow_camera;
  D3DVECTOR point{0.0f, 0.0f, 0.0f};
  float distance = 0;
  float heading = 0;  // degrees
  float pitch = 0;    // degrees
  int32_t saved_camera_mode = 0;
  int16_t wipe_x = 0;
  float wipe_carry = 0;  // the fraction of a pixel the wipe has still to move
  uint32_t hold_time = 0;
  Texture* wipe_texture = nullptr;
  uint8_t flip = 0;
  uint8_t starting = 0;
  uint8_t ending = 0;
  // The camera manager's display flag, name-label and status-bar switches.
  uint8_t saved_switches[3] = {1, 1, 1};
  int32_t saved_anti_portals = 1;
  // Set once a move was refused for want of its tracks: that is said once a run.
  uint8_t move_refusal_said = 0;

 private:
  void load_tracks();
  bool begin(uint32_t time, float speed, bool keep_camera, bool move, const D3DVECTOR& at, float distance,
             float heading, float pitch, bool wipe);
  // The camera's view now with the point and the angles of a request, remembered in the record.
  CameraView request_block(const D3DVECTOR& at, float distance, float heading, float pitch);
  // Rewrites "cut_scene_play" from `from` toward `to`; false (said once) when the tracks do not allow
  // it.
  bool build_move_track(const CameraView& from, const CameraView& to);
  // Motion 5 at `block`, then along the built track; false when no track was built.
  bool move_to(const CameraView& from, const CameraView& block, uint32_t time);
  void place_at(const CameraView& block);
  bool change(bool move, const D3DVECTOR& at, float distance, float heading, float pitch);
  void finish();
  // Keeps a flight that the start's wipes hide at its first key, so that it sets off as they clear.
  void hold_flight(uint32_t now);
  void load_wipe_texture();
  void release_wipe_texture();
  int wipe_step();
  int texture_width() const;
};

extern CutSceneInterface cut_scene_interface;
