// The command mode (control mode 4): the view rises off the hero into a view high over the
// battlefield, the computer drives the hero, and the player's clicks, boxes and keys select squads.
// Leaving, the view travels back toward the hero and descends onto him. Here are the mode's frame:
// entering, resuming, leaving, the per-frame input and update.
#include <cstring>
#include <memory>

#include "control/control_imports.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "engine3d/camera.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/remap_key_system.h"
#include "gui/interface_res.h"
#include "media/mouse_key.h"
#include "units/troop.h"
#include "units/unit.h"
#include "units/unit_action_queue.h"
#include "units/unit_array.h"
#include "units/unit_res.h"
#include "units/unit_task.h"
#include "units/units_imports.h"
#include "world/camera_manager.h"
#include "world/follow_camera.h"

namespace {

constexpr const char* TRACK_FILE = "RESOURCE\\rts.cm";
constexpr const char* TRACK_NAMES[] = {"rts_init", "rts_play", "rts_aim", "rts_deinit"};
constexpr float COMMAND_VIEW_DISTANCE = 8000.0f;
// Each mask covers two bits of the shift state, so the "!= 0" tests below are met by either bit
// alone; a state of 0x2 or 0x1 both count as Shift.
constexpr uint16_t SHIFT_KEYS = 0x3, CTRL_KEYS = 0xC, ALT_KEYS = 0x30;
// Key actions of the command mode.
enum : int {
  KEY_HEAL = 19,
  KEY_ENERGY = 20,
  KEY_ZOOM_IN = 48,
  KEY_ZOOM_OUT = 49,
  KEY_TURN_RIGHT = 50,
  KEY_TURN_LEFT = 51
};
// The hero keys' actions, slots 1..8.
constexpr int HERO_KEY_ACTIONS[PlayerController::HERO_SLOTS] = {25, 26, 27, 28, 29, 31, 30, 32};
// Scan codes of the digit keys 1..9.
constexpr int DIGIT_SCAN_1 = 0x02;

// The command mode's own follow camera; the record keeps a pointer to it.
std::unique_ptr<FollowCamera> command_follow_camera;
// The missing tracks are said once a run.
bool missing_tracks_said = false;

// Record number 0 means "no unit" in the group tables, and manning an engine leaves such zeros in
// a selection, so callers must test the result for null.
Unit* unit_at(int32_t recno) {
  return recno > 0 ? unit_array[recno] : nullptr;
}

// The set-up entering and resuming share.
void set_up(PlayerController& c) {
  mouse.flush();
  c.rts_cursor_set = &rts_cursor_res;
  std::memset(c.rts_cursor_frame, 0, sizeof c.rts_cursor_frame);
  std::strcpy(c.rts_cursor_frame, "POINT00");
  c.rts_cursor_anim = 0;
  // The texture is held from the first set-up until rts_switch releases it and clears the pointer,
  // so resuming with it still held does not fetch it twice. The mip level count is a setting of
  // the shared texture array: it goes to 1 for this one fetch and back at once, or later textures
  // would load with one level too.
  if (!c.rts_cursor_texture) {
    const int32_t mips = texture_array.get_mip_levels();
    texture_array.set_mip_levels(1);
    c.rts_cursor_texture = texture_array.get_texture("RTSICON", Texture::TWO_D, 0);
    texture_array.set_mip_levels(mips);
  }
  // The hero is stopped while still under the player's control; the computer takes him over
  // further down. Both steps are skipped when there is no hero.
  Unit* h = c.hero();
  if (h) h->stop();
  main_camera.set_fog_enabled(0);
  // rts_switch undoes this by setting the view distance back to the fog distance.
  camera_manager.view_distance = COMMAND_VIEW_DISTANCE;
  // The computer drives him meanwhile. (The collision world's bodies keep no flag of a commanded
  // hero.)
  if (h) {
    h->ai_controlled = 1;
    h->combo_window = 0;
  }
}

}  // namespace

