// The control of the current hero (global `player_controller`): which unit the player drives, which
// of the five control modes is active (0 keyboard, 1 game controller, 2 point and click, 3 mouse
// look, 4 the command mode), and the state the hero controls and the command mode keep between
// frames. Each frame of play runs its input step (`process_hotkeys`), its update step (`update`) and
// its draw step (`draw`). A mode change is two-step: `set_mode` leaves the old mode and marks the
// change pending; `update` enters the new mode once the old one lets go.
//
// The object is saved as one record of RECORD_SIZE bytes, each field at its offset (the comments
// give them); bytes that no field names are written back as they were loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "engine3d/math3d.h"

class Actor;
class SaveReader;
class SaveWriter;
class FollowCamera;
class Unit;
struct CameraView;
struct HeroKeys;
struct Stick;

class PlayerController {
 public:
  static constexpr int32_t COMMAND_MODE = 4;
  static constexpr int32_t MODES = 5;
  static constexpr uint32_t RECORD_SIZE = 4718;
  static constexpr uint32_t CAMERA_VALUES_SIZE = 40;
  static constexpr int GROUPS = 11;
  static constexpr int GROUP_SIZE = 100;
  static constexpr float DEFAULT_RTS_DISTANCE = 700.0f;
  // The party heroes, in their order (index 0..3).
  static constexpr int PARTY_HEROES = 4;
  static const char* const PARTY_HERO_NAMES[PARTY_HEROES];

  // Every field zero, the attack keys fresh and the aim icon at its first frame.
  PlayerController();

  // ---- modes ----------------------------------------------------------------------------------
  // Asks for a change to `new_mode`. Dropped while a change is pending, during a camera transition
  // (`camera_transition`), while the hero is on a ladder, for the current mode, and in the command
  // mode for any mode but the one it was entered from.
  void set_mode(int new_mode);
  // Leaves the current mode; without `keep_unit` the hero is also let go (off his mount and ladder)
  // and no unit stays controlled.
  void switch_mode(bool keep_unit);
  bool is_change_pending() const { return mode_change_pending != 0; }
  // The input step: the hot keys, then the current mode's handler; 1 when the frame's input was
  // used, 0 while input is blocked. The keys are those of the mode's scheme (the previous mode's in
  // the command mode), or the given ones, which the mode's handler then reads too.
  int16_t process_hotkeys();
  int16_t process_hotkeys(const HeroKeys& keys);
  // No input is read: unit processing stopped, a cut scene, a pending mode change, the movement
  // block, a screen over play, or a camera transition.
  bool input_blocked() const;
  // The camera manager's track mode (2) while no follow camera rides a region's rail, or while one
  // plays an animated track.
  bool camera_transition() const;
  // The scheme the hot keys read.
  int key_scheme() const;
  // The hero may be left for another: he hangs on no item and is not getting on or off his mount,
  // or he is dead. False without a hero.
  bool hero_free_to_leave() const;
  // Quick save into "SAVE\Mission-QuickSave.SAV", and quick load of it (its confirmation is
  // asked first). 0 when a screen refuses them, else 1; a failed save keeps the previous one, shows
  // no bar and says so.
  int16_t quick_save();
  int16_t quick_load();
  // The update step: completes a pending change, then the per-frame step of the mode in charge.
  void update();
  // The draw step: the current mode's overlay.
  void draw();

  // ---- the part's start, a load and the hero ---------------------------------------------------
  // A scenario part starts or resumes: mode 0, then a pending change to the options' scheme (scheme
  // 1 without a game controller is written back as 0).
  void reset();
  // After a saved game was loaded: the saved camera, the options' scheme (a save made in the command
  // mode resumes there), and a hero caught half way onto or off his mount is put right.
  void init();
  // Makes the unit the controlled hero and the hero camera follow it; a deleted or dead unit, or a
  // number outside the unit array, leaves no unit controlled and the camera free (answers 0).
  int16_t set_controlled_unit(int32_t recno);
  // After an interface closes: the cursor as the current control mode wants it (hidden in the hero
  // modes 0, 1 and 3, shown in mode 2; the command mode drops its drag and its hover).
  void restore_cursor();
  // Control passes from the party hero under the player's hand to the next eligible party hero in
  // the table's cyclic order (0), or to the hero at place 1..4 of the party table: alive, not held
  // back by the script's control flag, not retreated (and, cycling, no prisoner). He stops, his
  // task is put aside and his troop's tasks cleared, and the previous hero takes back the task put
  // aside when he was taken. Answers 1 when control passed, 0 when nothing changed.
  int16_t switch_to_next_hero(int32_t place);
  // Takes the hero off his mount at once.
  void dismount_hero();
  // The steps every way off a ladder or out of a mode shares.
  void leave_common();
  // The anti-portals of the current world's scene on or off (off while the hero climbs).
  static void set_scene_anti_portals(bool on);
  float animation_time_left() const;
  float animation_length() const;

