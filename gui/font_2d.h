// A bitmap font; the fonts are global objects named after their font files.
// Until the fonts are built, these are empty objects that callers can name.
#pragma once

class Font2D {};

extern Font2D font_verdana_12_bold;
extern Font2D font_testfont;
