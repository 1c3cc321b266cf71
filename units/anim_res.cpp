#include "units/anim_res.h"

AnimRes animation_res;