  // ---- camera ---------------------------------------------------------------------------------
  // true: the camera heading is held at the hero's facing (taken anew on each call); false: a held
  // heading is released once the camera reaches it.
  void hold_camera_heading(bool hold);
  // Turns the hero camera toward the held heading by at most HEADING_STEP_DEGREES a call.
  void update_camera_heading();
  static constexpr float HEADING_STEP_DEGREES = 40.0f;
  // A camera-relative direction in degrees (90 ahead, 270 back, 180 left, 0 right) as a world angle
  // 0..359. A non-finite camera heading or direction is not taken: the answer is -1.
  static float camera_relative_angle(const CameraView& view, float direction);
  // Clamped into -1..1.
  void set_mouse_sensitivity(float value);
  float get_mouse_sensitivity() const { return mouse_sensitivity; }

  // ---- heroes ---------------------------------------------------------------------------------
  // Whether the live unit's type, or the name, is one of the party heroes (case ignored).
  static bool is_hero_unit(int32_t recno);
  static bool is_hero_name(const char* name);

  // ---- the saved record -----------------------------------------------------------------------
  void write_record(std::vector<uint8_t>& out) const;
  // Reads a record of RECORD_SIZE bytes, then resets what lives only within one run. A record whose
  // mode or previous mode is not 0..4, whose command-mode phase is not 0..4, a group count above
  // 100, current group above 9 or drag base above group 0's count is refused (answers false, nothing
  // changed).
  bool read_record(const uint8_t* data);
  // What of the record is out of range ("control mode", "command-mode phase", ...); null when none.
  static const char* record_fault(const uint8_t* data);
  // The saved-game section: the record and the value block of the camera in use.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

