// The sections of a saved game, in the body's order, written and read for GameFile through
// game_imports. Sections whose objects this build does not have yet are written in their empty
// forms; a file whose section holds such objects is refused with a message saying so.
#pragma once

class GameFile;
class SaveWriter;
class SaveReader;

namespace saved_game {

void stamp_state(GameFile& slot);
int write_section(SaveWriter& w, int n);
int read_section(SaveReader& r, int n);

}  // namespace saved_game
