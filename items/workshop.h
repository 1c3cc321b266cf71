// A workshop: builds siege engines from its products (a recruit list), one order at a time for the
// product's build time, and puts each on a free spot beside its building; a bar over the building
// shows the progress.
#pragma once

#include <cstdint>
#include <memory>

#include "items/facility.h"

class Camera;
class QuadSprite;
class Scene;

class Workshop : public Facility {
 public:
  static constexpr int MAX_PRODUCTS = 4;
  static constexpr int MAX_ORDERS = 80;
  static constexpr int MAX_PRODUCT_ORDERS = 20;
  static constexpr int MAX_CREW = 8;
  static constexpr int NAME_SIZE = 66;
  static constexpr float SPOT_MARGIN = 200.0f;
  // Spots tried a frame: a large box's outline is walked over several frames.
  static constexpr int SPOTS_PER_FRAME = 8;
  // The bar: its height over the place, the distance beyond which it vanishes outside the command
  // mode, and its size then.
  static constexpr float BAR_HEIGHT = 200.0f;
  static constexpr float FAR_DISTANCE = 1000.0f;
  static constexpr float HIDDEN_SIZE = 0.01f;
  static constexpr int32_t COMMAND_MODE = 4;
  enum Material : int32_t { NORMAL = 0, IRON = 1, WOOD = 2 };

  // An action queued on every unit built; `duration_ms` becomes its expiry from the build time.
  struct Action {
    int32_t type = 0;  // 0: none
    int8_t priority = 0;
    int32_t params[4] = {};
    uint32_t duration_ms = 0;
  };
  struct Order {
    int16_t unit_type = 0;
    uint8_t started = 0;
    uint32_t stamp = 0;
    uint32_t start_ms = 0;
    int16_t build_ms = 0;  // the low 16 bits of the product's time
    char name[NAME_SIZE] = {};
    char second_name[NAME_SIZE] = {};
    int16_t troop = 0;
  };

  Workshop();
  ~Workshop() override;
  Workshop* as_workshop() override { return this; }
  void deinit() override;
  // "RECRUIT_LIST", the list's name and the material word (each ending in a separator), a label
  // and the material stock.
  bool parse_extra(FileTxt& text) override;
  void process() override;

  void set_recruit_list(int32_t record);
  // Answers false, changing nothing, when 80 orders wait, the player has no unit, the type is no
  // product, the crew is short or 20 orders of the product wait.
  bool order(int16_t unit_type, int32_t troop_number, const char* name_text, const char* second_text);
  // The product index of a unit type, -1 when it is none.
  int product_of(int16_t unit_type) const;
  // The next free spot around the box for the unit, trying a bounded number of spots each call and
  // going on where the last call stopped; false while none is found.
  bool find_spawn_spot(int32_t unit);
  // The build time of an order: its product's, else the slot's 16 bits.
  int32_t build_time(const Order& o) const;

  void show_bars() { bars_shown = 1; }
  void hide_bars() { bars_shown = 0; }
  // Makes the bar sprite (not shown); nothing when made.
  void make_bars();
  void free_bars();
  // While shown: the bar in the place's scene, filled to the progress and scaled for the camera.
  void draw_bars(Camera& camera, int32_t control_mode);
  // The fill fraction of the order being built, 0..1 (0 when none).
  float progress() const;

  int32_t material = NORMAL;
  int32_t screen_rows = 12;
  Action opening_order;
  int16_t product_count = 0;
  int16_t product_types[MAX_PRODUCTS] = {};
  int16_t product_values[MAX_PRODUCTS] = {};
  int16_t crew_needed[MAX_PRODUCTS] = {};
  int32_t product_build_ms[MAX_PRODUCTS] = {};
  int32_t product_waiting[MAX_PRODUCTS] = {};
  int32_t product_built[MAX_PRODUCTS] = {};
  int32_t recruit_record = 0;
  int16_t crew_count = 0;
  int32_t crew[MAX_CREW] = {};
  int16_t order_count = 0;
  Order orders[MAX_ORDERS];
  int16_t building = -1;
  uint32_t last_stamp = 0;
  int32_t material_stock = 0;
  uint8_t bars_shown = 0;
  uint8_t reserved = 0;
  QuadSprite* bar = nullptr;

 private:
  void add_product(int16_t unit_type, int16_t crew_need, int32_t ms);
  void finish_order();
  // Candidate k of the walk around the box; false past the west side.
  bool spot(int k, float radius, D3DVECTOR& at, float& facing) const;
  int spot_cursor_ = 0;
  Scene* bar_scene_ = nullptr;  // the scene showing the bar
};
