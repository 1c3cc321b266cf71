// tess_dump units, upgrades, recruits, gameplay SECTION, groups [NAME] and animscr: the unit types, the
// upgrade tables, the recruit lists, a section of the gameplay settings, the animation groups (with a name,
// that group's records) and the animation event scripts as the game holds them after loading.
#pragma once

int dump_units(int argc, char** argv);
int dump_upgrades(int argc, char** argv);
int dump_recruits(int argc, char** argv);
int dump_gameplay(int argc, char** argv);
int dump_groups(int argc, char** argv);
int dump_animscr(int argc, char** argv);
