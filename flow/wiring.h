// The one place where the layers' imported services are connected to the code above them.
#pragma once

// Connects every slot of every layer's import table. The program's entry calls it once, before
// anything runs; tests that use the real wiring call it too.
void wire_services();
// A fatal error naming the first slot left unset.
void check_services();
// Calls f(table_name, table, slot_count_by_size) for each layer's import table, lowest first.
template <class F>
void each_import_table(F&& f);

#include "control/control_imports.h"
#include "data/data_imports.h"
#include "engine3d/engine_imports.h"
#include "game/game_imports.h"
#include "gui/gui_imports.h"
#include "items/items_imports.h"
#include "media/media_imports.h"
#include "models/models_imports.h"
#include "nations/nations_imports.h"
#include "physics/physics_imports.h"
#include "screens/screen_imports.h"
#include "script/script_imports.h"
#include "units/units_imports.h"
#include "world/world_imports.h"

template <class F>
void each_import_table(F&& f) {
  f("media_imports", media_imports);
  f("engine_imports", engine_imports);
  f("models_imports", models_imports);
  f("game_imports", game_imports);
  f("gui_imports", gui_imports);
  f("data_imports", data_imports);
  f("nations_imports", nations_imports);
  f("screen_imports", screen_imports);
  f("world_imports", world_imports);
  f("physics_imports", physics_imports);
  f("items_imports", items_imports);
  f("units_imports", units_imports);
  f("control_imports", control_imports);
  f("script_imports", script_imports);
}
