// The player controller's input step: the keys that work in every control mode (quick save and
// quick load, the objective list, the heroes' voice replies, the hero switch and the command mode),
// then the mode's own handler.
#include <string>
#include <vector>

#include "control/control_imports.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "foundation/text_interf.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "game/save_file.h"
#include "units/action_codes.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/follow_camera.h"
#include "world/world.h"
#include "world/world_array.h"
#include "world/world_scene.h"

namespace {

enum : int {
  KEY_COMMAND_MODE = 23,
  KEY_NEXT_HERO = 24,
  KEY_HERO_1 = 25,
  KEY_OBJECTIVES = 46,
  KEY_QUICK_SAVE = 53,
  KEY_QUICK_LOAD = 54,
};

// The voice replies, in the order they are checked: the key with Shift held and the hero's unit
// type.
struct VoiceKey {
  int key;
  const char* type;
};
constexpr VoiceKey VOICE_KEYS[] = {
    {25, "ZERA_OF_VOL"}, {26, "BRUL_DE_KOVS"},        {27, "KORLEM"}, {28, "MIRVALD"}, {29, "BELMOR"},
    {31, "queldan7"},    {30, "borven_de_quarmelin"}, {32, "QUILM"}};
constexpr uint16_t SHIFT_KEYS = 0x3;

// The hero switch needs a story past the first scenario, the command mode one past the fourth.
constexpr int32_t FIRST_SWITCH_SCENARIO = 2;
constexpr int32_t FIRST_COMMAND_SCENARIO = 5;
// Camera modes in which the command mode is neither entered nor left: first person and tracks.
constexpr int CAMERA_FIRST_PERSON = 1;

constexpr const char* QUICK_SAVE_NAME = "Mission-QuickSave.SAV";
constexpr const char* QUICK_SAVE_FAILED = "The quick save failed; the previous one is kept.";

Unit* unit_at(uint32_t recno) {
  const auto n = static_cast<int32_t>(recno);
  if (n <= 0 || n > unit_array.size() || unit_array.is_deleted(n)) return nullptr;
  return unit_array[n];
}

// On the ground or dying, the hero reads no input.
bool lies_or_dies(int16_t action) {
  switch (action) {
    case act::DIE:
    case act::STANDUP:
    case act::KNOCKDN:
    case act::KNOCKDN2:
    case act::KNOCKDN3:
    case act::H_DROP:
      return true;
    default:
      return false;
  }
}

bool mounting_or_dismounting(int16_t action) {
  return action == act::H_MNT_L || action == act::H_MNT_R || action == act::H_DMNT_L ||
         action == act::H_DMNT_R;
}

}  // namespace

bool PlayerController::camera_transition() const {
  if (!camera_manager.motions || camera_manager.mode() != FollowCamera::TRACK_MODE) return false;
  // The track camera's mode also carries a region's rail around the hero: that is no transition,
  // and the player keeps his hero. An animated track of any follow camera is one.
  std::vector<const FollowCamera*> cameras = {rts_follow_camera};
  if (const Unit* hero = unit_at(unit_recno); hero && hero->world_scene)
    cameras.push_back(hero->world_scene->follow_camera.get());
  if (const World* w = world_array.current)
    for (int i = 1; i <= w->scene_count(); ++i)
      if (const WorldScene* s = w->scene(i); s && s->state != WorldScene::UNLOADED)
        cameras.push_back(s->follow_camera.get());
  bool rail = false;
  for (const FollowCamera* c : cameras) {
    if (!c) continue;
    if (c->is_track_active()) return true;
    rail = rail || c->is_on_rail();
  }
  return !rail;
}

bool PlayerController::input_blocked() const {
  // Not built yet: the camera manager's flag of a scene load in progress (scenes load whole behind
  // the load screen, before the frame's input).
  return units_imports.processing_stopped() || units_imports.cut_scene() || units_imports.cut_scene_mode() ||
         mode_change_pending || charmove_detect_block || control_imports.screen_blocks_hotkeys() ||
         camera_transition();
}

int PlayerController::key_scheme() const {
  return mode == COMMAND_MODE ? previous_mode : mode;
}

bool PlayerController::hero_free_to_leave() const {
  const Unit* hero = unit_at(unit_recno);
  if (!hero) return false;
  if (hero->is_dead()) return true;
  return hero->get_attached_item() == 0 && !mounting_or_dismounting(hero->action);
}

