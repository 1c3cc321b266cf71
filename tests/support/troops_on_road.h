// The village's guards with their captain and the keep's garrison set down facing each other where
// the valley road passes north of the village (the map's road point 11000, 14200; the village
// captain stands at 10300, 12350), 500 between their fronts; the hero Belmor, under the player's
// control, is set down 1500 south of them so that they stay in the nearest update tier.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "models/actor.h"
#include "physics/physis_sys.h"
#include "tests/support/escorted_hero.h"
#include "units/unit.h"
#include "units/unit_array.h"

struct TroopsOnRoad {
  std::vector<Unit*> sides[2];  // the village troop, the garrison
  D3DVECTOR road{};

  // False when a unit of either troop is missing.
  bool find() {
    const char* const french[] = {"Captain Aldo", "Guard Bren", "Guard Cole"};
    const char* const english[] = {"Captain Edric", "Soldier Hale", "Soldier Penn", "Soldier Brand"};
    for (auto& side : sides) side.clear();
    for (const char* name : french) sides[0].push_back(unit_array[unit_array.find_by_name(name)]);
    for (const char* name : english) sides[1].push_back(unit_array[unit_array.find_by_name(name)]);
    for (auto& side : sides)
      for (Unit* u : side)
        if (!u) return false;
    return true;
  }
  // Sets both troops down on the road, their tasks cleared, and the hero beside.
  void set_down(EscortedHero& escort) {
    road = sides[0][0]->position + D3DVECTOR{700.0f, 1850.0f, 0.0f};
    for (int side = 0; side < 2; ++side)
      for (size_t i = 0; i < sides[side].size(); ++i) {
        const float step = 250.0f + 80.0f * float(i / 2);
        const float x = road.x + (side ? step : -step);
        const float y = road.y + 120.0f * (float(i % 2) - 0.5f) * float(i ? 1 : 0);
        place(*sides[side][i], x, y, side ? 180.0f : 0.0f);
      }
    // Set down once: a unit he were kept beside may fall and go.
    escort.beside = nullptr;
    if (Unit* hero = EscortedHero::hero) place(*hero, road.x, road.y - 1500.0f, 90.0f);
  }

 private:
  static void place(Unit& u, float x, float y, float degrees) {
    D3DVECTOR normal{};
    float height = 0.0f;
    PathSpace* space = nullptr;
    int32_t polygon = 0;
    physis_sys.ground_at(normal, height, space, polygon, 1, x, y, u.position.z + 2000.0f, 0.0f, 0);
    const D3DVECTOR at{x, y, polygon ? height : u.position.z};
    if (u.actor) {
      u.actor->set_position(at);
      u.body_moved(at);
    } else {
      u.set_position(at.x, at.y, at.z);
    }
    u.facing = degrees * float(std::numbers::pi / 180.0);
    u.task.code = UnitTask::NONE;
  }
};
