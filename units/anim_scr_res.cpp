#include "units/anim_scr_res.h"

AnimScrRes animation_script_res;
