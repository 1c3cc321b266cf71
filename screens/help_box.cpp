/*
 * Defines the shared help box, whose code is inline.
 */
#include "screens/help_box.h"

HelpBox help_box;
