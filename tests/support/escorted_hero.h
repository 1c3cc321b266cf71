// The part's hero Belmor under the player's control, carried each frame to `offset` from the unit
// `beside` while both are set and he is shown (with `beside` null he stays where he is); the part's
// script is kept from handing over to the next part. The update slot is given back at the end.
#pragma once

#include <cstdint>

#include "control/player_controller.h"
#include "engine3d/math3d.h"
#include "flow/game.h"
#include "models/actor.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/world_imports.h"

struct EscortedHero {
  static inline Unit* hero = nullptr;
  static inline Unit* beside = nullptr;
  static inline D3DVECTOR offset{0.0f, -400.0f, 0.0f};

  EscortedHero() {
    hero = beside = nullptr;
    offset = D3DVECTOR{0.0f, -400.0f, 0.0f};
    world_imports.player_update = [] {
      game.scenario.requested = game.scenario.current;
      player_controller.update();
      if (!beside || !hero || !hero->actor) return;
      const D3DVECTOR to = beside->position + offset;
      hero->actor->set_position(to);
      hero->body_moved(to);
    };
  }
  ~EscortedHero() {
    world_imports.player_update = update;
    hero = beside = nullptr;
  }
  EscortedHero(const EscortedHero&) = delete;
  EscortedHero& operator=(const EscortedHero&) = delete;

  // Finds Belmor and hands him to the player; false when either fails.
  static bool take_control() {
    const int32_t recno = unit_array.find_by_name("Belmor");
    hero = recno > 0 ? unit_array[recno] : nullptr;
    return hero && player_controller.set_controlled_unit(recno) == 1;
  }

 private:
  decltype(world_imports.player_update.get()) update = world_imports.player_update.get();
};
