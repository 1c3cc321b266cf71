#include "screens/generic_popup_interface.h"

GenericPopupInterface generic_popup_interface;
