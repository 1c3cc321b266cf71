/*
 * Defines the shared instance; its methods are empty inline bodies.
 */
#include "screens/generic_message_interface.h"

GenericMessageInterface generic_message_interface;
