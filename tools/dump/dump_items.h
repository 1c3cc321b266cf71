// tess_dump items / item NAME: the item types as the game holds them after its two loading passes.
#pragma once

int dump_items(int argc, char** argv);
int dump_item(int argc, char** argv);
