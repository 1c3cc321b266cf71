#include "world/world_array.h"

#include <memory>

#include "foundation/misc.h"
#include "world/world.h"

WorldArray world_array;

WorldArray::WorldArray() : worlds_("WorldArray") {}

WorldArray::~WorldArray() {
  deinit();
}

void WorldArray::init() {
  current_recno = 0;
  current = nullptr;
  initialised = 1;
}

void WorldArray::deinit() {
  if (!initialised) return;
  set_current(0);
  worlds_.clear();
  initialised = 0;
}

int WorldArray::add() {
  const int recno = worlds_.add(std::make_unique<World>());
  worlds_[recno]->recno = static_cast<int16_t>(recno);
  return recno;
}

void WorldArray::del(int recno) {
  if (recno == current_recno && !is_deleted(recno)) set_current(0);
  worlds_.del(recno);
}

void WorldArray::set_current(int recno) {
  if (recno == current_recno) return;
  if (current) current->deactivate();
  current_recno = recno;
  current = (*this)[recno];
  if (current) current->activate();
}

int WorldArray::find_by_name(const char* text) const {
  if (!text) return 0;
  for (auto [recno, w] : worlds_.backward())
    if (Misc::equal_nocase(w.name, text)) return recno;
  return 0;
}