// Makes the follow camera on the first call and checks its tracks on each call. The unique_ptr
// above owns the camera and the controller holds a plain pointer to it, so the pointer must not be
// deleted through the controller. Without the track file the camera still exists, but nothing is
// loaded into it.
void PlayerController::rts_load_tracks() {
  if (!rts_follow_camera) {
    command_follow_camera = std::make_unique<FollowCamera>();
    rts_follow_camera = command_follow_camera.get();
    rts_follow_camera->init();
    if (Misc::file_exists(TRACK_FILE)) rts_follow_camera->load_tracks(TRACK_FILE);
  }
  // A rise or descent divides by its key count less one: a track of fewer than two keys is refused.
  for (const char* name : TRACK_NAMES) {
    CameraTrackArray* tracks = rts_follow_camera->tracks.get();
    const int32_t n = tracks ? tracks->find_animated(name) : 0;
    CameraTrack* t = n ? tracks->track(n) : nullptr;
    // With one key the divisor would be 1 - 1 = 0. Setting the count to 0 marks the track as
    // having no keys instead of leaving one that cannot be divided.
    if (t && t->key_count < 2) {
      error_reporter.note("Camera tracks %s: the track %s has %d key; the command view moves at once",
                          TRACK_FILE, name, int(t->key_count));
      t->key_count = 0;
    }
  }
  if (!rts_tracks_ready() && !missing_tracks_said) {
    missing_tracks_said = true;
    error_reporter.note("Camera tracks %s: the command mode's tracks are missing; its view moves at once",
                        TRACK_FILE);
  }
}

// Resuming skips the rise: both phases start at RTS_COMMAND, so rts_input takes orders at once.
// The stored groups are kept, and the selection circles of the living units in the current group
// are shown again.
void PlayerController::rts_init() {
  set_up(*this);
  rts_phase = rts_previous_phase = RTS_COMMAND;
  if (current_group < GROUPS)
    for (int k = 0; k < group_count[current_group] && k < GROUP_SIZE; ++k)
      if (Unit* u = unit_at(groups[current_group][k]); u && !u->is_dead()) u->show_selection_circle(true);
}

// Entering starts a rise and a fresh selection. rts_input ignores input during RTS_RISING;
// rts_update moves on to RTS_COMMAND once no track plays, which happens at its next call if none
// was started.
void PlayerController::rts_enter() {
  set_up(*this);
  rts_camera_up();
  rts_phase = rts_previous_phase = RTS_RISING;
  rts_clear_marks();
  group_count[0] = 0;
  current_group = 0;
  rts_hero_slot = 0;
  if (Unit* h = hero()) {
    // The hero takes place 0, ahead of his troop, so rts_first_leader finds him before the others
    // when he leads. Members follow until GROUP_SIZE is reached; the rest of a larger troop is
    // left out.
    groups[0][group_count[0]++] = h->recno;
    if (h->troop)
      for (int32_t m : h->troop->members)
        if (group_count[0] < GROUP_SIZE && rts_is_selectable(m)) groups[0][group_count[0]++] = m;
    for (int k = 0; k < group_count[0]; ++k)
      if (Unit* u = unit_at(groups[0][k]); u && !u->is_dead()) u->show_selection_circle(true);
  }
  rts_entry_hero = static_cast<int32_t>(unit_recno);
}

// Starts leaving. The animated way runs over several frames: RTS_TRAVEL here, then rts_update
// turns it into RTS_DESCENT and finally RTS_LEFT. The direct way reaches RTS_LEFT within this
// call.
void PlayerController::rts_switch(bool animated) {
  // In RTS_LEFT this call completes the departure and returns, so nothing below is done a second
  // time.
  if (rts_can_leave()) return;
  // The controller keeps the texture as a const void pointer, hence the two casts. Clearing it
  // afterwards makes set_up fetch the texture again on the next entry.
  if (rts_cursor_texture) texture_array.release(static_cast<Texture*>(const_cast<void*>(rts_cursor_texture)));
  rts_cursor_texture = nullptr;
  camera_manager.view_distance = camera_manager.fog_distance;
  if (!camera_manager.motions || !rts_follow_camera || !animated) {
    main_camera.set_fog_enabled(1);
    if (camera_manager.motions) camera_manager.set_mode(0);
    rts_phase = RTS_LEFT;
    return;
  }
  // Slots count from 1 and the name table from 0. Slot 0 (no choice) and slot 9 (the digit 9) fall
  // outside the range and keep the present hero.
  if (rts_hero_slot >= 1 && rts_hero_slot <= HERO_SLOTS) {
    const int32_t type = unit_res.find(HERO_SLOT_NAMES[rts_hero_slot - 1]);
    const int32_t u = type > 0 ? unit_array.find_by_type(static_cast<int16_t>(type)) : 0;
    if (u && is_hero_unit(u)) switch_to_next_hero(rts_hero_slot);
  }
  // The hero is looked up only now because the switch above may have changed who he is. With no
  // hero the phase still becomes RTS_TRAVEL, and rts_update then frees the camera.
  Unit* h = hero();
  if (!h) {
    rts_phase = RTS_TRAVEL;
    return;
  }
  h->ai_controlled = 0;
  h->combo_window = 0;
  auto end_orders = [](Unit& u) {
    if (!u.action_queue) return;
    u.action_queue->end_current(u);
    u.action_queue->queued.clear();
  };
  end_orders(*h);
  if (h->troop)
    for (auto it = h->troop->members.rbegin(); it != h->troop->members.rend(); ++it)
      if (Unit* m = unit_at(*it)) end_orders(*m);
  // The running task moves to task_b and an empty one takes its place; a hold marker stays where
  // it is.
  if (!h->task.is_hold_marker()) {
    h->task_b = h->task;
    h->task = UnitTask{};
  }
  if (h->troop)
    for (auto it = h->troop->members.rbegin(); it != h->troop->members.rend(); ++it)
      if (Unit* m = unit_at(*it)) m->clear_task();
  rts_camera_aim();
  rts_phase = RTS_TRAVEL;
  rts_clear_marks();
}