  // ---- the record's fields, at their offsets ---------------------------------------------------
  uint32_t unit_recno = 0;      // 0: the controlled hero, 0 none
  uint32_t main_character = 0;  // 4: the scenario's main character
  int32_t command_points = 0;   // 8
  uint32_t second_unit = 0;     // 12: a unit a mode may use besides the controlled one
  int32_t mode = 0;             // 16: 0..3 the hero modes, 4 the command mode
  int32_t previous_mode = 0;    // 20: the mode before the last change (the command mode returns to it)
  FollowCamera* rts_follow_camera = nullptr;       // 24: run-time only, saved as 0
  float view_footprint[4][3] = {};                 // 28: the command view's ground corners
  uint8_t camera_values[CAMERA_VALUES_SIZE] = {};  // 76: the saved camera's value block
  uint8_t heading_hold = 0;                        // 116: 0 off, 1 releasing, 2 held
  float held_heading = 0.0f;                       // 117: degrees
  int16_t hit_count = 0;                           // 122
  uint8_t charmove_detect_block = 0;               // 124: no input is read while set
  int32_t rts_substate = 0;                        // 125
  uint8_t mode_change_pending = 0;                 // 129
  int32_t tap_code = 0;                            // 130
  uint32_t tap_time = 0;                           // 134
  int32_t tap_released = 0;                        // 138
  uint8_t attack_key_state[3] = {};                // 142: A, B, both
  uint8_t attack_key_reserved = 0;                 // 145
  uint8_t attack_key_fresh[4] = {1, 1, 1, 1};      // 146
  uint8_t combo_queued = 0;                        // 150
  uint32_t combo_time = 0;                         // 151
  int16_t combo_letter = 0;                        // 155: 1 A, 2 B
  uint8_t chain_count = 0;                         // 157
  int32_t jump_hold_ms = 0;                        // 158
  int32_t auto_target = 0;                         // 162
  int16_t landing_state = 0;                       // 166
  uint32_t run_start_time = 0;                     // 168
  uint8_t aiming = 0;                              // 172
  float aim_heading = 0.0f;                        // 173
  float aim_base_heading = 0.0f;                   // 177
  float aim_base_pitch = 0.0f;                     // 181
  int16_t aim_turning = 0;                         // 185
  int32_t aim_target = 0;                          // 187
  uint8_t aim_icon_frame = 1;                      // 191
  uint32_t aim_icon_time = 0;                      // 192
  uint8_t riding = 0;                              // 196
  float ride_heading = 0.0f;                       // 197: radians
  float ride_facing = 0.0f;                        // 201: degrees
  int16_t item_control = 0;                        // 205: on a ladder
  int32_t pick_target = 0;                         // 211
  int32_t pick_target_kind = 0;                    // 215
  int16_t pick_attack_started = 0;                 // 219
  int32_t pick_state = 0;                          // 221
  float mouse_sensitivity = 0.0f;                  // 225
  float rts_scroll_speed = 0.0f;                   // 233
  float rts_distance = 0.0f;                       // 237
  int32_t rts_previous_phase = 0;                  // 241
  int32_t rts_phase = 0;                           // 245
  uint8_t group_count[GROUPS] = {};                // 249
  uint8_t drag_base_count = 0;                     // 260
  int32_t groups[GROUPS][GROUP_SIZE] = {};         // 261
  uint8_t rts_dragging = 0;                        // 4661
  uint8_t current_group = 0;                       // 4662
  uint8_t rts_hero_slot = 0;                       // 4663
  int32_t rts_entry_hero = 0;                      // 4664
  float rts_press_x = 0.0f;                        // 4668
  float rts_press_y = 0.0f;                        // 4672
  int32_t rts_hover_kind = 0;                      // 4680
  uint32_t rts_cursor_time = 0;                    // 4684
  int32_t rts_hover_target = 0;                    // 4688
  int32_t rts_cursor_anim = 0;                     // 4692
  char rts_cursor_frame[9] = {};                   // 4696
  const void* rts_cursor_set = nullptr;            // 4705: run-time only, saved as 0
  const void* rts_cursor_texture = nullptr;        // 4709: run-time only, saved as 0
  uint8_t rts_confirm_pending = 0;                 // 4713
  float last_move_angle = 0.0f;                    // 4714

  // ---- the hero's actions (angles in degrees relative to the camera: 90 ahead, 270 back, 180
  // left, 0 or 360 right, -1 none; an answer of 1 means the input was used) ----
  static float direction_angle(bool ahead, bool back, bool left, bool right);
  static int32_t direction_code(bool ahead, bool back, bool left, bool right);
  // The controlled hero, null when there is none or he no longer exists.
  Unit* hero() const;

