#include "gui/font_2d.h"

Font2D font_verdana_12_bold;
Font2D font_testfont;
