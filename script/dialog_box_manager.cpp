#include "script/dialog_box_manager.h"

DialogBoxManager dialog_box_manager;