  int32_t move_action() const;
  void run_or_stop(int32_t code, bool walk);
  bool step_move(bool ahead, bool back, bool left, bool right);
  void steer(float direction, int32_t speed, float time_left);
  int16_t jump(bool fire, int32_t speed, float direction, float hold_ms);
  int16_t attack(bool key_a, bool key_b, bool rush);
  int16_t chain_attack(bool key);
  int16_t energy_attack(bool key);
  int16_t guard(bool key);
  int16_t down_attack(bool key);
  void zoom_camera(int32_t direction);
  void quick_heal(int32_t recno);
  void quick_energy(int32_t recno);
  void update_auto_target();
  // The interaction key's chain, mounts, riding and ladders.
  int16_t free_prisoner();
  int16_t interact_unit();
  int16_t hire_mercenary();
  int16_t recruit_unit();
  int16_t interact_item();
  int16_t open_barracks();
  int16_t open_workshop();
  int16_t mount(bool key);
  int16_t dismount(bool key);
  int16_t ride_input(bool interact, bool key_a, bool key_b, bool hold, float direction, int32_t code,
                     int32_t speed);
  // The riding steps: the attack from the saddle (H_ATTACK), the turn toward the direction by at most
  // TURN_ANG a frame, and the mount's step for the direction code.
  int16_t ride_attack(bool key_a, bool key_b);
  void ride_steer(float direction, int32_t speed, float time_left, bool hold);
  void ride_step(int32_t code, bool hold);
  int16_t attach_to_item(bool key);
  int16_t item_input(bool hold, float direction, int32_t code, int32_t speed);
  // ---- aiming a ranged weapon in first person (camera 1 at the hero's eye) ----
  // Begins aiming on the key; 1 when the key was taken.
  int16_t start_aim(bool key);
  // The frame's input while aiming: the end key, the fire key, a turn (degrees, -1 none) and its
  // step 0..3. Always 1.
  int16_t aim_input(bool end_key, bool fire_key, float direction, int32_t step);
  // Ends aiming when `end_key` has the value that ends it in this mode (1 in modes 0 and 3, 0 in
  // mode 1); 1 when it ended.
  int16_t cancel_aim(bool end_key);
  int16_t fire_aimed_shot(bool fire_key);
  void turn_aim(float direction, int32_t step);
  void update_aim();
  // The nearest hostile unit in the lock corridor of the line of sight within AIM_MXD; 0 none.
  int32_t find_aim_target() const;
  void set_aim_target(int32_t recno);
  void check_aim_lock();
  void place_aim_camera();
  void enter_first_person();
  // Drops the aim state, restoring nothing.
  void clear_aim();
  void draw_aim_icon();
  // The heading window: wraps the heading (radians) into half a turn of the aim's base heading and
  // tells whether heading (outside mode 3) and pitch stay within AIM_HA degrees of the base
  // (`strictly`: below it).
  bool in_aim_window(float& heading, float pitch, bool strictly) const;
  // The mouse motion the mouse-look mode turns the aim by (run-time only).
  int32_t aim_mouse_dx = 0, aim_mouse_dy = 0;
  // Keyboard hero control: reads scheme 0's keys, or runs on the given ones.
  int16_t input_mode0();
  int16_t input_mode0(const HeroKeys& keys);
  // Game-controller hero control: reads scheme 1's keys and the first controller, or runs on the
  // given ones.
  int16_t input_mode1();
  int16_t input_mode1(const HeroKeys& keys);
  // How far the stick is pushed: 0 at rest, 1 and 2 walk, 3 runs. An axis whose range is empty counts
  // as at rest.
  static int32_t stick_level(const Stick& stick);
  // The stick's direction in degrees (90 pushed away from the player), through a one-byte angle; -1
  // at rest.
  static float stick_angle(const Stick& stick);
  // The stick level of the last game-controller frame (run-time only).
  int32_t frame_stick_level = 0;
  // Point-and-click hero control: reads scheme 0's three keys and the mouse clicks, or runs on the
  // given ones. A left click walks, attacks, uses or picks up; a right click an energy attack.
  int16_t input_mode2();
  int16_t input_mode2(const HeroKeys& keys);
  // The per-frame step of the point-and-click task, then the held camera heading.
  void update_pick();
  void update_pick_attack();
  void update_pick_use();
  // The unit or item actor nearest along the main camera's ray through the screen point, among the
  // scene sectors around the hero; `point` gets the hit. Null when nothing is hit.
  Actor* pick_object(int32_t x, int32_t y, D3DVECTOR& point) const;
  // The ground hit by the camera's ray through the screen point, among the sectors around
  // `centre`; false when no ground mesh is hit.
  bool pick_ground(int32_t x, int32_t y, const D3DVECTOR& centre, D3DVECTOR& point) const;
  // Whether the hero's walk to the point started.
  bool walk_to(const D3DVECTOR& point);
  int16_t walk_to_item(int32_t item);
  int16_t go_use_item(int32_t item);
  // Walks to the unit (kind 0) or item (kind 1) and attacks it; a second order on the same target
  // with EGATK_MP energy points buys an energetic attack.
  int16_t attack_target(int32_t target, int32_t kind);
  int16_t energy_attack_target(int32_t target, int32_t kind);
  void clear_pick();
  // Mouse-look hero control: reads scheme 3's keys and the mouse, or runs on the given ones.
  int16_t input_mode3();
  int16_t input_mode3(const HeroKeys& keys);
  // The mouse turns the hero and tilts the hero camera (on foot, by the motion since the last
  // input step; riding, by the last poll's motion and the frame's time).
  void mouse_look(const HeroKeys& keys);
  void mouse_look_riding(const HeroKeys& keys);
  // The last poll's motion as a direction in degrees (-1 none) and a pace 0..3, for aiming.
  static void mouse_aim_angle(int32_t dx, int32_t dy, float& angle, int32_t& speed);
  // The mouse turning speed factor of the sensitivity, 0.2 to 1.6.
  float mouse_speed() const { return (mouse_sensitivity + 1.0f) * 0.7f + 0.2f; }

