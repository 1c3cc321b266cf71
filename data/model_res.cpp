/*
 * Keeps the numbered, reference-counted table of models: the rows of the game-set table "MODEL",
 * then those registered by folder and file name. A model's data loads on the first reference and
 * is freed with the last. `acquire` loads in one go; `request` only marks the record, and repeated
 * `load_step` calls take it through animations, model and morphs. Both ways borrow animations from
 * `data_imports`, and `free_model` hands them back. `load_state` is shared by both: READY means no
 * stepped load is under way, and `acquire` and `release` first step a pending one to its end.
 */
#include "data/model_res.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/data_imports.h"
#include "data/table_columns.h"
#include "data/texture_effect_res.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "models/actor_def.h"
#include "models/material.h"
#include "models/model.h"
#include "models/morph.h"
#include "models/plane.h"
#include "platform/os/os_completion.h"
#include "platform/os/os_time.h"

ModelRes model_res;

namespace {

constexpr int NAME_WIDTH = 32;

// Music streams on while a model loads at once.
void keep_music_playing() {
  music_player.update();
  ambient_music_player.update();
}

// The names of the rows of "ANIMATE", the animation groups, in row order.
std::vector<std::string> group_names() {
  std::vector<std::string> names;
  if (!game_set.set_open || game_set.pack.find("ANIMATE") <= 0) return names;
  Db* db = game_set.table("ANIMATE");
  if (!db) return names;
  const TableColumns columns(*db, "ANIMATE", {NAME_WIDTH});
  if (!columns.ok()) return names;
  char name[NAME_WIDTH + 1];
  for (int i = 1; i <= db->rec_count(); ++i) {
    columns.text(db->record(i), 0, name, NAME_WIDTH);
    names.emplace_back(name);
  }
  return names;
}

// The marker of a material drawn with a texture effect: record, group and bit 24.
uint32_t effect_word(int32_t effect, int32_t group) {
  // Effect 5 with group index 2 gives 0x01020005; the masks keep a larger number out of the
  // neighbouring field.
  return uint32_t(effect & 0xFFFF) | (uint32_t(group & 0xFF) << 16) | 0x1000000u;
}

}  // namespace

ModelRes::~ModelRes() {
  // At exit the animation tables may be gone before this one: only the memory is given back.
  clear(false);
}

uint32_t ModelRes::now() const {
  return clock ? clock() : os::now_ms();
}

const char* ModelRes::keep(const char* text) {
  const char* kept = pool_.add(text);
  if (!kept) error_reporter.fatal("ModelRes: the text %s is too long", text);
  return kept ? kept : "";
}

ModelRecord& ModelRes::checked(int32_t n, const char* caller) {
  ModelRecord* r = record(n);
  if (!r) {
    error_reporter.fatal("%s: there is no model %d (the table holds %d)", caller, n, count());
    std::abort();  // not reached: fatal ends the program or throws
  }
  return *r;
}

void ModelRes::init() {
  deinit();
  // Morphs come first: `append` copies the matching rows into each model record as it makes it, so
  // a record made earlier would get none.
  read_morph_table();
  read_model_table();
  loaded = 1;
}

void ModelRes::read_morph_table() {
  if (!game_set.set_open || game_set.pack.find("MORPH") <= 0) return;
  Db* db = game_set.table("MORPH");
  if (!db) return;
  const TableColumns columns(*db, "MORPH", {NAME_WIDTH, NAME_WIDTH, NAME_WIDTH, NAME_WIDTH});
  if (!columns.ok()) return;
  char text[4][NAME_WIDTH + 1];
  for (int i = 1; i <= db->rec_count(); ++i) {
    for (int c = 0; c < 4; ++c) columns.text(db->record(i), c, text[c], NAME_WIDTH);
    morph_rows_.push_back({keep(text[0]), keep(text[1]), keep(text[2]), keep(text[3])});
  }
}

