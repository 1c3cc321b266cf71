// The commands of tess_dump; each takes the words after its name and answers the exit code
// (2 shows the usage).
#pragma once

int dump_pack(int argc, char** argv);
int dump_table(int argc, char** argv);
int dump_text(int argc, char** argv);
int dump_walk(int argc, char** argv);
// An event script compiled: its nodes, ID index and dialog texts; 1 after a compile error.
int dump_script(int argc, char** argv);
// The nations of a saved game as the game reads them back; 1 when the file or its nations cannot be read.
int dump_save_nations(int argc, char** argv);
// The game-data table `what` ("levels", "nations", "races", "dates", "music", "drops", "sells",
// "grass") as the game holds it; 2 for another word.
int dump_game_table(const char* what);

// Prints Windows-1252 bytes readably: printable characters as UTF-8, other bytes as \xNN.
void print_bytes(const void* bytes, int n);