  // ---- the command mode (mode 4) ----------------------------------------------------------------
  // Phases of `rts_phase`: the view rises, the mode is operable, the view travels toward the hero,
  // descends onto him, and the mode has let go.
  enum RtsPhase : int32_t { RTS_RISING = 0, RTS_COMMAND = 1, RTS_TRAVEL = 2, RTS_DESCENT = 3, RTS_LEFT = 4 };
  // The command view's camera mode, and the substates of `rts_substate`.
  static constexpr int RTS_CAMERA_MODE = 4;
  enum RtsSubstate : int32_t { RTS_NORMAL = 0, RTS_DRAG = 3, RTS_FACILITY = 10, RTS_INTERACTED = 11 };
  static constexpr float RTS_MAX_DISTANCE = 2500.0f;
  static constexpr float RTS_MIN_EYE_HEIGHT = 40.0f;
  static constexpr int RTS_EDGE = 10;
  static constexpr int CURSOR_STEP_MS = 50;
  // The hero keys' unit types, slots 1..8.
  static constexpr int HERO_SLOTS = 8;
  static const char* const HERO_SLOT_NAMES[HERO_SLOTS];

  // One frame's input of the command mode, as `rts_input` reads it.
  struct CommandInput {
    int32_t move_flags = 0;  // 1 forward, 2 back, 4 left, 8 right
    int32_t turn = 0;        // 1 left, 2 right
    int32_t zoom = 0;        // 1 in, 2 out
    bool left_press = false, right_press = false, double_click = false, left_held = false;
    bool over_minimap = false;
    uint16_t shift_state = 0;
    int32_t digit = 0;          // a digit key 1..9 pressed this frame, 0 none
    int32_t hero_slot = 0;      // a hero key's slot 1..8, 9 for the digit 9
    int32_t portrait_unit = 0;  // the hero under a click on a party portrait
    bool portrait_double = false;
    bool heal = false, energy = false;
    bool game_running = true;
    int32_t mouse_x = 0, mouse_y = 0;
    bool mouse_moved = false;
    int32_t press_x = 0, press_y = 0;  // where the left button went down
    // The devices' state in the keys of `scheme`.
    static CommandInput read(int scheme);
  };

