// What the game layer imports from the program's flow above it (global `game_imports`): the parts
// of a saved game that belong to higher layers. The top layer connects every slot at start-up; an
// unset slot is a fatal error naming it.
#pragma once

#include "foundation/import.h"
#include "game/save_section.h"

class GameFile;
class PlaceServices;
class SaveWriter;
class SaveReader;
class Script;

struct GameImports {
  // Fills the slot's application states and game calendar fields before a save.
  Import<void(GameFile&)> stamp_save_state{"game.stamp_save_state"};
  // Writes or reads one body section of a saved game through its owner; answers 1, or 0 at the
  // first failure (a reader records its reason in the reader).
  Import<int(SaveWriter&, SaveSection)> write_save_section{"game.write_save_section"};
  Import<int(SaveReader&, SaveSection)> read_save_section{"game.read_save_section"};
  // The section's name in load messages.
  Import<const char*(SaveSection)> save_section_name{"game.save_section_name"};
  // Deletes a compiled event script that a scenario part holds.
  Import<void(Script*)> delete_script{"game.delete_script"};
  // The scene lists, units, nations, facilities and map items that places ask about.
  Import<PlaceServices&()> place_services{"game.place_services"};
  // Releases the dialog voices of the scenario's scripts.
  Import<void()> free_dialog_voices{"game.free_dialog_voices"};

  template <class F>
  void each(F&& f) {
    f(stamp_save_state), f(write_save_section), f(read_save_section), f(save_section_name), f(delete_script),
        f(place_services), f(free_dialog_voices);
  }
};

extern GameImports game_imports;
