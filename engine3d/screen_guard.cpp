#include "engine3d/screen_guard.h"

// The display side is filled in with the surfaces and the cursor.
void ScreenGuard::enter() {}
void ScreenGuard::leave() {}
