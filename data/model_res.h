// The model table (global `model_res`): every model of the game, each held by record number and
// reference count. At start-up it reads the game-set tables "MODEL" (named models) and "MORPH" (the
// morphs of a model file); item types, unit types and effects register further models by folder and
// file name. A model's texture effect is the effect of its file's name (`texture_effect_res`, which
// loads later and links the models it finds). The first reference loads the model object with its
// animation group (or, by its load options, a single animation entry), texture effect and morphs, at
// once (`acquire`) or in steps (`request`, `load_step`); the last one frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/string_pool.h"

class ActorDef;
class Morph;

// A morph of a model: names from "MORPH", the loaded objects while the model is loaded.
struct ModelMorph {
  const char* name = "";
  const char* data_name = "";       // the ".MDA" in the model's folder
  const char* animation_name = "";  // the ".MA" in the folder's "ANIM\", "" none
  Morph* morph = nullptr;           // with its animation attached; null when not loaded
};

struct ModelRecord {
  // Load states.
  enum : uint8_t {
    READY = 0,
    REQUESTED = 1,
    WAITING_FOR_ANIMATIONS = 2,
    LOADING_MODEL = 3,
    LOADING_MORPHS = 4
  };

  const char* full_name = "";  // "MODEL" rows: the name column; registered models: dir + base
  int16_t recno = 0;
  const char* dir = "";    // "" for "MODEL" rows
  const char* file = "";   // base, without extension
  int16_t anim_group = 0;  // row of "ANIMATE", 0 none
  int32_t ref_count = 0;
  uint8_t load_state = READY;
  char kind = 'S';     // 'A' animated (".AM1"), 'S' static (".SMO")
  int32_t effect = 0;  // texture effect record of the file's name, 0 none
  uint8_t options_set = 0;
  uint8_t use_group = 0;
  uint8_t single_anim = 0;
  int16_t anim_entry = 0;
  int16_t held_entry = 0;     // the animation entry the loaded model holds a reference to, 0 none
  ActorDef* model = nullptr;  // owned; null when not loaded
  std::vector<ModelMorph> morphs;
  uint8_t release_noted = 0;  // a release without a reference was reported

  // Loads with the animation group rather than one animation entry.
  bool loads_with_group() const { return use_group || !single_anim; }
};

class ModelRes {
 public:
  using Clock = uint32_t (*)();
  static constexpr uint32_t STEP_BUDGET_MS = 5;

  ModelRes() = default;
  ~ModelRes();
  ModelRes(const ModelRes&) = delete;
  ModelRes& operator=(const ModelRes&) = delete;

  // Frees any previous records, then reads "MODEL" and "MORPH" of the open game set (a set without
  // them has no such rows).
  void init();
  // Frees every loaded model and morph, handing back the animation groups and entries they hold,
  // then the records and their texts.
  void deinit();

  // The record of the model with that folder, file (its base before the first ".") and group, case
  // ignored; a new record when there is none.
  int32_t find_or_add(const char* dir, const char* file_name, int32_t anim_group);
  // The first call for a record stores all three; later calls change only `anim_entry`.
  void set_load_options(int32_t n, uint8_t use_group, uint8_t single_anim, int16_t anim_entry);

  // One more reference; the model is loaded on return (a pending stepwise load is finished first).
  // Answers the count after the call.
  int32_t acquire(int32_t n);
  // One more reference; the first asks for a stepwise load, which load_step brings in.
  int32_t request(int32_t n);
  // One step of a pending stepwise load; a step starts no new work once STEP_BUDGET_MS have passed.
  void load_step(int32_t n);
  bool is_ready(int32_t n) const;
  // One reference less (after a pending load finished); the last frees the model. A release without
  // a reference leaves the count at 0 and says so once.
  int32_t release(int32_t n);

  // The texture effect `effect` of that name links the last model whose file is the name.
  void link_effect(const char* name, int32_t effect);

  // Record n, null outside 1..count.
  const ModelRecord* operator[](int32_t n) const {
    return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
  }
  int32_t count() const { return static_cast<int32_t>(records_.size()); }
  uint8_t loaded = 0;
  // The millisecond clock of the step budget.
  Clock clock = nullptr;

 private:
  // Frees the models and records; with `return_references`, as their last releases would.
  void clear(bool return_references);
  struct MorphRow {
    const char* model_file;
    const char* name;
    const char* data_name;
    const char* animation_name;
  };

  ModelRecord* record(int32_t n) {
    return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
  }
  // Record n, or a fatal error naming the caller.
  ModelRecord& checked(int32_t n, const char* caller);
  const char* keep(const char* text);
  void read_model_table();
  void read_morph_table();
  ModelRecord& append(const char* full_name, const char* dir, const char* file, char kind,
                      int32_t anim_group);
  void wait_ready(int32_t n);
  void load_now(ModelRecord& r);
  void apply_effect(ModelRecord& r);
  void load_morphs(ModelRecord& r);
  void free_model(ModelRecord& r);
  uint32_t now() const;

  std::vector<ModelRecord> records_;
  std::vector<MorphRow> morph_rows_;
  StringPool pool_;
};

extern ModelRes model_res;
