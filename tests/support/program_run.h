// The program's code run in the test's process over a copy of the sample data, headless, frame by
// frame on a steady clock, with keys and clicks replayed through the window system's event queue
// and the front buffer read back. The end-to-end and gl tests of the screens and the program share it.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine3d/render_device.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "foundation/frame_timer.h"
#include "game/config.h"
#include "game/game_date.h"
#include "gui/button_2d.h"
#include "media/mouse_key.h"
#include "platform/window/os_window.h"
#include "screens/main_menu_interface.h"
#include "screens/scenario_load_interface.h"
#include "script/script_function.h"
#include "tests/engine3d/pixel_space.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"

class ProgramRun : public ::testing::Test {
 protected:
  static constexpr uint32_t FRAME_MS = 33;

  // The script calls that stage the sample scenario's scenes: the cut-scene start, the load screen's
  // interlude and the title caption.
  static constexpr int32_t STAGING[] = {297, 307, 329};

  ProgramRun() {
    copy_sample_data(dir.path());
    setenv("TESS_NO_PACING", "1", 1);
    // TESS_SKIM_EVERY=1 draws every frame of the skimmed stretches too (to compare or to time).
    if (const char* every = std::getenv("TESS_SKIM_EVERY"); every && std::atoi(every) > 0)
      skim_every = std::atoi(every);
    captured_boxes().clear();
    // The tests whose point is play go without the scenes the scripts stage (part 1's arrival scene,
    // part 2's interlude and caption): the cut scene's start is refused, and the scripts go on.
    for (int32_t id : STAGING) replace_script_function({id, [](ScriptCall& call) { call.answer(0); }});
    // Nor do they warm every scene of the world up behind the load screen; the tests of the load
    // and of a whole scenario turn it back on.
    battle.warm_up_scenes = false;
  }
  ~ProgramRun() override {
    let_scenes_play();
    battle.warm_up_scenes = true;
    // As the program ends: the world's arrays go before the resources their units and items hold.
    game.unload_world_arrays(0);
    sys.close();
    sys.quit = 0;
    sys.quit_request = 0;
    unsetenv("TESS_NO_PACING");
    forget_copied_sample_data();
  }
  // The scripts stage their scenes.
  static void let_scenes_play() {
    for (int32_t id : STAGING) replace_script_function({id, nullptr});
  }
  // Starts as the program does, in `first` (the intro, or boot to skip it).
  void start(AppState first = AppState::boot) {
    // The calendar as the program starts it (the tests' own stands at noon).
    game.start_calendar();
    config.init();
    config.set_defaults();
    wire_services();
    ASSERT_EQ(sys.init(nullptr), 1);
    game.init();
    game.load_resources();
    game.load_world_arrays();
    sys.active = 1;
    sys.inactive = 0;
    sys.set_state(first);
    frame_timer.init(500, 500, 0, now);
  }
  // One frame of the main loop; a frame the program would not redraw is drawn anyway unless a test
  // watches which frames it draws (repaint_each_frame off).
  void frame() {
    picture_behind = false;
    if (repaint_each_frame) sys.repaint = 1;
    sys.run_frame(now + FRAME_MS, now);
    now += FRAME_MS;
  }
  template <class F>
  bool frames_until(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      frame();
    }
    return done();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Stretches where the test only waits (a march, a scripted scene playing out) pass as on a machine
  // that falls behind: one frame in `skim_every` is drawn (and takes input), the others are late;
  // the logic runs in every frame as in `frame()`. Not for stretches that send input, hold a key,
  // show a dialog (its text is revealed as it is drawn) or look at the picture: `skim_until` may end
  // on a late frame, whose picture `front()` refuses until a frame is drawn.
  static constexpr int SKIM_EVERY = 4;
  void late_frame() {
    picture_behind = true;
    sys.late = true;
    sys.run_frame(now + FRAME_MS, now);
    sys.late = false;
    now += FRAME_MS;
  }
  void skim_frame(int i) {
    if (skim_every <= 1 || i % skim_every == skim_every - 1)
      frame();
    else
      late_frame();
  }
  template <class F>
  bool skim_until(F done, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      skim_frame(i);
    }
    return done();
  }
  // A wait where frames only pass (the main menu assembling, a load): skimmed, with a frame drawn
  // after it when it ended on a late one, so that the picture is current and input is taken again.
  template <class F>
  bool wait_until(F done, int limit) {
    const bool reached = skim_until(done, limit);
    if (picture_behind) frame();
    return reached;
  }
  // The last frame of the stretch is drawn.
  void skim(int n) {
    for (int i = 0; i < n; ++i) {
      if (i == n - 1)
        frame();
      else
        skim_frame(i);
    }
  }
  static void push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1); }
  // A key pressed in one frame and let go in the next.
  void key(SDL_Scancode code, SDL_Keycode sym = 0) {
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = code;
      e.key.keysym.sym = sym;
      push(e);
      frame();
    }
  }
  void escape() { key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE); }
  // A key going down or up, addressed to the program's window, without a frame.
  void key_event(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.windowID = SDL_GetWindowID(win::sdl_window(sys.hwnd));
    push(e);
  }
  // Moves the mouse to picture point (x, y) in one relative motion of the hand, in window pixels
  // (the window may show the picture scaled); with `check` the program must see it there, to a
  // picture pixel when the window scales.
  void move_mouse(int x, int y, bool check = true) {
    int ww = 0, wh = 0;
    win::window_size(sys.hwnd, ww, wh);
    const double scale = ww > 0 && wh > 0 ? std::min(ww / 1024.0, wh / 768.0) : 1.0;
    const int slack = scale == 1.0 ? 0 : 1;
    // The program keeps the fractions of a scaled move: a short second move corrects what they add.
    for (int tries = 0; tries < 3; ++tries) {
      const int ex = x - mouse.x, ey = y - mouse.y;
      if (tries > 0 && std::abs(ex) <= slack && std::abs(ey) <= slack) break;
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.xrel =
          std::abs(ex) <= slack ? 0 : std::max(1, int(std::lround(std::abs(ex) * scale))) * (ex < 0 ? -1 : 1);
      e.motion.yrel =
          std::abs(ey) <= slack ? 0 : std::max(1, int(std::lround(std::abs(ey) * scale))) * (ey < 0 ? -1 : 1);
      push(e);
      frame();
    }
    if (!check) return;
    ASSERT_NEAR(mouse.x, x, slack);
    ASSERT_NEAR(mouse.y, y, slack);
  }
  void click() {
    for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      push(e);
      frame();
    }
  }
  void click_at(int x, int y) {
    ASSERT_NO_FATAL_FAILURE(move_mouse(x, y));
    click();
  }
  void click_button(const Button2D& b) { click_at((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2); }
  PngImage front() const {
    EXPECT_FALSE(picture_behind) << "the picture is read after a late frame: draw a frame first";
    return PngImage{1024, 768, read_front(render_device.device)};
  }
  // The main menu assembled and waiting.
  static bool menu_ready() {
    const MainMenuInterface& m = main_menu_interface;
    return sys.current_state == AppState::main_menu && m.shown && !m.busy && m.quit_button.x1 == 0 &&
           m.pictures[MainMenuInterface::STRIPE].alpha == 1.0f;
  }
  // New Game at `difficulty` chosen as soon as the main menu opens, before its columns slide in:
  // for tests whose point is play (the walk through the menu has tests of its own). The pointer
  // rests where the difficulty button's click leaves it.
  void new_game_from_menu(int difficulty = 2) {
    ASSERT_TRUE(frames_until(
        [] { return sys.current_state == AppState::main_menu && main_menu_interface.shown; }, 20));
    move_mouse(330, 350, false);
    main_menu_interface.difficulty_chosen[difficulty] = 1;
    ASSERT_TRUE(frames_until([] { return sys.current_state == AppState::scenario_loading; }, 300));
    pass_load_screen_opening();
  }
  // The load screen's timed opening (dark, title, name, picture, bar) in a few long frames instead of a
  // hundred: each long frame ends where frame by frame the phase would, so every phase, and the
  // loading after them, starts at the same clock time. The game stands still meanwhile. Returns at
  // once outside the load screen.
  void pass_load_screen_opening() {
    const ScenarioLoadInterface& s = scenario_load_interface;
    for (int guard = 0; guard < 400; ++guard) {
      // A world that still runs (a load from play) takes its steps frame by frame.
      if (sys.current_state != AppState::scenario_loading || battle.is_running()) return;
      if (!s.started || sys.game_speed != 0.0f) {
        frame();
        continue;
      }
      uint32_t length = 0;
      switch (s.phase) {
        case LoadScreenPhase::dark:
          length = ScenarioLoadInterface::DARK_MS;
          break;
        case LoadScreenPhase::title_in:
        case LoadScreenPhase::name_in:
          length = ScenarioLoadInterface::FADE_IN_MS;
          break;
        case LoadScreenPhase::reveal:
          length = ScenarioLoadInterface::REVEAL_MS;
          break;
        case LoadScreenPhase::bar_in:
          if (s.mode == LoadScreenMode::interlude) return;
          length = ScenarioLoadInterface::FADE_IN_MS;
          break;
        default:
          return;
      }
      // Frames before the one whose drawing sees the phase's end.
      const uint32_t elapsed = frame_clock.real_ms - s.phase_start;
      const uint32_t left = elapsed >= length ? 0 : (length - elapsed + FRAME_MS - 1) / FRAME_MS;
      const uint32_t step = std::clamp<uint32_t>(left, 1, Sys::MAX_FRAME_MS / FRAME_MS) * FRAME_MS;
      picture_behind = false;
      if (repaint_each_frame) sys.repaint = 1;
      sys.run_frame(now + step, now);
      now += step;
    }
  }
  // Pixels of the frame that are not black.
  static int lit(const PngImage& image, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += (image.at(x, y) & 0xFFFFFF) != 0;
    return n;
  }

  TempDir dir;
  ScopedCwd cwd{dir.path()};
  uint32_t now = 100000;
  bool repaint_each_frame = true;
  // Frames a skimmed stretch passes per drawn one (1: every frame drawn).
  int skim_every = SKIM_EVERY;
  // The last frame run was late: the front buffer shows an earlier one.
  bool picture_behind = false;
};
