// The running battle (global `battle`): turns a scenario part into a running game and takes it down
// again. `start` ends what runs, selects the scenario, prepares the world arrays and compiles the
// part's scripts; `enter_part` creates the part's world, takes the profile's values, runs the part
// script once and loads the scenes around the start point; `resume` does the whole from a saved
// game; `end` frees it. Between the long steps the music keeps streaming and the load screen gets
// its progress. Its state word: 0 idle or failed, 1 scripts compiled, 2 scenes loaded, 10 running.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/camera.h"
#include "engine3d/math3d.h"

class GameFile;
class SaveReader;
class SaveWriter;
struct ScenarioPart;

class Battle {
 public:
  static constexpr int32_t STATE_IDLE = 0;
  static constexpr int32_t STATE_COMPILED = 1;
  static constexpr int32_t STATE_SCENES = 2;
  static constexpr int32_t STATE_RUNNING = 10;
  // The game clock as a new battle starts (past 0, which timers read as unset).
  static constexpr uint32_t BATTLE_CLOCK_START = 1000;
  // Scenes load within this reach of the start point and are kept within the second.
  static constexpr float LOAD_REACH = 8000.0f;
  static constexpr float KEEP_REACH = 16000.0f;

  bool is_running() const { return state >= STATE_RUNNING; }

  // Ends the running part (the keep flag goes on to `end`), selects scenario `scenario`, makes its
  // 1-based part `part` current and compiles the part's scripts: state 1, or 0 when a file is
  // missing or broken (`error` names it).
  void start(int scenario, int part, int keep);
  // The second half of a start: answers 1 when the part runs (state 10). When the start failed or
  // the part's world or the player's profile is missing, answers 0 with the world arrays freed,
  // after showing `error`, which names the file.
  int enter_part();
  // Restores the saved game of `slot` and rebuilds the current part's scripts and world: answers 1
  // when it runs. When the load fails, the message says why, nothing of the half-read game is kept
  // (the profiles come back from their files) and the answer is 0.
  int resume(GameFile* slot);
  // Stops the running part and frees its world.
  void end(int keep);

  // Where the scenes load and the camera first looks while the player's units do not exist: the
  // centre of the current world's area at height 0.
  D3DVECTOR start_point() const;
  // The free camera's first view while no unit is followed: looking east at a point west of the
  // start point.
  CameraView start_view() const;

  // The saved-game section: the state word.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  int32_t state = STATE_IDLE;
  std::string error;  // why the last start, enter or resume failed

  // Called with the name of every step of start, enter, resume and end, in order ("music tick",
  // "progress 15", "Scenario::select" ...); tests record the order.
  void (*trace)(const char* step) = nullptr;

  // Whether entering a part warms the scenes up behind the load screen (on in the program; tests
  // whose point is not play's first draws turn it off, as it loads every scene of the world).
  bool warm_up_scenes = true;

  // Calls counted for the tests.
  int32_t start_count = 0;
  int32_t enter_count = 0;
  int32_t resume_count = 0;

 private:
  void step(const char* name) {
    if (trace) trace(name);
  }
  void music_tick();
  void progress(int base);
  // Part scripts: 1 when compiled, 0 when the file is missing (`error` set).
  int load_part_script(ScenarioPart& part);
  int run_description_script(const ScenarioPart& part);
  int fail(const std::string& why);
  // Between battles: the body tables start afresh when no body is left.
  static void renumber_bodies();
  // Creates the current part's world, makes it current and initialises the camera manager, with the
  // progress steps 5 and 15 when `report` is set; 0 when its file is missing.
  int make_world(const ScenarioPart& part, bool report);
  // The scenes around the start point and the free camera looking at it, before the part script
  // places the units.
  void load_start_scenes();
  // The controlled hero (the script's main character, or a resumed game's hero) followed by the hero
  // camera with the scenes loaded around him; without one, the scenes around the start point and
  // the free camera.
  void load_scenes_and_camera();
  // The camera manager's warm-up in steps of at most WARM_UP_STEP_US where a step can be split,
  // the music streaming and the load screen redrawn between them.
  void warm_up();
  static constexpr int64_t WARM_UP_STEP_US = 4000;
  static constexpr uint32_t LOAD_SCREEN_REDRAW_MS = 100;
};

extern Battle battle;
