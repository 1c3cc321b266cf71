/*
 * Defines the global message object; its methods are inline in the header.
 */
#include "screens/short_message_interface.h"

ShortMessageInterface short_message_interface;
