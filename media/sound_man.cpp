#include "media/sound_man.h"

SoundMan sound_man;
