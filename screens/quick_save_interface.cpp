#include "screens/quick_save_interface.h"

QuickSaveInterface quick_save_interface;
