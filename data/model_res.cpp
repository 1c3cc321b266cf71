#include "data/model_res.h"

#include <cstring>
#include <string>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"

ModelRes model_res;

void ModelRes::init() {
  deinit();
  loaded = 1;
}

void ModelRes::deinit() {
  records_.clear();
  pool_.clear();
  loaded = 0;
}

int32_t ModelRes::find_or_add(const char* dir, const char* file_name, int32_t anim_group) {
  if (!dir) dir = "";
  if (!file_name) file_name = "";
  const char* dot = std::strchr(file_name, '.');
  const std::string base(file_name, dot ? static_cast<size_t>(dot - file_name) : std::strlen(file_name));
  const char kind = dot && Misc::equal_nocase(dot, ".AM1") ? 'A' : 'S';
  for (const ModelRecord& r : records_)
    if (r.kind == kind && r.anim_group == anim_group && Misc::equal_nocase(r.file, base.c_str()) &&
        Misc::equal_nocase(r.dir, dir))
      return r.recno;
  if (records_.size() >= INT16_MAX) {
    error_reporter.fatal("ModelRes::find_or_add: more than %d models", INT16_MAX);
    return 0;
  }
  ModelRecord r;
  const std::string full = std::string(dir) + base;
  char* full_name = pool_.add(full.c_str(), static_cast<int>(full.size()));
  if (!full_name) {
    error_reporter.fatal("ModelRes::find_or_add: the model name %s is too long", full.c_str());
    return 0;
  }
  r.full_name = full_name;
  r.file = full_name + std::strlen(dir);
  if (dir[0]) {
    // Registrations come folder by folder: the previous record's folder text is shared.
    if (!records_.empty() && Misc::equal_nocase(records_.back().dir, dir)) {
      r.dir = records_.back().dir;
    } else {
      const char* kept = pool_.add(dir);
      r.dir = kept ? kept : "";
    }
  }
  r.recno = static_cast<int16_t>(records_.size() + 1);
  r.kind = kind;
  r.anim_group = static_cast<int16_t>(anim_group);
  records_.push_back(r);
  return r.recno;
}

void ModelRes::set_load_options(int32_t n, uint8_t use_group, uint8_t single_anim, int16_t anim_entry) {
  ModelRecord* r = record(n);
  if (!r) return;
  if (!r->options_set) {
    r->use_group = use_group;
    r->single_anim = single_anim;
    r->options_set = 1;
  }
  r->anim_entry = anim_entry;
}

int32_t ModelRes::acquire(int32_t n) {
  ModelRecord* r = record(n);
  return r ? ++r->ref_count : 0;
}

int32_t ModelRes::release(int32_t n) {
  ModelRecord* r = record(n);
  if (!r || r->ref_count <= 0) return 0;
  return --r->ref_count;
}