void ModelRes::read_model_table() {
  if (!game_set.set_open || game_set.pack.find("MODEL") <= 0) return;
  // Read first: the set holds one open table at a time.
  const std::vector<std::string> groups = group_names();
  // Answers the 1-based row, case ignored: with the groups "WALK" and "RUN", "run" gives 2. An
  // empty or unknown name gives 0, no group.
  const auto group_row = [&](const char* name) {
    for (size_t i = 0; i < groups.size() && name[0]; ++i)
      if (Misc::equal_nocase(groups[i].c_str(), name)) return int32_t(i + 1);
    return int32_t{0};
  };
  Db* db = game_set.table("MODEL");
  if (!db) return;
  const TableColumns columns(*db, "MODEL", {NAME_WIDTH, NAME_WIDTH, 1, NAME_WIDTH});
  if (!columns.ok()) return;
  char name[NAME_WIDTH + 1], file[NAME_WIDTH + 1], kind[2], group[NAME_WIDTH + 1];
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    columns.text(rec, 0, name, NAME_WIDTH);
    columns.text(rec, 1, file, NAME_WIDTH);
    columns.text(rec, 2, kind, 1);
    columns.text(rec, 3, group, NAME_WIDTH);
    const bool animated = kind[0] == 'A';
    const int32_t anim_group = animated ? group_row(group) : 0;
    if (animated && group[0] && anim_group == 0)
      error_reporter.note(
          "MODEL, row %d: the animation group %s is not in ANIMATE; the model loads without one", i, group);
    append(keep(name), "", keep(file), animated ? 'A' : 'S', anim_group);
  }
}

void ModelRes::deinit() {
  clear(true);
}

void ModelRes::clear(bool return_references) {
  for (ModelRecord& r : records_) {
    if (return_references && r.model) {
      // A model, loaded or on its way, holds its animation group or entry: hand them back, as its
      // last release would.
      free_model(r);
      r.ref_count = 0;
    }
    delete r.model;
    r.model = nullptr;
    for (ModelMorph& m : r.morphs) {
      delete m.morph;
      m.morph = nullptr;
    }
  }
  records_.clear();
  morph_rows_.clear();
  // Records and morph rows point into the pool, so it is emptied after them.
  pool_.clear();
  loaded = 0;
}

ModelRecord& ModelRes::append(const char* full_name, const char* dir, const char* file, char kind,
                              int32_t anim_group) {
  // Record numbers are 16-bit and start at 1, so 32767 is the last one that fits.
  if (records_.size() >= size_t(INT16_MAX)) error_reporter.fatal("ModelRes: more than %d models", INT16_MAX);
  ModelRecord r;
  r.full_name = full_name;
  r.dir = dir;
  r.file = file;
  r.recno = static_cast<int16_t>(records_.size() + 1);
  r.kind = kind;
  r.anim_group = static_cast<int16_t>(anim_group);
  // The effect of the file's name, the last one first.
  for (int32_t e = texture_effect_res.count; e >= 1 && !r.effect; --e)
    if (Misc::equal_nocase(texture_effect_res.record(e)->name, file)) r.effect = e;
  // Each matching row becomes a slot with a null morph, which `load_morphs` fills when the model
  // loads.
  for (const MorphRow& row : morph_rows_)
    if (Misc::equal_nocase(row.model_file, file))
      r.morphs.push_back({row.name, row.data_name, row.animation_name, nullptr});
  records_.push_back(std::move(r));
  return records_.back();
}

int32_t ModelRes::find_or_add(const char* dir, const char* file_name, int32_t anim_group) {
  if (!dir) dir = "";
  if (!file_name) file_name = "";
  // The name is cut at its first dot: "BOX.AM1" gives "BOX" of kind 'A'; "BOX" alone, or with
  // another extension, is kind 'S'.
  const char* dot = std::strchr(file_name, '.');
  const std::string base(file_name, dot ? static_cast<size_t>(dot - file_name) : std::strlen(file_name));
  const char kind = dot && Misc::equal_nocase(dot, ".AM1") ? 'A' : 'S';
  // The same file with another group or kind gets a record of its own. Rows of "MODEL" have an
  // empty folder, so only a call without a folder can match them.
  for (const ModelRecord& r : records_)
    if (r.kind == kind && r.anim_group == anim_group && Misc::equal_nocase(r.file, base.c_str()) &&
        Misc::equal_nocase(r.dir, dir))
      return r.recno;
  const std::string full = std::string(dir) + base;
  const char* full_name = keep(full.c_str());
  const char* kept_dir = "";
  if (dir[0]) {
    // Registrations come folder by folder: the previous record's folder text is shared.
    kept_dir =
        !records_.empty() && Misc::equal_nocase(records_.back().dir, dir) ? records_.back().dir : keep(dir);
  }
  // The file name is the tail of the full name, not a second copy: for "ITEM\" and "AXE" it starts
  // 5 characters into "ITEM\AXE".
  return append(full_name, kept_dir, full_name + std::strlen(dir), kind, anim_group).recno;
}

