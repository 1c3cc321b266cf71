// Records by number with a free list: the arrays of the game's objects (worlds, places, glow lights,
// water waves, bodies, items). Numbers start at 1 and 0 means none. A deleted record leaves its slot
// empty and on the free list, and the next add fills a freed slot before the array grows, so the
// numbers of the other records never change. Which freed slot comes back first is the array's reuse
// order.
//
// Deleting a number that is 0, past the end or already free is a fatal error. Its text is the
// array's name and "[]" (the system's text for a bad record number); the box's note says which
// number and why. Looking a number up never fails: a bad or free number answers null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/error_reporter.h"

enum class Reuse : uint8_t {
  last_freed_first,
  first_freed_first,
};

template <class T, Reuse ORDER = Reuse::last_freed_first>
class RecordArray {
 public:
  // `name` names the array in its fatal texts.
  explicit RecordArray(const char* name) : name_(name) {}
  ~RecordArray() { clear(); }
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;

  // Takes the record into the freed slot next in the reuse order, else into a new slot at the end;
  // answers its number.
  int add(std::unique_ptr<T> record) {
    if (free_.empty()) return append_slot(std::move(record));
    int recno;
    if constexpr (ORDER == Reuse::last_freed_first) {
      recno = free_.back();
      free_.pop_back();
    } else {
      recno = free_.front();
      free_.erase(free_.begin());
    }
    slots_[static_cast<size_t>(recno - 1)] = std::move(record);
    return recno;
  }

  // A new slot at the end, whatever the free list holds; a null record leaves it empty and off the
  // free list. For loaders that bring the slots back in their order (then load_free_list).
  int append_slot(std::unique_ptr<T> record) {
    slots_.push_back(std::move(record));
    return size();
  }

  // Deletes the record and puts its slot on the free list.
  void del(int recno) {
    if (!check_live(recno)) return;
    // The slot is free before the record dies: its destructor sees a consistent array.
    std::unique_ptr<T> dying = std::move(slots_[static_cast<size_t>(recno - 1)]);
    free_.push_back(recno);
    dying.reset();
  }

  // The record, or null for a free slot or a number outside 1 .. size().
  T* operator[](int recno) const {
    return recno >= 1 && recno <= size() ? slots_[static_cast<size_t>(recno - 1)].get() : nullptr;
  }
  bool is_free(int recno) const { return (*this)[recno] == nullptr; }
  // The number of slots, free ones included: the highest record number.
  int size() const { return static_cast<int>(slots_.size()); }

  // Deletes every record, the highest number first, and forgets the free list.
  void clear() {
    for (size_t i = slots_.size(); i-- > 0;) slots_[i].reset();
    slots_.clear();
    free_.clear();
  }

  // The free record numbers in the order they were freed: the form saved games keep.
  const std::vector<int32_t>& free_list() const { return free_; }
  // Takes a saved free list once the slots are back. Every number must name an empty slot, once; an
  // empty slot the list leaves out stays empty. A list that breaks this is refused with the reason
  // in `why`, and the array keeps its own.
  bool load_free_list(const std::vector<int32_t>& list, std::string* why) {
    std::vector<bool> listed(slots_.size() + 1, false);
    for (const int32_t n : list) {
      std::string reason;
      if (n < 1 || n > size())
        reason = " is outside the array";
      else if ((*this)[n])
        reason = " holds a record";
      else if (listed[static_cast<size_t>(n)])
        reason = " is listed twice";
      if (!reason.empty()) {
        if (why) *why = "the free slot " + std::to_string(n) + reason;
        return false;
      }
      listed[static_cast<size_t>(n)] = true;
    }
    free_ = list;
    return true;
  }

  // ---- the live records, as {recno, record} ------------------------------------------------------
  // A record deleted during the walk is passed over when its turn comes; records added during it are
  // not visited.
  struct Entry {
    int recno;
    T& record;
  };
  class Iterator {
   public:
    // Walks from `recno` by `step` and ends at `stop`, or where the numbers leave the array.
    Iterator(const RecordArray* array, int recno, int stop, int step)
        : array_(array), recno_(recno), stop_(stop), step_(step) {
      skip_free();
    }
    Entry operator*() const { return Entry{recno_, *(*array_)[recno_]}; }
    Iterator& operator++() {
      recno_ += step_;
      skip_free();
      return *this;
    }
    bool operator==(const Iterator& other) const {
      return done() == other.done() && (done() || recno_ == other.recno_);
    }

   private:
    bool done() const { return recno_ == stop_ || recno_ < 1 || recno_ > array_->size(); }
    void skip_free() {
      while (!done() && !(*array_)[recno_]) recno_ += step_;
    }
    const RecordArray* array_;
    int recno_, stop_, step_;
  };
  class Range {
   public:
    Range(const RecordArray* array, int first, int stop, int step)
        : array_(array), first_(first), stop_(stop), step_(step) {}
    Iterator begin() const { return Iterator(array_, first_, stop_, step_); }
    Iterator end() const { return Iterator(array_, stop_, stop_, step_); }

   private:
    const RecordArray* array_;
    int first_, stop_, step_;
  };
  // Lowest number first.
  Iterator begin() const { return Iterator(this, 1, size() + 1, 1); }
  Iterator end() const { return Iterator(this, size() + 1, size() + 1, 1); }
  // Highest number first.
  Range backward() const { return Range(this, size(), 0, -1); }

 private:
  bool check_live(int recno) const {
    if (recno >= 1 && recno <= size() && (*this)[recno]) return true;
    std::string note;
    if (recno < 1)
      note = "There is no record " + std::to_string(recno) + ": numbers start at 1.";
    else if (recno > size())
      note = "Record " + std::to_string(recno) + " is past the end (" + std::to_string(size()) + " records).";
    else
      note = "Record " + std::to_string(recno) + " is already free.";
    error_reporter.fatal_noted(note.c_str(), "%s[]", name_);
    return false;
  }

  const char* name_;
  std::vector<std::unique_ptr<T>> slots_;
  std::vector<int32_t> free_;
};
