// The animation event scripts (global `animation_script_res`), read from the long-name pack
// "RESOURCE\animscr.res" at start-up: one text per script, whose words give the hit window, reach,
// angle windows and forces of a blow, its sound script, up to six particle effects (with delays,
// durations, offsets, and the choice of effect by the ground under the unit) and a model the unit
// holds during the action. Records are numbered from 1 in pack order and named by their code; the
// animation groups hold their attached models by reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FileTxt;

struct AnimScrRecord {
  static constexpr int SLOTS = 6;
  static constexpr int TEXT_MAX = 32;  // characters of a code or a name
  // Load states of the attached model.
  enum : uint8_t { READY = 0, REQUESTED = 1, LOADING_ANIMATION = 2, MODEL_REQUESTED = 3, LOADING_MODEL = 4 };
  static constexpr float DEFAULT_GRAVITY = 3.0f;
  static constexpr int32_t DEFAULT_ATTACK_FORCE = 3000;
  static constexpr int32_t DEFAULT_VERTICAL_FORCE = 500;
  // The model's holding kind that makes the unit hold it while the action plays.
  static constexpr char KIND_WIELDED = 'W';

  int16_t recno = 0;
  char code[TEXT_MAX + 1] = {};
  uint8_t load_state = READY;
  int32_t ref_count = 0;
  // Times in ms after the action starts. The horizontal window's lower bound is the smaller one.
  int32_t start_time = 0, end_time = 0, range = 0, start_force_time = 0;
  int32_t start_vertical_angle = 0, end_vertical_angle = 0;
  int32_t start_horizontal_angle = 0, end_horizontal_angle = 0;
  float gravity_level = DEFAULT_GRAVITY;
  int32_t attack_force = DEFAULT_ATTACK_FORCE;
  int32_t vertical_attack_force = DEFAULT_VERTICAL_FORCE;
  char sound_script[TEXT_MAX + 1] = {};
  uint8_t emitter_flag = 0;
  uint8_t ground_effect = 0;  // the slots' effects are chosen by the ground under the unit
  char effect_names[SLOTS][TEXT_MAX + 1] = {};
  int32_t start_delays[SLOTS] = {};
  int32_t durations[SLOTS] = {};
  int32_t min_intervals[SLOTS] = {};  // ground effects: ms since the unit's last one
  float offsets[SLOTS][3] = {};
  uint8_t attach_modes[SLOTS] = {};
  uint8_t unread[SLOTS] = {};      // slots 2 and 3: the hand item that carries the effect (0 right, 1 left)
  int32_t attached_model = 0;      // model_res record, 0 none
  int32_t attached_animation = 0;  // animation_res entry of an animated attached model, 0 none
  char attached_action[TEXT_MAX + 1] = {};
  char attached_kind = 0;
  int32_t effect_emitters[SLOTS] = {};  // particle_emitter_res records, 0 none

  // Reads the text of one script into the record (defaults first). Unknown words are skipped; the
  // text ends the record where "END" does.
  void parse(FileTxt& text);
  // Looks each named slot's particle script up (loading it): the name, "_default" for ground
  // effects, and ".TXT".
  void load_effects();
  bool slot_used(int slot) const;

  // The attached model by reference count, with its animation for an animated model. acquire loads
  // at once (finishing a stepwise load first); request asks for a stepwise load that load_step
  // brings in. Each answers the count after the call.
  int32_t acquire();
  int32_t request();
  void load_step();
  bool is_ready() const { return load_state == READY; }
  int32_t release();

 private:
  // Finishes a pending stepwise load. Each step advances it, or the model or animation loader
  // reports the file it cannot read, so the wait ends.
  void wait();
  // The animation entry of an animated attached model (made on first use), 0 for a static one.
  int32_t animation_entry();
  void set_model_options();
};

class AnimScrRes {
 public:
  static constexpr const char* PACK = "RESOURCE\\animscr.res";

  ~AnimScrRes() { deinit(); }

  // Reads every script of the pack.
  void init();
  void deinit();
  // The record of the script of that code (case ignored), 0 when none.
  int32_t find(const char* code) const;
  // Record i, null outside 1..count.
  AnimScrRecord* operator[](int32_t i) {
    return i >= 1 && i <= count() ? &records_[static_cast<size_t>(i - 1)] : nullptr;
  }
  const AnimScrRecord* operator[](int32_t i) const {
    return i >= 1 && i <= count() ? &records_[static_cast<size_t>(i - 1)] : nullptr;
  }
  int32_t count() const { return static_cast<int32_t>(records_.size()); }
  // Parses one script text into a new record (the pack's entries go through here).
  int32_t add(const uint8_t* text, uint32_t size);

  uint8_t initialised = 0;

 private:
  std::vector<AnimScrRecord> records_;
};

extern AnimScrRes animation_script_res;
