// An invisible blocker of the walk area under its type's box (item class 14), for example the gap
// a siege tower bridges onto a wall. It frees or blocks the walk area as the siege tower it belongs
// to mounts or leaves the wall, or as its owner item (a wall or gate) is broken or standing.
#pragma once

#include <cstdint>
#include <vector>

#include "items/item.h"

class PathItem final : public Item {
 public:
  static constexpr uint32_t BLOCK_SIZE = 12;
  enum Owner : int32_t { OWNER_NONE = 0, OWNER_SIEGE_TOWER = 1, OWNER_ITEM = 2 };
  // A siege tower's mount states.
  enum Mount : int32_t { NOT_MOUNTED = 0, MOUNTING = 1, MOUNTED = 2, LEAVING = 3 };

  ~PathItem() override;

  void deinit() override;
  void init(int16_t type) override;
  void process() override;
  void create_model() override {}
  void release_model() override {}
  void enter_world() override;
  void leave_world() override {}
  bool is_removable() override { return false; }
  int on_trigger(int) override { return 1; }
  Item* as_path_item() override { return this; }
  int save(SaveWriter& w) const override;
  int load(SaveReader& r) override;

  // 1 blocks, 0 frees the walk area under the box; 1 done, 0 refused.
  int set_path_blocked(int block);
  // The value is kept only for the owner kinds 1 and 2.
  void set_owner(int32_t kind, int32_t value);
  // The siege tower mounted on it (kind 1), or none (0).
  void set_mounted_unit(int32_t unit);

  void write_path_block(std::vector<uint8_t>& out) const;
  bool read_path_block(const uint8_t in[BLOCK_SIZE]);

  int32_t blocked = 0;
  int32_t owner_kind = OWNER_NONE;
  int32_t owner = 0;

 private:
  bool finished_ = false;  // deinit has blocked the walk area again
};
