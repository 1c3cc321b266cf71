// Stand-ins for every layer's imported services, for tests that run a layer without the program
// above it: each slot answers as if nothing above existed (default sound settings, state 0, an empty
// music table, no movie textures, no morphs, option values 0, no 2D renderer, no help box, and
// screens whose flow calls do nothing; scripts find no scenario, end-condition slot or HUD). The test entry
// sets them, and resets the frame clock, before every test; a test that needs an answer sets that slot, and a
// test of the real program calls wire_services().
#pragma once

void use_test_imports();
