/*
 * Keeps a growing array of pointers to ids owned elsewhere and moves the owner's current pointer
 * through it. Entries are matched by address in find() and compared by value only when cycle()
 * sorts them.
 */
#include "gui/focus_list.h"

#include <algorithm>

#include "foundation/mem.h"
#include "media/mouse_key.h"

int FocusList::find(const int16_t* id) const {
  for (int i = 0; i < count_; ++i)
    if (entries_[i] == id) return i;
  return -1;
}

int FocusList::add(int16_t* id) {
  if (!id || find(id) >= 0) return 0;
  if (count_ == capacity_) {
    const int grown = capacity_ + GROWTH;
    entries_ = static_cast<int16_t**>(mem_resize(entries_, sizeof(int16_t*) * size_t(grown)));
    capacity_ = grown;
  }
  entries_[count_++] = id;
  // The new entry sits at the end, so the next step in cycle() has to sort again.
  sorted_ = 0;
  return 1;
}

int FocusList::remove(int16_t* id) {
  const int i = find(id);
  if (i < 0) return 0;
  entries_[i] = entries_[count_ - 1];
  --count_;
  return 1;
}

void FocusList::clear() {
  if (entries_) mem_del(entries_);
  entries_ = nullptr;
  count_ = capacity_ = 0;
  sorted_ = 0;
}

int16_t* FocusList::cycle() {
  int16_t* now = current ? *current : nullptr;
  const uint8_t back = mouse.joystick_state[0].is_bound_active(JOYSTICK_BACK);
  const uint8_t forward = mouse.joystick_state[0].is_bound_active(JOYSTICK_FORWARD);
  // Only a change from up to down counts. The state is stored before the early returns, so a held
  // button does not step later.
  const uint8_t back_pressed = back && !prev_back_, forward_pressed = forward && !prev_forward_;
  prev_back_ = back;
  prev_forward_ = forward;
  if (count_ < 2) return now;
  int step = 0;
  if (mouse.event_key == TAB_KEY)
    step = (mouse.shift_state & (SHIFT_LSHIFT | SHIFT_RSHIFT)) ? -1 : 1;
  else if (back_pressed)
    step = -1;
  else if (forward_pressed)
    step = 1;
  if (!step) return now;
  if (!sorted_) {
    std::stable_sort(entries_, entries_ + count_, [](const int16_t* a, const int16_t* b) { return *a < *b; });
    sorted_ = 1;
  }
  const int i = find(now);
  // With three entries, stepping back from 0 gives (0 - 1 + 3) % 3 = 2.
  int next;
  if (i < 0)
    next = step < 0 ? count_ - 1 : 0;
  else
    next = (i + step + count_) % count_;
  if (current) *current = entries_[next];
  return entries_[next];
}
