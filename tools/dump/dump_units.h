// tess_dump units, upgrades and gameplay SECTION: the unit types, the upgrade tables and a section of
// the gameplay settings as the game holds them after loading.
#pragma once

int dump_units(int argc, char** argv);
int dump_upgrades(int argc, char** argv);
int dump_gameplay(int argc, char** argv);
