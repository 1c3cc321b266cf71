// A keyboard focus order over widgets: pointers to their 16-bit focus ids, stepped by Tab
// (Shift+Tab backwards) or a fresh press of joystick binding 8 (backwards) or 9 (forwards).
#pragma once

#include <cstdint>

class FocusList {
 public:
  static constexpr int GROWTH = 10;
  static constexpr int32_t TAB_KEY = 9;
  static constexpr int JOYSTICK_BACK = 8, JOYSTICK_FORWARD = 9;

  FocusList() = default;
  ~FocusList() { clear(); }
  FocusList(const FocusList&) = delete;
  FocusList& operator=(const FocusList&) = delete;

  // The owner's variable that holds the current entry (may be null).
  void set_current(int16_t** variable) { current = variable; }
  // Appends the pointer; 0 when it is null or already in the list.
  int add(int16_t* id);
  // Moves the last entry into the removed one's place; 0 when the pointer is not in the list.
  int remove(int16_t* id);
  void clear();
  // Steps the current entry on Tab or a joystick press (sorting by ascending id once) and answers
  // it; the current entry unchanged otherwise, and with fewer than two entries.
  int16_t* cycle();

  int count() const { return count_; }
  int16_t* entry(int i) const { return i >= 0 && i < count_ ? entries_[i] : nullptr; }
  bool is_sorted() const { return sorted_ != 0; }

 private:
  int find(const int16_t* id) const;

  int16_t** entries_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  uint8_t sorted_ = 0;
  uint8_t prev_back_ = 0, prev_forward_ = 0;
  int16_t** current = nullptr;
};
