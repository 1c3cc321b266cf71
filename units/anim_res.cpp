#include "units/anim_res.h"

#include "data/table_columns.h"
#include "foundation/error_reporter.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"

AnimRes animation_res;

void AnimRes::init() {
  deinit();
  Db* db = game_set.table("ANIMATE");
  if (!db) return;
  const TableColumns columns(*db, "ANIMATE", {32, 8});
  if (!columns.ok()) return;
  groups_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    AnimGroup& g = groups_[static_cast<size_t>(i - 1)];
    g.index = static_cast<int16_t>(i);
    columns.text(rec, 0, g.name, 32);
    columns.text(rec, 1, g.table, 8);
  }
  loaded = 1;
}

void AnimRes::deinit() {
  groups_.clear();
  loaded = 0;
}

int32_t AnimRes::find_pack_entry(const char* name) const {
  for (const AnimGroup& g : groups_)
    if (Misc::equal_nocase(g.name, name)) return g.index;
  return 0;
}

// Not built yet: the group's records and their loading.
int32_t AnimGroup::acquire() {
  error_reporter.fatal("Animation group %s: loading is not built yet", name);
  return 0;
}
int32_t AnimGroup::request() {
  return acquire();
}
int32_t AnimGroup::load_step() {
  return acquire();
}
bool AnimGroup::is_ready() const {
  return false;
}
int32_t AnimGroup::release() {
  return 0;
}