  // The command mode's follow camera is made and "RESOURCE\rts.cm" read (once per part).
  void rts_load_tracks();
  void rts_enter();
  void rts_init();
  void rts_switch(bool animated);
  bool rts_can_leave();
  int16_t rts_input();
  int16_t rts_input(const CommandInput& in);
  void rts_update();
  void rts_draw();
  int32_t rts_phase_value() const { return rts_phase; }
  // Whether the command mode's tracks were all found (else its view moves at once).
  bool rts_tracks_ready() const;
  // ---- its camera ----
  void rts_move_camera(int32_t flags);
  void rts_rotate_camera(int32_t turn);
  void rts_zoom_camera(int32_t zoom);
  void rts_camera_up();
  void rts_camera_aim();
  void rts_camera_down();
  // Moves a view that does not fit back toward the hero (at most 1000 passes).
  void rts_correct_view();
  static float lerp(float a, float b, float t) { return a + (b - a) * t; }
  // ---- its cursor ----
  void rts_animate_cursor();
  Actor* rts_pick_unit(int32_t x, int32_t y, D3DVECTOR& point) const;
  // The frame number of the cursor frame within its animation's family (0 when unreadable).
  int32_t rts_cursor_number() const;
  // ---- its selection ----
  // The click at (`rts_press_x`, `rts_press_y`), and its rules for the unit picked there (0 none).
  bool rts_click_select(bool replace);
  bool rts_select_picked(int32_t picked, bool replace);
  bool rts_box_select(bool replace);
  bool rts_store_group(int32_t g);
  bool rts_recall_group(int32_t g);
  bool rts_select_hero(int32_t slot, int32_t unit, bool centre, bool replace);
  void rts_clear_marks();
  void rts_show_selection(bool show);
  bool rts_group_contains(int32_t unit) const;
  bool rts_is_selectable(int32_t unit) const;
  void rts_heroes_potion(bool heal);
  // The six inward planes of the view volume dragged from screen (x1, y1) to (x2, y2), and the box
  // around its eight corners.
  static void rts_drag_volume(float x1, float y1, float x2, float y2, D3DXPLANE planes[6], BBox& box);
  // ---- what the orders, voices and view checks will add (they do nothing yet) ----
  bool rts_classify_target();
  bool rts_ground_point(D3DVECTOR& point);
  void rts_order_move(const D3DVECTOR& point, uint16_t ctrl_bits);
  void rts_order_attack_unit(int32_t unit);
  void rts_order_attack_item(int32_t item);
  void rts_order_assign(int32_t target, bool confirmed);
  void rts_order_interact(int32_t item);
  bool rts_release_crew();
  bool rts_trigger_item();
  int32_t rts_first_leader() const;
  void rts_open_facility();
  // The selection's spoken acknowledgement, its refusal and a named line.
  void rts_voice_select();
  void rts_voice_refuse();
  void rts_play_voice(const char* name);
  // Whether a view fits the map: its target point lies over the current world's box.
  bool rts_view_footprint(const CameraView& view) const;
  void rts_update_view_footprint();
  void rts_see_through_items();

  // The unit the command mode's click or hero choice selected last (0 none; it may name a deleted
  // record).
  int32_t selected_unit = 0;
  // The command mode's mouse of the frame (run-time only).
  int32_t rts_mouse_x = 0, rts_mouse_y = 0;
  bool rts_mouse_moved = false;

 private:
  // The per-frame step of a mode.
  void mode_step(int which);
  // The hot keys on the frame's keys: the step's answer, or -1 when the mode's handler is to run.
  int16_t hot_keys(const HeroKeys& keys);
  // The attack keys on foot (ATTACK) or from the saddle (H_ATTACK).
  int16_t attack_as(bool key_a, bool key_b, bool rush, bool mounted);
  // The jump key's timer: true when the jump fires this frame, with the time it was held.
  bool jump_timer(bool held, float& held_ms);
  // The interaction key's chain: a prisoner, a unit, a mercenary, a recruit, an item, then the
  // barracks and the workshop.
  void interaction_chain(bool key);
  // A dodge (JUMP_B, JUMP_R, JUMP_L) when the hero may take it (with `needs_record`, only when his
  // animation group has the dodge).
  void dodge(int16_t code, bool needs_record);
  // The steps the hero modes share. The quick potion keys (the energy potion's is left alone under
  // shift-state bits 4 and 5).
  void quick_potions(const HeroKeys& keys, int heal_key, int energy_key);
  // The interaction key's chain; then, in a running game, the aim key, the held heading and the
  // zoom. Answers -1 when the frame goes on, else the frame's answer.
  int16_t interact_aim_zoom(const HeroKeys& keys, int interact_key, int aim_key, bool hold, int32_t zoom);
  // A dodge for a double tap or flick that is one of back, right and left; false for another.
  bool dodge_tap(int32_t tap, int32_t back, int32_t right, int32_t left, bool needs_record);
  // Onto a mount or a ladder by the interaction key.
  bool mount_or_climb(bool key) { return mount(key) || attach_to_item(key); }
  // The bytes that no field names, as last loaded (zero before).
  std::vector<uint8_t> unnamed_ = std::vector<uint8_t>(RECORD_SIZE, 0);
};

extern PlayerController player_controller;
