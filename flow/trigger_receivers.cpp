// What the trigger system reaches in the running game: the sectors, the camera manager's fog
// distance, and the game clock. Units, items and sounds of triggers come with their subsystems:
// until then there is nobody to hit.
#include "engine3d/scene_sector.h"
#include "flow/game.h"
#include "foundation/frame_clock.h"
#include "game/trigger_system.h"
#include "world/camera_manager.h"

namespace {

class GameTriggerReceivers final : public TriggerReceivers {
 public:
  uint32_t now() override { return frame_clock.game_ms; }
  bool hero_position(D3DVECTOR&) override { return false; }
  void set_sector_active(SceneSector* sector, int on) override {
    sector->set_active(static_cast<uint8_t>(on));
  }
  void set_fog_distance(float distance) override { camera_manager.fog_distance = distance; }
  int unit_count() override { return 0; }
  bool unit(int, TriggerUnit&) override { return false; }
  D3DVECTOR to_unit_space(int, const D3DVECTOR& point) override { return point; }
  int hit_unit(int, int) override { return 0; }
  int item_count() override { return 0; }
  bool item_exists(int) override { return false; }
  bool item_in_footprint(int, const D3DVECTOR&, int) override { return false; }
  void hit_item(int, int) override {}
  bool item_position(int, D3DVECTOR&) override { return false; }
  void play_trigger_sound(int) override {}
};

}  // namespace

void Game::process_triggers() {
  GameTriggerReceivers receivers;
  trigger_system.process(receivers);
}
