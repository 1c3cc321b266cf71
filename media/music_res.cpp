/*
 * Defines the global music table, whose init and deinit do nothing.
 */
#include "media/music_res.h"

MusicRes music_res;