// More than a question: in RTS_LEFT each call also renews the camera heading and switches the fog
// back on. In the other phases it changes nothing and returns false.
bool PlayerController::rts_can_leave() {
  if (rts_phase != RTS_LEFT) return false;
  hold_camera_heading(true);
  hold_camera_heading(false);
  if (camera_manager.motions && camera_manager.mode() == 0 && heading_hold) update_camera_heading();
  main_camera.set_fog_enabled(1);
  return true;
}

// Gathers the frame's keys and mouse into one value, so that rts_input can work from a record
// filled by other means as well.
PlayerController::CommandInput PlayerController::CommandInput::read(int scheme) {
  CommandInput in;
  const HeroKeys keys = HeroKeys::read(scheme);
  const uint16_t arrows = mouse.arrow_bits;
  // The directions are bits and may be combined: up and left together give 1 + 4 = 5.
  in.move_flags = ((arrows & ARROW_UP) ? 1 : 0) | ((arrows & ARROW_DOWN) ? 2 : 0) |
                  ((arrows & ARROW_LEFT) ? 4 : 0) | ((arrows & ARROW_RIGHT) ? 8 : 0);
  // The left turn is tested second and overwrites the right one, so both keys together give 1.
  // Zoom works the same way: in and out together give 2.
  if ((mouse.middle && keys.last_dx > 0) || keys.down(KEY_TURN_RIGHT)) in.turn = 2;
  if ((mouse.middle && keys.last_dx < 0) || keys.down(KEY_TURN_LEFT)) in.turn = 1;
  if (keys.last_dz > 0 || keys.down(KEY_ZOOM_IN)) in.zoom = 1;
  if (keys.last_dz < 0 || keys.down(KEY_ZOOM_OUT)) in.zoom = 2;
  const Camera& cam = main_camera;
  const int x1 = cam.x1, y1 = cam.y1, x2 = cam.x2, y2 = cam.y2;
  in.over_minimap = control_imports.minimap_mouse_over();
  // Presses count only inside the camera's rectangle, while the portrait test further down takes
  // the whole screen.
  in.left_press = mouse.clicked_in(x1, y1, x2, y2, 0) != 0;
  in.right_press = mouse.clicked_in(x1, y1, x2, y2, 1) != 0;
  in.double_click = mouse.double_clicked_in(x1, y1, x2, y2, 0) != 0;
  in.left_held = mouse.is_button_held(0) != 0;
  in.shift_state = mouse.shift_state;
  // Scan codes 0x02 to 0x0A become 1 to 9; 0x04, for example, gives 0x04 - 0x02 + 1 = 3.
  if (mouse.event_scan >= DIGIT_SCAN_1 && mouse.event_scan < DIGIT_SCAN_1 + 9)
    in.digit = mouse.event_scan - DIGIT_SCAN_1 + 1;
  // When several hero keys are hit in one frame, the highest slot wins. The digit 9 then overrides
  // them with slot 9, which has no hero key.
  for (int s = 0; s < HERO_SLOTS; ++s)
    if (keys.hit(HERO_KEY_ACTIONS[s])) in.hero_slot = s + 1;
  if (in.digit == 9) in.hero_slot = 9;
  if (mouse.clicked_in(0, 0, screen_width() - 1, screen_height() - 1, 0)) {
    in.portrait_unit = control_imports.party_member_at(mouse.press_x(0), mouse.press_y(0));
    in.portrait_double = mouse.double_clicked_in(0, 0, screen_width() - 1, screen_height() - 1, 0) != 0;
  }
  in.heal = keys.hit(KEY_HEAL);
  in.energy = keys.hit(KEY_ENERGY);
  in.game_running = keys.game_running;
  in.mouse_x = mouse.x;
  in.mouse_y = mouse.y;
  in.mouse_moved = mouse.dx != 0 || mouse.dy != 0;
  in.press_x = mouse.press_x(0);
  in.press_y = mouse.press_y(0);
  return in;
}

