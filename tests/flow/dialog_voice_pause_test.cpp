// The dialog boxes' voices hold still wherever the game does: a game speed of 0, another window
// taking the focus, and scenes loading at once under the viewer. Each case runs against the real
// wiring with a box speaking in a cut scene; the voice's channel state is recorded after each pause
// or resume that reaches the dialog boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/cut_scene_interface.h"
#include "engine3d/camera.h"
#include "engine3d/engine_imports.h"
#include "engine3d/engine_system.h"
#include "flow/sys.h"
#include "flow/wiring.h"
#include "media/sound_3d.h"
#include "media/sound_3d_source.h"
#include "media/sound_man.h"
#include "platform/audio/al_api.h"
#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"
#include "tests/world/world_fixture.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "world/camera_manager.h"

namespace {

// Each case drives one caller that holds the game still and compares the voice states it leaves
// with an expected list. The fixture wires the real services, then wraps the pause slot so that
// each call is forwarded first and recorded second. These globals join the parts, because the
// wrapper and the cases are plain function pointers that cannot capture. speak() has to come
// before each case: it picks the voice and empties the record.
int32_t voice = 0;
std::vector<int> seen;  // the voice's source state after each pause or resume
void (*wired_pause)(int) = nullptr;

// Gives 0 when no channel with a source carries the voice, so a lost voice fails the comparisons
// instead of passing for a paused one.
int voice_state() {
  for (const SoundChannel& c : sound_man.channels)
    if (c.source && c.sound_id() == voice) return c.source->state();
  return 0;
}

void record() {
  seen.push_back(voice_state());
}

class DialogVoicePauseTest : public ::testing::Test {
 protected:
  DialogVoicePauseTest() : cwd_(sample_data_dir()) {
    wire_services();
    // The wired slot, with the state it leaves recorded.
    wired_pause = engine_imports.pause_dialog_voices.get();
    // Installed only after the wired function is saved, as the wrapper calls it through
    // wired_pause. Recording after the call captures the state the pause or resume left behind.
    engine_imports.pause_dialog_voices = [](int flag) {
      wired_pause(flag);
      record();
    };
    sound_3d.init();
    sound_man.init();
    dialog_box_manager.init();
    UnitType type;
    std::snprintf(type.name, sizeof type.name, "BRUL_DE_KOVS");
    brul_ = unit_array.add(int16_t(unit_res.add(std::move(type))));
    cut_scene_interface.active = 1;
    cut_scene_interface.state = CutSceneInterface::RUNNING;
    cut_scene_interface.fade = 255.0f;
  }
  ~DialogVoicePauseTest() override {
    dialog_box_manager.deinit();
    dialog_voice_list.deinit();
    sound_man.deinit();
    sound_3d.deinit();
    unit_array.clear();
    unit_res.deinit();
    cut_scene_interface.active = 0;
    cut_scene_interface.state = CutSceneInterface::NONE;
    cut_scene_interface.fade = 0;
    use_test_imports();
  }
  // A new box speaking the part's first line, its voice playing.
  void speak() {
    dialog_box_manager.del_all();
    voice = dialog_voice_list.find("s01_p1", 1);
    ASSERT_NE(voice, 0);
    dialog_box_manager.add(brul_, "The keep's captain waits.", voice, 5, nullptr, 0, -1, -1, -1, -1);
    dialog_box_manager.animate();
    ASSERT_EQ(voice_state(), oal::STATE_PLAYING);
    // Anything recorded while the box was starting is dropped, so a case sees only its own pauses
    // and resumes.
    seen.clear();
  }

  // Constructed before the constructor's body runs and destroyed after the destructor's, so set-up
  // and teardown both work in the sample data folder.
  ScopedCwd cwd_;
  int32_t brul_ = 0;
};

TEST_F(DialogVoicePauseTest, EveryCallerThatHoldsTheGameStillPausesTheVoices) {
  ASSERT_TRUE(sound_3d.is_open());
  ASSERT_EQ(dialog_voice_list.load("s01_p1"), 5);
  main_camera.init();
  const std::vector<int> paused_then_resumed = {oal::STATE_PAUSED, oal::STATE_PLAYING};
  const struct {
    const char* caller;
    void (*run)();
    std::vector<int> expected;
  } cases[] = {
      {"game speed 0, then 1",
       [] {
         // The speed cases record by hand. Two entries are expected for two changes, so a speed
         // change must not also pass through the wrapped slot, which would add entries of its own.
         sys.set_game_speed(0.0f);
         record();
         sys.set_game_speed(1.0f);
         record();
       },
       paused_then_resumed},
      {"game speed 2 pauses nothing",
       [] {
         sys.set_game_speed(2.0f);
         record();
         sys.set_game_speed(1.0f);
       },
       {oal::STATE_PLAYING}},
      {"the window loses, then regains the focus",
       [] {
         EngineSystem window;
         window.on_deactivate();
         window.on_activate();
       },
       paused_then_resumed},
      {"scenes load at once for a cut scene",
       [] {
         // The fixture's running cut scene is the trigger here; scene_load_now is left alone.
         ActiveWorld area("VALLEY\\VALLEY");
         CameraManager manager;
         manager.init();
         manager.world = &area.world;
         manager.update();
         manager.deinit();
       },
       paused_then_resumed},
      {"scenes load at once on request",
       [] {
         // With the cut scene off, scene_load_now alone has to cause the pause. The flag is set
         // again at the end for the cases that follow.
         cut_scene_interface.active = 0;
         ActiveWorld area("VALLEY\\VALLEY");
         CameraManager manager;
         manager.init();
         manager.world = &area.world;
         manager.scene_load_now = 1;
         manager.update();
         manager.deinit();
         cut_scene_interface.active = 1;
       },
       paused_then_resumed},
      {"nothing to load leaves the voices alone",
       [] {
         // Neither trigger is present, and the expected list is empty: the slot must not be called
         // at all, not even for a pause and resume that cancel out.
         cut_scene_interface.active = 0;
         ActiveWorld area("VALLEY\\VALLEY");
         CameraManager manager;
         manager.init();
         manager.world = &area.world;
         manager.update();
         manager.deinit();
         cut_scene_interface.active = 1;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    speak();
    c.run();
    // Comparing the whole list also catches a repeated, missing or swapped pause, which the final
    // state alone would hide.
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(voice_state(), oal::STATE_PLAYING) << "the voice goes on afterwards";
  }
  main_camera.deinit();
}

}  // namespace