int16_t PlayerController::quick_save() {
  if (control_imports.screen_blocks_quick_save()) return 0;
  GameFile* slot = game_file_array.find(QUICK_SAVE_NAME);
  const bool added = slot == nullptr;
  if (added) {
    slot = game_file_array[game_file_array.add(nullptr)];
    if (!slot) return 1;
    slot->set_path((std::string(save_file::FOLDER) + QUICK_SAVE_NAME).c_str());
  }
  const GameFile before = *slot;
  slot->set_title(text_interf.charmove_4());
  slot->scenario_number = units_imports.scenario_number();
  slot->autosave = 0;
  if (!slot->save()) {
    // The previous quick save stays on disk, and its slot says what it holds. The save told the
    // reason on standard error; the player reads it in a short message, and no bar shows.
    if (added)
      game_file_array.del(slot->slot_number);
    else
      *slot = before;
    units_imports.short_message(QUICK_SAVE_FAILED);
    return 1;
  }
  slot->write_preview();
  game_file_array.sort_by_time();
  control_imports.open_quick_save(0, slot);
  return 1;
}

int16_t PlayerController::quick_load() {
  if (control_imports.screen_blocks_quick_save()) return 0;
  // The load itself waits for the bar's confirmation.
  if (GameFile* slot = game_file_array.find(QUICK_SAVE_NAME)) control_imports.open_quick_save(1, slot);
  return 1;
}

int16_t PlayerController::hot_keys(const HeroKeys& keys) {
  // Scheme 2 has no bindings: none of these keys answers in the point-and-click mode.
  if (key_scheme() == 2) return -1;
  if (keys.hit(KEY_QUICK_SAVE)) return quick_save();
  if (keys.hit(KEY_QUICK_LOAD)) return quick_load();
  if (keys.hit(KEY_OBJECTIVES)) {
    control_imports.objective_key();
    return 1;
  }
  if (keys.shift_state & SHIFT_KEYS) {
    for (const VoiceKey& v : VOICE_KEYS) {
      if (!keys.hit(v.key)) continue;
      const int32_t type = unit_res.find(v.type);
      if (Unit* u = type > 0
                        ? unit_at(static_cast<uint32_t>(unit_array.find_by_type(static_cast<int16_t>(type))))
                        : nullptr)
        u->play_order_acknowledge(true);
      return 1;
    }
  }
  if (mode != COMMAND_MODE && !aiming) {
    // With no hero there is nobody to leave: the switch keys do nothing.
    const bool may_switch = units_imports.scenario_number() >= FIRST_SWITCH_SCENARIO && hero_free_to_leave();
    for (int key = KEY_NEXT_HERO; key <= KEY_HERO_1 + PARTY_HEROES - 1; ++key) {
      if (!keys.hit(key) || !may_switch) continue;
      switch_to_next_hero(key - KEY_NEXT_HERO);
      return 1;
    }
  }
  if (keys.hit(KEY_COMMAND_MODE) && units_imports.scenario_number() >= FIRST_COMMAND_SCENARIO &&
      camera_manager.mode() != CAMERA_FIRST_PERSON && !camera_transition()) {
    set_mode(mode == COMMAND_MODE ? previous_mode : COMMAND_MODE);
    return 1;
  }
  if (mode != COMMAND_MODE) {
    if (const Unit* hero = unit_at(unit_recno); hero && lies_or_dies(hero->action)) {
      run_start_time = 0;
      return 0;
    }
  }
  return -1;
}

int16_t PlayerController::process_hotkeys() {
  if (input_blocked()) return 0;
  const int16_t answer = hot_keys(HeroKeys::read(key_scheme()));
  if (answer >= 0) return answer;
  // Each mode reads its own scheme's keys.
  switch (mode) {
    case 0:
      return input_mode0();
    case 1:
      return input_mode1();
    case 2:
      return input_mode2();
    case 3:
      return input_mode3();
    case COMMAND_MODE:
      return rts_input();
    default:
      return 0;
  }
}

int16_t PlayerController::process_hotkeys(const HeroKeys& keys) {
  if (input_blocked()) return 0;
  const int16_t answer = hot_keys(keys);
  if (answer >= 0) return answer;
  switch (mode) {
    case 0:
      return input_mode0(keys);
    case 1:
      return input_mode1(keys);
    case 2:
      return input_mode2(keys);
    case 3:
      return input_mode3(keys);
    default:
      return 0;
  }
}
