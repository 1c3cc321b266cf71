// The screens laid over the application states by the frame's passes: in play the in-game menu
// with its frame, opened by the game-menu key through the overlay switch; in every state but the
// main menu (which draws it itself) the quit screen, which takes every input while it runs.
#pragma once

#include "game/app_state.h"

void draw_overlays(AppState state);
// Answers 1 when an overlay took the frame's input.
int input_overlays(AppState state);
void animate_overlays(AppState state);