int16_t PlayerController::rts_input() {
  return rts_input(CommandInput::read(previous_mode));
}

// Handles one frame in the numbered order, and the first gesture that applies ends it. The camera
// moves at the end of step 10, so a frame that returns earlier leaves the view where it was.
int16_t PlayerController::rts_input(const CommandInput& in) {
  if (rts_phase != RTS_COMMAND) return 0;
  rts_mouse_x = in.mouse_x;
  rts_mouse_y = in.mouse_y;
  rts_mouse_moved = in.mouse_moved;
  // 1. A confirmation waits for its answer.
  if (rts_hover_kind == 7 && rts_confirm_pending) {
    const int32_t answer = control_imports.popup_answer();
    if (answer == 0) return 1;
    if (answer == 1) {
      // The second argument says the player has agreed; without it the order would ask again.
      rts_order_assign(rts_hover_target, true);
    } else {
      rts_cursor_anim = 11;
      std::strcpy(rts_cursor_frame, "CASSTO00");
      rts_voice_nothing_done();
    }
    rts_confirm_pending = 0;
    control_imports.popup_unload();
    restore_cursor();
    // A stored speed of 0 is valid, so -1 stands for "nothing to resume".
    if (rts_paused_speed >= 0.0f) control_imports.resume_game(rts_paused_speed);
    rts_paused_speed = -1.0f;
    return 1;
  }
  // 2. A facility screen opened from here.
  if (rts_substate == RTS_FACILITY) return 0;
  const bool ctrl = (in.shift_state & CTRL_KEYS) != 0, alt = (in.shift_state & ALT_KEYS) != 0;
  const bool replace = (in.shift_state & SHIFT_KEYS) == 0;
  const bool left_press = in.left_press && !in.over_minimap;
  const bool double_click = in.double_click && !in.over_minimap;
  // 5. The quick potions.
  if (in.heal) rts_heroes_potion(true);
  if (in.energy && !alt) rts_heroes_potion(false);
  // 6, 7. Group keys and the hero choice.
  const int32_t store = ctrl ? in.digit : 0, recall = alt ? in.digit : 0;
  int32_t slot = 0, portrait = 0;
  bool portrait_double = false;
  if (!ctrl && !alt) {
    if (in.portrait_unit) {
      portrait = in.portrait_unit;
      portrait_double = in.portrait_double;
    } else {
      slot = in.hero_slot;
    }
  }
  // 8. A screen pauses the game.
  if (!in.game_running) return 0;
  // 9. The first gesture that applies.
  if (store) return rts_store_group(store) ? 1 : 0;
  if (recall) return rts_recall_group(recall) ? 1 : 0;
  if (slot || portrait) return rts_select_hero(slot, portrait, portrait_double, replace) ? 1 : 0;
  // A double click that finds neither a crew nor a usable item goes on to step 10.
  if (double_click) {
    if (rts_release_crew() || rts_trigger_item()) return 1;
  } else if (left_press && !rts_dragging) {
    rts_cursor_anim = 1;
    std::strcpy(rts_cursor_frame, "POINT00");
    rts_cursor_time = frame_clock.game_ms;
    rts_press_x = float(in.press_x);
    rts_press_y = float(in.press_y);
    rts_click_select(replace);
    return 1;
  }
  // 10. The button is up, a drag runs, or the mouse is over the minimap.
  if (!in.left_held || rts_dragging || in.over_minimap) {
    if (!in.left_held && rts_dragging) {
      rts_substate = RTS_NORMAL;
      rts_dragging = 0;
      if (current_group < GROUPS && group_count[current_group] > 0) rts_voice_box_select();
    }
    // The box is applied only once the mouse has left the press point, so holding the button still
    // does not change the selection.
    if (rts_dragging && (float(in.mouse_x) != rts_press_x || float(in.mouse_y) != rts_press_y)) {
      rts_box_select(replace);
      return 1;
    }
    // Frames that run a box selection return above, so during a moving drag this keeps the size
    // group 0 had before the box.
    drag_base_count = group_count[0];
    const bool right_press = in.right_press;
    const bool forced = (in.shift_state & CTRL_KEYS) != 0;
    if (in.over_minimap) {
      D3DVECTOR point{};
      if (right_press && control_imports.minimap_click_point(point))
        rts_order_move(point.x, point.y, point.z, forced);
    } else {
      // What lies under the cursor is asked every frame: the cursor shows it.
      int32_t kind = 0, target = 0;
      D3DVECTOR point{};
      const bool given = rts_classify_target(kind, target, point);
      rts_hover_kind = kind;
      rts_hover_target = target;
      // The kinds are those set by rts_classify_target; when it returned false, a right click does
      // nothing.
      if (given && right_press) switch (rts_hover_kind) {
          case 0: {
            CameraView view;
            main_camera.get_view(view);
            // The point is cast anew around the main camera's target, replacing the one found
            // around the eye. If nothing is hit, no order is given.
            if (rts_ground_point(in.mouse_x, in.mouse_y, view.target, point))
              rts_order_move(point.x, point.y, point.z, forced);
            break;
          }
          case 4:
            rts_order_move(point.x, point.y, point.z, forced);
            break;
          case 1:
            if (rts_hover_target) rts_order_attack_unit(rts_hover_target);
            break;
          case 2:
            if (rts_hover_target) rts_order_attack_item(rts_hover_target);
            break;
          case 6:
          case 7:
          case 8:
            rts_order_assign(rts_hover_target, false);
            break;
          case 9:
            rts_cursor_anim = 11;
            std::strcpy(rts_cursor_frame, "CASSTO00");
            rts_voice_refuse();
            break;
          case 10:
            rts_open_facility();
            break;
          case 11:
            if (rts_hover_target) rts_order_interact(rts_hover_target);
            break;
          default:
            break;
        }
    }
    rts_move_camera(in.move_flags);
    rts_rotate_camera(in.turn);
    rts_zoom_camera(in.zoom);
    return 0;
  }
  // 11. The left button is held: a drag begins where it went down.
  rts_press_x = float(in.mouse_x);
  rts_press_y = float(in.mouse_y);
  // A frame that only presses the button ends at the click selection above. The next frame with it
  // still held arrives here, and later ones take step 10 until the button is released.
  rts_dragging = 1;
  rts_substate = RTS_DRAG;
  return 1;
}

