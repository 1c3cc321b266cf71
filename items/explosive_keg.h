// A keg of powder on the map (item class 18). An explosive arrow or another keg's blast sets it
// off: it steps down one part and, for the lines that explode, sends a blast to the items and the
// units around it. A blast also reaches the keg that made it, so a keg goes on exploding, one step
// per pass of the trigger system, while its lines explode.
#pragma once

#include "items/item.h"

class ExplosiveKeg final : public Item {
 public:
  static constexpr float BLAST_RADIUS = 200.0f;
  static constexpr uint32_t EFFECT_MS = 5000;

  void init(int16_t type) override;
  bool is_removable() override;
  bool blast_pending() const;
  int on_trigger(int trigger_recno) override;
  ExplosiveKeg* as_keg() override { return this; }
  // The item, then the keg's own block, which is empty.
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;

  // Milliseconds left of the animation of the line above the current part.
  float part_time_left() const;
  // The two blast triggers (items first, then units), acting once on the next pass.
  void explode();
};
