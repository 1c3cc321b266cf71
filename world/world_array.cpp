#include "world/world_array.h"

#include <algorithm>

#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "world/world.h"

WorldArray world_array;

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
  for (int i = size(); i >= 1; --i) {
    delete worlds_[static_cast<size_t>(i - 1)];
    worlds_[static_cast<size_t>(i - 1)] = nullptr;
  }
  worlds_.clear();
  free_slots_.clear();
  initialised = 0;
}

int WorldArray::add() {
  auto* w = new World();
  int recno;
  if (!free_slots_.empty()) {
    recno = free_slots_.back();
    free_slots_.pop_back();
    worlds_[static_cast<size_t>(recno - 1)] = w;
  } else {
    worlds_.push_back(w);
    recno = size();
  }
  w->recno = static_cast<int16_t>(recno);
  return recno;
}

void WorldArray::del(int recno) {
  if (is_deleted(recno)) {
    error_reporter.fatal("WorldArray[]");
    return;
  }
  if (recno == current_recno) set_current(0);
  delete worlds_[static_cast<size_t>(recno - 1)];
  worlds_[static_cast<size_t>(recno - 1)] = nullptr;
  free_slots_.push_back(recno);
}

bool WorldArray::is_deleted(int recno) const {
  return (*this)[recno] == nullptr;
}

World* WorldArray::operator[](int recno) const {
  return recno >= 1 && recno <= size() ? worlds_[static_cast<size_t>(recno - 1)] : nullptr;
}

void WorldArray::set_current(int recno) {
  if (recno == current_recno) return;
  if (current) current->deactivate();
  current_recno = recno;
  current = (*this)[recno];
  if (current) current->activate();
}

int WorldArray::find_by_name(const char* text) const {
  for (int i = size(); i >= 1; --i) {
    const World* w = (*this)[i];
    if (w && text && Misc::equal_nocase(w->name, text)) return i;
  }
  return 0;
}