// The two flags are fixed by the first call; later calls change only the animation entry.
void ModelRes::set_load_options(int32_t n, uint8_t use_group, uint8_t single_anim, int16_t anim_entry) {
  ModelRecord& r = checked(n, "ModelRes::set_load_options");
  if (!r.options_set) {
    r.use_group = use_group;
    r.single_anim = single_anim;
    r.options_set = 1;
  }
  // This may change while a model is loaded, so a load notes its entry in `held_entry`: loaded
  // with 3 and then set to 5, the record still gives back 3.
  r.anim_entry = anim_entry;
}

// Sets the effect on the newest record with that file name; older ones keep theirs, and an unknown
// name changes nothing. A model already loaded stays as it is, since effects are applied during
// loading.
void ModelRes::link_effect(const char* name, int32_t effect) {
  for (auto r = records_.rbegin(); r != records_.rend(); ++r)
    if (Misc::equal_nocase(r->file, name)) {
      r->effect = effect;
      return;
    }
}

// ---- loading ---------------------------------------------------------------------------------------

void ModelRes::wait_ready(int32_t n) {
  // Each step advances the load or reports why it cannot (a missing file is fatal), so this ends.
  while (records_[size_t(n - 1)].load_state != ModelRecord::READY) {
    os::sleep_alertable(5);
    load_step(n);
  }
}

// Blocks until the model is there. A load started by `request` already has a model object, perhaps
// half loaded, so it is stepped to its end before the reference is added: the count goes from 1 to
// 2 and nothing loads twice.
int32_t ModelRes::acquire(int32_t n) {
  checked(n, "ModelRes::acquire");
  wait_ready(n);
  ModelRecord& r = records_[size_t(n - 1)];
  if (++r.ref_count == 1 && !r.model) load_now(r);
  return r.ref_count;
}

// Loads nothing itself: the caller must go on calling `load_step` until `is_ready`. Further
// requests during the load only add references.
int32_t ModelRes::request(int32_t n) {
  ModelRecord& r = checked(n, "ModelRes::request");
  if (++r.ref_count == 1 && r.load_state == ModelRecord::READY) r.load_state = ModelRecord::REQUESTED;
  return r.ref_count;
}

// True also for a record whose model was freed, since READY is the resting state too; the answer
// tells of a loaded model only while a reference is held. An unknown number gives false.
bool ModelRes::is_ready(int32_t n) const {
  const ModelRecord* r = (*this)[n];
  return r && r->load_state == ModelRecord::READY;
}

// Does at once what `load_step` spreads over several calls, in the same order; `load_state` stays
// READY throughout.
void ModelRes::load_now(ModelRecord& r) {
  r.model = new ActorDef();
  keep_music_playing();
  if (r.loads_with_group()) {
    if (r.anim_group) {
      data_imports.group_acquire(r.anim_group);
      r.model->load_group(r.dir, r.file, r.anim_group, 0);
    } else {
      // Without a group the record's kind says which file it is.
      r.model->load(r.dir, r.file, 0, r.kind == 'A', nullptr);
    }
  } else {
    // One animation entry poses the model (none when the options name none).
    AnimDef* animation = nullptr;
    if (r.anim_entry) {
      data_imports.entry_acquire(r.anim_entry);
      r.held_entry = r.anim_entry;
      animation = data_imports.entry_animation(r.held_entry);
    }
    r.model->load(r.dir, r.file, 0, r.kind == 'A', animation);
  }
  keep_music_playing();
  if (r.effect) apply_effect(r);
  keep_music_playing();
  load_morphs(r);
  keep_music_playing();
}

