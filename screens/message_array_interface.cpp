#include "screens/message_array_interface.h"

MessageArrayInterface message_array_interface;
