// The screens laid over the application states by the frame's passes: in play the in-game menu
// with its frame, opened by the game-menu key through the overlay switch; the save menu and the
// option menu over the main menu (which draws them itself) and in play; in every state but the main
// menu the quit screen. The quit screen, the save menu and the option menu take every input while
// they run.
#pragma once

#include "game/app_state.h"

void draw_overlays(AppState state);
// Answers 1 when an overlay took the frame's input.
int input_overlays(AppState state);
void animate_overlays(AppState state);
// Play is left (main menu, quit screen, scenario end, loading): no screen of it stays up or
// pending, and the game runs again at its kept speed, so the next game inherits nothing.
void leave_play_overlays();
