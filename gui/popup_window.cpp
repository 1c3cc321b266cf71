#include "gui/popup_window.h"

PopupWindow popup_window;
