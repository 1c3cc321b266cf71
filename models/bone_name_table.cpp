/*
 * Keeps bone names in two matching forms: records in the order they were added, where record n has
 * id n, and an array of the same ids sorted by name without regard to case. A lookup halves the
 * sorted array and fetches each text by its id; adding appends a record, then slides the new id
 * into its sorted place. The two must hold the same number of entries whenever a search runs.
 */
#include "models/bone_name_table.h"

#include <algorithm>
#include <cstring>

#include "foundation/code_page.h"
#include "foundation/mem.h"
#include "foundation/misc.h"

BoneNameTable bone_name_res;

const char* const BoneNameTable::BUILT_IN[10] = {
    "bip01 head", "bip01 R Hand", "bip01 L Hand", "bip01 Pelvis", "cannon",
    "box07",      "cylinder01",   "box01",        "box05",        "box07",
};

namespace {

constexpr int GROWTH = 30;

int compare_nocase(const char* a, const char* b) {
  return code_page_routines.collate_nocase(a, b);
}

}  // namespace

int BoneNameTable::built_in_id(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < 10; ++i)
    if (Misc::equal_nocase(name, BUILT_IN[i])) return i + 1;
  return 0;
}

BoneNameTable::~BoneNameTable() {
  free();
}

void BoneNameTable::load(const char* const* texts, int n) {
  free();
  names.init(sizeof(BoneName), GROWTH);
  names_initialised_ = true;
  order_capacity = n > 0 ? n : 0;
  order = order_capacity ? static_cast<uint32_t*>(mem_get(order_capacity * sizeof(uint32_t))) : nullptr;
  for (int i = 0; i < n; ++i) {
    BoneName record = {};
    record.id = static_cast<uint32_t>(i + 1);
    // Copying at most 50 characters into a zeroed 51-byte field keeps the final NUL; longer texts
    // are cut.
    std::strncpy(record.name, texts[i] ? texts[i] : "", BoneName::MAX_NAME);
    names.add(&record);
    order[i] = record.id;
  }
  loaded = 1;
  if (n > 1) {
    // Stability keeps equal names in id order: the built-in list holds box07 twice, and id 5 stays
    // ahead of id 10.
    std::stable_sort(order, order + n,
                     [this](uint32_t a, uint32_t b) { return compare_nocase(name(a), name(b)) < 0; });
  }
}

void BoneNameTable::free() {
  if (order) mem_del(order);
  order = nullptr;
  order_capacity = 0;
  if (names_initialised_) names.free();
  names_initialised_ = false;
  loaded = 0;
}

// Without a match, low ends on the first entry that sorts after the text. Among a, c, e the text d
// tries 1, then 2, and returns 2; an empty table gives 0.
int BoneNameTable::search(const char* text, bool* found) const {
  int low = 0, high = count() - 1;
  *found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = compare_nocase(text, name(order[mid]));
    if (c == 0) {
      *found = true;
      return mid;
    }
    if (c < 0) {
      high = mid - 1;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

uint32_t BoneNameTable::find(const char* text) const {
  if (!text || !count()) return 0;
  bool found;
  const int at = search(text, &found);
  return found ? order[at] : 0;
}

uint32_t BoneNameTable::add(const char* text) {
  if (!names_initialised_) {
    names.init(sizeof(BoneName), GROWTH);
    names_initialised_ = true;
  }
  bool found;
  // The search must come before the record is added, while the count still equals the number of
  // sorted ids.
  const int at = search(text ? text : "", &found);
  BoneName record = {};
  record.id = static_cast<uint32_t>(names.count() + 1);
  std::strncpy(record.name, text ? text : "", BoneName::MAX_NAME);
  names.add(&record);
  const int n = names.count();
  if (order_capacity < n) {
    order_capacity = n + GROWTH;
    order = static_cast<uint32_t*>(mem_resize(order, order_capacity * sizeof(uint32_t)));
  }
  // Opens a gap at the insertion place: with n = 4 and at = 1, the ids at 1 and 2 move to 2 and 3.
  std::memmove(order + at + 1, order + at, static_cast<size_t>(n - 1 - at) * sizeof(uint32_t));
  order[at] = record.id;
  return record.id;
}

uint32_t BoneNameTable::intern(const char* text) {
  if (!text) return 0;
  const uint32_t id = find(text);
  return id ? id : add(text);
}

const BoneName* BoneNameTable::get(uint32_t id) const {
  if (id == 0 || static_cast<int>(id) > count()) return nullptr;
  return static_cast<const BoneName*>(names.get(static_cast<int>(id)));
}

const char* BoneNameTable::name(uint32_t id) const {
  const BoneName* b = get(id);
  return b ? b->name : "";
}
