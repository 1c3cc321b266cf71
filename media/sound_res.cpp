#include "media/sound_res.h"

SoundRes sound_res;