// Moves the phases on: rising to command, travel to descent, descent to left. Each change waits
// until no track plays; without a follow camera nothing ever plays, so each phase passes in one
// call.
void PlayerController::rts_update() {
  rts_previous_phase = rts_phase;
  if (rts_substate == RTS_FACILITY && control_imports.facility_screen_open()) rts_substate = RTS_NORMAL;
  const bool have_camera = rts_follow_camera != nullptr;
  if (have_camera) rts_follow_camera->update();
  const bool playing = have_camera && rts_follow_camera->is_track_active();
  if (!playing) {
    if (rts_phase == RTS_RISING) {
      if (camera_manager.motions) camera_manager.set_mode(RTS_CAMERA_MODE);
      rts_phase = RTS_COMMAND;
    }
    if (rts_phase == RTS_TRAVEL) {
      // A hero gone on the way leaves the descent nothing to descend onto: the camera is free.
      if (hero()) {
        // The descent starts in the same call that sets its phase, so the next update already
        // finds its track playing, or ends the descent if there is none.
        rts_camera_down();
        rts_phase = RTS_DESCENT;
      } else {
        if (camera_manager.motions) camera_manager.set_mode(CameraManager::FREE_MODE);
        rts_phase = RTS_LEFT;
      }
    } else if (rts_phase == RTS_DESCENT) {
      if (camera_manager.motions) camera_manager.set_mode(0);
      rts_phase = RTS_LEFT;
    }
    rts_update_view_footprint();
  }
  rts_animate_cursor();
  if (rts_phase == RTS_COMMAND && !playing) {
    if (!control_imports.minimap_shows_area() || !hero()) return;
    rts_correct_view();
  }
  if (rts_substate == RTS_INTERACTED && !units_imports.cut_scene()) {
    // rts_order_interact set this state. It lasts until no cut scene is reported, and then the
    // leader's task with code 7 is dropped.
    if (Unit* l = unit_at(rts_first_leader()); l && l->task.code == 7) l->clear_task();
    rts_substate = RTS_NORMAL;
  }
  rts_see_through_items();
}
