// The bone-name table (global `bone_name_res`): every bone name is interned once and bones keep the
// name's 1-based id, so two bones have the same name (without regard to case) exactly when their ids
// are equal. Ids are never removed while the table is loaded; the table keeps the ids sorted by name
// for lookups by halving.
#pragma once

#include <cstdint>

#include "foundation/dyn_arr.h"

#pragma pack(push, 1)
struct BoneName {
  static constexpr int MAX_NAME = 50;

  uint32_t id;  // its own record number
  char name[MAX_NAME + 1];
};
#pragma pack(pop)

class BoneNameTable {
 public:
  // The names loaded at start-up, with fixed ids 1 to 10.
  static const char* const BUILT_IN[10];
  // The fixed id of a built-in name, case ignored (the first of equal names); 0 for any other.
  static int built_in_id(const char* name);

  BoneNameTable() = default;
  ~BoneNameTable();
  BoneNameTable(const BoneNameTable&) = delete;
  BoneNameTable& operator=(const BoneNameTable&) = delete;

  // Replaces the table by `count` names, ids 1 to count in the given order.
  void load(const char* const* names, int count);
  void load_built_in() { load(BUILT_IN, 10); }
  void free();

  // The id of a name, 0 when it was never interned.
  uint32_t find(const char* text) const;
  // A new id for the name (no test for an equal one).
  uint32_t add(const char* text);
  // The id of the name, added when new; 0 for a null text.
  uint32_t intern(const char* text);
  // The name of an id: the empty text for 0 or an unknown id.
  const char* name(uint32_t id) const;
  const BoneName* get(uint32_t id) const;
  int count() const { return names_initialised_ ? names.count() : 0; }

  DynArr names;
  int32_t order_capacity = 0;
  uint32_t* order = nullptr;
  int32_t loaded = 0;

 private:
  // Where in `order` the name belongs: the 0-based position of an equal name (found set), else
  // where it would be inserted.
  int search(const char* text, bool* found) const;

  bool names_initialised_ = false;
};

extern BoneNameTable bone_name_res;
