// The projectiles of the scenario (global `throw_item_array`) by record number. A shot is added when
// it is prepared and waits until its shooter's release launches it; each frame's pass steps the
// flying ones and deletes the ended ones.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/record_array.h"
#include "items/throw_item.h"

class SaveReader;
class SaveWriter;
class WorldScene;

class ThrowItemArray {
 public:
  ThrowItemArray() : records_("ThrowItemArray") {}

  void init() {}
  // Deletes every projectile.
  void deinit();
  // A waiting projectile of the shooter for the ammunition code; answers its record number, 0 when
  // the kind cannot fly (its lifetime or average speed not above 0).
  int32_t add(int32_t shooter, int32_t ammo_code);
  // Launches every waiting projectile of the shooter from the hand item.
  void launch_pending(int32_t shooter, int32_t hand_item, const D3DVECTOR& target, const D3DVECTOR& offset);
  // The frame's pass, last record first.
  void process();
  void del(int32_t recno);
  // Deletes the projectiles whose item lies in the scene (its list or its box).
  void purge_in_sector(const WorldScene& scene);
  // Ends every projectile when the nation is not live, else those whose live shooter belongs to
  // another nation.
  void purge_foreign(int16_t nation);

  ThrowItem* operator[](int32_t recno) const { return records_[recno]; }
  int32_t size() const { return records_.size(); }

  // The saved form: the slot count, per slot a 16-bit flag (0 free) and the live record, then the
  // free list. Reading answers 0 on a damaged section or a kind outside 0..5.
  int write(SaveWriter& w) const;
  int read(SaveReader& r);

 private:
  RecordArray<ThrowItem> records_;
};

extern ThrowItemArray throw_item_array;
