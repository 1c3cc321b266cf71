// An obstacle (item class 3) that blocks nothing by itself and yields only to explosive kegs,
// stepping down through its damage stages until it goes.
#pragma once

#include "items/barricade.h"

class BlastObstacle final : public Item {
 public:
  void init(int16_t type) override;
  bool is_removable() override { return stats.removable(*this); }
  int on_trigger(int trigger_recno) override;
  Item* as_blast_obstacle() override { return this; }
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;

  ObstacleHitPoints stats;
};