// Moves the record on by at most one state per call, so a load takes several calls even when
// nothing has to be waited for. A READY record is left alone.
void ModelRes::load_step(int32_t n) {
  ModelRecord& r = checked(n, "ModelRes::load_step");
  const uint32_t start = now();
  // The unsigned difference stays right when the millisecond count wraps: from 0xFFFFFFF0 to 0x10
  // is 32.
  const auto budget_spent = [&] { return now() - start >= STEP_BUDGET_MS; };
  switch (r.load_state) {
    case ModelRecord::REQUESTED:
      if (r.model && r.model->loaded) {
        r.load_state = ModelRecord::READY;
        return;
      }
      // Created in the same step that takes the animation reference, because `clear` and
      // `free_model` read a null model as nothing to hand back.
      if (!r.model) r.model = new ActorDef();
      if (r.loads_with_group()) {
        if (r.anim_group) data_imports.group_request(r.anim_group);
      } else if (r.anim_entry) {
        data_imports.entry_request(r.anim_entry);
        r.held_entry = r.anim_entry;
      }
      r.load_state = ModelRecord::WAITING_FOR_ANIMATIONS;
      return;
    case ModelRecord::WAITING_FOR_ANIMATIONS:
      if (r.loads_with_group() && r.anim_group) {
        if (!data_imports.group_is_ready(r.anim_group)) {
          data_imports.group_load_step(r.anim_group);
          // When this step completes the group but uses up the time, the state stays; the next
          // call finds the group ready and goes straight on to the model.
          if (!data_imports.group_is_ready(r.anim_group) || budget_spent()) return;
        }
        r.model->request_load_group(r.dir, r.file, r.anim_group, 0);
      } else {
        // Also the way of a record that loads with a group but names none: `held_entry` is then 0,
        // so the model starts without an animation.
        if (r.held_entry && !data_imports.entry_is_ready(r.held_entry)) {
          data_imports.entry_load_step(r.held_entry);
          if (!data_imports.entry_is_ready(r.held_entry) || budget_spent()) return;
        }
        r.model->request_load(r.dir, r.file, 0, r.kind == 'A',
                              r.held_entry ? data_imports.entry_animation(r.held_entry) : nullptr);
      }
      r.load_state = ModelRecord::LOADING_MODEL;
      return;
    case ModelRecord::LOADING_MODEL:
      if (!r.model->is_idle()) {
        r.model->load_step();
        if (!r.model->is_idle() || budget_spent()) return;
      }
      if (r.effect) apply_effect(r);
      r.load_state = ModelRecord::LOADING_MORPHS;
      return;
    case ModelRecord::LOADING_MORPHS:
      // The morphs are loaded in this one call, without a look at the time budget.
      load_morphs(r);
      r.load_state = ModelRecord::READY;
      return;
    default:
      return;
  }
}

void ModelRes::apply_effect(ModelRecord& r) {
  const TextureEffectRecord* e = texture_effect_res.record(r.effect);
  Plane* plane = r.model && r.model->model ? r.model->model->plane : nullptr;
  if (!e || !plane) return;
  // Effects number materials from 1, while the plane counts from 0. With 3 materials and the
  // effect's list {3, 1}, material 3 takes group index 0, material 2 is skipped unchanged and
  // material 1 takes group index 1.
  for (int32_t m = plane->material_count; m >= 1; --m) {
    int32_t g = 0;
    while (g < e->group_count && e->materials[g] != m) ++g;
    if (g == e->group_count) continue;
    Material& material = plane->material(m - 1);
    for (int32_t s = e->stage_counts[g]; s >= 1; --s) {
      Texture* t = texture_array.get_texture(e->stages[g][s - 1].texture_name, 1, 0);
      material.set_texture(s - 1, t);
      texture_array.release(t);  // the material keeps its own reference
    }
    material.state_d |= 0x100;
    material.stage_mode = effect_word(r.effect, g);
  }
}

void ModelRes::load_morphs(ModelRecord& r) {
  // Morph animations lie in a subfolder of the model's own: "ITEM\" gives "ITEM\ANIM\", an empty
  // folder just "ANIM\".
  const std::string anim_dir = std::string(r.dir) + "ANIM\\";
  for (ModelMorph& m : r.morphs) {
    if (m.morph) continue;
    m.morph = new Morph();
    m.morph->load(m.name, r.dir, m.data_name, nullptr);
    if (m.animation_name[0]) {
      m.morph->animation = new MorphAnimation();
      m.morph->animation->load(*m.morph, anim_dir.c_str(), m.animation_name);
    }
  }
}

void ModelRes::free_model(ModelRecord& r) {
  if (!r.model) return;
  // The model was loaded with these animations, so it goes before their references are returned.
  delete r.model;
  r.model = nullptr;
  if (r.loads_with_group() && r.anim_group) data_imports.group_release(r.anim_group);
  // The entry the model was loaded with, whatever the options name now.
  if (r.held_entry) data_imports.entry_release(r.held_entry);
  r.held_entry = 0;
  for (ModelMorph& m : r.morphs) {
    delete m.morph;
    m.morph = nullptr;
  }
}

// Can block: a release right after a `request` first finishes the whole load, then frees the model
// if that was the last reference.
int32_t ModelRes::release(int32_t n) {
  checked(n, "ModelRes::release");
  wait_ready(n);
  ModelRecord& r = records_[size_t(n - 1)];
  if (r.ref_count <= 0) {
    // Left negative, the next acquire would not load.
    if (!r.release_noted)
      error_reporter.note("ModelRes::release: model %s is released without a reference", r.full_name);
    r.release_noted = 1;
    r.ref_count = 0;
    return 0;
  }
  if (--r.ref_count == 0) free_model(r);
  return r.ref_count;
}
