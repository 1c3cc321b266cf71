/*
 * Defines the one frame clock object, its fields starting at zero.
 */
#include "foundation/frame_clock.h"

FrameClock frame_clock;
