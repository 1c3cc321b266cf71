#include "engine3d/frame_gate.h"

#include <cstring>

FrameGate frame_gate;

void FrameGate::hold() {
  run_queue(true);
  holding_ = true;
  opened_ = false;
  changing_ = false;
  description_.clear();
}

void FrameGate::submit(Work work, void* owner, uintptr_t argument) {
  if (!holding_) {
    work(owner, argument, true);
    return;
  }
  queue_.push_back(Item{work, owner, argument});
}

void FrameGate::open() {
  if (!holding_) return;
  holding_ = false;
  opened_ = true;
  run_queue(true);
}

void FrameGate::describe(const void* bytes, size_t size) {
  if (!holding_ || size == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  description_.insert(description_.end(), p, p + size);
}

bool FrameGate::finish(bool force) {
  const bool was_holding = holding_;
  holding_ = false;
  const bool same = was_holding && last_valid_ && !force && !opened_ && !changing_ && description_ == last_;
  run_queue(!same);
  ++frames;
  if (same) return false;
  ++drawn;
  last_.swap(description_);
  // A picture the description does not hold whole is not taken as known.
  last_valid_ = was_holding && !opened_ && !changing_;
  description_.clear();
  return true;
}

void FrameGate::run_queue(bool run) {
  // Work may submit more work (it then runs at once: the gate no longer holds).
  std::vector<Item> items;
  items.swap(queue_);
  for (const Item& i : items) i.work(i.owner, i.argument, run);
}
