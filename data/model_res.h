// The model table (global `model_res`): the models that item types, unit types and effects register
// by folder and file name, each held by record number and reference count. The registration and the
// counting are built; the "MODEL" and "MORPH" tables, the loading of the model objects and the
// texture-effect link are not yet: a reference loads nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/string_pool.h"

struct ModelRecord {
  const char* full_name = "";  // dir + base
  int16_t recno = 0;
  const char* dir = "";
  const char* file = "";   // base, without extension
  int16_t anim_group = 0;  // row of "ANIMATE", 0 none
  int32_t ref_count = 0;
  uint8_t load_state = 0;
  char kind = 'S';  // 'A' animated (".AM1"), 'S' static
  uint8_t options_set = 0;
  uint8_t use_group = 0;
  uint8_t single_anim = 0;
  int16_t anim_entry = 0;
};

class ModelRes {
 public:
  void init();
  void deinit();

  // The record of the model with that folder, file (its base before the first ".") and group, case
  // ignored; a new record when there is none.
  int32_t find_or_add(const char* dir, const char* file_name, int32_t anim_group);
  // The first call for a record stores all three; later calls change only `anim_entry`.
  void set_load_options(int32_t n, uint8_t use_group, uint8_t single_anim, int16_t anim_entry);
  // Reference counts; answer the count after the call.
  int32_t acquire(int32_t n);
  int32_t release(int32_t n);
  // Record n, null outside 1..count.
  const ModelRecord* operator[](int32_t n) const {
    return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
  }
  int32_t count() const { return static_cast<int32_t>(records_.size()); }
  uint8_t loaded = 0;

 private:
  ModelRecord* record(int32_t n) {
    return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
  }

  std::vector<ModelRecord> records_;
  StringPool pool_;
};

extern ModelRes model_res;
