// The sections of a saved game, written and read for GameFile through game_imports: one table in
// saved_game.cpp gives each section its number, its name in messages, its writer and its reader.
// Most sections are their owners' own (`owner.write`, `owner.read`). A section whose objects this
// build does not have yet is written in its empty form; a file whose section holds such objects is
// refused with a message saying so.
#pragma once

#include "game/save_section.h"

class GameFile;
class SaveWriter;
class SaveReader;

namespace saved_game {

void stamp_state(GameFile& slot);
int write_section(SaveWriter& w, SaveSection section);
int read_section(SaveReader& r, SaveSection section);
const char* section_name(SaveSection section);

}  // namespace saved_game
