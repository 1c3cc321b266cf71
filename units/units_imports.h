// What the units import from the layers above them (global `units_imports`): the unit AI's script
// table, what the scheduler and the actions ask of the game and the player controller, and the
// difficulty factors of the game settings. The top layer connects every slot at start-up; an unset slot is a
// fatal error naming it.
#pragma once

#include <cstdint>

#include "engine3d/math3d.h"
#include "foundation/import.h"

struct UnitsImports {
  // The record of the unit AI script of that name (file name without extension), 0 when none.
  Import<int32_t(const char*)> find_unit_script{"units.find_unit_script"};
  // The event scripts have stopped unit processing; a cut scene runs.
  Import<bool()> processing_stopped{"units.processing_stopped"};
  Import<bool()> cut_scene{"units.cut_scene"};
  // The record number of the unit the player controls, 0 none.
  Import<int32_t()> controlled_unit{"units.controlled_unit"};
  // In the command mode: true, with the point the camera looks at.
  Import<bool(D3DVECTOR&)> command_view_target{"units.command_view_target"};

  // The player controller's part in the actions: a new action other than RUN ends its run timing,
  // one other than an attack restarts its chain count; its hero mode (3 holds the camera heading
  // after mounting and dismounting).
  Import<void()> clear_run_start{"units.clear_run_start"};
  Import<void()> reset_chain_count{"units.reset_chain_count"};
  Import<int32_t()> hero_mode{"units.hero_mode"};
  Import<void(int32_t)> hold_camera_heading{"units.hold_camera_heading"};

  template <class F>
  void each(F&& f) {
    f(find_unit_script), f(processing_stopped), f(cut_scene), f(controlled_unit), f(command_view_target);
    f(clear_run_start), f(reset_chain_count), f(hero_mode), f(hold_camera_heading);
  }
};

extern UnitsImports units_imports;
